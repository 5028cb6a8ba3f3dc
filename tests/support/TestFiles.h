#pragma once
// Files for tests: a temporary folder that removes itself, and byte images built by offset, so a
// fixture states the file layout independently of the structs that read it.

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>

namespace zx::test {

class TempDir {
 public:
  // In the system's temporary folder, or below `base` (made if missing).
  explicit TempDir(const std::filesystem::path& base = std::filesystem::temp_directory_path()) {
    std::random_device rd;
    // Every test folder has a blank and characters that Windows-1250 cannot hold in its name, so
    // that all tests also show that no path goes through a narrow code page.
    path_ = base /
            std::filesystem::u8path("zx test \xC5\xBEluva \xE6\x97\xA5 " + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / std::string(name); }

 private:
  std::filesystem::path path_;
};

inline void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A byte image written at explicit offsets; it grows as needed.
class Bytes {
 public:
  explicit Bytes(std::size_t size = 0, char fill = 0) : data_(size, fill) {}

  Bytes& u8(std::size_t at, std::uint8_t v) { return put(at, &v, 1); }
  Bytes& u16(std::size_t at, std::uint16_t v) {
    std::uint8_t b[2] = {std::uint8_t(v), std::uint8_t(v >> 8)};
    return put(at, b, 2);
  }
  Bytes& u32(std::size_t at, std::uint32_t v) {
    std::uint8_t b[4] = {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
    return put(at, b, 4);
  }
  Bytes& f64(std::size_t at, double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    for (int i = 0; i < 8; ++i) u8(at + i, std::uint8_t(bits >> (8 * i)));
    return *this;
  }
  // A length byte at `at`, the characters after it.
  Bytes& pstr(std::size_t at, std::string_view s) {
    u8(at, static_cast<std::uint8_t>(s.size()));
    return put(at + 1, s.data(), s.size());
  }
  Bytes& raw(std::size_t at, std::string_view s) { return put(at, s.data(), s.size()); }
  Bytes& append(std::string_view s) { return raw(data_.size(), s); }

  std::size_t size() const { return data_.size(); }
  const std::string& str() const { return data_; }
  operator std::string_view() const { return data_; }

 private:
  Bytes& put(std::size_t at, const void* p, std::size_t n) {
    if (data_.size() < at + n) data_.resize(at + n, 0);
    std::memcpy(&data_[at], p, n);
    return *this;
  }
  std::string data_;
};

// An 88-byte head as the main program writes it, with the given version text.
inline Bytes HeadBytes(std::string_view version) {
  Bytes b(88, ' ');
  b.pstr(0, "Zavrometix").pstr(16, version).pstr(20, "Aurel Tenvask");
  b.pstr(36, "x@y.test").pstr(57, "http://y.test");
  return b;
}

}  // namespace zx::test
