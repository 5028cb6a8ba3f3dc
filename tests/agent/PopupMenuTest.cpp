// The agent's pop-up menu as the agent builds it, inspected in this process: under Wine another
// process cannot read it, so the end-to-end test can only choose its items blindly.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "PopupMenu_win.h"

namespace zx::agent {
namespace {

struct MenuItem {
  bool separator = false;
  UINT id = 0;
  std::wstring text;  // without the '&' that marks the item's key inside the open menu
  bool checked = false;
  HMENU submenu = nullptr;
};

MenuItem ItemAt(HMENU menu, int position) {
  wchar_t text[128] = {};
  MENUITEMINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_STRING | MIIM_SUBMENU;
  info.dwTypeData = text;
  info.cch = 128;
  EXPECT_TRUE(GetMenuItemInfoW(menu, position, TRUE, &info)) << "item " << position;
  MenuItem item;
  item.separator = (info.fType & MFT_SEPARATOR) != 0;
  item.id = info.wID;
  for (const wchar_t* p = text; *p; ++p)
    if (*p != L'&') item.text += *p;
  item.checked = (info.fState & MFS_CHECKED) != 0;
  item.submenu = info.hSubMenu;
  return item;
}

struct Expected {
  const wchar_t* text;  // null: a separator
  UINT id;
  bool checked;
};

void ExpectItems(HMENU menu, std::initializer_list<Expected> expected) {
  ASSERT_EQ(GetMenuItemCount(menu), static_cast<int>(expected.size()));
  int position = 0;
  for (const Expected& e : expected) {
    SCOPED_TRACE(testing::Message() << "item " << position);
    const MenuItem item = ItemAt(menu, position++);
    EXPECT_EQ(item.separator, e.text == nullptr);
    if (!e.text) continue;
    EXPECT_EQ(item.text, e.text);
    if (e.id) {
      EXPECT_EQ(item.id, e.id);
    }
    EXPECT_EQ(item.checked, e.checked);
  }
}

TEST(PopupMenu1, ZavrometixIsTheDefaultItemAndTheItemsFollowInTheirOrder) {
  const PopupMenuCommands ids{201, 202, 203, 204, 205, 206, 207, 208};
  HMENU menu = CreatePopupMenu1(ids);
  ASSERT_TRUE(menu);
  EXPECT_EQ(GetMenuDefaultItem(menu, FALSE, 0), ids.zx) << "\"Zavrometix\" is drawn bold";
  ExpectItems(menu, {{L"Zavrometix\tCtrl+Q", ids.zx, false},
                     {nullptr, 0, false},
                     {L"Automaticky spouštět", ids.start, true},
                     {L"Web", 0, false},
                     {nullptr, 0, false},
                     {L"Konec", ids.konec, false}});
  const HMENU web = ItemAt(menu, 3).submenu;
  ASSERT_TRUE(web) << "\"Web\" opens the submenu";
  for (int position : {0, 1, 2, 4, 5}) EXPECT_FALSE(ItemAt(menu, position).submenu) << "item " << position;
  ExpectItems(web, {{L"Stránky programu", ids.webpage, false},
                    {L"Diskuzní fórum", ids.webforum, false},
                    {L"Konsumetrix", ids.webkonsum, false},
                    {L"On-line objednávka", ids.webonline, false},
                    {L"Poslat e-mail", ids.webmail, false}});
  EXPECT_EQ(GetMenuDefaultItem(web, FALSE, 0), static_cast<UINT>(-1)) << "the submenu has no default item";
  DestroyMenu(menu);
}

}  // namespace
}  // namespace zx::agent
