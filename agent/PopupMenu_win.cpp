#include "PopupMenu_win.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "AgentTexts.h"
#include "Autostart.h"
#include "Cp1250.h"

namespace zx::agent {

namespace {

// IDI_SHIELD, which the headers name only for builds aimed at Windows Vista and later; older
// Windows has no shield and answers null.
constexpr WORD kShieldIcon = 32518;

}  // namespace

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

win::ScopedBitmap CreateShieldBitmap(int size) {
  // LoadIconW gives the shared 32-pixel shield; copied from its resource, the image drawn for the
  // size asked for is taken where the system has one.
  const HICON shared = LoadIconW(nullptr, MAKEINTRESOURCEW(kShieldIcon));
  if (!shared || size <= 0) return {};
  const win::ScopedIcon icon(static_cast<HICON>(CopyImage(shared, IMAGE_ICON, size, size, LR_COPYFROMRESOURCE)));
  ICONINFO parts{};
  if (!icon.get() || !GetIconInfo(icon.get(), &parts)) return {};
  const win::ScopedBitmap color(parts.hbmColor), mask(parts.hbmMask);
  if (!color.get()) return {};

  BITMAPINFO format{};
  format.bmiHeader.biSize = sizeof format.bmiHeader;
  format.bmiHeader.biWidth = size;
  format.bmiHeader.biHeight = -size;  // top-down
  format.bmiHeader.biPlanes = 1;
  format.bmiHeader.biBitCount = 32;
  format.bmiHeader.biCompression = BI_RGB;
  const std::size_t count = static_cast<std::size_t>(size) * size;
  std::vector<DWORD> pixels(count), transparent(count);
  const HDC screen = GetDC(nullptr);
  const bool read = GetDIBits(screen, color.get(), 0, size, pixels.data(), &format, DIB_RGB_COLORS) == size &&
                    GetDIBits(screen, mask.get(), 0, size, transparent.data(), &format, DIB_RGB_COLORS) == size;
  void* bits = nullptr;
  win::ScopedBitmap shield(read ? CreateDIBSection(screen, &format, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr);
  ReleaseDC(nullptr, screen);
  if (!shield.get() || !bits) return {};

  // An icon without alpha says by its mask which pixels are transparent. Menus blend an item's
  // bitmap with premultiplied alpha.
  const bool hasAlpha = std::any_of(pixels.begin(), pixels.end(), [](DWORD p) { return (p >> 24) != 0; });
  for (std::size_t i = 0; i < count; ++i) {
    const DWORD alpha = hasAlpha ? pixels[i] >> 24 : ((transparent[i] & 0xFFFFFF) != 0 ? 0 : 255);
    auto channel = [&](int shift) { return (((pixels[i] >> shift) & 0xFF) * alpha / 255) << shift; };
    pixels[i] = (alpha << 24) | channel(16) | channel(8) | channel(0);
  }
  std::memcpy(bits, pixels.data(), count * sizeof(DWORD));
  return shield;
}

void ShowAutostartShield(HMENU menu, UINT startCommand, HBITMAP shield) {
  MENUITEMINFOW item{};
  item.cbSize = sizeof item;
  item.fMask = MIIM_BITMAP;
  item.hbmpItem = MayWriteAutostart() ? nullptr : shield;
  SetMenuItemInfoW(menu, startCommand, FALSE, &item);
}

AutostartMark::AutostartMark(HMENU menu, UINT startCommand, bool on) : menu_(menu), command_(startCommand), on_(on) {
  Show();
}

void AutostartMark::Show() const {
  CheckMenuItem(menu_, command_, MF_BYCOMMAND | (on_ ? MF_CHECKED : MF_UNCHECKED));
  EnableMenuItem(menu_, command_, MF_BYCOMMAND | (switching_ ? MF_GRAYED : MF_ENABLED));
}

std::optional<bool> AutostartMark::Click(AutostartActions& actions, const std::function<bool()>& windowAlive) {
  if (switching_) return std::nullopt;
  on_ = !on_;
  switching_ = true;
  Show();
  MarkAfterClick after{on_, false};
  try {
    after = SwitchAutostart(on_, actions);
  } catch (...) {
    switching_ = false;
    Show();
    throw;
  }
  switching_ = false;
  if (!windowAlive()) return std::nullopt;
  const bool wanted = on_;
  on_ = after.on;
  Show();
  return after.reportFailure ? std::optional<bool>(wanted) : std::nullopt;
}

}  // namespace zx::agent
