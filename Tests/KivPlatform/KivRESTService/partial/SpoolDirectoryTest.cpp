#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "KivPlatform/Foundation/system/OperatingSystem.h"
#include "KivPlatform/Foundation/values/JSON.h"
#include "KivPlatform/KivRESTService/partial/PartialBody.h"
#include "KivPlatform/KivRESTService/partial/SpoolDirectory.h"
#include "KivPlatform/KivRESTService/policy/TransferSettings.h"
#include "Tests/Support/FaultyFileManager.h"
#include "Tests/Support/RangeServer.h"
#include "Tests/Support/TemporaryDirectory.h"
#include "Tests/Support/Umask.h"

namespace {

namespace fs = std::filesystem;
using kiv::PartialBody;
using kiv::PartialRecord;
using kiv::URL;

struct Swept : kiv::SpoolDirectory {
  explicit Swept(const kiv::TransferSettings& settings) : SpoolDirectory(settings) { sweep(); }
};

class SpoolDirectoryTest : public testing::Test {
 protected:
  SpoolDirectoryTest() { settings_.spoolDirectory = directory_.path("spool"); }

  /// The spool directory as a new client opens it.
  [[nodiscard]] Swept spool() const { return Swept(settings_); }
  static URL url(const std::string& path) { return *URL::fromString("http://a.test/" + path); }

  static PartialRecord recordOf(const URL& url) {
    PartialRecord record;
    record.url = record.finalURL = url.absoluteString();
    record.version.entityTag = "\"1\"";
    record.length = 100;
    return record;
  }

  /// Leaves a partial body with those bytes.
  void leave(const URL& url, const std::string& bytes) {
    auto body = spool().create(url).value_or(nullptr);
    ASSERT_TRUE(body && body->begin(recordOf(url)) && body->append(bytes));
  }

  /// The file of the only partial body.
  [[nodiscard]] fs::path partPath() const {
    for (const auto& item : fs::directory_iterator(settings_.spoolDirectory))
      if (item.path().extension() == ".part") return item.path();
    return {};
  }

  static std::string contentsOf(const fs::path& path) {
    std::ifstream stream(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), {}};
  }
  /// Rewrites every record with the result of `change`.
  void changeRecords(const std::function<std::string(const std::string& text)>& change) {
    for (const auto& item : fs::directory_iterator(settings_.spoolDirectory)) {
      if (item.path().extension() != ".json") continue;
      const std::string text = change(contentsOf(item.path()));
      std::ofstream(item.path(), std::ios::binary) << text;
    }
  }
  /// Sets the time of the last use of the part to that many seconds ago.
  void setAge(const URL& url, std::int64_t seconds) {
    changeRecords([&](const std::string& text) {
      auto record = PartialRecord::fromText(text).value();
      if (record.url == url.absoluteString()) record.date -= seconds;
      return record.text();
    });
  }

  [[nodiscard]] bool isKept(const URL& url) const { return spool().find(url) != nullptr; }
  [[nodiscard]] std::size_t fileCount() const {
    std::size_t count = 0;
    if (!fs::exists(settings_.spoolDirectory)) return count;
    for ([[maybe_unused]] const auto& item : fs::directory_iterator(settings_.spoolDirectory))
      ++count;
    return count;
  }
  kiv::test::TemporaryDirectory directory_;
  kiv::TransferSettings settings_;
};

TEST_F(SpoolDirectoryTest, WhatIsLeftIsFound) {
  leave(url("a"), "12345");
  const auto body = spool().find(url("a"));
  ASSERT_TRUE(body);
  EXPECT_EQ(body->length(), 5);
  EXPECT_EQ(body->record()->version.entityTag, "\"1\"");
  EXPECT_EQ(body->record()->length, 100);
  EXPECT_FALSE(isKept(url("b")));
}

// --- Credentials in the files ---

