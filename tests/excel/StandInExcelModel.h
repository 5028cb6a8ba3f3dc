#pragma once
// The stand-in Excel's object model, shared by its two servers: the in-process DLL
// (StandInExcelDll.cpp) and the local server EXE (StandInExcelServer.cpp).

#include <windows.h>
#include <unknwn.h>

namespace standin {

// The class object that makes "Excel.Application" objects.
IClassFactory* ExcelFactory();

// Objects alive now, and whether any was ever made.
long LiveObjects();
bool AnyCreated();

// Writes the record to the file named by kRecordVariable (no file named: nothing).
void SaveRecord();

// What the local server needs from the model. In process none of this applies: the record is written
// when the last object goes (or at unload), and the end-of-Excel variables are ignored, since ending
// the process would end the host.
struct LocalServer {
  void (*allObjectsGone)();   // the last object went: the server may end
  void (*endBeforeAnswer)();  // end the process now, within the call (the record is saved)
  void (*endAfterAnswer)();   // end the process once the answer to this call has left
};
// From now on the record is written after every call and every object's end, so that it survives
// the process ending at any moment; kEndBeforeAnswerVariable and kEndAfterAnswerVariable are obeyed.
void ServeOutOfProcess(const LocalServer& server);

}  // namespace standin
