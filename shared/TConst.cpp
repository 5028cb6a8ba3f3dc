#include "TConst.h"

#include <cstring>

#include "Cp1250.h"

namespace zx {

namespace {

constexpr std::string_view kProductName = "Zavrometix";
constexpr std::string_view kVersion = "2.6";
constexpr std::string_view kAuthorName = "Aurel Tenvask";
constexpr std::string_view kContactMail = "info@zavrometix.test";
constexpr std::string_view kWebAddress = "http://www.zavrometix.test";

TProgramSignature BuildSignature() {
  TProgramSignature s;
  std::memset(&s, ' ', sizeof s);
  s.ProductName.assign(kProductName);
  s.Version.assign(kVersion);
  s.AuthorName.assign(kAuthorName);
  s.ContactMail.assign(kContactMail);
  s.WebAddress.assign(kWebAddress);
  return s;
}

static_assert(kContactMail.size() <= 20 && kWebAddress.size() <= 30, "each text must fit its slot");

constexpr auto kMyti = Ansi("Mytí vozidla");
constexpr auto kOprava = Ansi("Oprava");
constexpr auto kDily = Ansi("Náhradní díly");
constexpr auto kNaplne = Ansi("Náplně");
constexpr auto kOstatni = Ansi("Ostatní");
constexpr auto kZnamka = Ansi("Dálniční známka");
constexpr auto kDan = Ansi("Silniční daň");
constexpr auto kRuceni = Ansi("Povinné ručení");
constexpr auto kHavarijni = Ansi("Havarijní pojištění");
constexpr auto kPrijem = Ansi("Příjem");

constexpr auto kKc = Ansi("Kč");
constexpr auto kEuro = Ansi("€");

constexpr auto kLabel0 = Ansi("Průměrná spotřeba");
constexpr auto kLabel1 = Ansi("Průměrná cena za litr");
constexpr auto kLabel3 = Ansi("Průměrná cena za km");
constexpr auto kLabel5 = Ansi("Předpokl.další čerpání");
constexpr auto kLabel6 = Ansi("Dojezd na plnou nádrž");
constexpr auto kLabel7 = Ansi("Dojezd na nač.množství");
constexpr auto kLabel9 = Ansi("Celkem Litrů");
constexpr auto kLabel10 = Ansi("Prům.cena za km vč.PC");
constexpr auto kLabel11 = Ansi("Ostatní výdaje");
constexpr auto kLabel12 = Ansi("Prům.cena za km vč.OV");
constexpr auto kLabel13 = Ansi("Prům.cena za km OV+PC");
constexpr auto kLabel14 = Ansi("Celkové náklady");

}  // namespace

const TProgramSignature ProgramSignature = BuildSignature();

std::string_view ContactMail() { return kContactMail; }
std::string_view WebAddress() { return kWebAddress; }

const std::array<TOVydajeTyp, 10> ExpenseKinds = {{
    {'-', kMyti},
    {'-', kOprava},
    {'-', kDily},
    {'-', kNaplne},
    {'-', kOstatni},
    {'-', kZnamka},
    {'-', kDan},
    {'-', kRuceni},
    {'-', kHavarijni},
    {'+', kPrijem},
}};

const std::array<std::string_view, 24> CurrencySymbols = {
    kKc,   "Sk",  "$",   kEuro, "Aud", "Bef", "Gbp", "Dkk", "Fim", "Frf", "Iep", "Jpy",
    "Cad", "Luf", "Huf", "Nlg", "Nok", "Pln", "Pte", "Grd", "Sit", "Esp", "Sek", "Chf",
};

const std::array<std::string_view, 15> StatisticLabels = {
    kLabel0,
    kLabel1,
    "km na jeden litr",
    kLabel3,
    "Celkem %s za PHM",
    kLabel5,
    kLabel6,
    kLabel7,
    "Dojezd na rezervu",
    kLabel9,
    kLabel10,
    kLabel11,
    kLabel12,
    kLabel13,
    kLabel14,
};

const std::array<std::string_view, 7> RefuelColumnKeys = {"date", "tach", "lts", "curl", "price", "avg", "memo"};

}  // namespace zx
