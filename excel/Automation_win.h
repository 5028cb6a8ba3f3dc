#pragma once
// Late-bound calls on an automation object: every member is addressed by name through IDispatch,
// its DISPID resolved once per object and then reused. A rejected call raises AutomationError.

#include <windows.h>
#include <oaidl.h>
#include <wrl/client.h>

#include <initializer_list>
#include <map>
#include <string>

#include "ScopedWin_win.h"
#include "ZxError.h"

namespace zx::win {

class AutomationError : public ZxError {
 public:
  using ZxError::ZxError;
};

// An argument of a call: a 32-bit integer, a boolean, a double or a text. Owns its VARIANT.
class Arg {
 public:
  static Arg Integer(LONG value);
  static Arg Bool(bool value);
  static Arg Double(double value);
  static Arg Text(const std::wstring& text);  // raises AutomationError when out of memory

  Arg(Arg&& o) noexcept : v_(o.v_) { VariantInit(&o.v_); }
  Arg(const Arg&) = delete;
  Arg& operator=(const Arg&) = delete;
  ~Arg() { VariantClear(&v_); }
  const VARIANT& get() const { return v_; }

 private:
  Arg() { VariantInit(&v_); }
  VARIANT v_;
};

class AutoObject {
 public:
  AutoObject() = default;
  explicit AutoObject(Microsoft::WRL::ComPtr<IDispatch> object) : object_(std::move(object)) {}

  // A property put: the value passed as the named argument of the property-put kind.
  void Put(const wchar_t* member, std::initializer_list<const Arg*> args, const Arg& value);
  // A property get that gives an object.
  AutoObject Get(const wchar_t* member, std::initializer_list<const Arg*> args);
  // A method without arguments whose result is used: method and property get together.
  AutoObject Call(const wchar_t* member);
  // A method without arguments whose result is not used.
  void Method(const wchar_t* member);

 private:
  DISPID Id(const wchar_t* member);
  // args in their natural order; value appended last for a put.
  void Invoke(const wchar_t* member, WORD kind, std::initializer_list<const Arg*> args, const Arg* putValue,
              VARIANT* result);

  Microsoft::WRL::ComPtr<IDispatch> object_;
  std::map<std::wstring, DISPID> ids_;
};

}  // namespace zx::win
