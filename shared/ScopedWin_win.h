#pragma once
// Owners of what the Windows programs acquire from the platform: each releases it exactly once.

#include <windows.h>
#include <oleauto.h>

#include <utility>

namespace zx::win {

// A kernel handle closed by CloseHandle; null and INVALID_HANDLE_VALUE own nothing.
class ScopedHandle {
 public:
  ScopedHandle() = default;
  explicit ScopedHandle(HANDLE h) : h_(h) {}
  ScopedHandle(ScopedHandle&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
  ScopedHandle& operator=(ScopedHandle&& o) noexcept {
    reset(std::exchange(o.h_, nullptr));
    return *this;
  }
  ~ScopedHandle() { reset(); }

  HANDLE get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }
  void reset(HANDLE h = nullptr) {
    if (*this) CloseHandle(h_);
    h_ = h;
  }

 private:
  HANDLE h_ = nullptr;
};

// A registry key closed by RegCloseKey.
class ScopedRegKey {
 public:
  ScopedRegKey() = default;
  ScopedRegKey(const ScopedRegKey&) = delete;
  ScopedRegKey& operator=(const ScopedRegKey&) = delete;
  ~ScopedRegKey() {
    if (key_) RegCloseKey(key_);
  }
  HKEY get() const { return key_; }
  HKEY* receive() { return &key_; }
  explicit operator bool() const { return key_ != nullptr; }

 private:
  HKEY key_ = nullptr;
};

// An icon destroyed by DestroyIcon.
class ScopedIcon {
 public:
  ScopedIcon() = default;
  explicit ScopedIcon(HICON icon) : icon_(icon) {}
  ScopedIcon(ScopedIcon&& o) noexcept : icon_(std::exchange(o.icon_, nullptr)) {}
  ScopedIcon& operator=(ScopedIcon&& o) noexcept {
    reset(std::exchange(o.icon_, nullptr));
    return *this;
  }
  ~ScopedIcon() { reset(); }

  HICON get() const { return icon_; }
  void reset(HICON icon = nullptr) {
    if (icon_) DestroyIcon(icon_);
    icon_ = icon;
  }

 private:
  HICON icon_ = nullptr;
};

// A bitmap deleted by DeleteObject. A menu item only borrows its bitmap.
class ScopedBitmap {
 public:
  ScopedBitmap() = default;
  explicit ScopedBitmap(HBITMAP bitmap) : bitmap_(bitmap) {}
  ScopedBitmap(ScopedBitmap&& o) noexcept : bitmap_(std::exchange(o.bitmap_, nullptr)) {}
  ScopedBitmap& operator=(ScopedBitmap&& o) noexcept {
    reset(std::exchange(o.bitmap_, nullptr));
    return *this;
  }
  ~ScopedBitmap() { reset(); }

  HBITMAP get() const { return bitmap_; }
  void reset(HBITMAP bitmap = nullptr) {
    if (bitmap_) DeleteObject(bitmap_);
    bitmap_ = bitmap;
  }

 private:
  HBITMAP bitmap_ = nullptr;
};

// A BSTR freed by SysFreeString.
class ScopedBstr {
 public:
  ScopedBstr() = default;
  explicit ScopedBstr(const wchar_t* text) : s_(SysAllocString(text)) {}
  ScopedBstr(const wchar_t* text, UINT length) : s_(SysAllocStringLen(text, length)) {}
  ScopedBstr(const ScopedBstr&) = delete;
  ScopedBstr& operator=(const ScopedBstr&) = delete;
  ~ScopedBstr() { SysFreeString(s_); }
  BSTR get() const { return s_; }
  BSTR release() { return std::exchange(s_, nullptr); }

 private:
  BSTR s_ = nullptr;
};

// A VARIANT cleared by VariantClear.
class ScopedVariant {
 public:
  ScopedVariant() { VariantInit(&v_); }
  ScopedVariant(const ScopedVariant&) = delete;
  ScopedVariant& operator=(const ScopedVariant&) = delete;
  ~ScopedVariant() { VariantClear(&v_); }
  VARIANT* get() { return &v_; }
  const VARIANT* get() const { return &v_; }
  VARIANT* receive() {
    VariantClear(&v_);
    return &v_;
  }

 private:
  VARIANT v_;
};

}  // namespace zx::win
