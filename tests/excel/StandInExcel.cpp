// A stand-in for "Excel.Application": the automation objects that answer the members the export uses,
// record every call and the resulting sheet, count the live objects, and reject call k when told to.
// Served in process by stand_in_excel.dll and out of process by stand_in_excel_server.exe, from this
// one file. Never shipped; registered only in test prefixes.

#include "StandInExcel.h"
#include "StandInExcelModel.h"

#include <oaidl.h>
#include <objbase.h>

#include <cwchar>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

using nlohmann::ordered_json;

std::string Utf8(const wchar_t* text, int length = -1) {
  if (text == nullptr) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), n, nullptr, nullptr);
  if (length < 0 && !out.empty()) out.pop_back();
  return out;
}

using standin::Env;

// Process-wide record; never destroyed, so it is still there when the DLL is unloaded.
struct Record {
  // Every GetIDsOfNames and Invoke, in the order answered, each carrying its number n.
  ordered_json calls = ordered_json::array();
  // Keyed by (row, column), so the saved grid comes out sorted by row, then column, and a second
  // put to the same cell replaces the first.
  std::map<std::pair<int, int>, ordered_json> cells;
  std::map<int, double> widths;
  // The range text of the last Bold put; a put of false sets it to empty.
  std::string bold;
  bool visible = false;
  // Count of Workbooks.Add calls. Indexes 1 to workbooks are the valid Workbooks(i) arguments, and
  // Cells puts are refused while it is zero.
  int workbooks = 0;
  // live counts objects not yet destroyed; created counts every object ever made and also supplies
  // each object's instance number.
  long live = 0;
  long created = 0;
  // A failAt of 0 never matches, since callCount is at least 1 once a call has been counted.
  int callCount = 0;
  int failAt = 0;
  std::wstring path;
  // Out of process only.
  const standin::LocalServer* server = nullptr;
  // Call numbers at which the local server ends; 0, from an unset or non-numeric variable, never
  // matches.
  int endBeforeAnswer = 0;
  int endAfterAnswer = 0;

  // Rewrites the whole file each time (CREATE_ALWAYS), so the file holds one complete JSON
  // document indented one space per level. With no path nothing is written, and a file that cannot
  // be opened is skipped silently.
  void Save() const {
    if (path.empty()) return;
    ordered_json out;
    out["calls"] = calls;
    ordered_json grid = ordered_json::array();
    // Each cell's type and value from ArgJson gains its row and column.
    for (const auto& [at, value] : cells) {
      ordered_json cell = value;
      cell["row"] = at.first;
      cell["column"] = at.second;
      grid.push_back(cell);
    }
    out["cells"] = grid;
    ordered_json w = ordered_json::object();
    // JSON object keys are strings, so column 3 is written under "3".
    for (const auto& [column, width] : widths) w[std::to_string(column)] = width;
    out["widths"] = w;
    out["bold"] = bold;
    out["visible"] = visible;
    out["workbooks"] = workbooks;
    out["created"] = created;
    out["live"] = live;
    std::string text = out.dump(1);
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
  }
};

// Built once, on first use, from the environment, and never deleted (see Record).
Record& State() {
  static Record* record = [] {
    auto* r = new Record;
    r->path = Env(kRecordVariable);
    // _wtoi gives 0 for an empty or non-numeric value, which disables rejection.
    r->failAt = _wtoi(Env(kFailAtVariable).c_str());
    return r;
  }();
  return *record;
}

enum class Kind { Application, Workbooks, Workbook, Worksheet, Columns, Column, Range, Font };

struct Member {
  const wchar_t* name;
  DISPID id;
};

// DISPIDs are unique only within one kind: both GetIDsOfNames and Invoke search the caller's own
// kind, so id 1 is Visible on the application but Add on workbooks.
std::vector<Member> MembersOf(Kind kind) {
  switch (kind) {
    case Kind::Application:
      return {{L"Visible", 1}, {L"Workbooks", 2}, {L"Cells", 3}};
    case Kind::Workbooks:
      return {{L"Add", 1}};
    case Kind::Workbook:
      return {{L"Worksheets", 1}};
    case Kind::Worksheet:
      return {{L"Columns", 1}, {L"Range", 2}};
    case Kind::Columns:
      return {{L"Columns", 1}};
    case Kind::Column:
      return {{L"ColumnWidth", 1}};
    case Kind::Range:
      return {{L"Font", 1}};
    case Kind::Font:
      return {{L"Bold", 1}};
  }
  return {};
}

