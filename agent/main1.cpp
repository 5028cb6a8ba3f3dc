#include "main1.h"

#include <shellapi.h>

#include "AgentTexts.h"
#include "Autostart.h"
#include "Cp1250.h"
#include "MainProgram.h"
#include "PopupMenu_win.h"
#include "ReminderCheck.h"
#include "TConst.h"
#include "VirtualStore_win.h"
#include "WindowObject_win.h"
#include "ZxError.h"

namespace zx::agent {

std::wstring ProgramPath;
std::wstring ProgramDir;
VehicleLogTables VehicleLog;
ReminderTables Reminders;
std::unique_ptr<TIDStrings> Store;

namespace {

std::wstring Wide(std::string_view cp1250) { return Cp1250ToWide(cp1250); }

void ShowWrongIdentCode() {
  MessageBoxW(nullptr, Wide(kWrongIdentCode).c_str(), Wide(kApplicationTitle).c_str(), MB_OK | MB_TASKMODAL);
}

// A click on the autostart mark as the agent carries it out: its own change first, the elevated
// copy of itself where that is refused, the agent's messages handled while the copy runs.
class MarkActions : public AutostartActions {
 public:
  MarkActions(HWND owner, TTrayIcon& trayIcon) : owner_(owner), trayIcon_(trayIcon) {}
  std::uint32_t Change(bool enabled) override { return ChangeAutostart(enabled, ProgramPath); }
  ElevatedStep ChangeElevated(bool enabled) override {
    return ChangeAutostartElevated(owner_, enabled, ProgramPath, [this] {
      trayIcon_.ProcessMessages();
      return !trayIcon_.QuitRequested();
    });
  }
  bool ValueIsTheAgents() override { return AutostartValueIsTheAgents(ProgramPath); }