TEST_F(SpoolDirectoryTest, NoFileHoldsAnythingOfTheURL) {
  const auto secret = *URL::fromString("http://someuser:someword@host.test/dir/file?token=12345#p");
  leave(secret, "12345");
  for (const auto& item : fs::directory_iterator(settings_.spoolDirectory)) {
    const std::string all = item.path().filename().string() + contentsOf(item.path());
    for (const char* const part : {"someuser", "someword", "token", "host.test", "file", "http:"})
      EXPECT_EQ(all.find(part), all.npos) << part << " in " << all;
  }
  EXPECT_TRUE(isKept(secret));
  EXPECT_FALSE(
      isKept(*URL::fromString("http://someuser:someword@host.test/dir/file?token=12346#p")));
}

TEST_F(SpoolDirectoryTest, ARecordWithTheURLItselfIsRemovedWithItsPart) {
  leave(url("a"), "12345");
  changeRecords([](const std::string& text) {
    auto entries = (*kiv::JSON::read(kiv::Data(text))).dictionary();
    entries.remove("urlDigest");
    entries.remove("finalURLDigest");
    entries.set("url", "http://someuser:someword@a.test/a");
    entries.set("finalURL", "http://someuser:someword@a.test/a");
    return kiv::JSON::toCompactString(entries);
  });
  EXPECT_FALSE(isKept(url("a")));
  EXPECT_EQ(fileCount(), 0U);
}

TEST_F(SpoolDirectoryTest, EverythingIsItsOwnersAloneWhateverTheUmask) {
  for (const mode_t mask : {0000U, 0022U, 0077U}) {
    const kiv::test::Umask umask(mask);
    fs::remove_all(settings_.spoolDirectory);
    auto body = spool().create(url("a")).value_or(nullptr);
    ASSERT_TRUE(body && body->begin(recordOf(url("a"))) && body->append("1"));
    EXPECT_EQ(kiv::test::modeOf(settings_.spoolDirectory), 0700);
    EXPECT_EQ(fileCount(), 3U);
    for (const auto& item : fs::directory_iterator(settings_.spoolDirectory))
      EXPECT_EQ(kiv::test::modeOf(item.path()), 0600) << item.path();
  }
}

TEST_F(SpoolDirectoryTest, ADirectoryThatWasOpenToOthersIsMadePrivate) {
  leave(url("a"), "12345");
  ::chmod(settings_.spoolDirectory.c_str(), 0777);
  EXPECT_TRUE(isKept(url("a")));
  EXPECT_EQ(kiv::test::modeOf(settings_.spoolDirectory), 0700);
}

TEST_F(SpoolDirectoryTest, ADirectoryWithOtherFilesStaysAsOpenAsItIs) {
  leave(url("a"), "12345");
  std::ofstream(settings_.spoolDirectory + "/notes.txt") << "somebody else's";
  ::chmod(settings_.spoolDirectory.c_str(), 0755);
  leave(url("b"), "12345");
  EXPECT_EQ(kiv::test::modeOf(settings_.spoolDirectory), 0755);
}

TEST_F(SpoolDirectoryTest, WhatIsInUseIsNotFound) {
  leave(url("a"), "12345");
  const auto body = spool().find(url("a"));
  ASSERT_TRUE(body);
  EXPECT_FALSE(isKept(url("a")));
}

TEST_F(SpoolDirectoryTest, AnotherPlaceIsMadeForWhatIsInUse) {
  auto first = spool().create(url("a")).value_or(nullptr);
  auto second = spool().create(url("a")).value_or(nullptr);
  ASSERT_TRUE(first && second);
  ASSERT_TRUE(first->begin(recordOf(url("a"))) && first->append("first"));
  ASSERT_TRUE(second->begin(recordOf(url("a"))) && second->append("second"));
  EXPECT_EQ((*PartialBody::finish(std::move(first))).view(), "first");
  EXPECT_EQ((*PartialBody::finish(std::move(second))).view(), "second");
  EXPECT_EQ(fileCount(), 0U);
}

// --- Buffered bytes ---

