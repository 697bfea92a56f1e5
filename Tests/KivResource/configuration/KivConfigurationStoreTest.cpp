#include <filesystem>
#include <string>
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "KivResource/configuration/KivConfigurationStore.h"
#include "KivResource/maintenance/KivResourceMaintenance.h"
#include "Tests/Support/FaultyFileManager.h"
#include "Tests/Support/ManagerFixture.h"

namespace kiv::test {
namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

constexpr std::int64_t largest = 1000;
const std::string address = "https://user:secret@config.test/a.json?token=hidden";
const std::string mirror = "https://mirror.test/a.json";

class KivConfigurationStoreTest : public ManagerFixture {
 protected:
  KivConfigurationStoreTest() { log.clear(); }

  [[nodiscard]] std::string path() const { return root() + "/KivResource/last_configuration"; }

  void save(const std::string& text) { EXPECT_FALSE(store.save({Data(text), validators})); }

  /// Expects that nothing is loaded, and that the log gives that reason.
  void expectIgnored(std::string_view why) {
    log.clear();
    EXPECT_FALSE(store.load());
    EXPECT_THAT(log.lines(), ElementsAre(HasSubstr(why)));
  }

  const KivRESTServiceValidators validators{address, "\"1\"", "Sun, 06 Nov 1994 08:49:37 GMT"};
  const ConfigurationStore store{{address, mirror}, largest};
};

TEST_F(KivConfigurationStoreTest, WithoutAFileThereIsNothingAndNoLine) {
  EXPECT_FALSE(store.load());
  EXPECT_THAT(log.lines(), IsEmpty());
}

TEST_F(KivConfigurationStoreTest, WhatIsSavedIsLoadedByteForByte) {
  for (const std::string& text : {std::string(R"({"items":[]})"), std::string("\n\n{}\n"),
                                  std::string(), std::string("\xEF\xBB\xBF{\"items\":[]}"),
                                  std::string(3, '\0'), std::string(largest, 'x')}) {
    save(text);
    const auto loaded = store.load();
    ASSERT_TRUE(loaded) << text;
    EXPECT_EQ(loaded->text.view(), text);
    EXPECT_EQ(loaded->validators, validators);
  }
}

TEST_F(KivConfigurationStoreTest, AnyBytesOfAValidatorDoNoHarm) {
  const KivRESTServiceValidators odd{address, "\"\xFF\"", "\n{}"};
  EXPECT_FALSE(store.save({Data("text"), odd}));
  const auto loaded = store.load();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->text.view(), "text");
  EXPECT_EQ(loaded->validators.entityTag, "");
  EXPECT_EQ(loaded->validators.lastModified, "\n{}");
}

TEST_F(KivConfigurationStoreTest, ValidatorsOfAMirrorAreRestoredAndThoseOfOtherServersAreNot) {
  const KivRESTServiceValidators ofMirror{mirror, "\"1\"", ""};
  EXPECT_FALSE(store.save({Data("text"), ofMirror}));
  EXPECT_EQ(store.load()->validators, ofMirror);
  EXPECT_FALSE(store.save({Data("text"), {"https://elsewhere.test/a.json", "\"1\"", ""}}));
  EXPECT_TRUE(store.load()->validators.isEmpty());
  EXPECT_EQ(store.load()->text.view(), "text");
}

TEST_F(KivConfigurationStoreTest, TheFileHoldsNoURL) {
  save("text");
  for (const char* word : {"secret", "hidden", "config.test"})
    EXPECT_EQ(read(path()).find(word), std::string::npos) << word;
}

