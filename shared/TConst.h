#pragma once
// The product's signature record and the vocabulary shared with the main program.

#include <array>
#include <string_view>

#include "Records.h"

namespace zx {

struct TOVydajeTyp {
  char Sign;  // '-' expense, '+' income
  std::string_view KindName;
};

// The signature this build writes: product, version, author, contact and web site.
extern const TProgramSignature ProgramSignature;

// Texts of the signature, also used on their own (the export's footer, the agent's menu).
std::string_view ContactMail();
std::string_view WebAddress();

extern const std::array<TOVydajeTyp, 10> ExpenseKinds;
extern const std::array<std::string_view, 24> CurrencySymbols;
extern const std::array<std::string_view, 15> StatisticLabels;
extern const std::array<std::string_view, 7> RefuelColumnKeys;

}  // namespace zx
