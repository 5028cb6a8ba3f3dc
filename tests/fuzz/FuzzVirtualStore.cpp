// What the agent and the updater read about the main program to decide on its VirtualStore: its
// manifest and the head of its program file (any bytes), its compatibility layers and the paths
// (any UTF-16). Every input is answered, and a path that has a VirtualStore copy names a copy in
// the VirtualStore and lies in its own folder.
#include <string>
#include <string_view>

#include "VirtualStore.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const bool level = zx::ManifestRequestsExecutionLevel(bytes);
  if (level != zx::ManifestRequestsExecutionLevel(std::string(bytes))) __builtin_trap();
  (void)zx::PeMachine(bytes);

  std::wstring text;
  for (std::size_t i = 0; i + 1 < size; i += 2) text += static_cast<wchar_t>(data[i] | data[i + 1] << 8);
  (void)zx::LayersRunAsAdministrator(text);
  const std::wstring localAppData = L"C:\\Users\\u\\AppData\\Local";
  if (const auto copy = zx::VirtualStorePath(text, localAppData)) {
    if (!zx::IsUnderFolder(*copy, localAppData + L"\\VirtualStore")) __builtin_trap();
    if (!zx::IsUnderFolder(text, text)) __builtin_trap();
  }
  return 0;
}
