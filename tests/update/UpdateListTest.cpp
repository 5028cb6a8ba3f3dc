#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "UpdateList.h"

namespace zx {
namespace {

class RecordingRunner final : public FileCheckingRunner {
 public:
  void RunAndWait(const std::string& path) override { ran.push_back(path); }
  std::vector<std::string> ran;
};

class UpdateListTest : public ::testing::Test {
 protected:
  UpdateListTest() {
    test::WriteFile(dir / "setup1.exe", "MZ");
    test::WriteFile(dir / "setup2.exe", "MZ");
    test::WriteFile(dir / "setup3.exe", "MZ");
    std::filesystem::create_directory(dir / "folder.exe");
  }
  std::string Path(std::string_view name) const { return (dir / name).string(); }

  // The runs of a walk over the list text, which is written as the update list on disk.
  std::vector<std::string> Walk(const std::string& listText) {
    std::filesystem::create_directories(dir / "Updates");
    test::WriteFile(dir / "Updates" / "~install.ini", listText);
    RecordingRunner runner;
    InstallUpdates(IniFile(dir / "Updates" / "~install.ini"), runner);
    return runner.ran;
  }

  test::TempDir dir;
};

TEST_F(UpdateListTest, RunsEveryExistingPendingEntryInOrder) {
  const std::string list = "[Common]\r\nCount=3\r\n[File3]\r\nFullName=" + Path("setup3.exe") +
                           "\r\n[File1]\r\nFullName=" + Path("setup1.exe") + "\r\n";
  EXPECT_EQ(Walk(list), (std::vector<std::string>{Path("setup1.exe"), Path("setup3.exe")}));
}

TEST_F(UpdateListTest, SkipsMissingFilesDirectoriesAndEntriesBeyondCount) {
  const std::string list =
      "[Common]\nCount=4\n"
      "[File1]\nFullName=" +
      Path("missing.exe") +
      "\n"
      "[File2]\nFullName=" +
      Path("folder.exe") +
      "\n"
      "[File3]\nFullName=" +
      Path("setup2.exe") +
      "\n"
      "[File4]\nFullName=\n"
      "[File5]\nFullName=" +
      Path("setup1.exe") + "\n";
  EXPECT_EQ(Walk(list), (std::vector<std::string>{Path("setup2.exe")}));
}

TEST_F(UpdateListTest, InstallMarkFollowsTheIntegerRule) {
  struct Case {
    const char* installLine;
    bool runs;
  } const cases[] = {
      {"Install=1\n", false},  {"Install=0\n", true},   {"", true},
      {"Install=abc\n", true}, {"Install=0x0\n", true}, {"Install=$10\n", false},
      {"Install=-1\n", false}, {"Install=\n", true},    {"Install= 2 \n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.installLine);
    const std::string list = "[Common]\nCount=1\n[File1]\nFullName=" + Path("setup1.exe") + "\n" + c.installLine;
    EXPECT_EQ(Walk(list).size(), c.runs ? 1u : 0u);
  }
}

TEST_F(UpdateListTest, NothingRunsWithoutAListOrACount) {
  EXPECT_TRUE(Walk("").empty());
  EXPECT_TRUE(Walk("[File1]\nFullName=" + Path("setup1.exe") + "\n").empty());
  EXPECT_TRUE(Walk("[Common]\nCount=0\n[File1]\nFullName=" + Path("setup1.exe") + "\n").empty());

  RecordingRunner runner;
  InstallUpdates(IniFile(dir / "no such folder" / "~install.ini"), runner);
  EXPECT_TRUE(runner.ran.empty());
}

TEST(UpdateCount, TakesTheLow16BitsUnsigned) {
  struct Case {
    const char* text;
    std::uint16_t count;
  } const cases[] = {
      {"[Common]\nCount=2", 2},         {"[Common]\nCount=0x3", 3},   {"[Common]\nCount=-1", 65535},
      {"[Common]\nCount=65535", 65535}, {"[Common]\nCount=65536", 0}, {"[Common]\nCount=65537", 1},
      {"[Common]\nCount=$10001", 1},    {"[Common]\nCount=abc", 0},   {"[Common]\n", 0},
      {"[common]\ncount=4", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(UpdateCount(IniFile::FromText(c.text)), c.count);
  }
}

// A list that answers Count=-1 and names an installer only in the very last section, recording
// which sections the walk looks at.
class FakeList final : public ProfileReader {
 public:
  explicit FakeList(std::string lastInstaller) : lastInstaller_(std::move(lastInstaller)) {}
  std::string ReadString(std::string_view section, std::string_view key, std::string_view fallback) const override {
    if (section == "Common" && key == "Count") return "-1";
    if (key == "FullName") {
      asked.emplace_back(section);
      if (section == "File65535") return lastInstaller_;
    }
    return std::string(fallback);
  }
  mutable std::vector<std::string> asked;

 private:
  std::string lastInstaller_;
};

TEST_F(UpdateListTest, CountMinusOneWalksToSection65535) {
  FakeList list(Path("setup1.exe"));
  RecordingRunner runner;
  InstallUpdates(list, runner);

  ASSERT_EQ(list.asked.size(), 65535u);
  EXPECT_EQ(list.asked.front(), "File1");
  EXPECT_EQ(list.asked[9], "File10");
  EXPECT_EQ(list.asked.back(), "File65535");
  EXPECT_EQ(runner.ran, (std::vector<std::string>{Path("setup1.exe")}));
}

TEST(UpdateFileCheck, OnlyExistingFilesCount) {
  test::TempDir dir;
  test::WriteFile(dir / "setup.exe", "");
  std::filesystem::create_directory(dir / "folder");
  RecordingRunner runner;
  EXPECT_TRUE(runner.IsExistingFile((dir / "setup.exe").u8string()));
  EXPECT_FALSE(runner.IsExistingFile((dir / "folder").u8string()));
  EXPECT_FALSE(runner.IsExistingFile((dir / "missing.exe").u8string()));
  EXPECT_FALSE(runner.IsExistingFile(""));
}

TEST(ErrorLine, DropsTrailingBlanksControlsAndFullStops) {
  struct Case {
    std::string_view systemText;
    std::string_view line;
  } const cases[] = {
      {"The system cannot find the file specified.\r\n", "The system cannot find the file specified\r\n"},
      {"Access is denied. . \t\r\n", "Access is denied\r\n"},
      {"Version 1.5 is needed", "Version 1.5 is needed\r\n"},
      {"Soubor nebyl nalezen \xF8.\r\n", "Soubor nebyl nalezen \xF8\r\n"},
      {"...\r\n", "\r\n"},
      {"", "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.systemText);
    EXPECT_EQ(ErrorLine(c.systemText), c.line);
  }
}

}  // namespace
}  // namespace zx