TEST_F(SpoolDirectoryTest, BytesComeInTheirOrderWhateverTheirSizes) {
  const std::string bytes = kiv::test::patternedBytes(2'000'000);
  auto body = spool().create(url("a")).value_or(nullptr);
  ASSERT_TRUE(body && body->begin(recordOf(url("a"))));
  std::size_t at = 0;
  const std::vector<std::size_t> sizes{1,       16'384, 262'144, 262'143, 1,
                                       300'000, 0,      524'288, 600'000};
  for (const std::size_t size : sizes) {
    ASSERT_TRUE(body->append(std::string_view(bytes).substr(at, size)));
    at += size;
    EXPECT_EQ(body->length(), static_cast<std::int64_t>(at));
  }
  ASSERT_TRUE(body->append(std::string_view(bytes).substr(at)));
  EXPECT_TRUE((*PartialBody::finish(std::move(body))).view() == bytes);
}

TEST_F(SpoolDirectoryTest, WhatIsFlushedIsInTheFile) {
  auto body = spool().create(url("a")).value_or(nullptr);
  ASSERT_TRUE(body && body->begin(recordOf(url("a"))));
  ASSERT_TRUE(body->append("12345") && body->flush());
  EXPECT_EQ(contentsOf(partPath()), "12345");
  EXPECT_TRUE(body->flush()) << "nothing waits";
  EXPECT_EQ(contentsOf(partPath()), "12345");
}

class FullSpoolDirectoryTest : public SpoolDirectoryTest {
 protected:
  /// A body with unwritten bytes on a full disk.
  std::unique_ptr<PartialBody> waitingBody() {
    auto body = spool().create(url("a")).value_or(nullptr);
    EXPECT_TRUE(body && body->begin(recordOf(url("a"))));
    manager_.setFailingOperation(kiv::test::FileOperation::write, ENOSPC);
    EXPECT_TRUE(body->append("12345"));
    return body;
  }

  kiv::test::FaultyFileManager manager_;
};

TEST_F(FullSpoolDirectoryTest, ShowsItWhenTheBytesAreWritten) {
  const auto body = waitingBody();
  const kiv::Status status = body->flush();
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().code, ENOSPC);
}

TEST_F(FullSpoolDirectoryTest, ABodyWhoseEndCannotBeWrittenIsNotHandedOn) {
  const auto data = PartialBody::finish(waitingBody());
  ASSERT_FALSE(data);
  EXPECT_EQ(data.error().code, ENOSPC);
}

TEST_F(SpoolDirectoryTest, WithoutAVersionNothingIsKept) {
  {
    auto body = spool().create(url("a")).value_or(nullptr);
    auto record = recordOf(url("a"));
    record.version = {};
    ASSERT_TRUE(body && body->begin(record) && body->append("12345"));
  }
  EXPECT_EQ(fileCount(), 0U);
}

TEST_F(SpoolDirectoryTest, AnEmptyPartIsNotKept) {
  {
    auto body = spool().create(url("a")).value_or(nullptr);
    ASSERT_TRUE(body && body->begin(recordOf(url("a"))));
  }
  EXPECT_EQ(fileCount(), 0U);
}

TEST_F(SpoolDirectoryTest, WhatIsForgottenIsGone) {
  leave(url("a"), "12345");
  spool().forget(url("a"));
  EXPECT_EQ(fileCount(), 0U);
}

TEST_F(SpoolDirectoryTest, AFileThatIsTakenStaysWhereItIs) {
  auto body = spool().create(url("a")).value_or(nullptr);
  ASSERT_TRUE(body->begin(recordOf(url("a"))) && body->append("12345"));
  auto data = PartialBody::finish(std::move(body)).toOptional();
  ASSERT_TRUE(data);
  const auto path = data->takeFile();
  ASSERT_TRUE(path);
  EXPECT_FALSE(data->takeFile()) << "once";
  EXPECT_EQ(fileCount(), 1U) << "record and lock went";
  fs::rename(*path, directory_.path("stored"));
  EXPECT_EQ(data->view(), "12345");
  data.reset();
  EXPECT_EQ(contentsOf(directory_.path("stored")), "12345");
}

struct BadRecord {
  const char* name;
  std::string from;
  std::string to;
};

class BadRecords : public SpoolDirectoryTest, public testing::WithParamInterface<BadRecord> {};

