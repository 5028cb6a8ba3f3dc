#pragma once
// The agent's autostart entry under HKEY_LOCAL_MACHINE's Run key, and the elevated step that
// changes it for an agent that may not.

#include <windows.h>

#include <functional>
#include <string>

#include "AutostartSwitch.h"

namespace zx::agent {

// Writes the entry with the program path, or removes it: 0, or the Windows error of the refused
// registry call. The key is read first and opened for writing only when the entry must change, so
// a value that already holds the program path needs no right to write; a missing Run key is created
// for the write. An absent entry, or a key that cannot be read, is nothing to remove.
DWORD ChangeAutostart(bool enabled, const std::wstring& programPath);

// ChangeAutostart with a refusal raised as ZxError: "Failed to set data for 'Zavrometix Agent'",
// or "Failed to delete 'Zavrometix Agent'" for an entry that cannot be removed.
void SetAutostart(bool enabled, const std::wstring& programPath);

// Whether the value names the program: its path without quotes and the program path are one file
// as Windows compares file names (full, long, letter case aside).
bool AutostartValueIsTheAgents(const std::wstring& programPath);

// Whether this process may write the Run key, or make it where it is missing.
bool MayWriteAutostart();

// Starts "<programPath>" autostart on|off through the shell's "runas", so that Windows asks for
// an administrator's consent in a prompt owned by `owner`, and waits for it. While it waits,
// handleMessages() handles the agent's messages; it answers false once the agent is to end, and
// the wait is given up.
ElevatedStep ChangeAutostartElevated(HWND owner, bool enabled, const std::wstring& programPath,
                                     const std::function<bool()>& handleMessages);

}  // namespace zx::agent
