/*
 * Builds the refuel export sheet from small helpers. ReadExportSettings and CurrentVehicle turn
 * the profile's numbers and the host's vehicle table into the current vehicle. ExportRefuels then
 * writes, through a SheetWriter, the column widths and header texts in row 1. Below them come one
 * row for each refuel whose vehicle matches, starting at row 3, and then the footer texts. A
 * single ConsumptionIndex, built once for the vehicle, supplies each row's consumption.
 */
#include "RefuelExport.h"

#include <array>

#include "Cp1250.h"
#include "MainProgram.h"
#include "NumberText.h"
#include "TConst.h"

namespace zx {

namespace {

// The header cells of columns 1 to 7, in the order kHeaders lists them.
constexpr auto kDatum = Ansi("Datum");
constexpr auto kTachometr = Ansi("Stav Tachometru");
constexpr auto kLitru = Ansi("Počet Litrů");
constexpr auto kCena = Ansi("Cena");
constexpr auto kKcL = Ansi("Kč/l");
constexpr auto kPrumer = Ansi("Průměr");
constexpr auto kPoznamka = Ansi("Poznámka");
constexpr std::string_view kFooterPrefix = "Zavrometix - ";

const std::array<std::string_view, kColumnCount> kHeaders = {kDatum, kTachometr, kLitru,   kCena,
                                                             kKcL,   kPrumer,    kPoznamka};

}  // namespace

ExportSettings ReadExportSettings(const ProfileReader& ini) {
  ExportSettings settings;
  // The 32-bit value is cut to its low 16 bits, so 65537 becomes 1; tankMethod keeps its low 8
  // bits, so 257 becomes 1.
  settings.actual = static_cast<std::uint16_t>(ini.ReadInteger(kSettingsSection, kActualKey, 1));
  settings.tankMethod = static_cast<std::uint8_t>(ini.ReadInteger(kSettingsSection, kTankMethodKey, 0));
  return settings;
}

const TVehicleRecord* CurrentVehicle(const TVehicleRecord* vehicles, std::uint16_t actual) {
  if (vehicles == nullptr || actual == 0 || actual > kTableCapacity) return nullptr;
  // The table is indexed directly by the number counted from 1, so entry 0 is never returned.
  return vehicles + actual;
}

// at() throws std::out_of_range for a column outside 1 to 7; column 0 becomes the index SIZE_MAX.
std::string_view HeaderText(int column) { return kHeaders.at(static_cast<std::size_t>(column - 1)); }

std::string DateText(const TRefuelRecord& refuel) {
  // The byte fields go through the int overload of to_string, so they print as digits: day 5,
  // month 3, year 2007 give "5.3.2007".
  return std::to_string(refuel.Day) + "." + std::to_string(refuel.Month) + "." + std::to_string(refuel.Year);
}

std::string FooterText(const TVehicleRecord* vehicle) {
  std::string text(kFooterPrefix);
  if (vehicle) text += vehicle->Name.view();
  // The cut counts bytes, which in Windows-1250 are also characters.
  if (text.size() > kFooterLimit) text.resize(kFooterLimit);
  return text;
}

int ExportRefuels(const RefuelExportInput& input, SheetWriter& sheet) {
  sheet.NewWorkbook();
  for (int c = 1; c <= kColumnCount; ++c) {
    sheet.SetColumnWidth(c, kColumnWidth);
    sheet.SetCell(1, c, CellValue::Text(std::string(HeaderText(c))));
  }

  int n = 0;
  if (input.vehicle) {
    const TVehicleRecord& vehicle = *input.vehicle;
    ConsumptionIndex consumption(input.table, vehicle, input.method);
    for (unsigned k = 1; k <= input.table.count; ++k) {
      const TRefuelRecord& refuel = input.table[k];
      if (!BelongsTo(refuel, vehicle)) continue;
      // n counts matching refuels; the k-th match lands on row k + 2, so the first is on row 3 and
      // row 2 stays empty.
      int row = ++n + 2;
      sheet.SetCell(row, 1, CellValue::Text(DateText(refuel)));
      sheet.SetCell(row, 2, CellValue::Integer(static_cast<std::int32_t>(refuel.Odometer)));
      sheet.SetCell(row, 3, CellValue::Double(refuel.Litres));
      sheet.SetCell(row, 4, CellValue::Double(refuel.Price));
      sheet.SetCell(row, 5, CellValue::Text(PricePerLitreText(refuel.Price / refuel.Litres, input.decimalSeparator)));
      sheet.SetCell(row, 6, CellValue::Text(ConsumptionText(consumption.Calc(refuel), input.decimalSeparator)));
      // Column 7 is written only for refuels that carry a note; a null store writes an empty text
      // there.
      if (refuel.NoteId != 0)
        sheet.SetCell(row, 7, CellValue::Text(input.notes ? input.notes->TextOf(refuel.NoteId) : std::string()));
    }
  }

  // With no rows n is 0 and the footer lands on rows 5 and 7; with three rows it lands on 8 and
  // 10, leaving two empty rows below the data.
  sheet.SetCell(n + 5, 1, CellValue::Text(FooterText(input.vehicle)));
  sheet.SetCell(n + 7, 1, CellValue::Text(std::string(WebAddress())));
  sheet.SetCell(n + 7, 3, CellValue::Text(std::string(ContactMail())));
  sheet.SetBold(kHeaderRange);
  return n;
}

}  // namespace zx
