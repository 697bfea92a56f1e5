#include <set>

#include <gtest/gtest.h>

#include "Platform/KivRESTService/TransferErrors.h"

namespace {

using kiv::displayedURL;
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

TEST(TransferErrors, SecretsOfAURLAreNotShown) {
  EXPECT_EQ(displayedURL("http://user:word@a.test/x?token=1#part"), "http://a.test/x");
  EXPECT_EQ(displayedURL("https://user@a.test"), "https://a.test");
  EXPECT_EQ(displayedURL("user:word@a.test/x"), "a.test/x");
  EXPECT_EQ(displayedURL("http://a@b@c.test/x"), "http://c.test/x");
}

TEST(TransferErrors, SecretsAreNotShownWhereTheSlashesBeforeThemAreWrong) {
  EXPECT_EQ(displayedURL("http:/user:word@a.test/x?token=1"), "http:/a.test/x");
  EXPECT_EQ(displayedURL("http:///user:word@a.test/x"), "http:///a.test/x");
  EXPECT_EQ(displayedURL("//user:word@a.test/x"), "//a.test/x");
  EXPECT_EQ(displayedURL("http:user:word@a.test/x"), "a.test/x");
  EXPECT_EQ(displayedURL("user:word@a.test/x:/y"), "a.test/x:/y");
  EXPECT_EQ(displayedURL("http://"), "http://");
  EXPECT_EQ(displayedURL("/"), "/");
  EXPECT_EQ(displayedURL(""), "");
}

TEST(TransferErrors, AnAtSignInThePathStays) {
  EXPECT_EQ(displayedURL("http://a.test/@x/b@2x.png"), "http://a.test/@x/b@2x.png");
}

}  // namespace
