#pragma once
// The plug-in's Czech texts that reach the user, in Windows-1250 (converted to UTF-16 only at the
// platform's edge). The sheet's own texts are the export's (RefuelExport.cpp).

#include "Cp1250.h"

namespace zx::excel {

// The workbook saved when Excel cannot be started: Documents\Zavrometix\Tankování … .xlsx.
inline constexpr auto kWorkbookFolder = Ansi("Zavrometix");
inline constexpr auto kWorkbookPrefix = Ansi("Tankování");

inline constexpr auto kMessageTitle = Ansi("Zavrometix");
// No program opens .xlsx files: where the workbook is.
inline constexpr auto kSavedNotOpenedBefore =
    Ansi("Microsoft Excel není k dispozici, proto byl export uložen jako sešit do souboru\n\n");
inline constexpr auto kSavedNotOpenedAfter = Ansi("\n\nV počítači však není program, který by sešity .xlsx otevřel.");
// The workbook could not be saved: the file, then the system's reason.
inline constexpr auto kNotSavedBefore =
    Ansi("Microsoft Excel není k dispozici a export se nepodařilo uložit jako sešit do souboru\n\n");
inline constexpr auto kNotSavedReason = Ansi("\n\nDůvod: ");
inline constexpr auto kErrorNumber = Ansi("chyba ");

}  // namespace zx::excel