TEST_P(BadRecords, AreNotBelieved) {
  leave(url("a"), "12345");
  changeRecords([](std::string text) {
    const auto& [name, from, to] = GetParam();
    const auto place = text.find(from);
    EXPECT_NE(place, std::string::npos) << text;
    return text.replace(place, from.size(), to);
  });
  EXPECT_FALSE(isKept(url("a")));
  EXPECT_EQ(fileCount(), 0U) << "and they go";
}

INSTANTIATE_TEST_SUITE_P(
    All, BadRecords,
    testing::Values(BadRecord{"OtherRunOfTheComputer", kiv::system::bootID(), "another"},
                    BadRecord{"NoRunOfTheComputer", kiv::system::bootID(), ""},
                    BadRecord{"NoVersion", R"(\"1\")", ""}, BadRecord{"NoJSON", "{", "["},
                    BadRecord{"Truncated", "}", ""},
                    BadRecord{"NoDictionary", "{\"urlDigest\"", "[{\"urlDigest\""},
                    BadRecord{"NoDigest", "\"urlDigest\"", "\"other\""},
                    BadRecord{"LongDigest", "\"urlDigest\": \"", "\"urlDigest\": \"0"},
                    BadRecord{"NoDigestOfTheFinalURL", "\"finalURLDigest\"", "\"other\""}),
    [](const auto& record) { return std::string(record.param.name); });

TEST_F(SpoolDirectoryTest, APartOfAnotherURLOfTheSameNameIsNotUsed) {
  leave(url("a"), "12345");
  changeRecords([](const std::string& text) {
    auto record = PartialRecord::fromText(text).value();
    record.url = std::string("http://a.test/other");
    return record.text();
  });
  EXPECT_FALSE(isKept(url("a")));
  EXPECT_EQ(fileCount(), 2U) << "it is the other's";
}

// --- Sweeping ------------------------------------------------------------------------------------

TEST_F(SpoolDirectoryTest, SweepingKeepsWhatIsOfUse) {
  leave(url("a"), "12345");
  spool().sweep();
  EXPECT_TRUE(isKept(url("a")));
}

TEST_F(SpoolDirectoryTest, SweepingRemovesWhatIsOld) {
  settings_.longestPartialAge = std::chrono::hours(2);
  leave(url("a"), "12345");
  leave(url("b"), "12345");
  setAge(url("a"), 2 * 3600 + 60);
  setAge(url("b"), 2 * 3600 - 60);
  spool().sweep();
  EXPECT_FALSE(isKept(url("a")));
  EXPECT_TRUE(isKept(url("b")));
}

TEST_F(SpoolDirectoryTest, APartThatIsGoneOnWithInVainGrowsOld) {
  settings_.longestPartialAge = std::chrono::hours(2);
  leave(url("a"), "12345");
  setAge(url("a"), 2 * 3600 - 60);
  {
    const auto body = spool().find(url("a"));
    ASSERT_TRUE(body && body->resume(5));
  }
  setAge(url("a"), 120);
  EXPECT_FALSE(isKept(url("a")));
}

TEST_F(SpoolDirectoryTest, APartToWhichAByteIsAddedIsYoungAgain) {
  settings_.longestPartialAge = std::chrono::hours(2);
  leave(url("a"), "12345");
  setAge(url("a"), 2 * 3600 - 60);
  {
    const auto body = spool().find(url("a"));
    ASSERT_TRUE(body && body->resume(5) && body->append("6"));
  }
  setAge(url("a"), 120);
  EXPECT_TRUE(isKept(url("a")));
}

TEST_F(SpoolDirectoryTest, HowTheLastRequestForTheRestCameOutIsKept) {
  leave(url("a"), "12345");
  setAge(url("a"), 60);
  const auto date = spool().find(url("a"))->record()->date;
  EXPECT_FALSE(spool().find(url("a"))->record()->rangeFailed);
  spool().find(url("a"))->setRangeFailed(true);
  EXPECT_TRUE(spool().find(url("a"))->record()->rangeFailed);
  EXPECT_EQ(spool().find(url("a"))->record()->date, date);
  spool().find(url("a"))->setRangeFailed(false);
  EXPECT_FALSE(spool().find(url("a"))->record()->rangeFailed);
}

