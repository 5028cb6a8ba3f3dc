#pragma once
// The platform's side of the VirtualStore rule: the facts about the main program in a folder and
// about the system, read once, and the files that follow from them.

#include <windows.h>

#include <string>

#include "VirtualStore.h"

namespace zx::win {

// The facts for the main program Zavrometix.exe in folder (a full path, with or without its
// final separator). Nothing here fails: what cannot be read counts as absent.
VirtualisationFacts ReadVirtualisationFacts(const std::wstring& folder);

// The decision for the main program in folder, taken once, with the platform's file check.
MainProgramFiles MainProgramFilesIn(const std::wstring& folder);

// An existing path that is not a directory.
bool IsExistingFileW(const std::wstring& path);

// Makes the folders above a file path that do not exist yet; whether they all exist afterwards.
bool MakeFoldersFor(const std::wstring& file);

}  // namespace zx::win
