#include <set>
#include <string>

#include <gtest/gtest.h>

#include "KivPlatform/KivRESTService/partial/URLDigest.h"

namespace {

using kiv::HashKey;
using kiv::keyedHash;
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

constexpr HashKey key{1, 2};

TEST(KeyedHashTest, EqualTextsHashAlike) {
  for (const std::string text : {"", "a", "12345678", "a text of more than one word"}) {
    EXPECT_EQ(keyedHash(text, key), keyedHash(std::string(text), key)) << text;
  }
}

TEST(KeyedHashTest, StaysTheSameFromVersionToVersion) {
  EXPECT_EQ(keyedHash("", key), 0x5aba89fd1c2b68ccU);
  EXPECT_EQ(keyedHash("https://a.example/banner.png", key), 0x9ab902cc7f5aedf0U);
}

TEST(KeyedHashTest, LengthAndEveryByteCount) {
  std::set<std::uint64_t> hashes;
  std::size_t texts = 0;
  for (std::size_t length = 0; length < 40; ++length) {
    const std::string text(length, '\0');
    hashes.insert(keyedHash(text, key));
    ++texts;
    for (std::size_t place = 0; place < length; ++place, ++texts) {
      std::string other = text;
      other[place] = '\x80';
      hashes.insert(keyedHash(other, key));
    }
  }
  EXPECT_EQ(hashes.size(), texts);
}

TEST(KeyedHashTest, BothHalvesOfTheKeyCount) {
  EXPECT_NE(keyedHash("a", key), keyedHash("a", HashKey{2, 2}));
  EXPECT_NE(keyedHash("a", key), keyedHash("a", HashKey{1, 1}));
  EXPECT_NE(keyedHash("a", HashKey::random()), keyedHash("a", HashKey::random()));
}

TEST(KeyedHashTest, SpreadsOverBothHalves) {
  std::set<std::uint32_t> low;
  std::set<std::uint32_t> high;
  for (int number = 0; number < 1000; ++number) {
    const std::uint64_t hash = keyedHash(std::to_string(number), key);
    low.insert(static_cast<std::uint32_t>(hash));
    high.insert(static_cast<std::uint32_t>(hash >> 32));
  }
  EXPECT_GE(low.size(), 998U);
  EXPECT_GE(high.size(), 998U);
}

}  // namespace