TEST_F(SpoolDirectoryTest, SweepingRemovesTheOldestWhereTheyAreTooLarge) {
  settings_.largestPartials = 2500;
  for (const char* const name : {"a", "b", "c"})
    leave(url(name), std::string(1000, 'x'));
  setAge(url("b"), 600);
  spool().sweep();
  EXPECT_TRUE(isKept(url("a")));
  EXPECT_FALSE(isKept(url("b")));
  EXPECT_TRUE(isKept(url("c")));
}

TEST_F(SpoolDirectoryTest, SweepingRemovesWhatBelongsToNothing) {
  directory_.write("spool/1-0.part");
  directory_.write("spool/2-0.json");
  directory_.write("spool/3-0.lock");
  directory_.write("spool/4-0.part");
  directory_.write("spool/4-0.json", "nonsense");
  spool().sweep();
  EXPECT_EQ(fileCount(), 0U);
}

TEST_F(SpoolDirectoryTest, SweepingLeavesAloneWhatIsNotItsOwn) {
  directory_.write("spool/notes.txt");
  fs::create_directory(directory_.path("spool/folder"));
  spool().sweep();
  EXPECT_EQ(fileCount(), 2U);
}

TEST_F(SpoolDirectoryTest, SweepingLeavesAloneWhatIsInUse) {
  auto body = spool().create(url("a")).value_or(nullptr);
  ASSERT_TRUE(body->begin(recordOf(url("a"))) && body->append("12345"));
  settings_.largestPartials = 0;
  spool().sweep();
  const auto data = PartialBody::finish(std::move(body)).toOptional();
  ASSERT_TRUE(data);
  EXPECT_EQ(data->view(), "12345");
}

TEST_F(SpoolDirectoryTest, SweepingWithoutADirectoryMakesNone) {
  spool().sweep();
  EXPECT_FALSE(fs::exists(settings_.spoolDirectory));
  settings_.spoolDirectory.clear();
  spool().sweep();
  EXPECT_FALSE(spool().isUsable());
}

TEST_F(SpoolDirectoryTest, WhatOthersKeepThereIsLeftAlone) {
  // Files that a host may keep in the directory, and names similar to those of the client.
  const std::vector<std::string> names{
      "package.json", "yarn.lock",    "settings.json", "a.part",    "a-0.json.bak",
      "g-0.part",     "A-0.part",     "a-16.part",     "a-00.part", "a-+1.part",
      "a-0x1.part",   "a-.part",      "-0.part",       "a0.part",   "a-0-1.part",
      "a-1 .part",    "a.json",       ".json",         "part",      "0123456789abcdef0-0.part",
      "a-0.Part",     "a-0.part.lock"};
  for (const auto& name : names)
    directory_.write("spool/" + name, "kept");
  directory_.write("spool/dir.json/kept", "kept");
  directory_.write("spool/a-1.json/kept", "kept");
  directory_.write("spool/a-2.part/kept", "kept");
  directory_.write("spool/a-3.json", "{}");
  directory_.write("spool/a-3.part", "bytes");
  directory_.write("spool/0123456789abcdef-15.part", "bytes");
  fs::create_symlink(directory_.path("spool/a.part"), directory_.path("spool/a-4.part"));
  fs::create_directory_symlink(directory_.path("spool/dir.json"),
                               directory_.path("spool/a-5.json"));
  static_cast<void>(spool());
  for (const auto& name : names)
    EXPECT_EQ(contentsOf(directory_.path("spool/" + name)), "kept") << name;
  for (const char* const directory : {"dir.json", "a-1.json", "a-2.part", "a-5.json"})
    EXPECT_EQ(contentsOf(directory_.path("spool/") + directory + "/kept"), "kept") << directory;
  EXPECT_TRUE(fs::is_symlink(directory_.path("spool/a-4.part")));
  EXPECT_FALSE(fs::exists(directory_.path("spool/a-3.json")));
  EXPECT_FALSE(fs::exists(directory_.path("spool/a-3.part")));
  EXPECT_FALSE(fs::exists(directory_.path("spool/0123456789abcdef-15.part")));
  EXPECT_EQ(fileCount(), names.size() + 5);
}

}  // namespace
