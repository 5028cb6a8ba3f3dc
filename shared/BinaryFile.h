#pragma once
// A data file opened for reading only, sharing reading and writing with the main program, which
// may have it open at the same time. Paths are wide on Windows, so any file name works.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace zx {

// A file path in the platform's own form: UTF-16 on Windows, where _wfopen and the W functions
// take it, bytes elsewhere. A std::filesystem::path converts to it by itself; the programs do not
// use std::filesystem, which would add a megabyte to each of them.
#ifdef _WIN32
using NativePath = std::wstring;
#else
using NativePath = std::string;
#endif

// A UTF-8 path in the platform's form.
NativePath PathFromUtf8(std::string_view utf8);
bool PathExists(const NativePath& path);
// An existing path that is not a directory.
bool IsExistingFile(const NativePath& path);

class BinaryFile {
 public:
  // Opens the file; on failure the file is closed and error() tells why (an errno value).
  explicit BinaryFile(const NativePath& path);

  explicit operator bool() const { return file_ != nullptr; }
  int error() const { return error_; }

  std::uint64_t Size();  // raises ZxError on failure
  std::uint64_t Position();
  void Seek(std::uint64_t offset);

  // Reads exactly count bytes; a file that ends first raises "Read beyond end of file".
  void ReadExact(void* buffer, std::size_t count);
  // Reads up to count bytes and gives how many arrived.
  std::size_t ReadSome(void* buffer, std::size_t count);

  // Creates an empty file; gives 0, or the errno value of the failure.
  static int CreateEmpty(const NativePath& path);

 private:
  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, Closer> file_;
  int error_ = 0;
};

// The run-time library's text for an input/output failure.
std::string IoErrorText(int error);
// Whether a failure (an errno value) is the user's lack of a right, "File access denied": on
// Windows the run-time library reports ERROR_ACCESS_DENIED so.
bool IsAccessDenied(int error);

}  // namespace zx
