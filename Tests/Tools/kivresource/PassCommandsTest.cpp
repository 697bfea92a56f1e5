// The commands load, update and list.

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Tests/Tools/kivresource/ToolFixture.h"

namespace {

using namespace kiv::test;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::StartsWith;

using PassCommandsTest = ToolFixture;

// --- Output for a person, and the exit status ----------------------------------------------------

TEST_F(PassCommandsTest, LoadsFromStandardInput) {
  server_.serve("/a.png", Response::ok("a"));
  const auto load = runWith({"load", "-"}, bannerItem("a", "a.png"));
  EXPECT_EQ(load.status, 0) << load.errors;
  EXPECT_THAT(load.lines, ElementsAre("loaded  a  Name of a", "1 resource loaded"));
  EXPECT_THAT(run({"list"}).lines,
              ElementsAre("a  t  Name of a", "    " + stored("a.png"), "1 resource"));
}

TEST_F(PassCommandsTest, LoadsFromAFileAndWhatIsCurrentCounts) {
  server_.serve("/a.png", Response::ok("a"));
  const std::string path = directory_.write("config.json", configOf(bannerItem("a", "a.png")));
  EXPECT_EQ(run({"load", path}).status, 0);
  const auto again = run({"load", path});
  EXPECT_EQ(again.status, 0);
  EXPECT_THAT(again.lines, ElementsAre("loaded  a  Name of a", "1 resource loaded"));
  EXPECT_EQ(server_.requests().size(), 1U);
}

TEST_F(PassCommandsTest, OneFailureIsStatus1) {
  server_.serve("/a.png", Response::ok("a"));
  const auto load =
      runWith({"load", "-"}, bannerItem("a", "a.png") + "," + bannerItem("b", "b.png"));
  EXPECT_EQ(load.status, 1);
  EXPECT_THAT(load.lines, Contains("failed  b  Name of b: " + server_.url("/b.png") +
                                   ": Error load file \"b.png\" with invalid response status "
                                   "code 404."));
  EXPECT_EQ(load.lines.back(), "1 resource loaded, 1 failed");
}

TEST_F(PassCommandsTest, VerboseAlsoShowsEachFailedTry) {
  const LoopbackServer mirror;
  server_.serve("/a.png", Response::ok("a"));
  const auto load = runTool({"load", "-", "--verbose", "--root", root(), "--main", mirror.url(),
                             "--reserve", server_.url()},
                            configOf(bannerItem("a", "a.png") + "," + bannerItem("b", "b.png")));
  EXPECT_EQ(load.status, 1);
  EXPECT_THAT(load.lines, Contains("tried   " + mirror.url("/a.png") + ": status 404"));
  EXPECT_THAT(load.lines, Contains("tried   " + mirror.url("/b.png") + ": status 404"));
  EXPECT_THAT(load.lines, Contains("tried   " + server_.url("/b.png") + ": status 404"));
  EXPECT_EQ(load.lines.back(), "1 resource loaded, 1 failed");

  const auto brief = runWith({"update", "-"}, bannerItem("c", "c.png"));
  EXPECT_THAT(brief.lines, Not(Contains(StartsWith("tried"))));
}

TEST_F(PassCommandsTest, AVerboseTryWithoutAnswerNamesTheError) {
  server_.serve("/a.png", Response::ok("a"));
  const auto load = runTool({"update", "-", "--verbose", "--root", root(), "--main",
                             "http://user:secret@no-such-host.invalid", "--reserve", server_.url()},
                            configOf(bannerItem("a", "a.png")));
  EXPECT_EQ(load.status, 0) << load.errors;
  EXPECT_THAT(load.lines, Contains("tried   http://no-such-host.invalid/a.png: cannotResolveHost"));
}

TEST_F(PassCommandsTest, VerboseJSONEndsWithTheReport) {
  server_.serve("/a.png", Response::ok("a"));
  const auto items = bannerItem("a", "a.png") + "," + bannerItem("b", "b.png");
  const auto load = runWith({"load", "-", "--json", "--verbose"}, items);
  EXPECT_THAT(load.lines.back(), StartsWith(R"({"event":"passReport",)"));
  EXPECT_THAT(load.lines.back(), HasSubstr(R"("failedTries":[{"server":)"));
  const auto brief = runWith({"load", "-", "--json"}, items);
  EXPECT_EQ(brief.lines.back(), R"({"event":"didFinishLoading"})");
}

TEST_F(PassCommandsTest, AnItemThatMakesNoResourceIsStatus1) {
  const auto load = runWith({"load", "-"}, R"({"engine":"eco_standard"}, 7)");
  EXPECT_EQ(load.status, 1);
  EXPECT_THAT(load.lines,
              ElementsAre("failed  item 1: lacks \"name\", a string",
                          "failed  item 2: is no JSON object", "0 resources loaded, 2 failed"));
}

TEST_F(PassCommandsTest, WhatIsMissingInAnItemIsNamed) {
  const auto reasonWithout = [&](const std::string& item, const std::string& member,
                                 const std::string& other = R"("x":0)") {
    std::string text = item;
    const auto place = text.find(member);
    EXPECT_NE(place, text.npos) << member;
    text.replace(place, member.size(), other);
    const auto load = runWith({"load", "-"}, text);
    EXPECT_EQ(load.status, 1) << member;
    return load.lines.front();
  };
  const std::string item = bannerItem("a", "a.png");
  EXPECT_EQ(reasonWithout(item, R"("engine":"eco_standard")"),
            "failed  item 1: lacks \"engine\", a string");
  EXPECT_EQ(reasonWithout(item, R"("banner_id":"a")"),
            "failed  item 1: lacks \"banner_id\", a string");
  EXPECT_EQ(reasonWithout(item, R"("banner_id":"a")", R"("banner_id":7)"),
            "failed  item 1: has no string under \"banner_id\"");
  EXPECT_EQ(reasonWithout(item, R"("updated":1)", R"("updated":"1")"),
            "failed  item 1: has no number under \"updated\"");
  EXPECT_EQ(reasonWithout(item, R"("image_728x90":"a.png")"),
            "failed  item 1: lacks \"image_728x90\", a string");
  for (const char* engine : {"eco_fs", "eco_context"}) {
    EXPECT_EQ(reasonWithout(item, "eco_standard", engine),
              "failed  item 1: lacks \"html\", a string");
  }
  EXPECT_EQ(reasonWithout(item, "eco_standard", "eco_video"),
            "failed  item 1: lacks \"title\", a string");
}

TEST_F(PassCommandsTest, AResourceOfWhichTwoFilesFailHasOneLine) {
  server_.serve("/i.png", Response::status(404));
  server_.serve("/v.mp4", Response::status(410));
  const auto load =
      runWith({"load", "-"}, R"({"engine":"eco_video","name":"V","type":"t","banner_id":"v",)"
                             R"("priority":1,"updated":1,"title":"T","market_url":"m",)"
                             R"("image":"i.png","video_file_landscape":"v.mp4"})");
  EXPECT_THAT(load.lines, ElementsAre(StartsWith("failed  v  V: " + server_.url("/")),
                                      "0 resources loaded, 1 failed"));
}

TEST_F(PassCommandsTest, SecretsOfAServersURLAreNotPrinted) {
  std::string url = server_.url();
  url.insert(url.find("//") + 2, "user:word@");
  const auto load =
      runTool({"load", "-", "--root", root(), "--main", url}, configOf(bannerItem("b", "b.png")));
  EXPECT_THAT(load.lines.front(), StartsWith("failed  b  Name of b: " + server_.url("/b.png")));
  EXPECT_EQ((load.lines.front() + load.errors).find("word"), std::string::npos);
}

TEST_F(PassCommandsTest, AnUnknownEngineIsNamed) {
  const auto load = runWith({"load", "-"}, bannerItem("a", "a.png").replace(11, 12, "eco_stadard"));
  EXPECT_EQ(load.status, 0);
  EXPECT_THAT(load.errors, HasSubstr("kivresource: item 1: the engine \"eco_stadard\" is unknown, "
                                     "so no file is loaded for it\n"));
}

TEST_F(PassCommandsTest, AFileOfThisMachineIsNamed) {
  server_.serve("/a.png", Response::ok("a"));
  const auto load =
      runWith({"load", "-"}, bannerItem("a", "a.png") + "," + bannerItem("b", "/etc/passwd"));
  EXPECT_EQ(load.status, 0);
  EXPECT_THAT(load.errors, HasSubstr("kivresource: item 2: \"/etc/passwd\" is a file of this "
                                     "machine, which is used as it is\n"));
  EXPECT_THAT(load.errors, Not(HasSubstr("item 1")));
  const auto again = runWith({"load", "-"}, bannerItem("a", stored("a.png")));
  EXPECT_EQ(again.status, 0);
  EXPECT_THAT(again.errors, Not(HasSubstr("item 1")));
}

TEST_F(PassCommandsTest, AConfigurationWithoutItemsIsStatus2) {
  for (const char* text : {"{}", R"({"items":{}})", R"({"item":[]})", R"({"items":null})"}) {
    for (const char* command : {"load", "update"}) {
      const auto pass = runTool({command, "-", "--root", root()}, text);
      EXPECT_EQ(pass.status, 2) << text;
      EXPECT_EQ(pass.errors,
                "kivresource: standard input: the configuration has no array \"items\"\n");
    }
  }
  EXPECT_EQ(runWith({"load", "-"}, "").status, 0);
}

TEST_F(PassCommandsTest, AResourceWhoseFilesComeToNothingIsStatus1) {
  // The page is stored in the resources directory itself, but a file "index.html" matches only a
  // link with the same last folder, here "x".
  server_.serve("/x/index.html", Response::ok("page"));
  const auto load = runWith(
      {"load", "-"}, R"({"engine":"eco_fs","name":"N","type":"t","banner_id":"p","priority":1,)"
                     R"("updated":1,"html":"x/index.html"})");
  EXPECT_EQ(load.status, 1);
  EXPECT_THAT(load.lines,
              ElementsAre("failed  p: its files are not complete", "0 resources loaded, 1 failed"));
}

TEST_F(PassCommandsTest, WithoutAServerSaysSo) {
  const auto load = runTool({"load", "-", "--root", root()}, configOf(bannerItem("a", "a.png")));
  EXPECT_EQ(load.status, 1);
  EXPECT_THAT(load.errors, HasSubstr("kivresource: no main server is named: see --main\n"));
}

TEST_F(PassCommandsTest, SelectsByIdentifierOrType) {
  server_.serve("/a.png", Response::ok("a"));
  const std::string items = bannerItem("a", "a.png") + "," + bannerItem("b", "b.png");
  EXPECT_EQ(runWith({"load", "-", "--id", "a"}, items).status, 0);
  EXPECT_EQ(runWith({"load", "-", "--type", "t"}, items).status, 1);
  EXPECT_EQ(runWith({"load", "-", "--type", "none"}, items).status, 0);
  EXPECT_THAT(run({"list", "--id", "b"}).lines, ElementsAre("0 resources"));
  EXPECT_EQ(run({"list", "--type", "t"}).lines.back(), "1 resource");
}

TEST_F(PassCommandsTest, AnEmptyIdentifierSelectsEmptyIdentifiers) {
  const std::string items =
      R"({"engine":"e","name":"N","type":"t","banner_id":"","priority":1,"updated":1},)"
      R"({"engine":"e","name":"N","type":"","banner_id":"x","priority":1,"updated":1})";
  EXPECT_EQ(runWith({"load", "-", "--id", ""}, items).lines.back(), "1 resource loaded");
  EXPECT_THAT(run({"list", "--id", ""}).lines, ElementsAre("  t  N", "1 resource"));
  EXPECT_THAT(runWith({"load", "-", "--type", ""}, items).lines.front(), "loaded  x  N");
}

TEST_F(PassCommandsTest, UpdateDropsWhatTheConfigurationDoesNotName) {
  server_.serve("/a.png", Response::ok("a"));
  server_.serve("/b.png", Response::ok("b"));
  EXPECT_EQ(runWith({"load", "-"}, bannerItem("a", "a.png")).status, 0);
  EXPECT_EQ(runWith({"update", "-"}, bannerItem("b", "b.png")).status, 0);
  EXPECT_THAT(run({"list"}).lines,
              ElementsAre("b  t  Name of b", "    " + stored("b.png"), "1 resource"));
}

TEST_F(PassCommandsTest, PrintsEventsAndResultsAsJSON) {
  server_.serve("/a.png", Response::ok("a"));
  const auto load = runWith({"load", "-", "--json"}, bannerItem("a", "a.png"));
  EXPECT_EQ(load.status, 0);
  EXPECT_THAT(load.lines,
              ElementsAre(StartsWith(R"({"event":"didLoadResource","resource":{"class":"KivRes)"),
                          R"({"event":"didFinishLoading"})"));
  EXPECT_THAT(run({"--json", "list"}).lines,
              ElementsAre(StartsWith(R"({"result":"allLoadedResources","resources":[{"class":)")));
  EXPECT_THAT(run({"--json", "list", "--id", "none"}).lines,
              ElementsAre(R"({"result":"loadedResourcesWithID","resources":[]})"));
}

TEST_F(PassCommandsTest, CtrlCKeepsWhatIsCompleteAndExits130) {
  server_.serve("/a.png", Response::ok("a"));
  server_.serve("/slow.png", Response::ok("slow").stallAt(1));
  ToolProcess load(general({"load", "-"}));
  load.write(configOf(bannerItem("a", "a.png") + "," + bannerItem("slow", "slow.png")));
  load.closeInput();
  EXPECT_EQ(load.readLine(), "loaded  a  Name of a");
  ASSERT_TRUE(server_.waitForRequests("/slow.png", 1));
  load.sendSignal(SIGINT);
  EXPECT_THAT(load.readLines(), ElementsAre("stopped; 1 resource loaded"));
  EXPECT_EQ(load.waitForExit(), 130);
  EXPECT_EQ(run({"list"}).lines.back(), "1 resource");
}

TEST_F(PassCommandsTest, TextsOfAConfigurationDoNotReachTheTerminalRaw) {
  const auto load =
      runWith({"load", "-"}, R"({"engine":"e","name":"\u001b[31mred\u009b","type":"t",)"
                             R"("banner_id":"x\n","priority":1,"updated":1})");
  EXPECT_EQ(load.lines.front(), R"(loaded  x\x0a  \x1b[31mred\xc2\x9b)");
}

// --- Sources of configuration and files ----------------------------------------------------------

TEST_F(PassCommandsTest, ServersCanComeFromTheEnvironment) {
  LoopbackServer reserve;
  reserve.serve("/a.png", Response::ok("a"));
  const auto load = runTool(
      {"load", "-", "--root", root()}, configOf(bannerItem("a", "a.png")),
      {"KIVRESOURCE_MAIN_URL=" + server_.url(), "KIVRESOURCE_RESERVE_URL=" + reserve.url()});
  EXPECT_EQ(load.status, 0) << load.errors;
  EXPECT_EQ(server_.requests().size(), 1U);
  EXPECT_EQ(reserve.requests().size(), 1U);
}

TEST_F(PassCommandsTest, TheCommandLineGoesBeforeTheEnvironment) {
  server_.serve("/a.png", Response::ok("a"));
  const auto load =
      runTool({"load", "-", "--root", root(), "--main", server_.url(), "--reserve", ""},
              configOf(bannerItem("a", "a.png")),
              {"KIVRESOURCE_MAIN_URL=http://[", "KIVRESOURCE_RESERVE_URL=http://["});
  EXPECT_EQ(load.status, 0) << load.errors;
}

TEST_F(PassCommandsTest, KeepsThingsInTheUsersDataDirectoryByDefault) {
  const std::string item =
      R"({"engine":"e","name":"N","type":"t","banner_id":"x","priority":1,"updated":1})";
  ToolProcess load({"load", "-"});
  load.write(configOf(item));
  load.closeInput();
  load.readLines();
  EXPECT_EQ(load.waitForExit(), 0);
  EXPECT_TRUE(std::filesystem::exists(
      load.home().path(".local/share/kivresource/KivResource/resources_config.json")));
}

TEST_F(PassCommandsTest, TakesPackagedResourcesFromTheNamedDirectory) {
  directory_.write("packaged/InnerAdResources.bundle/mine.png", "packaged");
  const auto load = runWith({"load", "-", "--resources", directory_.path("packaged")},
                            bannerItem("a", "anywhere/mine.png"));
  EXPECT_EQ(load.status, 0);
  EXPECT_THAT(server_.requests(), IsEmpty());
  EXPECT_FALSE(std::filesystem::exists(stored("mine.png")));
}

TEST_F(PassCommandsTest, RemovesNothingOutsideTheRoot) {
  server_.serve("/new.png", Response::ok("new"));
  const std::string foreign = directory_.write("foreign.png", "precious");
  directory_.write("ro ot'/KivResource/resources_config.json",
                   "[" + bannerItem("a", foreign) + "]");
  EXPECT_EQ(runWith({"load", "-"}, bannerItem("a", "new.png", 2)).status, 0);
  EXPECT_TRUE(std::filesystem::exists(foreign));
  EXPECT_THAT(run({"list"}).lines, Contains("    " + stored("new.png")));
}

// --- Wrong usage ---------------------------------------------------------------------------------

struct Wrong {
  std::vector<std::string> arguments;
  std::string input;
  std::string says;
};

class WrongUsageTest : public testing::TestWithParam<Wrong> {};

TEST_P(WrongUsageTest, IsStatus2AndOneLineAndChangesNothing) {
  const auto& [arguments, input, says] = GetParam();
  ToolProcess tool(arguments);
  tool.write(input);
  tool.closeInput();
  EXPECT_THAT(tool.readLines(), IsEmpty());
  EXPECT_EQ(tool.waitForExit(), 2);
  const std::string errors = tool.errors();
  EXPECT_THAT(errors, testing::AllOf(StartsWith("kivresource: "), HasSubstr(says)));
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
  std::size_t items = 0;
  for (const auto& item : std::filesystem::directory_iterator(tool.home().path())) {
    if (item.path().filename() != "errors") ++items;
  }
  EXPECT_EQ(items, 0U);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, WrongUsageTest,
    testing::Values(
        Wrong{{}, "", "a command is missing"}, Wrong{{"--root", "r"}, "", "a command is missing"},
        Wrong{{"bogus"}, "", "bogus"}, Wrong{{"load"}, "", "CONFIG"},
        Wrong{{"load", "-", "extra"}, "{}", "extra"},
        Wrong{{"load", "-", "--bogus"}, "{}", "--bogus"},
        Wrong{{"load", "-", "--id"}, "{}", "--id"},
        Wrong{{"load", "-", "--id", "a", "--type", "b"}, "{}", "--type"},
        Wrong{{"update", "-", "--id", "a"}, "{}", "--id"}, Wrong{{"list", "load"}, "", "load"},
        Wrong{{"load", "no/such/file"}, "", "no/such/file: No such file or directory"},
        Wrong{{"load", "."}, "", ".: Is a directory"},
        Wrong{{"load", "-", "--root", "r"}, "", "standard input: "},
        Wrong{{"load", "-", "--root", "r"}, "{\"items\": [\n  {},\n  nope]}", "line 3, column 3"},
        Wrong{{"update", "-", "--root", "r"}, "{} {}", "line 1, column 4"},
        Wrong{{"load", "-", "--root", "r"}, "[]", "a configuration is a JSON object"},
        Wrong{{"load", "-", "--root", "r"}, "7", "standard input: "}, Wrong{{"serve"}, "", "DIR"},
        Wrong{{"serve", "no/such"}, "", "no/such"},
        Wrong{{"serve", ".", "--port", "65536"}, "", "65536"},
        Wrong{{"serve", ".", "--port", "x"}, "", "x"},
        Wrong{{"serve", ".", "--fault", "nonsense"}, "", "nonsense"},
        Wrong{{"serve", ".", "--fault", "/a=700"}, "", "/a=700"},
        Wrong{{"list", "--root", ""}, "", "--root"},
        Wrong{{"list", "--resources="}, "", "--resources"}, Wrong{{"gallery"}, "", "FILE.html"}));

TEST(HelpTest, NamesTheVariables) {
  const auto help = runTool({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_THAT(help.errors, IsEmpty());
  EXPECT_THAT(help.lines, Contains(HasSubstr("KIVRESOURCE_MAIN_URL")));
  EXPECT_THAT(help.lines, Contains(HasSubstr("KIVRESOURCE_RESERVE_URL")));
  EXPECT_THAT(help.lines, Contains(HasSubstr("NO_COLOR")));
}

TEST(HelpTest, TellsTheVersion) {
  EXPECT_THAT(runTool({"--version"}).lines, ElementsAre(StartsWith("KivResource 1.")));
}

}  // namespace
