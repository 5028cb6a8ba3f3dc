// stand_in_excel_server.exe: the stand-in Excel as a local server (LocalServer32), as a real Excel
// serves its clients: a process of its own, started by COM with "-Embedding", one client per process
// (REGCLS_SINGLEUSE, so that a second CoCreateInstance starts a second process and the server log
// shows it). It ends when its objects are gone, when its client's process ends (a client that dies
// releases nothing, and nothing else tells the server), or at call k when told to, like a user
// closing Excel during an export.

#include "StandInExcel.h"
#include "StandInExcelModel.h"

#include <objbase.h>
#include <tlhelp32.h>

#include <string>

#include "ScopedWin_win.h"

namespace {

using zx::win::ScopedHandle;

// A server that no client asks for within this time ends.
constexpr DWORD kFirstClientTimeoutMs = 30000;
constexpr UINT kEndedExitCode = 0xE0;

ScopedHandle logMutex;
bool endAfterAnswer = false;

// One line of the server log, appended under the named mutex: Wine does not make appends of two
// processes to one file atomic.
void Log(const std::string& line) {
  static const std::wstring path = standin::Env(kServerLogVariable);
  if (path.empty()) return;
  bool owned = logMutex && WaitForSingleObject(logMutex.get(), 10000) == WAIT_OBJECT_0;
  {
    ScopedHandle file(CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    std::string text = line + "\r\n";
    DWORD written;
    if (file) WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  }
  if (owned) ReleaseMutex(logMutex.get());
}

std::string Self() { return std::to_string(GetCurrentProcessId()); }

[[noreturn]] void EndNow(const char* why) {
  Log("end " + Self() + " " + why);
  TerminateProcess(GetCurrentProcess(), kEndedExitCode);
  for (;;) Sleep(INFINITE);  // TerminateProcess of the own process does not return
}

void OnAllObjectsGone() { PostQuitMessage(0); }
void OnEndBeforeAnswer() { EndNow("before answering"); }
void OnEndAfterAnswer() { endAfterAnswer = true; }

// COM starts a local server from the client process itself under Wine, so the client is the parent.
// (On Windows the parent would be the service that starts servers; this stand-in runs under Wine.)
DWORD ParentProcessId() {
  ScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return 0;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry))
    if (entry.th32ProcessID == GetCurrentProcessId()) return entry.th32ParentProcessID;
  return 0;
}

// Serves calls until the server should end; gives why.
const char* Serve(HANDLE client) {
  DWORD start = GetTickCount();
  for (;;) {
    DWORD timeout = INFINITE;
    if (!standin::AnyCreated()) {
      DWORD waited = GetTickCount() - start;
      if (waited >= kFirstClientTimeoutMs) return "without a client";
      timeout = kFirstClientTimeoutMs - waited;
    }
    DWORD handles = client ? 1 : 0;
    DWORD woke = MsgWaitForMultipleObjects(handles, &client, FALSE, timeout, QS_ALLINPUT);
    // The record already holds what the client left alive; tearing it down would only blur that.
    if (handles == 1 && woke == WAIT_OBJECT_0) EndNow("client gone");
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) return "objects gone";
      // Each incoming call reaches this apartment as a message to COM's window, and the client sends
      // its next request only once it holds the answer to the last one; so a window message now
      // means the answer to call k has arrived, and the process ends before serving anything else.
      if (endAfterAnswer && msg.hwnd != nullptr) EndNow("after answering");
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
}

int Run() {
  std::wstring commandLine = GetCommandLineW();
  if (commandLine.find(L"Embedding") == std::wstring::npos) return 2;  // only COM starts it
  logMutex.reset(CreateMutexW(nullptr, FALSE, kServerLogMutex));
  DWORD clientId = ParentProcessId();
  Log("start " + Self() + " client " + std::to_string(clientId));
  ScopedHandle client(clientId != 0 ? OpenProcess(SYNCHRONIZE, FALSE, clientId) : nullptr);

  if (FAILED(CoInitialize(nullptr))) {
    Log("end " + Self() + " without COM");
    return 1;
  }
  static const standin::LocalServer hooks = {&OnAllObjectsGone, &OnEndBeforeAnswer, &OnEndAfterAnswer};
  standin::ServeOutOfProcess(hooks);
  DWORD cookie = 0;
  const char* why = "class not registered";
  if (SUCCEEDED(CoRegisterClassObject(kStandInExcelServerClsid, standin::ExcelFactory(), CLSCTX_LOCAL_SERVER,
                                      REGCLS_SINGLEUSE, &cookie))) {
    why = Serve(client.get());
    CoRevokeClassObject(cookie);
  }
  CoUninitialize();
  Log("end " + Self() + " " + why);
  return 0;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return Run(); }
