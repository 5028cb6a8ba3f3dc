#include "BinaryFile.h"

#include <cerrno>

#include "ZxError.h"

namespace zx {

namespace {

std::FILE* Open(const std::filesystem::path& path, bool create) {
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

std::string IoErrorText(int error) {
  switch (error) {
    case ENOENT:
      return "File not found";
    case EACCES:
    case EPERM:
      return "File access denied";
    case 100:
      return "Read beyond end of file";
    default:
      return "I/O error " + std::to_string(error);
  }
}

BinaryFile::BinaryFile(const std::filesystem::path& path) : file_(Open(path, false)) {
  if (!file_) error_ = errno ? errno : EACCES;
}

void BinaryFile::CreateEmpty(const std::filesystem::path& path) {
  std::FILE* f = Open(path, true);
  if (f == nullptr) throw ZxError(IoErrorText(errno));
  if (std::fclose(f) != 0) throw ZxError(IoErrorText(errno));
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
