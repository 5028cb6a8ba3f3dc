#include <gtest/gtest.h>

#include <cstring>

#include "Cp1250.h"
#include "TConst.h"

namespace zx {
namespace {

TEST(ProgramSignature, LaysOutEveryFieldInItsSlotPaddedWithSpaces) {
  const auto* b = reinterpret_cast<const unsigned char*>(&ProgramSignature);
  struct Slot {
    std::size_t offset, size;
    std::string_view text;
  };
  const Slot slots[] = {
      {0, 16, "Zavrometix"}, {16, 4, "2.6"}, {20, 16, "Aurel Tenvask"}, {36, 21, ContactMail()}, {57, 31, WebAddress()},
  };
  std::size_t next = 0;
  for (const auto& slot : slots) {
    SCOPED_TRACE(slot.offset);
    EXPECT_EQ(slot.offset, next);
    ASSERT_LT(slot.text.size(), slot.size);
    EXPECT_EQ(b[slot.offset], slot.text.size());
    EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(b + slot.offset + 1), slot.text.size()), slot.text);
    for (std::size_t i = slot.offset + 1 + slot.text.size(); i < slot.offset + slot.size; ++i)
      EXPECT_EQ(b[i], 0x20) << "byte " << i;
    next = slot.offset + slot.size;
  }
  EXPECT_EQ(next, 88u);
  EXPECT_EQ(ProgramSignature.Version.view(), "2.6");
}

TEST(ProgramSignature, ContactAndWebAddressFitTheirSlots) {
  EXPECT_LE(ContactMail().size(), 20u);
  EXPECT_LE(WebAddress().size(), 30u);
  EXPECT_NE(ContactMail().find('@'), std::string_view::npos);
  EXPECT_EQ(WebAddress().substr(0, 7), "http://");
}

TEST(SharedVocabulary, HoldsTheMainProgramsTextsInOrderAsWindows1250) {
  const char* kinds[] = {
      "Mytí vozidla", "Oprava",         "Náhradní díly",       "Náplně", "Ostatní", "Dálniční známka",
      "Silniční daň", "Povinné ručení", "Havarijní pojištění", "Příjem"};
  for (std::size_t i = 0; i < ExpenseKinds.size(); ++i) {
    EXPECT_EQ(Cp1250ToUtf8(ExpenseKinds[i].KindName), kinds[i]);
    EXPECT_EQ(ExpenseKinds[i].Sign, i == 9 ? '+' : '-') << i;
  }

  const char* currencies[] = {"Kč",  "Sk",  "$",   "€",   "Aud", "Bef", "Gbp", "Dkk", "Fim", "Frf", "Iep", "Jpy",
                              "Cad", "Luf", "Huf", "Nlg", "Nok", "Pln", "Pte", "Grd", "Sit", "Esp", "Sek", "Chf"};
  for (std::size_t i = 0; i < CurrencySymbols.size(); ++i) EXPECT_EQ(Cp1250ToUtf8(CurrencySymbols[i]), currencies[i]);
  EXPECT_EQ(CurrencySymbols[3], "\x80");
  EXPECT_EQ(CurrencySymbols[0], "K\xE8");

  const char* labels[] = {"Průměrná spotřeba",     "Průměrná cena za litr",  "km na jeden litr",
                          "Průměrná cena za km",   "Celkem %s za PHM",       "Předpokl.další čerpání",
                          "Dojezd na plnou nádrž", "Dojezd na nač.množství", "Dojezd na rezervu",
                          "Celkem Litrů",          "Prům.cena za km vč.PC",  "Ostatní výdaje",
                          "Prům.cena za km vč.OV", "Prům.cena za km OV+PC",  "Celkové náklady"};
  for (std::size_t i = 0; i < StatisticLabels.size(); ++i) EXPECT_EQ(Cp1250ToUtf8(StatisticLabels[i]), labels[i]);

  const char* keys[] = {"date", "tach", "lts", "curl", "price", "avg", "memo"};
  for (std::size_t i = 0; i < RefuelColumnKeys.size(); ++i) EXPECT_EQ(RefuelColumnKeys[i], keys[i]);
}

TEST(PString, EqualityTakesTheLengthByteAndTheCharactersByteForByte) {
  PString<7> a{}, b{};
  a.assign("AB1");
  b.assign("AB1");
  b.chars[5] = 'x';  // bytes after the text carry no meaning
  EXPECT_TRUE(SameText(a, b));
  b.assign("ab1");
  EXPECT_FALSE(SameText(a, b));
  b.assign("AB");
  EXPECT_FALSE(SameText(a, b));
  PString<11> wide{};
  wide.assign("AB1");
  EXPECT_TRUE(SameText(wide, a));
}

TEST(VersionComparison, ComparesTheVersionTextByteForByte) {
  struct Case {
    std::string_view version;
    bool older;
  } cases[] = {{"2.4", true}, {"2.10", true}, {"2.5", false}, {"2.6", false},
               {"", true},    {"2", true},    {"3", false},   {"2.5", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.version));
    // "2.10" is longer than the 3-character slot; its length byte says 4 all the same.
    unsigned char bytes[88];
    std::memset(bytes, ' ', sizeof bytes);
    bytes[16] = static_cast<unsigned char>(c.version.size());
    std::memcpy(bytes + 17, c.version.data(), c.version.size());
    TProgramSignature head;
    std::memcpy(&head, bytes, sizeof head);
    EXPECT_EQ(IsOlderVersion(head), c.older);
  }
}

}  // namespace
}  // namespace zx