TEST_F(KivConfigurationStoreTest, TheFileIsItsOwnersAlone) {
  save("text");
  struct stat status {};
  ASSERT_EQ(stat(path().c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777U, 0600U);
  EXPECT_EQ(ConfigurationStore::path(), path());
}

TEST_F(KivConfigurationStoreTest, AnAuditAndACleanUpDoNotTouchIt) {
  save("text");
  const auto audit = KivResourceMaintenance::audit(*manager);
  ASSERT_TRUE(audit);
  EXPECT_THAT(audit->orphaned, IsEmpty());
  EXPECT_THAT(audit->missing, IsEmpty());
  EXPECT_TRUE(
      KivResourceMaintenance::cleanUpOrphans(*manager, KivResourceMaintenance::Mode::remove));
  restart();
  EXPECT_TRUE(store.load());
}

TEST_F(KivConfigurationStoreTest, AnotherAddressIsIgnored) {
  save("text");
  const ConfigurationStore other({mirror, address}, largest);
  EXPECT_FALSE(other.load());
  EXPECT_THAT(log.lines(), ElementsAre(HasSubstr("it came from another address")));
}

TEST_F(KivConfigurationStoreTest, EveryTruncationIsIgnored) {
  save(R"({"items":[]})");
  const std::string whole = read(path());
  for (std::size_t length = 0; length < whole.size(); ++length) {
    write(path(), whole.substr(0, length));
    EXPECT_FALSE(store.load()) << length;
  }
  write(path(), whole + "x");
  expectIgnored("it is not complete");
}

TEST_F(KivConfigurationStoreTest, ForeignContentIsIgnored) {
  for (const char* content :
       {"", "\n", "[]", "[]\n", "{}\n", "null\n{}", "{\"items\":[]}", "{\"items\":[]}\n",
        "{\"format\":\"1\",\"bytes\":0}\n", "{\"format\":2,\"bytes\":0}\n",
        "{\"format\":1,\"address\":7,\"bytes\":0}\n"}) {
    write(path(), content);
    expectIgnored("is not used");
  }
  write(path(), std::string(500, '\0'));
  expectIgnored("does not begin as a saved configuration does");
}

TEST_F(KivConfigurationStoreTest, ALargeFileIsNotRead) {
  fs::create_directories(root() + "/KivResource");
  write(path(), "");
  fs::resize_file(path(), std::uintmax_t{1} << 40U);  // sparse
  expectIgnored("it is too large");
}

TEST_F(KivConfigurationStoreTest, ATextBeyondTheLimitIsIgnored) {
  save(std::string(largest + 1, 'x'));
  expectIgnored("it is too large");
}

TEST_F(KivConfigurationStoreTest, ALinkIsNotFollowedAndIsReplaced) {
  save("text");
  const std::string elsewhere = root() + "/elsewhere";
  fs::rename(path(), elsewhere);
  fs::create_symlink(elsewhere, path());
  expectIgnored("it is no regular file");
  const std::string before = read(elsewhere);
  save("other");
  EXPECT_EQ(read(elsewhere), before);
  EXPECT_FALSE(fs::is_symlink(path()));
  EXPECT_TRUE(store.load());
}

TEST_F(KivConfigurationStoreTest, ADirectoryIsIgnoredAndTheSaveReportsIt) {
  fs::create_directories(path());
  expectIgnored("it is no regular file");
  EXPECT_TRUE(store.save({Data("text"), validators}));
}

TEST_F(KivConfigurationStoreTest, AnUnreadableFileIsIgnored) {
  save("text");
  FaultyFileManager faults;
  faults.setFailingOperation(FileOperation::read, EIO);
  expectIgnored("is not used");
}

TEST_F(KivConfigurationStoreTest, AFailedSaveKeepsTheFormerFile) {
  save("text");
  {
    FaultyFileManager faults;
    faults.setFailingOperation(FileOperation::write, ENOSPC);
    const auto error = store.save({Data("other"), validators});
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, ENOSPC);
  }
  const auto loaded = store.load();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->text.view(), "text");
}

TEST_F(KivConfigurationStoreTest, WithoutARootNothingIsLoadedAndSaved) {
  KivStorageService::setRootPath("");
  EXPECT_EQ(ConfigurationStore::path(), "");
  EXPECT_FALSE(store.load());
  EXPECT_TRUE(store.save({Data("text"), validators}));
  EXPECT_THAT(log.lines(), IsEmpty());
}

}  // namespace
}  // namespace kiv::test
