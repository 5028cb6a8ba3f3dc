#include <gtest/gtest.h>

#include <random>

#include "DataWriter.h"
#include "IDString.h"
#include "MainProgram.h"
#include "TConst.h"
#include "TestFiles.h"

namespace zx {
namespace {

using test::Bytes;
using test::HeadBytes;
using test::TempDir;
using test::WriteFile;

constexpr std::uint8_t kKey = 0x5C;

std::string Scrambled(std::string_view s, std::uint8_t key) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(c ^ key);
  return out;
}

// A store image made by hand: head, scrambled code, header value, entries.
Bytes StoreBytes(std::uint8_t key, const std::vector<std::string>& entries, std::string_view code = "KT4WM",
                 std::uint32_t headerValue = 77) {
  Bytes b = HeadBytes("2.6");
  b.raw(88, Scrambled(code, key)).u32(93, headerValue);
  for (const auto& e : entries) {
    b.u16(b.size(), static_cast<std::uint16_t>(e.size()));
    b.append(Scrambled(e, key));
  }
  return b;
}

struct StoreFixture : ::testing::Test {
  TempDir dir;
  std::filesystem::path file = dir / "data.zxi";
  int wrongCodeCalls = 0;

  TIDStrings Open(int key = kKey) {
    return TIDStrings(file, key, true, ProgramSignature, [this] { ++wrongCodeCalls; });
  }
};

TEST_F(StoreFixture, ReadsAHandMadeStore) {
  WriteFile(file, StoreBytes(kKey, {"1;V\xFDm\xECna oleje", "2;STK; emise", "7;", "65537;beyond 16 bits"}));
  auto store = Open();
  EXPECT_EQ(store.Items().size(), 4u);
  EXPECT_EQ(store.HeaderValue(), 77);
  EXPECT_EQ(store.TextOf(1), "V\xFDm\xECna oleje");
  EXPECT_EQ(store.TextOf(2), "STK; emise");  // later semicolons belong to the text
  EXPECT_EQ(store.TextOf(7), "");
  EXPECT_EQ(store.IndexOfId(7), 2);
  EXPECT_EQ(store.TextOf(3), "");
  EXPECT_EQ(store.IndexOfId(3), -1);
  EXPECT_EQ(store.TextOf(65537), "beyond 16 bits");
  EXPECT_EQ(store.IndexOfId(1), 0) << "65537 is not 1";
  EXPECT_EQ(store.Signature().Version.view(), "2.6");
  EXPECT_EQ(wrongCodeCalls, 0);
}

TEST_F(StoreFixture, SizeThresholds) {
  // 97 bytes: head, code and header value, no entry.
  WriteFile(file, StoreBytes(kKey, {}));
  ASSERT_EQ(StoreBytes(kKey, {}).size(), 97u);
  auto empty = Open();
  EXPECT_TRUE(empty.Items().empty());
  EXPECT_EQ(empty.HeaderValue(), 1);
  EXPECT_EQ(empty.Signature().WebAddress.view(), ProgramSignature.WebAddress.view());  // kept, not read

  // 99 bytes: one entry of length 0.
  WriteFile(file, StoreBytes(kKey, {""}));
  auto one = Open();
  ASSERT_EQ(one.Items().size(), 1u);
  EXPECT_EQ(one.Items()[0], "");
  EXPECT_EQ(one.HeaderValue(), 77);
  EXPECT_EQ(one.IndexOfId(-1), 0);  // no semicolon: id -1
}

TEST_F(StoreFixture, KeyZeroLeavesTheBytesAsTheyStand) {
  Bytes b = StoreBytes(0, {"5;plain"});
  EXPECT_EQ(b.str().substr(88, 5), "KT4WM");
  WriteFile(file, b);
  EXPECT_EQ(Open(0).TextOf(5), "plain");
  // Only the key's low byte counts.
  WriteFile(file, StoreBytes(kKey, {"5;x"}));
  EXPECT_EQ(Open(0x100 | kKey).TextOf(5), "x");
  // Keys 128 to 255 are negative as a char and scramble all the same.
  for (std::uint8_t key : {0x80, 0xFF}) {
    WriteFile(file, StoreBytes(key, {"5;high"}));
    EXPECT_EQ(Open(key).TextOf(5), "high") << int(key);
  }
}

TEST_F(StoreFixture, AWrongCodeLeavesAnEmptyStoreAndIsReportedOnce) {
  for (auto bytes : {StoreBytes(kKey ^ 1, {"1;a"}), StoreBytes(kKey, {"1;a"}, "kt4wm")}) {
    wrongCodeCalls = 0;
    WriteFile(file, bytes.raw(17, "9.9"));
    auto store = Open();
    EXPECT_EQ(wrongCodeCalls, 1);
    EXPECT_TRUE(store.Items().empty());
    EXPECT_EQ(store.HeaderValue(), 1);
    EXPECT_EQ(store.Signature().Version.view(), "9.9");  // the rejected file's head
  }
  // The plug-in passes no handler and stays silent.
  TIDStrings silent(file, kKey, true, ProgramSignature);
  EXPECT_TRUE(silent.Items().empty());
}

TEST_F(StoreFixture, AMissingOrCutShortFileIsNoError) {
  EXPECT_TRUE(Open().Items().empty());  // missing

  // A length word that promises more than the file holds, or a file ending inside a length word:
  // the entries before stay, the cut one is dropped.
  Bytes cut = StoreBytes(kKey, {"1;a", "2;b"});
  WriteFile(file, cut.str().substr(0, cut.size() - 1));
  auto a = Open();
  ASSERT_EQ(a.Items().size(), 1u);
  EXPECT_EQ(a.TextOf(1), "a");
  WriteFile(file, StoreBytes(kKey, {"1;a"}).append("\x05"));
  EXPECT_EQ(Open().Items().size(), 1u);
}

TEST_F(StoreFixture, LoadOnCreateFalseLoadsNothingUntilAsked) {
  WriteFile(file, StoreBytes(kKey, {"1;a"}));
  TIDStrings store(file, kKey, false, ProgramSignature);
  EXPECT_TRUE(store.Items().empty());
  store.LoadFromFile(file);
  EXPECT_EQ(store.TextOf(1), "a");
  store.LoadFromFile(dir / "missing.zxi");  // clears first
  EXPECT_TRUE(store.Items().empty());
  // Another load answers from its own file alone: nothing of the last one's index is left.
  WriteFile(file, StoreBytes(kKey, {"1;a", "2;b"}));
  store.LoadFromFile(file);
  ASSERT_EQ(store.TextOf(2), "b");
  WriteFile(file, StoreBytes(kKey, {"2;c"}));
  store.LoadFromFile(file);
  EXPECT_EQ(store.IndexOfId(1), -1);
  EXPECT_EQ(store.TextOf(1), "");
  EXPECT_EQ(store.IndexOfId(2), 0);
  EXPECT_EQ(store.TextOf(2), "c");
}

TEST(ParseId, GivesTheIdRulesOfTheStore) {
  struct Case {
    std::string_view entry;
    std::int32_t id;
    std::string_view text;
  } cases[] = {
      {"12;abc", 12, "abc"}, {";abc", 0, "abc"},    {"x;abc", 0, "abc"},       {"abc", -1, ""},
      {" 12;a", 12, "a"},    {"$1F;a", 31, "a"},    {"0x10;a", 16, "a"},       {"-3;a", -3, "a"},
      {"12 ;a", 0, "a"},     {"1;a;b;", 1, "a;b;"}, {"99999999999;a", 0, "a"}, {"", -1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.entry));
    EXPECT_EQ(TIDStrings::ParseId(c.entry), c.id);
    EXPECT_EQ(TIDStrings::TextPart(c.entry), c.text);
  }
}