// Any other type is recorded by its number, for example VT_DATE as "VT 7".
std::string TypeName(VARTYPE vt) {
  switch (vt) {
    case VT_I2:
      return "I2";
    case VT_I4:
      return "I4";
    case VT_R4:
      return "R4";
    case VT_R8:
      return "R8";
    case VT_BSTR:
      return "BSTR";
    case VT_BOOL:
      return "BOOL";
    case VT_DISPATCH:
      return "DISPATCH";
    case VT_EMPTY:
      return "EMPTY";
    default:
      return "VT " + std::to_string(vt);
  }
}

// Values are recorded only for the listed scalars and strings. Other types, including any with
// VT_BYREF set, get only their type name.
ordered_json ArgJson(const VARIANT& v) {
  ordered_json a;
  a["type"] = TypeName(v.vt);
  switch (v.vt) {
    case VT_I2:
      a["value"] = v.iVal;
      break;
    case VT_I4:
      a["value"] = v.lVal;
      break;
    case VT_R4:
      a["value"] = v.fltVal;
      break;
    case VT_R8:
      a["value"] = v.dblVal;
      break;
    case VT_BOOL:
      a["value"] = v.boolVal != VARIANT_FALSE;
      break;
    case VT_BSTR:
      a["value"] = Utf8(v.bstrVal, static_cast<int>(SysStringLen(v.bstrVal)));
      break;
    default:
      break;
  }
  return a;
}

// An integer index argument (Excel accepts any number; the export sends I4).
bool IndexOf(const VARIANT& v, long& out) {
  VARIANT copy;
  VariantInit(&copy);
  if (FAILED(VariantChangeType(&copy, const_cast<VARIANT*>(&v), 0, VT_I4))) return false;
  out = copy.lVal;
  return true;
}

