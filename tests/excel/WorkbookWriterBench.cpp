// The workbook of an export written by the shared writer alone, under Wine with the plug-in's build of
// libxlsxwriter: what the plug-in's export without Excel costs before its own steps (the settings and
// the store read, Documents\Zavrometix, the temporary file, the rename, the shell call). Prints the
// median of 5 in milliseconds. Run by scripts/bench-fallback.sh, not a test.
//
//   workbook_writer_bench.exe DIR OUT.xlsx     (DIR holds data.zxt, data.zxi and data.ini)

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "IDString.h"
#include "MainProgram.h"
#include "Profile.h"
#include "RefuelExport.h"
#include "TConst.h"
#include "VehicleLog.h"
#include "Workbook.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 2;
  const std::wstring dir = argv[1];
  auto log = std::make_unique<zx::VehicleLogTables>();
  zx::LoadVehicleLog(*log, dir + L"\\data.zxt");
  zx::TIDStrings notes(dir + L"\\data.zxi", zx::kScrambleKey, true, zx::ProgramSignature);
  zx::ExportSettings settings = zx::ReadExportSettings(zx::IniFile(dir + L"\\data.ini"));
  zx::RefuelExportInput input;
  input.table = {log->Refuels.data(), log->RefuelCount};
  input.vehicle = zx::CurrentVehicle(log->Vehicles.data(), settings.actual);
  input.method = settings.tankMethod;
  input.notes = &notes;
  input.decimalSeparator = ',';

  char out[MAX_PATH];
  if (!WideCharToMultiByte(CP_ACP, 0, argv[2], -1, out, MAX_PATH, nullptr, nullptr)) return 2;
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  std::vector<long long> ms;
  for (int k = 0; k < 5; ++k) {
    LARGE_INTEGER started, ended;
    QueryPerformanceCounter(&started);
    zx::XlsxSheet sheet(out);
    zx::WriteWorkbook(&input, sheet);
    QueryPerformanceCounter(&ended);
    ms.push_back((ended.QuadPart - started.QuadPart) * 1000 / frequency.QuadPart);
  }
  std::vector<long long> sorted = ms;
  std::sort(sorted.begin(), sorted.end());
  std::printf("%lld (%lld %lld %lld %lld %lld)\n", sorted[2], ms[0], ms[1], ms[2], ms[3], ms[4]);
  return 0;
}
