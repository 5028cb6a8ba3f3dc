#pragma once
// The agent's autostart entry under HKEY_LOCAL_MACHINE's Run key.

#include <string>

namespace zx::agent {

// Writes the entry with the program path, or removes it. A failed write raises ZxError
// "Failed to set data for 'Zavrometix Agent'"; removing never fails.
void SetAutostart(bool enabled, const std::wstring& programPath);

}  // namespace zx::agent
