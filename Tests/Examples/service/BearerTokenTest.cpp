#include <filesystem>
#include <optional>
#include <utility>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Examples/service/BearerToken.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/TemporaryDirectory.h"

namespace {

using namespace kiv::test;
using testing::AllOf;
using testing::Contains;
using testing::Each;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::SizeIs;

class BearerTokenTest : public testing::Test {
 protected:
  /// The value of the header that the request for the URL gets, "none" or "refused".
  std::string ask(const std::string& url) { return ask(token_, url); }
  static std::string ask(BearerToken& token, const std::string& url) {
    std::string answer = "not answered";
    const auto parsed = kiv::URL::fromString(url);
    if (!parsed) return "no URL";
    const KivRESTServiceRequest request(
        *parsed, 1, 0,
        [&](const std::optional<KivRESTServiceRequest::Headers>& headers, const std::string&) {
          answer = !headers ? "refused" : headers->empty() ? "none" : headers->front().value;
        });
    token.answer(request);
    return answer;
  }

  const TemporaryDirectory scratch_;
  const LogCapture log_;
  BearerToken token_{scratch_.path("token"), {"https://ads.example", "http://127.0.0.1:8080"}};
};

TEST_F(BearerTokenTest, GoesToTheServersAloneByTheirWholeOrigin) {
  scratch_.write("token", "secret-1\n");
  EXPECT_EQ(ask("https://ads.example/a.png?x=1"), "Bearer secret-1");
  EXPECT_EQ(ask("https://user:word@ads.example/a.png"), "Bearer secret-1");
  EXPECT_EQ(ask("http://127.0.0.1:8080/c.json"), "Bearer secret-1");
  EXPECT_EQ(ask("http://ads.example/a.png"), "none");
  EXPECT_EQ(ask("https://ads.example:444/a.png"), "none");
  EXPECT_EQ(ask("https://ads.example.net/a.png"), "none");
  EXPECT_EQ(ask("https://ads.example@evil.example/"), "none");
  EXPECT_EQ(ask("http://127.0.0.1:80/c.json"), "none");
}

TEST_F(BearerTokenTest, WithoutAFileNothingIsAdded) {
  BearerToken none("", {"https://ads.example"});
  EXPECT_EQ(ask(none, "https://ads.example/a.png"), "none");
  EXPECT_THAT(log_.lines(), IsEmpty());
}

TEST_F(BearerTokenTest, AChangedFileIsReadAgain) {
  scratch_.write("token", "secret-1\r\n");
  EXPECT_EQ(ask("https://ads.example/"), "Bearer secret-1");
  scratch_.write("token", "secret-2");  // in place, of the same time and, but for the end, length
  EXPECT_EQ(ask("https://ads.example/"), "Bearer secret-2");
  scratch_.write("next", "secret-3");
  std::filesystem::rename(scratch_.path("next"), scratch_.path("token"));
  EXPECT_EQ(ask("https://ads.example/"), "Bearer secret-3");
  EXPECT_EQ(ask("https://ads.example/"), "Bearer secret-3");
  EXPECT_THAT(log_.lines(), ElementsAre("<6>the token was read", "<6>the token has changed",
                                        "<6>the token has changed"));
}

TEST_F(BearerTokenTest, BeforeThereIsATokenRequestsAreRefused) {
  EXPECT_EQ(ask("https://ads.example/"), "refused");
  EXPECT_EQ(ask("https://ads.example/"), "refused");
  EXPECT_EQ(ask("https://other.example/"), "none");
  EXPECT_THAT(log_.lines(), ElementsAre(HasSubstr("<4>no new token: ")));
  scratch_.write("token", "secret-1");
  EXPECT_EQ(ask("https://ads.example/"), "Bearer secret-1");
}

TEST_F(BearerTokenTest, AnUnusableFileKeepsTheFormerToken) {
  scratch_.write("token", "secret-1");
  EXPECT_EQ(ask("https://ads.example/"), "Bearer secret-1");
  const std::vector<std::string> unusable{"",
                                          "\n",
                                          "secret 2",
                                          "secret-2\nX-Other: 1",
                                          "secret\t2",
                                          "secr\xC3\xA9t",
                                          std::string(9000, 's'),
                                          std::string("secret\0"
                                                      "2",
                                                      8)};
  for (const auto& text : unusable) {
    scratch_.write("token", text);
    EXPECT_EQ(ask("https://ads.example/"), "Bearer secret-1") << text;
  }
  std::filesystem::remove(scratch_.path("token"));
  EXPECT_EQ(ask("https://ads.example/"), "Bearer secret-1");
  std::filesystem::create_directory(scratch_.path("token"));
  EXPECT_EQ(ask("https://ads.example/"), "Bearer secret-1");
  std::filesystem::remove(scratch_.path("token"));
  scratch_.write("token", "secret-3");
  EXPECT_EQ(ask("https://ads.example/"), "Bearer secret-3");
  EXPECT_THAT(log_.lines(), Contains("<6>the file of the token is usable again"));
}

TEST_F(BearerTokenTest, ALinkToTheTokenIsFollowed) {
  scratch_.write("v1/token", "secret-1");
  std::filesystem::create_symlink("v1/token", scratch_.path("token"));
  EXPECT_EQ(ask("https://ads.example/"), "Bearer secret-1");
}

TEST_F(BearerTokenTest, TheLogNeverHasTheToken) {
  for (const auto* text : {"secret-1", "secret-2 ", "secret-3"}) {
    scratch_.write("token", text);
    ask("https://ads.example/");
  }
  EXPECT_THAT(log_.lines(), AllOf(SizeIs(4), Each(Not(HasSubstr("secret")))));
}

}  // namespace
