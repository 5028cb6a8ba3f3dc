#pragma once
// The readers take paths, as the programs do: each input is written to one file on a RAM disk.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace zx::fuzz {

inline const std::filesystem::path& InputFile(const char* name) {
  static const std::filesystem::path dir = [] {
    std::filesystem::path base =
        std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
    auto d = base / ("zxfuzz-" + std::to_string(getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  static std::filesystem::path file;
  file = dir / name;
  return file;
}

inline const std::filesystem::path& WriteInput(const char* name, const std::uint8_t* data, std::size_t size) {
  const auto& path = InputFile(name);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  return path;
}

}  // namespace zx::fuzz
