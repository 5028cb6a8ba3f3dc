#include "UpdateList.h"

#include "BinaryFile.h"
#include "MainProgram.h"

namespace zx {

bool FileCheckingRunner::IsExistingFile(const std::string& path) const {
  return zx::IsExistingFile(PathFromUtf8(path));
}

std::uint16_t UpdateCount(const ProfileReader& list) {
  std::int32_t count = list.ReadInteger(kUpdateListSection, kUpdateCountKey, 0);
  return static_cast<std::uint16_t>(static_cast<std::uint32_t>(count) & 0xFFFFu);
}

std::string UpdateSection(unsigned n) { return std::string(kUpdateEntrySectionPrefix) + std::to_string(n); }

void InstallUpdates(const ProfileReader& list, InstallerRunner& runner) {
  const unsigned count = UpdateCount(list);
  for (unsigned n = 1; n <= count; ++n) {
    const std::string section = UpdateSection(n);
    const std::string fullName = list.ReadString(section, kUpdateFullNameKey, "");
    const bool installed = list.ReadInteger(section, kUpdateInstallKey, 0) != 0;
    if (!installed && !fullName.empty() && runner.IsExistingFile(fullName)) runner.RunAndWait(fullName);
  }
}

std::string ErrorLine(std::string_view systemText) {
  while (!systemText.empty()) {
    unsigned char last = static_cast<unsigned char>(systemText.back());
    if (last > ' ' && last != '.') break;
    systemText.remove_suffix(1);
  }
  std::string line(systemText);
  line += "\r\n";
  return line;
}

}  // namespace zx
