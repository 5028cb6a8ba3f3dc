// A stand-in for the main program as the plug-in's host: loads the DLL, binds both exports by name
// and by ordinal, initialises COM, calls GetDLLInfo on a canary-filled record and RunDLL with 13
// arguments and tables numbered from 1 read from data.zxt next to this program. It also watches which
// files the plug-in opens (through the plug-in's import table) and every automation call it makes
// into an out-of-process Excel (through the IDispatch proxy), and writes what it saw to a report.
//
//   stand_in_host.exe DLL REPORT [--count N] [--fill BYTE] [--info FILE] [--no-com]
//                     [--snapshot FILE] [--end-at-call K] [--crash-at-open write|divide]
//
// --snapshot copies the stand-in Excel's record to FILE as it is when RunDLL returns, before the
// host's CoUninitialize releases whatever proxies are left. --end-at-call ends the host's process
// just before the plug-in's automation call K, as a host that crashes during an export.
// --crash-at-open crashes inside RunDLL, when the plug-in first opens a file: a write through a null
// pointer or an integer division by zero, left to the system like any crash.
//
// It counts the task allocator's blocks (CoTaskMemAlloc, and through it every automation string,
// with the string cache off) that RunDLL leaves allocated, and reports "task allocations left N".
// It runs from a folder of any path length, as the main program may be installed on one, and reports
// how long RunDLL took ("RunDLL took N ms", for scripts/bench.sh).

#include <windows.h>
#include <objbase.h>
#include <wrl/client.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "StandInExcel.h"
#include "VehicleLog.h"
#include "Windows_win.h"

// Calls a stdcall function with `count` 32-bit arguments and gives the bytes it removed from the
// stack, so that the calling convention is checked, not assumed.
extern "C" int __cdecl CallMeasured(void* function, const std::uint32_t* args, int count);
asm(".text\n"
    ".globl _CallMeasured\n"
    "_CallMeasured:\n"
    "  pushl %ebp\n"
    "  movl %esp, %ebp\n"
    "  pushl %esi\n"
    "  pushl %edi\n"
    "  pushl %ebx\n"
    "  movl 8(%ebp), %eax\n"
    "  movl 12(%ebp), %esi\n"
    "  movl 16(%ebp), %ecx\n"
    "1:\n"
    "  testl %ecx, %ecx\n"
    "  jz 2f\n"
    "  pushl -4(%esi,%ecx,4)\n"
    "  decl %ecx\n"
    "  jmp 1b\n"
    "2:\n"
    "  movl %esp, %edi\n"
    "  call *%eax\n"
    "  movl %esp, %eax\n"
    "  subl %edi, %eax\n"
    "  leal -12(%ebp), %esp\n"
    "  popl %ebx\n"
    "  popl %edi\n"
    "  popl %esi\n"
    "  popl %ebp\n"
    "  ret\n");

namespace {

std::FILE* report = nullptr;

void Report(const std::string& line) {
  std::fprintf(report, "%s\n", line.c_str());
  std::fflush(report);
}

// A crash the system sees as it would see one of the plug-in's: no handler of ours is involved.
std::wstring crashAtOpen;

void CrashIfAsked() {
  if (crashAtOpen.empty()) return;
  Report("host crashes");
  if (crashAtOpen == L"divide") {
    volatile int dividend = 7, zero = 0;  // both read at run time: no division folded away
    volatile int quotient = dividend / zero;
    (void)quotient;
  }
  *static_cast<volatile int*>(nullptr) = 1;
}

std::string Narrow(const wchar_t* text) {
  if (text == nullptr) return "(null)";
  int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  out.pop_back();
  return out;
}

// What the plug-in opens, seen through its import table.
decltype(&GetPrivateProfileStringW) realProfile = nullptr;
FILE*(__cdecl* realWfopen)(const wchar_t*, const wchar_t*) = nullptr;
FILE*(__cdecl* realFopen)(const char*, const char*) = nullptr;
decltype(&CreateFileW) realCreateFileW = nullptr;

DWORD WINAPI WatchProfile(LPCWSTR section, LPCWSTR key, LPCWSTR fallback, LPWSTR out, DWORD size, LPCWSTR file) {
  CrashIfAsked();
  Report("profile " + Narrow(file) + " [" + Narrow(section) + "] " + Narrow(key));
  return realProfile(section, key, fallback, out, size, file);
}
FILE* __cdecl WatchWfopen(const wchar_t* file, const wchar_t* mode) {
  CrashIfAsked();
  Report("open " + Narrow(file));
  return realWfopen(file, mode);
}
FILE* __cdecl WatchFopen(const char* file, const char* mode) {
  CrashIfAsked();
  Report(std::string("open ") + file);
  return realFopen(file, mode);
}
HANDLE WINAPI WatchCreateFileW(LPCWSTR file, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa, DWORD disposition,
                               DWORD flags, HANDLE pattern) {
  CrashIfAsked();
  Report("open " + Narrow(file));
  return realCreateFileW(file, access, share, sa, disposition, flags, pattern);
}

template <typename F>
void Hook(HMODULE module, const char* name, F replacement, F& original) {
  auto* base = reinterpret_cast<std::uint8_t*>(module);
  auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
  auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (dir.VirtualAddress == 0) return;
  for (auto* imp = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); imp->Name; ++imp) {
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + imp->OriginalFirstThunk);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + imp->FirstThunk);
    for (; names->u1.AddressOfData; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(byName->Name), name) != 0) continue;
      DWORD old;
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &old);
      original = reinterpret_cast<F>(slots->u1.Function);
      slots->u1.Function = reinterpret_cast<DWORD_PTR>(replacement);
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, old, &old);
    }
  }
}

