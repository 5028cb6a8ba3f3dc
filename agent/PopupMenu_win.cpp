#include "PopupMenu_win.h"

#include <string_view>

#include "AgentTexts.h"
#include "Cp1250.h"

namespace zx::agent {

HMENU CreatePopupMenu1(const PopupMenuCommands& commands) {
  auto append = [](HMENU menu, UINT flags, UINT_PTR id, std::string_view caption) {
    AppendMenuW(menu, flags, id, Cp1250ToWide(caption).c_str());
  };
  HMENU web = CreatePopupMenu();
  append(web, MF_STRING, commands.webpage, kWebpageCaption);
  append(web, MF_STRING, commands.webforum, kWebforumCaption);
  append(web, MF_STRING, commands.webkonsum, kWebkonsumCaption);
  append(web, MF_STRING, commands.webonline, kWebonlineCaption);
  append(web, MF_STRING, commands.webmail, kWebmailCaption);

  HMENU menu = CreatePopupMenu();
  append(menu, MF_STRING, commands.zx, kZxCaption);
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);  // N1
  append(menu, MF_STRING | MF_CHECKED, commands.start, kStartCaption);
  append(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(web), kWebCaption);
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);  // N2
  append(menu, MF_STRING, commands.konec, kKonecCaption);
  // Drawn bold: the item that starts the main program, as Ctrl+Q does.
  SetMenuDefaultItem(menu, commands.zx, FALSE);
  return menu;
}

}  // namespace zx::agent
