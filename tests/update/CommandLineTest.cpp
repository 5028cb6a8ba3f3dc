#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "CommandLine.h"

namespace zx {
namespace {

std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

struct CommandLineCase {
  const char* name;
  std::wstring commandLine;
  std::vector<std::wstring> parameters;
  std::wstring joined;
  std::wstring targetDir;
};

TEST(CommandLine, SplitsJoinsAndTakesTheDirectory) {
  const CommandLineCase cases[] = {
      {"path split at its blank",
       L"update.exe C:\\Program Files\\Zavrometix\\Zavrometix.exe",
       {L"C:\\Program", L"Files\\Zavrometix\\Zavrometix.exe"},
       L"C:\\Program Files\\Zavrometix\\Zavrometix.exe ",
       L"C:\\Program Files\\Zavrometix\\"},
      {"quoted path and quoted program name",
       L"\"C:\\Program Files\\Zavrometix\\update.exe\" \"C:\\Program Files\\Zavrometix\\Zavrometix.exe\"",
       {L"C:\\Program Files\\Zavrometix\\Zavrometix.exe"},
       L"C:\\Program Files\\Zavrometix\\Zavrometix.exe ",
       L"C:\\Program Files\\Zavrometix\\"},
      {"directory with its final backslash",
       L"update.exe C:\\Zavrometix\\",
       {L"C:\\Zavrometix\\"},
       L"C:\\Zavrometix\\ ",
       L"C:\\Zavrometix\\"},
      {"directory without its final backslash gives its parent",
       L"update.exe C:\\Apps\\Zavrometix",
       {L"C:\\Apps\\Zavrometix"},
       L"C:\\Apps\\Zavrometix ",
       L"C:\\Apps\\"},
      {"drive with a colon only", L"update.exe D:", {L"D:"}, L"D: ", L"D:"},
      {"drive-relative file", L"update.exe D:Zavrometix.exe", {L"D:Zavrometix.exe"}, L"D:Zavrometix.exe ", L"D:"},
      {"no separator at all", L"update.exe Zavrometix.exe", {L"Zavrometix.exe"}, L"Zavrometix.exe ", L""},
      {"no parameters", L"update.exe", {}, L"", L""},
      {"empty command line", L"", {}, L"", L""},
      {"only blanks and control characters", L"update.exe \t \x01 \r\n ", {}, L"", L""},
      {"a bare pair of quotes is no parameter", L"update.exe \"\" \"\"", {}, L"", L""},
      {"control characters separate",
       L"update.exe C:\\a\tb\x01"
       L"c\\Z.exe",
       {L"C:\\a", L"b", L"c\\Z.exe"},
       L"C:\\a b c\\Z.exe ",
       L"C:\\a b c\\"},
      {"quotes inside a parameter group and are removed",
       L"update.exe C:\\Pro\"gram Fi\"les\\Z\\Z.exe",
       {L"C:\\Program Files\\Z\\Z.exe"},
       L"C:\\Program Files\\Z\\Z.exe ",
       L"C:\\Program Files\\Z\\"},
      {"an unclosed quote runs to the end",
       L"update.exe \"C:\\Program Files\\Z\\Z.exe",
       {L"C:\\Program Files\\Z\\Z.exe"},
       L"C:\\Program Files\\Z\\Z.exe ",
       L"C:\\Program Files\\Z\\"},
      {"a backslash does not escape a quote",
       L"update.exe \"C:\\Zavrometix\\\" next",
       {L"C:\\Zavrometix\\", L"next"},
       L"C:\\Zavrometix\\ next ",
       L"C:\\Zavrometix\\"},
      {"runs of blanks become one space",
       L"update.exe   C:\\Program    Files\\Z\\Z.exe  ",
       {L"C:\\Program", L"Files\\Z\\Z.exe"},
       L"C:\\Program Files\\Z\\Z.exe ",
       L"C:\\Program Files\\Z\\"},
      {"a colon after the last backslash counts",
       L"update.exe C:\\x\\y:z",
       {L"C:\\x\\y:z"},
       L"C:\\x\\y:z ",
       L"C:\\x\\y:"},
  };
  for (const CommandLineCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::wstring> parameters = CommandLineParameters(c.commandLine);
    EXPECT_EQ(parameters, c.parameters);
    std::wstring joined = JoinParameters(parameters);
    EXPECT_EQ(Narrow(joined), Narrow(c.joined));
    EXPECT_EQ(Narrow(DirectoryOf(joined)), Narrow(c.targetDir));
  }
}

TEST(CommandLine, SplitKeepsTheProgramNameAndEmptyQuotedParameters) {
  EXPECT_EQ(SplitParameters(L"\"C:\\A B\\update.exe\" \"\" x"),
            (std::vector<std::wstring>{L"C:\\A B\\update.exe", L"", L"x"}));
}

// A command line handed over as a view ends at the view's end, not at a terminating NUL: cut in the
// middle of a word, plain or quoted, the last parameter ends at the cut, and blanks at its end are
// passed over up to the end and no further. The view comes from a line that goes on with a letter,
// and from a heap copy of exactly its length, where a read past the end is an overflow.
TEST(CommandLine, AViewCutInAWordSplitsToTheCut) {
  constexpr std::size_t kWhole = std::wstring::npos;
  const struct {
    std::wstring line;
    std::size_t cut;
    std::vector<std::wstring> parameters;
  } cases[] = {
      {L"update.exe C:\\Zavrometix\\Zavrometix.exe", 19, {L"update.exe", L"C:\\Zavro"}},
      {L"update.exe \"C:\\Program Files\\Z.exe\"", 25, {L"update.exe", L"C:\\Program Fi"}},
      {L"update.exe C:\\Z.exe  ", kWhole, {L"update.exe", L"C:\\Z.exe"}},
      {L"update.exe C:\\Z.exe \t\r\n", kWhole, {L"update.exe", L"C:\\Z.exe"}},
  };
  for (const auto& c : cases) {
    const std::size_t cut = std::min(c.cut, c.line.size());
    SCOPED_TRACE(Narrow(c.line.substr(0, cut)));
    EXPECT_EQ(SplitParameters(std::wstring_view(c.line).substr(0, cut)), c.parameters);
    auto copy = std::make_unique<wchar_t[]>(cut);
    std::copy_n(c.line.data(), cut, copy.get());
    EXPECT_EQ(SplitParameters(std::wstring_view(copy.get(), cut)), c.parameters);
  }
}

// The count of parameters is not cut to eight bits: 256 parameters are not none, and with 300 the
// directory comes from the last one, not from the 44th.
TEST(CommandLine, EveryParameterCountsBeyond255) {
  for (int total : {255, 256, 300}) {
    SCOPED_TRACE(total);
    std::wstring line = L"update.exe C:\\Dir";
    std::wstring expectedDir = L"C:\\Dir";
    for (int i = 2; i < total; ++i) {
      line += L" p" + std::to_wstring(i) + L"\\";
      expectedDir += L" p" + std::to_wstring(i) + L"\\";
    }
    line += L" last\\Zavrometix.exe";
    expectedDir += L" last\\";

    std::vector<std::wstring> parameters = CommandLineParameters(line);
    ASSERT_EQ(parameters.size(), static_cast<std::size_t>(total));
    std::wstring joined = JoinParameters(parameters);
    EXPECT_EQ(joined.back(), L' ');
    EXPECT_EQ(Narrow(DirectoryOf(joined)), Narrow(expectedDir));
  }
}

}  // namespace
}  // namespace zx