// The lookup index must answer exactly as the scan over the entries that the store describes:
// first entry wins, -1 for entries without a semicolon, 0 for ids that are not numbers.
int LinearIndexOf(const std::vector<std::string>& items, std::int32_t id) {
  for (std::size_t i = 0; i < items.size(); ++i)
    if (TIDStrings::ParseId(items[i]) == id) return static_cast<int>(i);
  return -1;
}

TEST_F(StoreFixture, IndexedLookupEqualsTheLinearScanOverGeneratedStores) {
  std::mt19937 rng(20261212);
  const char* idForms[] = {"%d", " %d", "$%x", "0x%X", "+%d", "%dz", "", "-%d", "00%d", "%d0000000000"};
  for (int round = 0; round < 40; ++round) {
    std::vector<std::string> entries;
    int n = std::uniform_int_distribution<int>(0, 200)(rng);
    for (int i = 0; i < n; ++i) {
      int id = std::uniform_int_distribution<int>(0, 30)(rng);
      char buf[32];
      std::snprintf(buf, sizeof buf, idForms[rng() % std::size(idForms)], id);
      std::string entry = buf;
      if (rng() % 10 != 0) entry += ";text " + std::to_string(i);  // some have no semicolon
      entries.push_back(entry);
    }
    WriteFile(file, WriteTextStore(ProgramSignature, kKey, 5, entries));
    auto store = Open();
    ASSERT_EQ(store.Items(), entries);
    for (int id = -2; id <= 32; ++id) {
      int expected = LinearIndexOf(entries, id);
      ASSERT_EQ(store.IndexOfId(id), expected) << "round " << round << " id " << id;
      ASSERT_EQ(store.TextOf(id), expected < 0 ? "" : TIDStrings::TextPart(entries[expected]));
    }
  }
}

TEST_F(StoreFixture, TheWriterAndTheHandMadeImageAgree) {
  std::vector<std::string> entries = {"1;a", "", "x"};
  Bytes hand = StoreBytes(kScrambleKey, entries, "KT4WM", 9);
  hand.raw(0, std::string(reinterpret_cast<const char*>(&ProgramSignature), 88));
  EXPECT_EQ(WriteTextStore(ProgramSignature, kScrambleKey, 9, entries), hand.str());
}

}  // namespace
}  // namespace zx
