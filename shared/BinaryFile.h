#pragma once
// A data file opened for reading only, sharing reading and writing with the main program, which
// may have it open at the same time. Paths are wide on Windows, so any file name works.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace zx {

class BinaryFile {
 public:
  // Opens the file; on failure the file is closed and error() tells why (an errno value).
  explicit BinaryFile(const std::filesystem::path& path);

  explicit operator bool() const { return file_ != nullptr; }
  int error() const { return error_; }

  std::uint64_t Size();  // raises ZxError on failure
  std::uint64_t Position();
  void Seek(std::uint64_t offset);

  // Reads exactly count bytes; a file that ends first raises "Read beyond end of file".
  void ReadExact(void* buffer, std::size_t count);
  // Reads up to count bytes and gives how many arrived.
  std::size_t ReadSome(void* buffer, std::size_t count);

  // Creates an empty file; raises ZxError when that fails.
  static void CreateEmpty(const std::filesystem::path& path);

 private:
  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, Closer> file_;
  int error_ = 0;
};

// The run-time library's text for an input/output failure.
std::string IoErrorText(int error);

}  // namespace zx