// The automation calls that cross to an out-of-process server. Every IDispatch proxy of the process
// shares one method table (oleaut32's); its GetIDsOfNames and Invoke slots are wrapped, so each call
// is reported in order with the HRESULT the plug-in got and what came back in its result VARIANT
// ("none": the caller passed no VARIANT). In process there is no proxy and nothing is reported.
using GetIDsOfNamesFunction = HRESULT(STDMETHODCALLTYPE*)(IDispatch*, REFIID, LPOLESTR*, UINT, LCID, DISPID*);
using InvokeFunction = HRESULT(STDMETHODCALLTYPE*)(IDispatch*, DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*,
                                                   EXCEPINFO*, UINT*);
GetIDsOfNamesFunction realGetIDsOfNames = nullptr;
InvokeFunction realInvoke = nullptr;
int proxyCalls = 0;
int endAtCall = 0;

void BeforeProxyCall() {
  if (++proxyCalls != endAtCall) return;
  Report("host ends before call " + std::to_string(proxyCalls));
  TerminateProcess(GetCurrentProcess(), 3);
}

void ReportProxyCall(const char* call, HRESULT hr, const std::string& result) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
  Report("call " + std::to_string(proxyCalls) + " " + call + " " + code + " " + result);
}

HRESULT STDMETHODCALLTYPE WatchGetIDsOfNames(IDispatch* self, REFIID riid, LPOLESTR* names, UINT count, LCID lcid,
                                             DISPID* ids) {
  BeforeProxyCall();
  HRESULT hr = realGetIDsOfNames(self, riid, names, count, lcid, ids);
  ReportProxyCall("GetIDsOfNames", hr, "-");
  return hr;
}

HRESULT STDMETHODCALLTYPE WatchInvoke(IDispatch* self, DISPID id, REFIID riid, LCID lcid, WORD flags,
                                      DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception, UINT* argError) {
  BeforeProxyCall();
  HRESULT hr = realInvoke(self, id, riid, lcid, flags, params, result, exception, argError);
  std::string got = result == nullptr           ? "none"
                    : FAILED(hr)                ? "-"
                    : result->vt == VT_EMPTY    ? "EMPTY"
                    : result->vt == VT_DISPATCH ? "DISPATCH"
                                                : "VT " + std::to_string(result->vt);
  ReportProxyCall("Invoke", hr, got);
  return hr;
}

// The outer object of the throw-away proxy below: it only has to exist.
class NoOuter final : public IUnknown {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
};

void Patch(void** slot, void* replacement, void** original) {
  DWORD old;
  VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old);
  *original = *slot;
  *slot = replacement;
  VirtualProtect(slot, sizeof *slot, old, &old);
}

// The shared method table is found through a throw-away proxy from the factory COM uses for
// IDispatch.
bool WatchProxyCalls() {
  CLSID factoryClass;
  if (FAILED(CoGetPSClsid(IID_IDispatch, &factoryClass))) return false;
  Microsoft::WRL::ComPtr<IPSFactoryBuffer> factory;
  if (FAILED(CoGetClassObject(factoryClass, CLSCTX_INPROC_SERVER, nullptr, IID_IPSFactoryBuffer,
                              reinterpret_cast<void**>(factory.GetAddressOf()))))
    return false;
  NoOuter outer;
  Microsoft::WRL::ComPtr<IRpcProxyBuffer> buffer;
  void* proxy = nullptr;  // its references belong to the outer object: not released here
  if (FAILED(factory->CreateProxy(&outer, IID_IDispatch, buffer.GetAddressOf(), &proxy)) || proxy == nullptr)
    return false;
  void** table = *static_cast<void***>(proxy);
  constexpr int kGetIDsOfNamesSlot = 5;  // after IUnknown's three, GetTypeInfoCount and GetTypeInfo
  constexpr int kInvokeSlot = 6;
  Patch(&table[kGetIDsOfNamesSlot], reinterpret_cast<void*>(&WatchGetIDsOfNames),
        reinterpret_cast<void**>(&realGetIDsOfNames));
  Patch(&table[kInvokeSlot], reinterpret_cast<void*>(&WatchInvoke), reinterpret_cast<void**>(&realInvoke));
  return true;
}

