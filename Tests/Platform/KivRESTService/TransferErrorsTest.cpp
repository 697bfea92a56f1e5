#include <set>

#include <gtest/gtest.h>

#include "Platform/KivRESTService/TransferErrors.h"

namespace {

using kiv::displayedURL;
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

TEST(TransferErrors, WithoutAURLTheMessageSpeaksOfTheFile) {
  const auto error =
      transferError(KivRESTServiceErrorCode::unsupportedRequest, {}, "the task has no request");
  EXPECT_EQ(error.localizedDescription(), "Could not load the file: the task has no request.");
}

TEST(TransferErrors, EveryCodeHasAClauseOfItsOwn) {
  std::set<std::string> messages;
  for (int code = 1; code <= 13; ++code) {
    messages.insert(
        transferError(static_cast<KivRESTServiceErrorCode>(code), "u").localizedDescription());
  }
  EXPECT_EQ(messages.size(), 13u);
}

TEST(TransferErrors, SecretsOfAURLAreNotShown) {
  EXPECT_EQ(displayedURL("http://user:word@a.test/x?token=1#part"), "http://a.test/x");
  EXPECT_EQ(displayedURL("https://user@a.test"), "https://a.test");
  EXPECT_EQ(displayedURL("user:word@a.test/x"), "a.test/x");
  EXPECT_EQ(displayedURL("http://a@b@c.test/x"), "http://c.test/x");
}

TEST(TransferErrors, AnAtSignInThePathStays) {
  EXPECT_EQ(displayedURL("http://a.test/@x/b@2x.png"), "http://a.test/@x/b@2x.png");
}

}  // namespace
