// The agent's pop-up menu as the agent builds it, inspected in this process: under Wine another
// process cannot read it, so the end-to-end test can only choose its items blindly.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "PopupMenu_win.h"
#include "RunKeyGuard_win.h"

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

HBITMAP ItemBitmap(HMENU menu, UINT command) {
  MENUITEMINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_BITMAP;
  EXPECT_TRUE(GetMenuItemInfoW(menu, command, FALSE, &info));
  return info.hbmpItem;
}

// Where the agent may not write the Run key, a click on the mark means Windows' prompt, and the
// item says so with the system's shield, as Windows programs do. Its rights are asked each time the
// menu opens; this process has full rights, so only a key that nobody may write refuses it.
TEST(PopupMenu1, TheAutostartItemCarriesTheShieldWhileTheRunKeyMayNotBeWritten) {
  const int size = GetSystemMetrics(SM_CXSMICON);
  const win::ScopedBitmap shield = CreateShieldBitmap(size);
  ASSERT_TRUE(shield.get()) << "the system's shield";
  DIBSECTION dib{};
  ASSERT_EQ(GetObjectW(shield.get(), sizeof dib, &dib), static_cast<int>(sizeof dib)) << "a DIB section";
  EXPECT_EQ(dib.dsBm.bmWidth, size);
  EXPECT_EQ(dib.dsBm.bmHeight, size);
  ASSERT_EQ(dib.dsBm.bmBitsPixel, 32);
  std::vector<DWORD> pixels(static_cast<std::size_t>(size) * size);
  std::memcpy(pixels.data(), dib.dsBm.bmBits, pixels.size() * sizeof(DWORD));
  int transparent = 0, opaque = 0, notPremultiplied = 0;
  for (DWORD p : pixels) {
    const DWORD alpha = p >> 24;
    transparent += alpha == 0;
    opaque += alpha == 255;
    notPremultiplied += ((p >> 16) & 0xFF) > alpha || ((p >> 8) & 0xFF) > alpha || (p & 0xFF) > alpha;
  }
  EXPECT_GT(transparent, 0) << "the corners around the shield";
  EXPECT_GT(opaque, 0) << "the shield itself";
  EXPECT_EQ(notPremultiplied, 0) << "menus blend premultiplied colours";

  const PopupMenuCommands ids{201, 202, 203, 204, 205, 206, 207, 208};
  HMENU menu = CreatePopupMenu1(ids);
  ASSERT_TRUE(menu);
  test::RunKeyGuard registry;
  struct Case {
    const char* name;
    std::function<void()> make;
    bool shieldShown;
  };
  const Case cases[] = {
      {"the key may be written", [] { test::RunKeyGuard::EnsureKey(); }, false},
      {"the key may only be read", [&] { registry.LockKey(); }, true},
      {"unlocked again", [&] { registry.UnlockKey(); }, false},
      {"no key, its parent may be written", [&] { registry.RemoveKey(); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.make();
    ShowAutostartShield(menu, ids.start, shield.get());
    EXPECT_EQ(ItemBitmap(menu, ids.start), c.shieldShown ? shield.get() : nullptr);
    for (UINT other : {ids.zx, ids.konec}) EXPECT_EQ(ItemBitmap(menu, other), nullptr);
  }
  registry.RestoreKey();
  DestroyMenu(menu);
}

}  // namespace
}  // namespace zx::agent
