#include <string>

#include <gtest/gtest.h>

#include "KivPlatform/KivRESTService/partial/URLDigest.h"

namespace {

using kiv::URLDigest;

const std::string url = "http://user:word@a.test/x?token=1";

TEST(URLDigestTest, IsOfOneURLAlone) {
  const URLDigest digest(url);
  EXPECT_TRUE(digest == url);
  for (const std::string& other : {url + "1", std::string()})
    EXPECT_FALSE(digest == other) << other;
}

TEST(URLDigestTest, WithoutAURLIsOfNone) {
  const URLDigest digest;
  for (const std::string& other : {url, std::string()})
    EXPECT_FALSE(digest == other) << other;
}

TEST(URLDigestTest, ComesBackFromItsText) {
  const auto again = URLDigest::fromText(URLDigest(url).text());
  ASSERT_TRUE(again);
  EXPECT_TRUE(*again == url);
  EXPECT_FALSE(*again == url + "1");
}

TEST(URLDigestTest, HasTheSameValueInEveryProcess) {
  const auto digest = URLDigest::fromText("000000000000000100000000000000028302faaf5d7ca99e");
  ASSERT_TRUE(digest);
  EXPECT_TRUE(*digest == "http://a.test/");
}

TEST(URLDigestTest, IsReadFromNothingElse) {
  const std::string text = URLDigest(url).text();
  EXPECT_EQ(text.size(), 48U);
  for (const std::string& other : {std::string(), text.substr(1), text + "0", std::string(48, 'x'),
                                   "-" + text.substr(1), text.substr(0, 47) + " "})
    EXPECT_FALSE(URLDigest::fromText(other)) << other;
}

}  // namespace
