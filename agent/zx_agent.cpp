// zx_agent: the tray agent of Zavrometix. Start-up in the order the agent has always kept:
// program folder, "install", title, main window, FormCreate, message loop. Started as
// "zx_agent autostart on|off", it is only the elevated step of the autostart mark.

#include <windows.h>

#include <string>

#include "AgentCommandLine.h"
#include "CommandLine.h"
#include "AgentTexts.h"
#include "Autostart.h"
#include "Cp1250.h"
#include "ZxError.h"
#include "main1.h"

namespace zx::agent {
namespace {

// A system error's text in Windows-1250; characters the code page lacks become '?'.
std::string SystemErrorText(DWORD error) {
  wchar_t* buffer = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  for (DWORD i = 0; i < length; ++i) {
    const int byte = UnicodeToCp1250(buffer[i]);
    text += byte < 0 ? '?' : static_cast<char>(byte);
  }
  LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text.empty() ? "System error " + std::to_string(error) : text;
}

std::wstring ModuleFileName() {
  std::wstring path(MAX_PATH + 1, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  path.resize(length);
  return path;
}

void SetProgramDir() {
  ProgramPath = ModuleFileName();
  ProgramDir = DirectoryOf(ProgramPath);
  if (!SetCurrentDirectoryW(ProgramDir.c_str())) throw ZxError(SystemErrorText(GetLastError()));
}

int Run(HINSTANCE instance) {
  // The step an agent without the right to change its autostart value asked for, run elevated
  // after Windows' prompt: the value alone, nothing shown, the refused call's error as exit code
  // for the agent that waits on it.
  if (const auto enabled = AutostartRequest(SplitParameters(GetCommandLineW())))
    return static_cast<int>(ChangeAutostart(*enabled, ModuleFileName()));
  try {
    SetProgramDir();
    if (IsInstallRequest(SplitParameters(GetCommandLineW()))) SetAutostart(true, ProgramPath);
  } catch (const std::exception& e) {
    MessageBoxW(nullptr, Cp1250ToWide(e.what()).c_str(), Cp1250ToWide(kFatalErrorTitle).c_str(),
                MB_OK | MB_ICONERROR | MB_TASKMODAL);
    return 1;
  }
  // From here on, the application title captions every box of the agent.
  std::unique_ptr<TForm1> form;
  try {
    form = std::make_unique<TForm1>(instance);
  } catch (const std::exception& e) {
    MessageBoxW(nullptr, Cp1250ToWide(e.what()).c_str(), Cp1250ToWide(kFatalErrorTitle).c_str(),
                MB_OK | MB_ICONERROR | MB_TASKMODAL);
    return 1;
  }
  form->FormCreate();
  const int code = form->Run();
  form.reset();  // the icon leaves the notification area, the hot key is released
  Store.reset();
  return code;
}

}  // namespace
}  // namespace zx::agent

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  try {
    return zx::agent::Run(instance);
  } catch (...) {
    return 1;
  }
}