// One class serves every kind. Each object starts with one reference, which its creator hands to
// the caller through Give or QueryInterface.
class Object final : public IDispatch {
 public:
  Object(Kind kind, std::string name, long index = 0, std::string range = {})
      : kind_(kind), name_(std::move(name)), index_(index), range_(std::move(range)) {
    ++State().live;
    instance_ = ++State().created;
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch)) {
      *out = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --refs_;
    // The count drops after the object is deleted and the record is saved after the count changes,
    // so a saved record never lists a destroyed object as live.
    if (left == 0) {
      delete this;
      // In process the record is written when the last object goes; a local server writes it at
      // every change, since it may end at any moment.
      Record& r = State();
      --r.live;
      if (r.server || r.live == 0) r.Save();
      // Out of process, the last release tells the server it may quit.
      if (r.server && r.live == 0) r.server->allObjectsGone();
    }
    return left;
  }

  // No type information is offered, so clients must resolve names through GetIDsOfNames.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (count) *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }

  // Names match case-insensitively. Only a single name is resolved; a request that also names
  // arguments (count above 1) gets DISP_E_UNKNOWNNAME.
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) override {
    Record& r = State();
    ordered_json call;
    call["n"] = ++r.callCount;
    call["object"] = name_;
    call["instance"] = instance_;
    call["call"] = "GetIDsOfNames";
    call["member"] = count > 0 ? Utf8(names[0]) : "";
    call["locale"] = locale;
    // Runs before any answer is formed, so a server ending here leaves this call on disk marked
    // "ended".
    EndBeforeAnswering(call);
    HRESULT hr = DISP_E_UNKNOWNNAME;
    if (count == 1) {
      for (const Member& m : MembersOf(kind_))
        if (_wcsicmp(m.name, names[0]) == 0) {
          ids[0] = m.id;
          hr = S_OK;
        }
      if (hr != S_OK) ids[0] = DISPID_UNKNOWN;
    }
    // Rejection comes after the lookup, so ids may already be filled when E_FAIL returns. For
    // example, with failAt 3 the third call of either kind fails.
    if (r.callCount == r.failAt) hr = E_FAIL;
    call["result"] = r.callCount == r.failAt ? "failed" : hr == S_OK ? "ok" : "unknown";
    Answered(call);
    return hr;
  }

  // Excel converts texts (a date, a number) by the locale that Invoke names; the locale is recorded.
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO* exception, UINT*) override {
    Record& r = State();
    ordered_json call;
    call["n"] = ++r.callCount;
    call["object"] = name_;
    call["instance"] = instance_;
    call["call"] = "Invoke";
    std::string member;
    // An unknown id leaves member empty, and Perform then answers DISP_E_MEMBERNOTFOUND.
    for (const Member& m : MembersOf(kind_))
      if (m.id == id) member = Utf8(m.name);
    call["member"] = member;
    call["locale"] = locale;
    // Flags combine: DISPATCH_METHOD together with DISPATCH_PROPERTYGET is recorded as
    // "method+get".
    std::string kind;
    if (flags & DISPATCH_METHOD) kind += "method";
    if (flags & DISPATCH_PROPERTYGET) kind += kind.empty() ? "get" : "+get";
    if (flags & DISPATCH_PROPERTYPUT) kind += kind.empty() ? "put" : "+put";
    call["kind"] = kind;

    // Positional arguments in their natural order; a put's value is the named argument.
    std::vector<const VARIANT*> args;
    const VARIANT* value = nullptr;
    UINT named = params ? params->cNamedArgs : 0;
    if (params) {
      // rgvarg holds arguments in reverse, with named ones first. For Cells(2, 3) = v it is {v, 3,
      // 2} with one named argument, so the loop takes indexes 2 and 1, giving args [2, 3], and
      // value is rgvarg[0].
      for (UINT i = params->cArgs; i > named; --i) args.push_back(&params->rgvarg[i - 1]);
      // Only a single named DISPID_PROPERTYPUT argument becomes the value; other named arguments
      // appear in neither args nor value.
      if (named == 1 && params->rgdispidNamedArgs[0] == DISPID_PROPERTYPUT) value = &params->rgvarg[0];
    }
    ordered_json list = ordered_json::array();
    for (const VARIANT* a : args) list.push_back(ArgJson(*a));
    call["args"] = list;
    if (value) call["value"] = ArgJson(*value);
    EndBeforeAnswering(call);

    HRESULT hr;
    // A rejected call performs nothing, so the record's sheet is unchanged and result is left
    // untouched.
    if (r.callCount == r.failAt) {
      hr = DISP_E_EXCEPTION;
      if (exception) {
        *exception = EXCEPINFO{};
        exception->scode = E_FAIL;
        exception->bstrSource = SysAllocString(L"Stand-in Excel");
        exception->bstrDescription = SysAllocString(L"rejected on request");
        exception->bstrHelpFile = SysAllocString(L"stand-in-excel.chm");
      }
      call["result"] = "failed";
    } else {
      hr = Perform(member, flags, args, value, named, result);
      call["result"] = hr == S_OK ? "ok" : "rejected";
    }
    Answered(call);
    return hr;
  }

 private:
  // Excel closed or crashed while the call was on its way: nothing of it is done; the record, with
  // the call, is on disk before the process goes.
  static void EndBeforeAnswering(ordered_json& call) {
    Record& r = State();
    if (r.server == nullptr || r.callCount != r.endBeforeAnswer) return;
    call["result"] = "ended";
    r.calls.push_back(call);
    r.Save();
    r.server->endBeforeAnswer();
  }

  // Out of process, the record is saved after every call. The end-after-answer hook only sets the
  // server's flag, so this answer still goes out.
  static void Answered(ordered_json& call) {
    Record& r = State();
    r.calls.push_back(std::move(call));
    if (r.server == nullptr) return;
    r.Save();
    if (r.callCount == r.endAfterAnswer) r.server->endAfterAnswer();
  }

  // A plain property put: exactly DISPATCH_PROPERTYPUT, with the value as the only named argument.
  static bool IsPut(WORD flags, const VARIANT* value, UINT named) {
    return flags == DISPATCH_PROPERTYPUT && value != nullptr && named == 1;
  }
  // Hands the creation reference to the caller. With no result VARIANT nobody could hold the
  // object, so it is released at once, which also takes it out of live.
  static HRESULT Give(VARIANT* result, IDispatch* object) {
    if (result == nullptr) {
      object->Release();
      return S_OK;
    }
    VariantInit(result);
    result->vt = VT_DISPATCH;
    result->pdispVal = object;
    return S_OK;
  }

  // Each branch accepts a member only in one form of flags, argument count and types; anything
  // else falls through to DISP_E_MEMBERNOTFOUND. Successful puts leave result untouched.
  HRESULT Perform(const std::string& member, WORD flags, const std::vector<const VARIANT*>& args, const VARIANT* value,
                  UINT named, VARIANT* result) {
    Record& r = State();
    bool get = (flags & DISPATCH_PROPERTYGET) != 0;
    bool method = (flags & DISPATCH_METHOD) != 0;
    long i = 0;
    switch (kind_) {
      case Kind::Application:
        if (member == "Visible" && IsPut(flags, value, named) && args.empty() && value->vt == VT_BOOL) {
          r.visible = value->boolVal != VARIANT_FALSE;
          return S_OK;
        }
        // Every get makes a new object, so repeated gets give distinct instances, each counted in
        // live.
        if (member == "Workbooks" && args.empty() && (get || method) && named == 0)
          return Give(result, new Object(Kind::Workbooks, "workbooks"));
        // With two workbooks added, Workbooks(2) succeeds, while Workbooks(0) and Workbooks(3)
        // give DISP_E_BADINDEX. The object returned is new, not the one Add returned.
        if (member == "Workbooks" && args.size() == 1 && get && named == 0 && IndexOf(*args[0], i)) {
          if (i < 1 || i > r.workbooks) return DISP_E_BADINDEX;
          return Give(result, new Object(Kind::Workbook, "workbook " + std::to_string(i), i));
        }
        if (member == "Cells" && IsPut(flags, value, named) && args.size() == 2) {
          long row = 0, column = 0;
          if (r.workbooks == 0 || !IndexOf(*args[0], row) || !IndexOf(*args[1], column)) return DISP_E_TYPEMISMATCH;
          // The value is stored with its type as sent, without conversion.
          r.cells[{row, column}] = ArgJson(*value);
          return S_OK;
        }
        break;
      case Kind::Workbooks:
        if (member == "Add" && method && args.empty()) {
          ++r.workbooks;
          return Give(result, new Object(Kind::Workbook, "workbook " + std::to_string(r.workbooks), r.workbooks));
        }
        break;
      case Kind::Workbook:
        if (member == "Worksheets" && get && args.size() == 1 && IndexOf(*args[0], i)) {
          // Every workbook answers worksheets 1 to 3, and all of them write to the record's single
          // grid.
          if (i < 1 || i > 3) return DISP_E_BADINDEX;
          return Give(result, new Object(Kind::Worksheet, "worksheet " + std::to_string(i), i));
        }
        break;
      case Kind::Worksheet:
        if (member == "Columns" && args.empty() && (get || method))
          return Give(result, new Object(Kind::Columns, "columns"));
        // Only a string argument is accepted, and its text is kept as it is, for example "A1:D1".
        if (member == "Range" && get && args.size() == 1 && args[0]->vt == VT_BSTR) {
          std::string range = Utf8(args[0]->bstrVal);
          return Give(result, new Object(Kind::Range, "range " + range, 0, range));
        }
        break;
      case Kind::Columns:
        // Any index converts, including 0 or a negative one.
        if (member == "Columns" && get && args.size() == 1 && IndexOf(*args[0], i))
          return Give(result, new Object(Kind::Column, "column " + std::to_string(i), i));
        break;
      case Kind::Column:
        if (member == "ColumnWidth" && IsPut(flags, value, named) && args.empty()) {
          VARIANT width;
          VariantInit(&width);
          // Any type convertible to a double is accepted: I4 12 is stored as 12.0.
          if (FAILED(VariantChangeType(&width, const_cast<VARIANT*>(value), 0, VT_R8))) return DISP_E_TYPEMISMATCH;
          r.widths[index_] = width.dblVal;
          return S_OK;
        }
        break;
      case Kind::Range:
        if (member == "Font" && args.empty() && (get || method))
          return Give(result, new Object(Kind::Font, "font", 0, range_));
        break;
      case Kind::Font:
        if (member == "Bold" && IsPut(flags, value, named) && value->vt == VT_BOOL) {
          r.bold = value->boolVal != VARIANT_FALSE ? range_ : "";
          return S_OK;
        }
        break;
    }
    return DISP_E_MEMBERNOTFOUND;
  }

 private:
  // Private, so objects end only through Release.
  ~Object() = default;
  Kind kind_;
  std::string name_;
  long index_;
  std::string range_;  // of a range, and of the font that belongs to it
  long instance_ = 0;  // objects numbered in order of creation
  // The creator's reference.
  ULONG refs_ = 1;
};

// One static instance with fixed reference counts, so the factory itself never counts toward live.
class Factory final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
      *out = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  // QueryInterface adds the caller's reference and Release drops the creation one. If
  // QueryInterface fails, the object is deleted at once, which out of process can bring live to 0
  // and signal the server.
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* application = new Object(Kind::Application, "application");
    HRESULT hr = application->QueryInterface(riid, out);
    application->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

Factory factory;

}  // namespace

namespace standin {

IClassFactory* ExcelFactory() { return &factory; }
long LiveObjects() { return State().live; }
bool AnyCreated() { return State().created > 0; }
void SaveRecord() { State().Save(); }

// Called by the local server before it registers its class. A non-null server switches Release and
// Answered to saving at every change. The end variables are read only here, so in process they are
// ignored.
void ServeOutOfProcess(const LocalServer& server) {
  Record& r = State();
  r.server = &server;
  r.endBeforeAnswer = _wtoi(Env(kEndBeforeAnswerVariable).c_str());
  r.endAfterAnswer = _wtoi(Env(kEndAfterAnswerVariable).c_str());
}

}  // namespace standin
