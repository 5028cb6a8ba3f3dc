/*
 * Tests the export that writes one vehicle's refuels to a spreadsheet through SheetWriter, plus
 * the reading of export settings and the naming of a workbook saved without Excel. The fixture
 * fills vehicle and refuel tables whose entry 0 is not a real record, and Export hands
 * ExportRefuels the table count, the chosen vehicle, the tank method and an optional note store.
 * CallLog records the order of calls, FailingSheet throws at a chosen call, and SheetGrid keeps
 * the cells for checks. Data rows start at row 3, the footer sits at row n+5 and the contact row
 * at n+7.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Cp1250.h"
#include "DataWriter.h"
#include "MainProgram.h"
#include "RefuelExport.h"
#include "TConst.h"
#include "TestFiles.h"
#include "WorkbookName.h"

namespace zx {

// gtest finds this through argument-dependent lookup in zx and uses it in failure messages; texts
// are stored in Windows-1250, so they are converted to read correctly.
void PrintTo(const CellValue& v, std::ostream* os) {
  switch (v.kind) {
    case CellValue::Kind::Text:
      *os << "text \"" << Cp1250ToUtf8(v.text) << "\"";
      break;
    case CellValue::Kind::Integer:
      *os << "integer " << v.integer;
      break;
    case CellValue::Kind::Double:
      *os << "double " << v.number;
      break;
  }
}

namespace {

// Every call the export makes, in order, as short texts.
class CallLog final : public SheetWriter {
 public:
  void NewWorkbook() override { calls.push_back("workbook"); }
  void SetColumnWidth(int column, int width) override {
    calls.push_back("width " + std::to_string(column) + " " + std::to_string(width));
  }
  // Only the cell's position is logged, so the order test checks the sequence of calls and not
  // their values.
  void SetCell(int row, int column, const CellValue&) override {
    calls.push_back("cell " + std::to_string(row) + " " + std::to_string(column));
  }
  void SetBold(std::string_view range) override { calls.push_back("bold " + std::string(range)); }
  std::vector<std::string> calls;
};

// Stops at a given call, as an automation failure does.
class FailingSheet final : public SheetWriter {
 public:
  explicit FailingSheet(int failAt) : failAt_(failAt) {}
  void NewWorkbook() override { Step(); }
  void SetColumnWidth(int, int) override { Step(); }
  void SetCell(int, int, const CellValue&) override { Step(); }
  void SetBold(std::string_view) override { Step(); }
  // Counts every call, including the one that throws, so after a failure at call k it reads k.
  int calls = 0;

 private:
  void Step() {
    // The pre-increment makes failAt 1 the very first call; a value of 0, or one past the last
    // call, never throws.
    if (++calls == failAt_) throw std::runtime_error("rejected");
  }
  int failAt_;
};

// Captions are written in UTF-8 here, while cells hold Windows-1250 bytes.
CellValue Text(std::string_view utf8) { return CellValue::Text(Utf8ToCp1250(utf8)); }

struct ExportFixture : ::testing::Test {
  void SetUp() override {
    // Vehicle numbers index the array directly, so entry 0 is a blank record and number 1 is the
    // first vehicle.
    vehicles.push_back(TVehicleRecord{});
    vehicles.push_back(MakeVehicle(Utf8ToCp1250("Škoda Octavia"), "OCT"));
    vehicles.push_back(MakeVehicle("Fabia", "FAB"));
    // The host's tables are numbered from 1 and it never fills entry 0; here entry 0 holds a refuel
    // of vehicle 1 all the same, which must take no part in any export.
    refuels.push_back(MakeRefuel("OCT", 1200, 10, 300, 1, 1, 2000, 1));
  }
  // MakeRefuel takes the date before the note, the reverse of Add's parameter order.
  void Add(std::string_view key, std::uint32_t odometer, double litres, double price, std::uint16_t note = 0,
           int day = 5, int month = 3, int year = 2007) {
    refuels.push_back(MakeRefuel(key, odometer, litres, price, day, month, year, note));
  }
  int Export(SheetWriter& sheet, std::uint16_t actual = 1, std::uint8_t method = 0) {
    RefuelExportInput input;
    // Entry 0 is not counted: after two calls to Add, refuels holds 3 entries and the count is 2.
    input.table = {refuels.data(), static_cast<std::uint16_t>(refuels.size() - 1)};
    // Numbers outside the accepted range give null here, and the export then writes no rows.
    input.vehicle = CurrentVehicle(vehicles.data(), actual);
    input.method = method;
    // Stays null unless a test supplies a store.
    input.notes = notes.get();
    return ExportRefuels(input, sheet);
  }
  void UseNotes(const std::vector<std::string>& entries) {
    // Writes the store with the same key and signature that are used to open it, so the entries
    // can be read back.
    test::WriteFile(dir / kTextStoreFile, WriteTextStore(ProgramSignature, kScrambleKey, 1, entries));
    notes = std::make_unique<TIDStrings>(dir / kTextStoreFile, kScrambleKey, true, ProgramSignature);
  }
  // The header, widths, bold range and footer for n rows of vehicle 1.
  void ExpectFrame(const SheetGrid& grid, int n, std::string_view footer) {
    EXPECT_TRUE(grid.opened);
    for (int c = 1; c <= 7; ++c) {
      EXPECT_EQ(grid.widths.at(c), 15);
      ASSERT_NE(grid.At(1, c), nullptr);
      EXPECT_EQ(*grid.At(1, c), CellValue::Text(std::string(HeaderText(c))));
    }
    EXPECT_EQ(grid.bold, "A1:G1");
    for (int c = 1; c <= 7; ++c) EXPECT_EQ(grid.At(2, c), nullptr);
    // n data rows fill rows 3 to n+2, and rows n+3 and n+4 stay empty; for n=1 the footer lands at
    // row 6 and the contact row at 8.
    ASSERT_NE(grid.At(n + 5, 1), nullptr);
    EXPECT_EQ(*grid.At(n + 5, 1), CellValue::Text(std::string(footer)));
    EXPECT_EQ(*grid.At(n + 7, 1), CellValue::Text(std::string(WebAddress())));
    EXPECT_EQ(*grid.At(n + 7, 3), CellValue::Text(std::string(ContactMail())));
    EXPECT_EQ(grid.LastRow(), n + 7);
    // 7 header cells, 3 footer cells and at least 6 per row, since the note column may stay empty;
    // n=0 gives exactly 10.
    std::size_t frame = 7 + 3 + static_cast<std::size_t>(n) * 6;
    EXPECT_GE(grid.cells.size(), frame);
  }

  test::TempDir dir;
  std::vector<TVehicleRecord> vehicles;
  std::vector<TRefuelRecord> refuels;
  std::unique_ptr<TIDStrings> notes;
};

TEST_F(ExportFixture, HeaderTextsAreTheCzechCaptions) {
  const char* utf8[] = {"Datum", "Stav Tachometru", "Počet Litrů", "Cena", "Kč/l", "Průměr", "Poznámka"};
  // HeaderText returns Windows-1250 bytes, so each caption is converted before it is compared.
  for (int c = 1; c <= 7; ++c) EXPECT_EQ(Cp1250ToUtf8(HeaderText(c)), utf8[c - 1]);
}

// Widths and header cells alternate column by column; the bold range is set last, after the
// footer.
TEST_F(ExportFixture, CallsComeInTheSheetsOrder) {
  Add("OCT", 1000, 40, 1420, 1);
  CallLog log;
  EXPECT_EQ(Export(log), 1);
  std::vector<std::string> expected = {"workbook"};
  for (int c = 1; c <= 7; ++c) {
    expected.push_back("width " + std::to_string(c) + " 15");
    expected.push_back("cell 1 " + std::to_string(c));
  }
  for (int c = 1; c <= 7; ++c) expected.push_back("cell 3 " + std::to_string(c));
  expected.insert(expected.end(), {"cell 6 1", "cell 8 1", "cell 8 3", "bold A1:G1"});
  EXPECT_EQ(log.calls, expected);
}

TEST_F(ExportFixture, NoRefuelOfTheVehicle) {
  // The key FAB belongs to vehicle 2, so vehicle 1 gets the frame alone.
  Add("FAB", 1000, 40, 1420);
  SheetGrid grid;
  EXPECT_EQ(Export(grid), 0);
  ExpectFrame(grid, 0, Utf8ToCp1250("Zavrometix - Škoda Octavia"));
  EXPECT_EQ(grid.cells.size(), 10u);
}

TEST_F(ExportFixture, OneRefuel) {
  Add("OCT", 41250, 35.5, 1000, 0, 5, 3, 2007);
  SheetGrid grid;
  EXPECT_EQ(Export(grid), 1);
  ExpectFrame(grid, 1, Utf8ToCp1250("Zavrometix - Škoda Octavia"));
  // The date carries no leading zeros.
  EXPECT_EQ(*grid.At(3, 1), CellValue::Text("5.3.2007"));
  EXPECT_EQ(*grid.At(3, 2), CellValue::Integer(41250));
  EXPECT_EQ(*grid.At(3, 3), CellValue::Double(35.5));
  EXPECT_EQ(*grid.At(3, 4), CellValue::Double(1000));
  EXPECT_EQ(*grid.At(3, 5), CellValue::Text("28,20"));
  // The only refuel has no earlier one to average against.
  EXPECT_EQ(*grid.At(3, 6), CellValue::Text("- - -"));
  EXPECT_EQ(grid.At(3, 7), nullptr);
}

TEST_F(ExportFixture, InterleavedVehiclesTakeConsecutiveRowsInTableOrder) {
  Add("FAB", 500, 30, 900);
  Add("OCT", 1500, 30, 1200, 0, 2, 1, 2024);
  Add("FAB", 900, 30, 900);
  Add("OCT", 1000, 40, 1500, 0, 1, 1, 2024);
  Add("OCT", 2000, 25, 1000, 0, 3, 1, 2024);
  SheetGrid grid;
  // Rows follow table order even though the odometer readings and dates are not ascending. In the
  // numbers below, each average pairs a refuel with the next lower odometer reading wherever it
  // sits, and the lowest reading gets none.
  EXPECT_EQ(Export(grid, 1, 2), 3);
  ExpectFrame(grid, 3, Utf8ToCp1250("Zavrometix - Škoda Octavia"));
  EXPECT_EQ(*grid.At(3, 2), CellValue::Integer(1500));
  EXPECT_EQ(*grid.At(4, 2), CellValue::Integer(1000));
  EXPECT_EQ(*grid.At(5, 2), CellValue::Integer(2000));
  EXPECT_EQ(*grid.At(3, 6), CellValue::Text("7,00"));  // (30 + 40) / 500 x 100 / 2
  EXPECT_EQ(*grid.At(4, 6), CellValue::Text("- - -"));
  EXPECT_EQ(*grid.At(5, 6), CellValue::Text("5,50"));  // (25 + 30) / 500 x 100 / 2
  EXPECT_EQ(*grid.At(3, 1), CellValue::Text("2.1.2024"));
}

TEST_F(ExportFixture, NotesPresentAbsentAndUnknown) {
  // Only the first semicolon separates the id, so later semicolons stay in the text.
  UseNotes({Utf8ToCp1250("1;Plná nádrž; dálnice"), "2;second"});
  Add("OCT", 1000, 40, 1500, 1);
  Add("OCT", 1500, 30, 1200, 0);
  Add("OCT", 2000, 30, 1200, 9);
  SheetGrid grid;
  Export(grid);
  EXPECT_EQ(*grid.At(3, 7), Text("Plná nádrž; dálnice"));
  // Note 0 writes no cell, while note 9, absent from the store, writes an empty text.
  EXPECT_EQ(grid.At(4, 7), nullptr);
  ASSERT_NE(grid.At(5, 7), nullptr);
  EXPECT_EQ(*grid.At(5, 7), CellValue::Text(""));
}

TEST_F(ExportFixture, MissingStoreGivesEmptyNotes) {
  // The store object is still built when the file does not exist, and every note then reads as
  // empty.
  notes = std::make_unique<TIDStrings>(dir / "missing.zxi", kScrambleKey, true, ProgramSignature);
  Add("OCT", 1000, 40, 1500, 1);
  SheetGrid grid;
  Export(grid);
  EXPECT_EQ(*grid.At(3, 7), CellValue::Text(""));
}

TEST_F(ExportFixture, LitresZeroShowsNoPricePerLitre) {
  Add("OCT", 1000, 40, 1500);
  Add("OCT", 1500, 0, 0);
  Add("OCT", 2000, 0, 100);
  SheetGrid grid;
  Export(grid);
  // Zero litres gives no price per litre whether the price is zero or not.
  EXPECT_EQ(*grid.At(4, 5), CellValue::Text("- - -"));
  EXPECT_EQ(*grid.At(5, 5), CellValue::Text("- - -"));
  EXPECT_EQ(*grid.At(4, 6), CellValue::Text("- - -"));
}

TEST_F(ExportFixture, LongNameIsCutTo63Characters) {
  vehicles[1].Name.assign(std::string(80, 'x'));
  SheetGrid grid;
  Export(grid);
  // The 13-character prefix plus 50 characters makes 63; the footer is at row 5 because no row is
  // written.
  EXPECT_EQ(grid.At(5, 1)->text, "Zavrometix - " + std::string(50, 'x'));
}

TEST_F(ExportFixture, VehicleNumberNamingNoVehicleExportsNoRows) {
  Add("OCT", 1000, 40, 1500);
  // 0 and the values above 5000 select no vehicle, so the footer holds the prefix alone.
  for (std::uint16_t actual : {std::uint16_t(0), std::uint16_t(5001), std::uint16_t(65535)}) {
    SCOPED_TRACE(actual);
    EXPECT_EQ(CurrentVehicle(vehicles.data(), actual), nullptr);
    SheetGrid grid;
    EXPECT_EQ(Export(grid, actual), 0);
    ExpectFrame(grid, 0, "Zavrometix - ");
  }
  // Only the pointer is compared and it is not dereferenced; 5000 is still accepted.
  EXPECT_EQ(CurrentVehicle(vehicles.data(), 5000), vehicles.data() + 5000);
}

TEST_F(ExportFixture, SecondVehicle) {
  Add("OCT", 1000, 40, 1500);
  Add("FAB", 12020, 30.1, 1150);
  SheetGrid grid;
  // Only vehicle 2's refuel is exported, whichever vehicle's refuel comes first.
  EXPECT_EQ(Export(grid, 2), 1);
  ExpectFrame(grid, 1, "Zavrometix - Fabia");
  EXPECT_EQ(*grid.At(3, 2), CellValue::Integer(12020));
}

TEST_F(ExportFixture, AFailureStopsTheExportAtThatCall) {
  Add("OCT", 1000, 40, 1500, 1);
  Add("OCT", 1500, 30, 1200);
  CallLog all;
  Export(all);
  // The logged run gives the total call count; failing at each call in turn shows that the
  // exception propagates and no later call follows.
  for (int k = 1; k <= static_cast<int>(all.calls.size()); ++k) {
    FailingSheet sheet(k);
    EXPECT_THROW(Export(sheet), std::runtime_error);
    EXPECT_EQ(sheet.calls, k);
  }
}

TEST(ExportSettings, FromDataIni) {
  struct Case {
    const char* ini;
    int actual;
    int method;
  };
  // An empty text gives actual 1 and method 0. Section and key names ignore case, and spaces
  // around the equals sign are allowed. A value with trailing junk keeps the default. A leading
  // dollar sign reads hex, 258 becomes 2 and -1 becomes 255, and keys in another section are
  // ignored.
  const Case cases[] = {
      {"", 1, 0},
      {"[Common]\nTankMethod=2\n", 1, 2},
      {"[Common]\nActual=3\nTankMethod=1\n", 3, 1},
      {"[common]\nactual = 2\n", 2, 0},
      {"[Common]\nActual=12abc\nTankMethod=x\n", 1, 0},
      {"[Common]\nActual=65537\nTankMethod=258\n", 1, 2},
      {"[Common]\nActual=$10\nTankMethod=-1\n", 16, 255},
      {"[Other]\nActual=4\n", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini);
    ExportSettings s = ReadExportSettings(IniFile::FromText(c.ini));
    EXPECT_EQ(s.actual, c.actual);
    EXPECT_EQ(s.tankMethod, c.method);
  }
}

// The workbook saved without Excel: the vehicle's name made fit for a file name, byte by byte in
// Windows-1250, where 0x80 to 0x9F are letters and punctuation, not controls.
TEST(WorkbookName, CleanedNameDateAndCopy) {
  struct Case {
    std::string name;
    int copy;
    std::string file;
  };
  const std::string prefix = Ansi("Tankování").str();
  // Reserved characters, controls below 0x20, 0x7F and tab become underscores, while 0x80 to 0x9F
  // are kept. Copy 1 adds no suffix, higher copies add " (n)", and an empty name leaves two
  // spaces. Dots, quotes, semicolons, hashes and percent signs pass through unchanged.
  const Case cases[] = {
      {Ansi("Škoda Octavia").str(), 1, prefix + Ansi(" Škoda Octavia 2024-03-05.xlsx").str()},
      {"a\\b/c:d*e?f\"g<h>i|j", 2, prefix + " a_b_c_d_e_f_g_h_i_j 2024-03-05 (2).xlsx"},
      {std::string("\x01\x1F\x7F\x80\x8A\x9F\t", 7), 12, prefix + " ___\x80\x8A\x9F_ 2024-03-05 (12).xlsx"},
      {"", 1, prefix + "  2024-03-05.xlsx"},
      {". .. ' ; # %", 1, prefix + " . .. ' ; # % 2024-03-05.xlsx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Cp1250ToUtf8(c.name));
    // The date is written as year, month and day with zero padding.
    EXPECT_EQ(WorkbookFileName(prefix, c.name, 2024, 3, 5, c.copy), c.file);
  }
}

}  // namespace
}  // namespace zx
