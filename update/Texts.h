#pragma once
// Every text the update installer shows, in Windows-1250 as the main program writes its own.

#include "Cp1250.h"

namespace zx::update {

inline constexpr auto kWarningCaption = Ansi("Info");
inline constexpr auto kWarningText = Ansi("Uzavřete, prosím, program Zavrometix.\r\n\r\nPoté stiskněte OK");

}  // namespace zx::update
