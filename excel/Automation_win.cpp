/*
 * Wraps IDispatch for late binding: Arg owns one VARIANT for an argument, and AutoObject turns a
 * member name into a DISPID and invokes it. Put, Get, Call and Method all funnel into Invoke with
 * a different dispatch kind; Get and Call then require an object back and wrap it as a new
 * AutoObject, which starts with an empty cache of its own.
 */
#include "Automation_win.h"

#include <vector>

namespace zx::win {

Arg Arg::Integer(LONG value) {
  Arg a;
  a.v_.vt = VT_I4;
  a.v_.lVal = value;
  return a;
}

Arg Arg::Bool(bool value) {
  Arg a;
  a.v_.vt = VT_BOOL;
  a.v_.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  return a;
}

Arg Arg::Double(double value) {
  Arg a;
  a.v_.vt = VT_R8;
  a.v_.dblVal = value;
  return a;
}

Arg Arg::Text(const std::wstring& text) {
  Arg a;
  // The type is set only after the allocation succeeds, so a failed Text leaves an empty VARIANT
  // for the destructor.
  a.v_.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  if (a.v_.bstrVal == nullptr) throw AutomationError("out of memory for a text");
  a.v_.vt = VT_BSTR;
  return a;
}

// The cache is checked before object_, so a name cached earlier still resolves; a failed lookup is
// not cached and is tried again next time.
DISPID AutoObject::Id(const wchar_t* member) {
  auto found = ids_.find(member);
  if (found != ids_.end()) return found->second;
  if (!object_) throw AutomationError("no automation object");
  LPOLESTR name = const_cast<LPOLESTR>(member);
  DISPID id = DISPID_UNKNOWN;
  HRESULT hr = object_->GetIDsOfNames(IID_NULL, &name, 1, GetThreadLocale(), &id);
  if (FAILED(hr)) throw AutomationError("unknown automation member");
  ids_.emplace(member, id);
  return id;
}

void AutoObject::Invoke(const wchar_t* member, WORD kind, std::initializer_list<const Arg*> args, const Arg* putValue,
                        VARIANT* result) {
  DISPID id = Id(member);
  // DISPPARAMS holds the arguments last to first; a put's value, the named one, comes first.
  std::vector<VARIANTARG> list;
  if (putValue) list.push_back(putValue->get());
  // Reversed: for args {r, c} and a put value v, the list becomes [v, c, r].
  for (auto it = args.end(); it != args.begin();) list.push_back((*--it)->get());
  DISPID namedPut = DISPID_PROPERTYPUT;
  DISPPARAMS params{};
  params.rgvarg = list.empty() ? nullptr : list.data();
  params.cArgs = static_cast<UINT>(list.size());
  if (putValue) {
    params.rgdispidNamedArgs = &namedPut;
    params.cNamedArgs = 1;
  }
  EXCEPINFO exception{};
  UINT argError = 0;
  HRESULT hr = object_->Invoke(id, IID_NULL, 0, kind, &params, result, &exception, &argError);
  // The exception strings are freed whether or not the call failed; SysFreeString ignores the null
  // ones.
  SysFreeString(exception.bstrSource);
  SysFreeString(exception.bstrDescription);
  SysFreeString(exception.bstrHelpFile);
  if (FAILED(hr)) throw AutomationError("automation call rejected");
}

void AutoObject::Put(const wchar_t* member, std::initializer_list<const Arg*> args, const Arg& value) {
  Invoke(member, DISPATCH_PROPERTYPUT, args, &value, nullptr);
}

namespace {

AutoObject ObjectOf(ScopedVariant& result) {
  VARIANT* v = result.get();
  if (v->vt != VT_DISPATCH || v->pdispVal == nullptr) throw AutomationError("automation call gave no object");
  // The ComPtr takes its own reference to the dispatch pointer held in the result.
  return AutoObject(Microsoft::WRL::ComPtr<IDispatch>(v->pdispVal));
}

}  // namespace

AutoObject AutoObject::Get(const wchar_t* member, std::initializer_list<const Arg*> args) {
  ScopedVariant result;
  Invoke(member, DISPATCH_PROPERTYGET, args, nullptr, result.receive());
  return ObjectOf(result);
}

AutoObject AutoObject::Call(const wchar_t* member) {
  ScopedVariant result;
  // Both kinds are passed, so a member exposed either as a method or as a property yields its
  // object.
  Invoke(member, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {}, nullptr, result.receive());
  return ObjectOf(result);
}

void AutoObject::Method(const wchar_t* member) {
  ScopedVariant result;  // whatever it gives is released at once
  Invoke(member, DISPATCH_METHOD, {}, nullptr, result.receive());
}

}  // namespace zx::win
