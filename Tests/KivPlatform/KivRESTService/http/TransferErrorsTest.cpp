#include <set>

#include <gtest/gtest.h>

#include "KivPlatform/KivRESTService/http/TransferErrors.h"

namespace {

using kiv::sameTransferError;
using kiv::transferError;

TEST(TransferErrors, TheMessageIsOneSentenceThatNamesTheURL) {
  const auto error =
      transferError(KivRESTServiceErrorCode::cannotConnect, "http://ads.test:81/dir/a.png");
  EXPECT_EQ(error.domain, KivRESTServiceErrorDomain);
  EXPECT_EQ(error.code, 4);
  EXPECT_EQ(error.localizedDescription(),
            "Could not load \"http://ads.test:81/dir/a.png\": the server could not be reached.");
}

TEST(TransferErrors, AGivenClauseStandsInsteadOfTheCodesOwn) {
  const auto error = transferError(KivRESTServiceErrorCode::malformedResponse, "http://a.test/x",
                                   "the server sent nonsense");
  EXPECT_EQ(error.localizedDescription(),
            "Could not load \"http://a.test/x\": the server sent nonsense.");
}

TEST(TransferErrors, SecretsOfTheURLAreNotShown) {
  EXPECT_EQ(transferError(KivRESTServiceErrorCode::timedOut, "http://user:word@a.test/x?token=1"),
            transferError(KivRESTServiceErrorCode::timedOut, "http://a.test/x"));
}

TEST(TransferErrors, WithoutAURLTheMessageSpeaksOfTheFile) {
  const auto error =
      transferError(KivRESTServiceErrorCode::unsupportedRequest, {}, "the task has no request");
  EXPECT_EQ(error.localizedDescription(), "Could not load the file: the task has no request.");
}

TEST(TransferErrors, EveryCodeHasAClauseOfItsOwn) {
  std::set<std::string> messages;
  for (int code = 1; code <= 16; ++code) {
    messages.insert(
        transferError(static_cast<KivRESTServiceErrorCode>(code), "u").localizedDescription());
  }
  EXPECT_EQ(messages.size(), 16u);
}

TEST(TransferErrors, TheSameErrorOfAnotherURLHasItsURLAlone) {
  const auto plain = transferError(KivRESTServiceErrorCode::timedOut, "http://a.test/x");
  EXPECT_EQ(
      sameTransferError(plain, "http://b.test/y?z=1").localizedDescription(),
      transferError(KivRESTServiceErrorCode::timedOut, "http://b.test/y").localizedDescription());
  const auto told = transferError(KivRESTServiceErrorCode::unknown, "http://a.test/x", "so: it is");
  EXPECT_EQ(sameTransferError(told, "http://b.test/y").localizedDescription(),
            "Could not load \"http://b.test/y\": so: it is.");
  EXPECT_EQ(sameTransferError(told, "http://b.test/y").code, told.code);
  EXPECT_EQ(sameTransferError(told, {}).localizedDescription(),
            "Could not load the file: so: it is.");
}

}  // namespace