// The task allocator's blocks allocated while the spy is registered and not yet freed. COM may
// allocate on its own threads, hence the lock.
class TaskAllocationSpy final : public IMallocSpy {
 public:
  TaskAllocationSpy() { InitializeCriticalSection(&lock_); }

  std::size_t Left() {
    Lock hold(lock_);
    return live_.size();
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IMallocSpy)) {
      *out = static_cast<IMallocSpy*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }  // lives as long as the process
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  SIZE_T STDMETHODCALLTYPE PreAlloc(SIZE_T size) override { return size; }
  void* STDMETHODCALLTYPE PostAlloc(void* block) override {
    Lock hold(lock_);
    if (block) live_.insert(block);
    return block;
  }
  void* STDMETHODCALLTYPE PreFree(void* block, BOOL) override {
    Lock hold(lock_);
    live_.erase(block);
    return block;
  }
  void STDMETHODCALLTYPE PostFree(BOOL) override {}
  SIZE_T STDMETHODCALLTYPE PreRealloc(void* block, SIZE_T size, void** newRequest, BOOL) override {
    *newRequest = block;
    reallocating_ = block;
    reallocSize_ = size;
    return size;
  }
  void* STDMETHODCALLTYPE PostRealloc(void* block, BOOL) override {
    Lock hold(lock_);
    if (block || reallocSize_ == 0) live_.erase(reallocating_);
    if (block) live_.insert(block);
    return block;
  }
  void* STDMETHODCALLTYPE PreGetSize(void* block, BOOL) override { return block; }
  SIZE_T STDMETHODCALLTYPE PostGetSize(SIZE_T size, BOOL) override { return size; }
  void* STDMETHODCALLTYPE PreDidAlloc(void* block, BOOL) override { return block; }
  int STDMETHODCALLTYPE PostDidAlloc(void*, BOOL, int actual) override { return actual; }
  void STDMETHODCALLTYPE PreHeapMinimize() override {}
  void STDMETHODCALLTYPE PostHeapMinimize() override {}

 private:
  struct Lock {
    explicit Lock(CRITICAL_SECTION& section) : section_(section) { EnterCriticalSection(&section_); }
    ~Lock() { LeaveCriticalSection(&section_); }
    CRITICAL_SECTION& section_;
  };
  CRITICAL_SECTION lock_;
  std::set<void*> live_;
  static thread_local void* reallocating_;
  static thread_local SIZE_T reallocSize_;
};
thread_local void* TaskAllocationSpy::reallocating_ = nullptr;
thread_local SIZE_T TaskAllocationSpy::reallocSize_ = 0;

// Freed strings go back to the task allocator at once instead of into oleaut32's cache, so that the
// spy sees a string that is never freed.
bool StringCacheOff() {
  using SetOaNoCacheFunction = void(WINAPI*)();
  auto setOaNoCache =
      reinterpret_cast<SetOaNoCacheFunction>(GetProcAddress(LoadLibraryW(L"oleaut32.dll"), "SetOaNoCache"));
  if (setOaNoCache == nullptr) return false;
  setOaNoCache();
  return true;
}

// This program's folder with its trailing backslash, however long its path is.
std::wstring ProgramDirectory() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  return path.substr(0, path.find_last_of(L"\\/") + 1);
}

