#include <gtest/gtest.h>

#include "Tests/Examples/gtk/WindowFixture.h"
#include "Tests/Support/LoopbackServer.h"

using kiv::test::LoopbackServer;
using kiv::test::Response;

using UntrustedContentTest = kiv::test::WindowFixture;

TEST_F(UntrustedContentTest, TextsAreNoMarkupAndOtherLinksHaveNoButton) {
  LoopbackServer server;
  server.serve("/a.png", Response::ok("no picture"));
  open(server.url());
  ASSERT_TRUE(run("load", configuration(banner("a.png"))));
  EXPECT_NE(texts().find("A <b>banner</b>\nThis picture cannot be shown.\n"), std::string::npos);
  EXPECT_EQ(count("open-link"), 0U);
}

TEST_F(UntrustedContentTest, ServersOfFailuresAreShownWithoutPassword) {
  LoopbackServer server;
  const std::string port = std::to_string(server.port());
  open("http://user:secret@127.0.0.1:" + port);
  ASSERT_TRUE(run("load", configuration(banner("a.png"))));
  const std::string failure = kiv::test::textsIn(named("failure"));
  EXPECT_EQ(failure.find("secret"), std::string::npos) << failure;
  EXPECT_NE(failure.find("http://127.0.0.1:" + port + "/a.png: status 404"), std::string::npos)
      << failure;
}
