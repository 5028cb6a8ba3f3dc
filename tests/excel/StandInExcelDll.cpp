// stand_in_excel.dll: the stand-in Excel as an in-process server (InprocServer32).

#include "StandInExcel.h"
#include "StandInExcelModel.h"

extern "C" {

HRESULT __stdcall DllGetClassObject(REFCLSID clsid, REFIID riid, void** out) {
  if (!IsEqualCLSID(clsid, kStandInExcelClsid)) return CLASS_E_CLASSNOTAVAILABLE;
  return standin::ExcelFactory()->QueryInterface(riid, out);
}

HRESULT __stdcall DllCanUnloadNow() { return standin::LiveObjects() == 0 ? S_OK : S_FALSE; }

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  // Objects still alive at unload are leaks: the record shows them.
  if (reason == DLL_PROCESS_DETACH && standin::AnyCreated() && standin::LiveObjects() != 0) standin::SaveRecord();
  return TRUE;
}

}  // extern "C"
