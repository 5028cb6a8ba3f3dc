#pragma once
// The agent's autostart entry under HKEY_LOCAL_MACHINE's Run key.

#include <string>

namespace zx::agent {

// Writes the entry with the program path, or removes it. The key is read first and opened for
// writing only when the entry must change, so a value that already holds the program path needs
// no right to write; a missing Run key is created for the write. A failed write raises ZxError
// "Failed to set data for 'Zavrometix Agent'", an entry that cannot be removed "Failed to delete 'Zavrometix Agent'";
// an absent entry, or a key that cannot be read, is nothing to remove.
void SetAutostart(bool enabled, const std::wstring& programPath);

}  // namespace zx::agent
