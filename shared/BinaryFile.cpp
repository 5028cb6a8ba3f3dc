#include "BinaryFile.h"

#include <cerrno>

#include <sys/stat.h>

#include "ZxError.h"

namespace zx {

namespace {

std::FILE* Open(const NativePath& path, bool create) {
#ifdef _WIN32
  // The C runtime's _wfopen opens with sharing of reading and writing.
  return _wfopen(path.c_str(), create ? L"wb" : L"rb");
#else
  return std::fopen(path.c_str(), create ? "wb" : "rb");
#endif
}

int SeekTo(std::FILE* f, std::uint64_t offset, int whence) {
#ifdef _WIN32
  return _fseeki64(f, static_cast<long long>(offset), whence);
#else
  return fseeko(f, static_cast<off_t>(offset), whence);
#endif
}

long long Tell(std::FILE* f) {
#ifdef _WIN32
  return _ftelli64(f);
#else
  return ftello(f);
#endif
}

}  // namespace

NativePath PathFromUtf8(std::string_view utf8) {
#ifdef _WIN32
  NativePath out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    const int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0 || utf8.size() - i <= static_cast<std::size_t>(extra)) {
      out.push_back(L'\uFFFD');  // malformed: names no file
      ++i;
      continue;
    }
    char32_t cp = extra == 0 ? b : b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += 1 + extra;
    if (cp >= 0x10000) {
      out.push_back(static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10)));
      out.push_back(static_cast<wchar_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<wchar_t>(cp));
    }
  }
  return out;
#else
  return NativePath(utf8);
#endif
}

namespace {

bool Status(const NativePath& path, bool& directory) {
#ifdef _WIN32
  struct _stat64 st;
  if (_wstat64(path.c_str(), &st) != 0) return false;
#else
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
#endif
  directory = (st.st_mode & S_IFMT) == S_IFDIR;
  return true;
}

}  // namespace

bool PathExists(const NativePath& path) {
  bool directory = false;
  return Status(path, directory);
}

bool IsExistingFile(const NativePath& path) {
  bool directory = false;
  return Status(path, directory) && !directory;
}

bool IsAccessDenied(int error) { return error == EACCES || error == EPERM; }

std::string IoErrorText(int error) {
  if (IsAccessDenied(error)) return "File access denied";
  switch (error) {
    case ENOENT:
      return "File not found";
    case 100:
      return "Read beyond end of file";
    default:
      return "I/O error " + std::to_string(error);
  }
}

BinaryFile::BinaryFile(const NativePath& path) : file_(Open(path, false)) {
  if (!file_) error_ = errno ? errno : EACCES;
}

int BinaryFile::CreateEmpty(const NativePath& path) {
  std::FILE* f = Open(path, true);
  if (f == nullptr) return errno ? errno : EACCES;
  if (std::fclose(f) == 0) return 0;
  return errno ? errno : EIO;
}

std::uint64_t BinaryFile::Position() {
  long long pos = Tell(file_.get());
  if (pos < 0) throw ZxError(IoErrorText(errno));
  return static_cast<std::uint64_t>(pos);
}

void BinaryFile::Seek(std::uint64_t offset) {
  if (SeekTo(file_.get(), offset, SEEK_SET) != 0) throw ZxError(IoErrorText(errno));
}

std::uint64_t BinaryFile::Size() {
  std::uint64_t here = Position();
  if (SeekTo(file_.get(), 0, SEEK_END) != 0) throw ZxError(IoErrorText(errno));
  std::uint64_t size = Position();
  Seek(here);
  return size;
}

void BinaryFile::ReadExact(void* buffer, std::size_t count) {
  std::size_t got = ReadSome(buffer, count);
  if (got == count) return;
  if (std::ferror(file_.get())) throw ZxError(IoErrorText(errno));
  throw ZxError(IoErrorText(100));
}

std::size_t BinaryFile::ReadSome(void* buffer, std::size_t count) {
  return count == 0 ? 0 : std::fread(buffer, 1, count, file_.get());
}

}  // namespace zx
