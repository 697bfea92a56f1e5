#include <string>

#include <gtest/gtest.h>

#include "Platform/KivRESTService/HostHealth.h"

namespace {

using namespace std::chrono_literals;
using kiv::HostHealth;

std::string serverOf(const char* url) {
  return kiv::serverOf(*kiv::URL::fromString(url));
}

TEST(ServerOfAURL, IsSchemeHostAndPort) {
  EXPECT_EQ(serverOf("http://a.test/x/y?z#w"), "http://a.test");
  EXPECT_EQ(serverOf("https://a.test:8443"), "https://a.test:8443");
  EXPECT_EQ(serverOf("http://user:word@a.test:80/x"), "http://a.test:80");
  EXPECT_EQ(serverOf("http://[::1]:80/x"), "http://[::1]:80");
  EXPECT_EQ(serverOf("a.test/x"), "");
}

class HostHealthTest : public testing::Test {
 protected:
  HostHealth health_{30s};
  HostHealth::Time now_{1h};
  const std::string a_ = "http://a.test";
  const std::string b_ = "http://b.test";
};

TEST_F(HostHealthTest, AServerIsGoodUntilItFails) {
  health_.noteTry(a_, now_);
  EXPECT_FALSE(health_.isAvoided(a_, now_));
}

TEST_F(HostHealthTest, OneThatCannotBeReachedIsAvoidedForAPause) {
  health_.noteUnreachable(a_, now_);
  EXPECT_TRUE(health_.isAvoided(a_, now_));
  EXPECT_TRUE(health_.isAvoided(a_, now_ + 29s));
  EXPECT_FALSE(health_.isAvoided(a_, now_ + 30s));
  EXPECT_FALSE(health_.isAvoided(b_, now_));
}

TEST_F(HostHealthTest, OneTaskProbesForAll) {
  health_.noteUnreachable(a_, now_);
  now_ += 31s;
  EXPECT_FALSE(health_.isAvoided(a_, now_));
  health_.noteTry(a_, now_);
  EXPECT_TRUE(health_.isAvoided(a_, now_)) << "while the probe runs";
}

TEST_F(HostHealthTest, AnAnswerEndsThePause) {
  health_.noteUnreachable(a_, now_);
  health_.noteReached(a_);
  EXPECT_FALSE(health_.isAvoided(a_, now_));
  health_.noteTry(a_, now_);
  EXPECT_FALSE(health_.isAvoided(a_, now_));
}

}  // namespace