 private:
  HWND owner_;
  TTrayIcon& trayIcon_;
};

class LocalClock : public ReminderClock {
 public:
  double Now() override {
    SYSTEMTIME t;
    GetLocalTime(&t);
    return DateTimeToDays(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
  }
};

}  // namespace

void ShowErrorBox(const std::exception& error) {
  MessageBoxW(nullptr, Wide(error.what()).c_str(), Wide(kApplicationTitle).c_str(),
              MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

TForm1::TForm1(HINSTANCE instance)
    : largeIcon_(LoadAgentIcon(instance, IconSize(SM_CXICON))),
      smallIcon_(LoadAgentIcon(instance, IconSize(SM_CXSMICON))) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = instance;
  wc.hIcon = largeIcon_.get();
  wc.hIconSm = smallIcon_.get();
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  const std::wstring className = Wide(kAgentWindowClass);
  wc.lpszClassName = className.c_str();
  if (!RegisterClassExW(&wc)) throw ZxError("Cannot register the main window class");

  wnd_ = CreateWindowExW(WS_EX_TOOLWINDOW, className.c_str(), Wide(kMainWindowCaption).c_str(), WS_OVERLAPPEDWINDOW,
                         CW_USEDEFAULT, CW_USEDEFAULT, 320, 240, nullptr, nullptr, instance, this);
  if (!wnd_) throw ZxError("Cannot create the main window");

  BuildPopupMenu();
  // A failed registration (another program holds Ctrl+Q) leaves the agent without a hot key.
  RegisterHotKey(wnd_, kHotKeyId, MOD_CONTROL, 'Q');
  TrayIcon = std::make_unique<TTrayIcon>(instance, [this] { OpenPopupMenu(); });
  TrayIcon->Startup();
  if (TrayIconStartup()) ShowWindow(wnd_, SW_SHOWNORMAL);
}

// The main window is never shown: it stays hidden, with no taskbar button, for the whole run.
bool TForm1::TrayIconStartup() const { return false; }

TForm1::~TForm1() {
  TrayIcon.reset();
  if (wnd_) DestroyWindow(wnd_);
  if (PopupMenu1) DestroyMenu(PopupMenu1);
}

void TForm1::BuildPopupMenu() {
  PopupMenu1 = CreatePopupMenu1({kZx, kStart, kWebpage, kWebforum, kWebkonsum, kWebonline, kWebmail, kKonec});
  autostartMark_.emplace(PopupMenu1, kStart, true);  // on at every start
}

void TForm1::FormCreate() {
  try {
    // Decided once per run: the main program's files where it sees them, its VirtualStore copies
    // when Windows virtualises it.
    const MainProgramFiles files = win::MainProgramFilesIn(ProgramDir);
    Store = std::make_unique<TIDStrings>(files.Read(ProgramDir + Wide(kTextStoreFile)), kScrambleKey, true,
                                         ProgramSignature, ShowWrongIdentCode);
    const std::wstring logInFolder = ProgramDir + Wide(kLogFile), log = files.ReadOrCreate(logInFolder);
    if (log != logInFolder) win::MakeFoldersFor(log);
    // In the program's folder by its bare name: the current directory is that folder.
    LoadVehicleLog(VehicleLog, log == logInFolder ? Wide(kLogFile) : log);
    LoadReminders(Reminders, files.Read(ProgramDir + Wide(kReminderFile)));
    SetTimer(wnd_, kTimer1, kCheckStartDelayMs, nullptr);
  } catch (const std::exception& e) {
    ShowErrorBox(e);
  }
}

int TForm1::Run() {
  MSG msg;
  for (;;) {
    // The reminder check pumps messages itself; a quit it met ends the loop here.
    if (auto code = TrayIcon->QuitRequested()) return *code;
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) return static_cast<int>(msg.wParam);
    if (got == -1) return 1;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

void TForm1::OpenPopupMenu() {
  POINT at;
  if (!GetCursorPos(&at)) return;
  SetForegroundWindow(wnd_);
  TrayIcon->ProcessMessages();
  if (!wnd_) return;  // closed by a message just handled
  const int shieldSize = IconSize(SM_CXSMICON, wnd_);
  if (shieldSize != shieldSize_) {
    shield_ = CreateShieldBitmap(shieldSize);
    shieldSize_ = shieldSize;
  }
  ShowAutostartShield(PopupMenu1, kStart, shield_.get());
  TrackPopupMenu(PopupMenu1, TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x, at.y, 0, wnd_, nullptr);
  PostMessageW(wnd_, WM_NULL, 0, 0);
}

void TForm1::Timer1Timer() {
  KillTimer(wnd_, kTimer1);
  LocalClock clock;
  CheckReminders(VehicleLog, Reminders, Store, clock, *TrayIcon);
}

void TForm1::HotKeyHotKey() { _zxClick(); }

void TForm1::_zxClick() {
  const std::wstring path = ProgramDir + Wide(kMainProgramFile);
  if (!win::IsExistingFileW(path)) return;
  ShellExecuteW(wnd_, L"open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void TForm1::_startClick() {
  MarkActions actions(wnd_, *TrayIcon);
  // Closed while the elevated step ran (WM_CLOSE, or "Konec" from the menu): nothing to show.
  const std::optional<bool> failed = autostartMark_->Click(actions, [this] { return wnd_ != nullptr; });
  if (failed) throw ZxError(*failed ? SetDataFailedText() : DeleteFailedText());
}

void TForm1::_konecClick() {
  try {
    SetAutostart(autostartMark_->On(), ProgramPath);
  } catch (const ZxError&) {
    // With the mark off whoever wants to quit can: a value that may not be removed stays, and
    // only the click on the mark reports it.
    if (autostartMark_->On()) throw;
  }
  DestroyWindow(wnd_);
  // At once, also while the reminder check waits on a balloon: it sees the store gone and stops.
  Store.reset();
}

void TForm1::OpenWebPage(const std::string& address) {
  ShellExecuteW(wnd_, L"open", Wide(address).c_str(), nullptr, nullptr, SW_SHOWMAXIMIZED);
}

void TForm1::OpenMailMessage() {
  ShellExecuteW(wnd_, L"open", Wide(MailTarget()).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void TForm1::OnCommand(UINT id) {
  switch (id) {
    case kZx:
      _zxClick();
      break;
    case kStart:
      _startClick();
      break;
    case kWebpage:
      OpenWebPage(ProductWebAddress());
      break;
    case kWebforum:
      OpenWebPage(std::string(kForumAddress));
      break;
    case kWebkonsum:
      OpenWebPage(std::string(kKonsumetrixAddress));
      break;
    case kWebonline:
      OpenWebPage(OrderAddress());
      break;
    case kWebmail:
      OpenMailMessage();
      break;
    case kKonec:
      _konecClick();
      break;
    default:
      break;
  }
}

void TForm1::OnDestroy() {
  UnregisterHotKey(wnd_, kHotKeyId);
  wnd_ = nullptr;
  PostQuitMessage(0);
}

LRESULT TForm1::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_COMMAND:
      if (HIWORD(wParam) == 0) OnCommand(LOWORD(wParam));
      return 0;
    case WM_TIMER:
      if (wParam == kTimer1) Timer1Timer();
      return 0;
    case WM_HOTKEY:
      if (static_cast<int>(wParam) == kHotKeyId) HotKeyHotKey();
      return 0;
    case WM_DESTROY:
      OnDestroy();
      return 0;
    default:
      return DefWindowProcW(wnd_, msg, wParam, lParam);
  }
}

LRESULT CALLBACK TForm1::WindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = WindowObject<TForm1>(wnd, msg, lParam);
  if (!self || self->wnd_ != wnd) return DefWindowProcW(wnd, msg, wParam, lParam);
  try {
    return self->OnMessage(msg, wParam, lParam);
  } catch (const std::exception& e) {
    ShowErrorBox(e);
  } catch (...) {
  }
  return 0;
}

}  // namespace zx::agent
