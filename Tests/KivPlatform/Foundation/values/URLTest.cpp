#include <ostream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "KivPlatform/Foundation/files/Path.h"
#include "KivPlatform/Foundation/values/URL.h"

namespace {

using kiv::displayedURL;
using kiv::URL;
using namespace std::string_view_literals;

struct Parsed {
  std::string_view string;
  std::string_view scheme;
  std::string_view host;
};

std::ostream& operator<<(std::ostream& out, const Parsed& url) {
  return out << url.string;
}

constexpr Parsed urls[] = {
    {"http://ads.example/a.png", "http", "ads.example"},
    {"https://ads.example/files/a.png", "https", "ads.example"},
    {"http://ads.example", "http", "ads.example"},
    {"http://ads.example/", "http", "ads.example"},
    {"HTTP://X", "http", "X"},
    {"hTTps://ads.example/A.png", "https", "ads.example"},
    {"http://127.0.0.1:8080/x", "http", "127.0.0.1"},
    {"http://[::1]:8080/x", "http", "[::1]"},
    {"http://h:0/", "http", "h"},
    {"http://h:65535/", "http", "h"},
    {"http://user:word@h/x", "http", "h"},
    // Nothing in a link changes the host.
    {"http://ads.example/@evil.test/a", "http", "ads.example"},
    {"http://ads.example/:80@evil.test/a", "http", "ads.example"},
    {"http://ads.example/.evil.test/a", "http", "ads.example"},
    {"http://ads.example/../a", "http", "ads.example"},
    {"http://ads.example/%2e%2e/a%2fb%00", "http", "ads.example"},
    {"http://ads.example/a%20b.png", "http", "ads.example"},
    {"http://ads.example/a?b=c/d#e", "http", "ads.example"},
    {"http://ads.example?@evil.test", "http", "ads.example"},
    {"http://ads.example#@evil.test", "http", "ads.example"},
    // No leniency: one slash or three do not introduce a host, and no scheme is added.
    {"http:/x", "http", ""},
    {"http:x", "http", ""},
    {"http:", "http", ""},
    {"http:///x", "http", ""},
    {"http://", "http", ""},
    {"//ads.example/a", "", ""},
    {"ads.example/a.png", "", ""},
    {"www.ads.example", "", ""},
    {"ftp.ads.example/a", "", ""},
    {"/a.png", "", ""},
    {"a", "", ""},
    {"?x", "", ""},
    {"#", "", ""},
    {":", "", ""},
    {":80/x", "", ""},
    {"127.0.0.1:8080/x", "", ""},
    {"1http://h/x", "", ""},
    {"localhost:8080/x", "localhost", ""},
    {"mailto:a", "mailto", ""},
    {"javascript:alert(1)", "javascript", ""},
    {"data:text/html,x", "data", ""},
    {"file:///etc/passwd", "file", ""},
    {"file://server/x", "file", ""},
    {"ftp://ads.example/a", "ftp", "ads.example"},
    {"gopher://ads.example:70/a", "gopher", "ads.example"},
    {"x-own+1.0://ads.example/a", "x-own+1.0", "ads.example"},
};

class URLTest : public testing::TestWithParam<Parsed> {};

TEST_P(URLTest, IsKeptAsWrittenAndSplit) {
  const auto url = URL::fromString(GetParam().string);
  ASSERT_TRUE(url);
  EXPECT_EQ(url->absoluteString(), GetParam().string);
  EXPECT_EQ(url->scheme(), GetParam().scheme);
  EXPECT_EQ(url->host(), GetParam().host);
}

INSTANTIATE_TEST_SUITE_P(URLs, URLTest, testing::ValuesIn(urls));

constexpr std::string_view noURLs[] = {
    "",
    " ",
    " http://h/",
    "http://h/ ",
    "http://h/a b.png",
    "http://h/a\tb",
    "http://h/a\nb",
    "http://h/a\r\nHost: evil.test",
    "http://h/a\0b"sv,
    "\0"sv,
    "http://h/a\x7f",
    "http://h/\xd1\x84.png",
    "http://\xd1\x84/",
    "http://h/a\xff",
    "http://h/a\\b",
    "http:\\\\h\\a",
    "http://h/%",
    "http://h/%z",
    "http://h/%zz",
    "http://h/a%2",
    "http://h/%2g",
    "http://h/%%41",
    "%",
    "http://h/<b>",
    "http://h/\"",
    "http://h/{x}",
    "http://h/a|b",
    "http://h/`",
    "http://h/a^b",
    "http://h:65536/x",
    "http://h:99999999999999999999/x",
    "http://h:-1/x",
    "http://h:80x/x",
    "http://h:80:80/x",
    "http://:80/x",
    "http://@/x",
    "http://user@/x",
    "http://?x",
    "http://#x",
    "http://[::1/x",
    "http://[zz]/x",
    "http://[]/x",
    "http://h%2f/x",
    "http://h%00/x",
    "http://a,b/x",
    "ftp://h:65536/x",
    "x-own://h:80x/x",
};

class NoURLTest : public testing::TestWithParam<std::string_view> {};

TEST_P(NoURLTest, IsRefused) {
  EXPECT_FALSE(URL::fromString(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Strings, NoURLTest, testing::ValuesIn(noURLs));

struct JoinedLink {
  std::string_view domain;
  std::string_view link;
  std::string_view url;  // empty if there is none
};

class JoinedLinkTest : public testing::TestWithParam<JoinedLink> {};

TEST_P(JoinedLinkTest, StaysOnItsServer) {
  const auto& [domain, link, expected] = GetParam();
  const auto url = URL::fromString(kiv::path::appendingPathComponent(domain, link));
  EXPECT_EQ(url ? url->absoluteString() : std::string(), expected);
  const bool hasHost = url && domain.starts_with("http");
  EXPECT_EQ(url ? url->host() : "", hasHost ? "ads.example" : "");
}

INSTANTIATE_TEST_SUITE_P(
    Links, JoinedLinkTest,
    testing::Values(
        JoinedLink{"http://ads.example", "promo/a.png", "http://ads.example/promo/a.png"},
        JoinedLink{"http://ads.example/", "/promo/a.png", "http://ads.example/promo/a.png"},
        JoinedLink{"http://ads.example/f/", "a.png", "http://ads.example/f/a.png"},
        JoinedLink{"http://ads.example:8080/f", "a.png", "http://ads.example:8080/f/a.png"},
        JoinedLink{"http://ads.example", "", "http://ads.example/"},
        JoinedLink{"http://ads.example", "?x=1", "http://ads.example/?x=1"},
        JoinedLink{"http://ads.example", "#x", "http://ads.example/#x"},
        JoinedLink{"http://ads.example", "../../a", "http://ads.example/../../a"},
        JoinedLink{"http://ads.example", "@evil.test/a", "http://ads.example/@evil.test/a"},
        JoinedLink{"http://ads.example", ":80@evil.test", "http://ads.example/:80@evil.test"},
        JoinedLink{"http://ads.example", "//evil.test/a", "http://ads.example/evil.test/a"},
        JoinedLink{"http://ads.example", "http://evil.test/a",
                   "http://ads.example/http://evil.test/a"},
        JoinedLink{"http://ads.example", "a%20b", "http://ads.example/a%20b"},
        JoinedLink{"http://ads.example", "a b", ""}, JoinedLink{"http://ads.example", "a%zz", ""},
        JoinedLink{"http://ads.example", "\\evil", ""},
        JoinedLink{"http://ads.example", "\xd1\x84", ""},
        JoinedLink{"http://ads.example", "a\r\nX: y", ""},
        JoinedLink{"http://ads example", "a", ""}, JoinedLink{"http://ads.example:x", "a", ""},
        JoinedLink{"ads.example", "a.png", "ads.example/a.png"},
        JoinedLink{"ads.example:80", "a.png", "ads.example:80/a.png"}));

TEST(URLTest, EqualityIsThatOfTheStrings) {
  EXPECT_EQ(URL::fromString("http://h/a"), URL::fromString("http://h/a"));
  EXPECT_FALSE(*URL::fromString("http://h/a") == *URL::fromString("HTTP://h/a"));
}

TEST(URLTest, AVeryLongStringIsAnAnswerNotACrash) {
  std::string path;
  path.resize(10'000'000, 'a');
  EXPECT_TRUE(URL::fromString(path));
  const auto url = URL::fromString("http://h/" + path);
  EXPECT_TRUE(!url || url->host() == "h");
}

TEST(URLTest, OriginIsSchemeHostAndPort) {
  const auto originOf = [](const char* url) { return URL::fromString(url)->origin(); };
  EXPECT_EQ(originOf("http://a.test/x/y?z#w"), "http://a.test");
  EXPECT_EQ(originOf("https://a.test:8443"), "https://a.test:8443");
  EXPECT_EQ(originOf("http://user:word@a.test:80/x"), "http://a.test:80");
  EXPECT_EQ(originOf("http://[::1]:80/x"), "http://[::1]:80");
  EXPECT_EQ(originOf("a.test/x"), "");
  EXPECT_EQ(originOf("a.test/x?http://b.test/"), "");
}

TEST(DisplayedURLTest, HasNoSecrets) {
  EXPECT_EQ(displayedURL("http://user:word@a.test/x?token=1#part"), "http://a.test/x");
  EXPECT_EQ(displayedURL("https://user@a.test"), "https://a.test");
  EXPECT_EQ(displayedURL("user:word@a.test/x"), "a.test/x");
  EXPECT_EQ(displayedURL("http://a@b@c.test/x"), "http://c.test/x");
}

TEST(DisplayedURLTest, HasNoSecretsWhereTheSlashesBeforeThemAreWrong) {
  EXPECT_EQ(displayedURL("http:/user:word@a.test/x?token=1"), "http:/a.test/x");
  EXPECT_EQ(displayedURL("http:///user:word@a.test/x"), "http:///a.test/x");
  EXPECT_EQ(displayedURL("//user:word@a.test/x"), "//a.test/x");
  EXPECT_EQ(displayedURL("http:user:word@a.test/x"), "a.test/x");
  EXPECT_EQ(displayedURL("user:word@a.test/x:/y"), "a.test/x:/y");
  EXPECT_EQ(displayedURL("http://"), "http://");
  EXPECT_EQ(displayedURL("/"), "/");
  EXPECT_EQ(displayedURL(""), "");
}

TEST(DisplayedURLTest, KeepsAnAtSignInThePath) {
  EXPECT_EQ(displayedURL("http://a.test/@x/b@2x.png"), "http://a.test/@x/b@2x.png");
}

TEST(URLRequestTest, IsAGetOfItsURL) {
  const kiv::URLRequest request(*URL::fromString("http://h/a"));
  EXPECT_EQ(request.httpMethod, "GET");
  EXPECT_EQ(request.url.absoluteString(), "http://h/a");
}

}  // namespace