int Run(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  report = _wfopen(argv[2], L"w");
  if (report == nullptr) return 2;
  std::uint32_t count = 0;
  bool countGiven = false;
  int fill = 0xCC;
  const wchar_t* infoFile = nullptr;
  const wchar_t* snapshot = nullptr;
  bool com = true;
  for (int i = 3; i < argc; ++i) {
    std::wstring a = argv[i];
    if (a == L"--count" && i + 1 < argc) {
      count = static_cast<std::uint32_t>(std::wcstoul(argv[++i], nullptr, 10));
      countGiven = true;
    } else if (a == L"--fill" && i + 1 < argc) {
      fill = static_cast<int>(std::wcstol(argv[++i], nullptr, 0));
    } else if (a == L"--info" && i + 1 < argc) {
      infoFile = argv[++i];
    } else if (a == L"--snapshot" && i + 1 < argc) {
      snapshot = argv[++i];
    } else if (a == L"--end-at-call" && i + 1 < argc) {
      endAtCall = static_cast<int>(std::wcstol(argv[++i], nullptr, 10));
    } else if (a == L"--crash-at-open" && i + 1 < argc) {
      crashAtOpen = argv[++i];
    } else if (a == L"--no-com") {
      com = false;
    }
  }

  HMODULE plugin = LoadLibraryW(argv[1]);
  if (plugin == nullptr) {
    Report("load failed");
    return 1;
  }
  FARPROC runByName = GetProcAddress(plugin, "RunDLL");
  FARPROC infoByName = GetProcAddress(plugin, "GetDLLInfo");
  FARPROC runByOrdinal = GetProcAddress(plugin, MAKEINTRESOURCEA(1));
  FARPROC infoByOrdinal = GetProcAddress(plugin, MAKEINTRESOURCEA(2));
  Report(std::string("exports ") + (runByName && infoByName ? "found" : "missing"));
  Report(std::string("ordinals ") + (runByName == runByOrdinal && infoByName == infoByOrdinal ? "same" : "differ"));
  if (!runByName || !infoByName || runByName != runByOrdinal || infoByName != infoByOrdinal) return 1;

  Hook(plugin, "GetPrivateProfileStringW", &WatchProfile, realProfile);
  Hook(plugin, "_wfopen", &WatchWfopen, realWfopen);
  Hook(plugin, "fopen", &WatchFopen, realFopen);
  Hook(plugin, "CreateFileW", &WatchCreateFileW, realCreateFileW);

  static TaskAllocationSpy spy;
  if (com) {
    if (FAILED(CoInitialize(nullptr))) return 1;
    Report(WatchProxyCalls() ? "proxy calls watched" : "proxy calls not watched");
    Report(StringCacheOff() ? "string cache off" : "string cache on");
  }

  std::vector<std::uint8_t> info(400, static_cast<std::uint8_t>(fill));
  std::uint32_t infoArgs[1] = {reinterpret_cast<std::uint32_t>(info.data())};
  Report("GetDLLInfo removed " + std::to_string(CallMeasured(reinterpret_cast<void*>(infoByName), infoArgs, 1)));
  if (infoFile) {
    std::ofstream out(infoFile, std::ios::binary);
    out.write(reinterpret_cast<const char*>(info.data()), static_cast<std::streamsize>(info.size()));
  }

  auto log = std::make_unique<zx::VehicleLogTables>();
  zx::LoadVehicleLog(*log, zx::test::LongPathSafe(ProgramDirectory() + L"data.zxt"));
  if (!countGiven) count = log->RefuelCount;
  auto before = std::make_unique<zx::VehicleLogTables>(*log);

  std::uint32_t args[13];
  for (int i = 0; i < 13; ++i) args[i] = 0xA5A50000u + static_cast<std::uint32_t>(i + 1);
  args[0] = reinterpret_cast<std::uint32_t>(log->Refuels.data());
  args[2] = count;
  args[3] = reinterpret_cast<std::uint32_t>(log->Vehicles.data());
  // A Czech user's main program: its thread's locale is Czech, unlike the defaults a plug-in might
  // pass in its place (0, LOCALE_USER_DEFAULT, LOCALE_SYSTEM_DEFAULT, the prefix's English user).
  SetThreadLocale(MAKELCID(MAKELANGID(LANG_CZECH, SUBLANG_CZECH_CZECH_REPUBLIC), SORT_DEFAULT));
  Report("thread locale " + std::to_string(GetThreadLocale()));
  bool spying = com && SUCCEEDED(CoRegisterMallocSpy(&spy));
  LARGE_INTEGER frequency, started, ended;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&started);
  const int removed = CallMeasured(reinterpret_cast<void*>(runByName), args, 13);
  QueryPerformanceCounter(&ended);
  Report("RunDLL removed " + std::to_string(removed));
  Report("RunDLL took " + std::to_string((ended.QuadPart - started.QuadPart) * 1000 / frequency.QuadPart) + " ms");
  if (spying) {
    Report("task allocations left " + std::to_string(spy.Left()));
    CoRevokeMallocSpy();  // refused while blocks it saw are still allocated; the spy outlives them
  }
  // Releases are synchronous, so whatever the plug-in released is gone in the server by now.
  if (snapshot) CopyFileW(standin::Env(kRecordVariable).c_str(), snapshot, FALSE);
  Report(std::string("tables ") + (std::memcmp(before.get(), log.get(), sizeof *log) == 0 ? "unchanged" : "changed"));

  if (com) CoUninitialize();
  FreeLibrary(plugin);
  Report("returned");
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    if (report) Report(std::string("error ") + e.what());
    return 1;
  }
}
