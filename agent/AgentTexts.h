#pragma once
// Every text of the agent, in Windows-1250 as the system shows it, and its fixed names.

#include <string>
#include <string_view>

#include "Cp1250.h"
#include "TConst.h"

namespace zx::agent {

inline constexpr auto kApplicationTitle = Ansi("Zavrometix Agent");
inline constexpr auto kFatalErrorTitle = Ansi("Application Error");
inline constexpr auto kMainWindowCaption = Ansi("frmMain");
inline constexpr auto kWrongIdentCode = Ansi("Chyba.Identifikační kód není správný.");

// The autostart entry.
inline constexpr auto kRunKey = Ansi("Software\\Microsoft\\Windows\\CurrentVersion\\Run");
inline constexpr auto kAutostartValueName = Ansi("Zavrometix Agent");
inline std::string SetDataFailedText() { return "Failed to set data for '" + kAutostartValueName.str() + "'"; }
inline std::string DeleteFailedText() { return "Failed to delete '" + kAutostartValueName.str() + "'"; }

// PopupMenu1: captions (the letter after '&' is the item's key inside the open menu) and hints.
inline constexpr auto kZxCaption = Ansi("&Zavrometix\tCtrl+Q");
inline constexpr auto kZxHint = Ansi("Spustí Zavrometix");
inline constexpr auto kStartCaption = Ansi("&Automaticky spouštět");
inline constexpr auto kStartHint = Ansi("Automatické spouštění Agenta po startu Windows");
inline constexpr auto kWebCaption = Ansi("&Web");
inline constexpr auto kWebpageCaption = Ansi("&Stránky programu");
inline constexpr auto kWebpageHint = Ansi("Navštívit webové stránky programu Zavrometix");
inline constexpr auto kWebforumCaption = Ansi("&Diskuzní fórum");
inline constexpr auto kWebforumHint = Ansi("Navštívit webové stránky diskuzního fóra");
inline constexpr auto kWebkonsumCaption = Ansi("&Konsumetrix");
inline constexpr auto kWebkonsumHint = Ansi("Navštívit webové stránky unikátního projektu \"Konsumetrix\"");
inline constexpr auto kWebonlineCaption = Ansi("&On-line objednávka");
inline constexpr auto kWebonlineHint = Ansi("On-Line objednávka programu Zavrometix");
inline constexpr auto kWebmailCaption = Ansi("&Poslat e-mail");
inline std::string WebmailHint() { return Ansi("Odeslat e-mail na adresu ").str() + std::string(ContactMail()); }
inline constexpr auto kKonecCaption = Ansi("&Konec");
inline constexpr auto kKonecHint = Ansi("Ukončení činnosti Agenta");

// Where the web items and the mail item lead.
inline std::string ProductWebAddress() { return std::string(WebAddress()); }
inline constexpr std::string_view kForumAddress = "http://forum.zavrometix.test";
inline constexpr std::string_view kKonsumetrixAddress = "http://www.konsumetrix.test";
inline std::string OrderAddress() { return ProductWebAddress() + "/index.php?akce=objednavka&id=1"; }
inline std::string MailTarget() {
  return "mailto:" + std::string(ContactMail()) + "?Subject=Odkaz z programu Zavrometix Agent";
}

}  // namespace zx::agent
