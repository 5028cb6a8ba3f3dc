// zx_excel.dll: the plug-in that the main program loads. GetDLLInfo describes it; RunDLL exports the
// current vehicle's refuel log into a new Excel workbook. Nothing thrown inside ever reaches the
// host: an exception leaving a DLL ends the host process.

#include <windows.h>
#include <objbase.h>
#include <wrl/client.h>

#include <cstdint>
#include <memory>
#include <string>

#include "Cp1250.h"
#include "ExcelSheet_win.h"
#include "IDString.h"
#include "MainProgram.h"
#include "Profile.h"
#include "Records.h"
#include "RefuelExport.h"
#include "TConst.h"
#include "Version.h"
#include "Workbook_win.h"

namespace {

#pragma pack(push, 1)
// The host's description record; Description's capacity is the host's (at least 22).
struct PluginInfo {
  std::uint8_t VersionMajor;
  std::uint8_t VersionMinor;
  zx::PString<50> Author;
  zx::PString<255> Title;
  std::uint8_t Kind;
  zx::PString<30> ShortName;
  zx::PString<22> Description;
};
#pragma pack(pop)
static_assert(offsetof(PluginInfo, Author) == 2);
static_assert(offsetof(PluginInfo, Title) == 53);
static_assert(offsetof(PluginInfo, Kind) == 309);
static_assert(offsetof(PluginInfo, ShortName) == 310);
static_assert(offsetof(PluginInfo, Description) == 341);
static_assert(sizeof(ZX_EXCEL_DESCRIPTION) - 1 <= 22);

// The directory of the host's program file, with its trailing backslash.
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

// data.ini through the platform's profile functions; the integer rule is the run-time library's,
// applied by ProfileReader::ReadInteger.
class WinProfile final : public zx::ProfileReader {
 public:
  explicit WinProfile(std::wstring path) : path_(std::move(path)) {}
  std::string ReadString(std::string_view section, std::string_view key, std::string_view fallback) const override {
    wchar_t value[256];
    constexpr wchar_t kMissing[] = L"\x1F";  // no INI value can hold a control character
    GetPrivateProfileStringW(zx::Cp1250ToWide(section).c_str(), zx::Cp1250ToWide(key).c_str(), kMissing, value, 256,
                             path_.c_str());
    std::u16string text(value, value + lstrlenW(value));
    if (text == u"\x1F") return std::string(fallback);
    try {
      return zx::Utf16ToCp1250(text);
    } catch (const zx::ZxError&) {
      return std::string(fallback);
    }
  }

 private:
  std::wstring path_;
};

// The user's decimal separator; a comma when the setting cannot be had in Windows-1250.
char DecimalSeparator() {
  wchar_t text[8] = {};
  if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, text, 8) > 1) {
    int byte = zx::UnicodeToCp1250(text[0]);
    if (byte > 0) return static_cast<char>(byte);
  }
  return ',';
}

// What one export reads: the host's tables, its notes and its settings.
struct ExportData {
  std::unique_ptr<zx::TIDStrings> notes;
  zx::RefuelExportInput input;
};

ExportData ReadExportData(const zx::TRefuelRecord* refuels, std::uint16_t count, const zx::TVehicleRecord* vehicles) {
  std::wstring directory = ProgramDirectory();
  ExportData data;
  data.notes = std::make_unique<zx::TIDStrings>(directory + zx::Cp1250ToWide(zx::kTextStoreFile), zx::kScrambleKey,
                                                true, zx::ProgramSignature);
  zx::ExportSettings settings = zx::ReadExportSettings(WinProfile(directory + zx::Cp1250ToWide(zx::kSettingsFile)));
  data.input.table = {refuels, count};
  data.input.vehicle = zx::CurrentVehicle(vehicles, settings.actual);
  data.input.method = settings.tankMethod;
  data.input.notes = data.notes.get();
  data.input.decimalSeparator = DecimalSeparator();
  return data;
}

// Whether the host has initialised COM on this thread (or the process has a multithreaded
// apartment this thread belongs to): the plug-in never initialises it itself.
bool ComInitialised() {
  Microsoft::WRL::ComPtr<IUnknown> context;
  return CoGetObjectContext(IID_IUnknown, reinterpret_cast<void**>(context.GetAddressOf())) != CO_E_NOTINITIALIZED;
}

void Export(const zx::TRefuelRecord* refuels, std::uint32_t count, const zx::TVehicleRecord* vehicles) {
  std::uint16_t refuelCount = static_cast<std::uint16_t>(count);
  if (refuelCount == 0) return;

  CLSID clsid;
  Microsoft::WRL::ComPtr<IDispatch> application;
  HRESULT created = CLSIDFromProgID(L"Excel.Application", &clsid);
  if (SUCCEEDED(created))
    created = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IDispatch,
                               reinterpret_cast<void**>(application.GetAddressOf()));
  if (FAILED(created)) {
    // No Excel (not registered, or its server would not start): the same sheet as a workbook,
    // opened with the user's own spreadsheet program. Without COM there is no export at all.
    if (created == CO_E_NOTINITIALIZED || !ComInitialised()) return;
    ExportData data = ReadExportData(refuels, refuelCount, vehicles);
    zx::win::SaveAndOpenWorkbook(data.input);
    return;
  }

  ExportData data = ReadExportData(refuels, refuelCount, vehicles);
  zx::win::ExcelSheet sheet(std::move(application));
  zx::ExportRefuels(data.input, sheet);
}

}  // namespace

extern "C" {

void __stdcall GetDLLInfo(PluginInfo* info) {
  try {
    if (info == nullptr) return;
    info->VersionMajor = ZX_EXCEL_VERSION_MAJOR;
    info->VersionMinor = ZX_EXCEL_VERSION_MINOR;
    info->Author.assign(ZX_EXCEL_AUTHOR);
    info->Title.assign(ZX_EXCEL_TITLE);
    info->Kind = ZX_EXCEL_KIND;
    info->ShortName.assign(ZX_EXCEL_SHORT_NAME);
    info->Description.assign(ZX_EXCEL_DESCRIPTION);
  } catch (...) {
  }
}

// Positions 2 and 5 to 13 belong to the host and are not read.
void __stdcall RunDLL(const zx::TRefuelRecord* refuels, std::uint32_t, std::uint32_t count,
                      const zx::TVehicleRecord* vehicles, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                      std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {
  try {
    // A failed automation call ends the export where it happened; the cells written stay, the
    // store and every reference are released on the way out, and the host goes on.
    Export(refuels, count, vehicles);
  } catch (...) {
  }
}

}  // extern "C"
