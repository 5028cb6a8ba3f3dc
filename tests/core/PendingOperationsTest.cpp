#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "PendingOperations.h"

namespace zx {
namespace {

// The value's bytes as the registry stores them: each string in UTF-16LE with its NUL.
std::string Value(const std::vector<std::u16string>& strings) {
  std::string bytes;
  for (const std::u16string& text : strings) {
    for (char16_t unit : text) {
      bytes += static_cast<char>(unit & 0xFF);
      bytes += static_cast<char>(unit >> 8);
    }
    bytes.append(2, '\0');
  }
  return bytes;
}

// The drop predicate of the setup's files, folded as Windows folds the ASCII letters.
bool IsPlaced(std::u16string_view path) {
  static const std::u16string placed[] = {u"C:\\PROGRAM FILES\\ZAVROMETIX\\ZX_EXCEL.DLL",
                                          u"C:\\PROGRAM FILES\\ZAVROMETIX\\ZX_UNINSTALL.EXE"};
  std::u16string upper(path);
  for (char16_t& c : upper)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  for (const auto& name : placed)
    if (upper == name) return true;
  return false;
}

// Bytes in a heap block of exactly their number: a read past the end is an ASan report.
std::string_view Exact(const std::string& bytes, std::unique_ptr<char[]>& block) {
  block.reset(new char[bytes.size() ? bytes.size() : 1]);
  std::copy(bytes.begin(), bytes.end(), block.get());
  return {block.get(), bytes.size()};
}

const std::u16string kPlugin = u"\\??\\C:\\Program Files\\Zavrometix\\zx_excel.dll";
const std::u16string kPluginOld = u"\\??\\C:\\Program Files\\Zavrometix\\zx_excel.dll.old0";
const std::u16string kOther = u"\\??\\C:\\Windows\\Temp\\čtení.tmp";
const std::u16string kReplacement = u"\\??\\C:\\Windows\\Temp\\new.dll";
const std::u16string kTarget = u"!\\??\\C:\\Windows\\System32\\new.dll";

TEST(PendingOperations, OperationsOnThePlacedFilesGoEveryOtherStaysByteForByteInOrder) {
  struct Case {
    const char* name;
    std::string value;
    std::optional<std::string> expected;  // none: nothing to change
  };
  const Case cases[] = {
      {"a delete of the plug-in between two others", Value({kOther, u"", kPlugin, u"", kReplacement, kTarget, u""}),
       Value({kOther, u"", kReplacement, kTarget, u""})},
      {"its path in other letter case, without the NT prefix",
       Value({u"c:\\program files\\zavrometix\\ZX_UNINSTALL.exe", u"", kOther, u"", u""}), Value({kOther, u"", u""})},
      {"a rename whose source is the plug-in goes, one whose target is it stays",
       Value({kPlugin, u"!\\??\\C:\\elsewhere.dll", kReplacement, u"!" + kPlugin, u""}),
       Value({kReplacement, u"!" + kPlugin, u""})},
      {"the moved-aside copy is another file", Value({kPluginOld, u"", kOther, u"", u""}), std::nullopt},
      {"the same file twice", Value({kPlugin, u"", kPlugin, u"", u""}), Value({u""})},
      {"no list end stored", Value({kOther, u"", kPlugin, u""}), Value({kOther, u""})},
      {"what follows the list end stays", Value({kPlugin, u"", u"", u"junk"}), Value({u"", u"junk"})},
      {"an odd byte at the end stays", Value({kOther, u"", kPlugin, u"", u""}) + 'x', Value({kOther, u"", u""}) + 'x'},
      {"a source cut short is no operation", Value({kOther, u""}) + Value({kPlugin}).substr(0, 20), std::nullopt},
      {"a destination cut short is no operation", Value({kPlugin}) + std::string("C\0", 2), std::nullopt},
      {"an empty value", "", std::nullopt},
      {"the list end only", Value({u""}), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<char[]> block;
    const auto result = WithoutPendingOperations(Exact(c.value, block), IsPlaced);
    ASSERT_EQ(result.has_value(), c.expected.has_value());
    if (result) {
      EXPECT_EQ(*result, *c.expected);
    }
  }
}

TEST(PendingOperations, ParsedWithTheirPlaceInTheValue) {
  const std::string value = Value({kOther, u"", kReplacement, kTarget, u""});
  std::unique_ptr<char[]> block;
  const auto operations = ParsePendingOperations(Exact(value, block));
  ASSERT_EQ(operations.size(), 2u);
  EXPECT_EQ(operations[0].source, kOther);
  EXPECT_EQ(operations[0].destination, u"");
  EXPECT_EQ(operations[0].offset, 0u);
  EXPECT_EQ(operations[0].size, (kOther.size() + 2) * 2);
  EXPECT_EQ(operations[1].source, kReplacement);
  EXPECT_EQ(operations[1].destination, kTarget);
  EXPECT_EQ(operations[1].offset + operations[1].size, value.size() - 2) << "the list end is no operation's";
  EXPECT_EQ(PendingSourcePath(kOther), u"C:\\Windows\\Temp\\čtení.tmp");
  EXPECT_EQ(PendingSourcePath(u"C:\\a"), u"C:\\a");
}

TEST(PendingOperations, AListOfNothingButItsEndIsToBeDeleted) {
  EXPECT_TRUE(NothingPending(""));
  EXPECT_TRUE(NothingPending(Value({u""})));
  EXPECT_FALSE(NothingPending(Value({kOther, u"", u""})));
  EXPECT_FALSE(NothingPending(Value({u"", u"junk"})));
}

}  // namespace
}  // namespace zx
