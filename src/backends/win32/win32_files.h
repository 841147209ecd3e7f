// Files the user chooses and the program's own settings, on the Windows API:
// the system's open and save dialogs, whole-file reads, and writes that go
// to a temporary file beside the target and are renamed over it, so that a
// failure leaves the old file whole. Paths are UTF-8 here and UTF-16 at the
// system, so names in any script survive (the narrow C library calls take
// the ANSI code page and would not).
// Handles travel as void* (HWND) so that this header needs no <windows.h>.
#pragma once

#include <cstdint>
#include <string>

namespace win32 {

// The system's file dialogs, owned by owner (HWND, may be null), offering
// "*.txt" first and every file second. Empty when the user cancels.
std::string chooseFileToOpen(void* owner, const std::string& title);
std::string chooseFileToSave(void* owner, const std::string& title, const std::string& defaultName);

// The whole file into bytes, refusing one over maxBytes. False with the
// system's reason (or the size's) in error.
bool readWholeFile(const std::string& path, std::string& bytes, uint64_t maxBytes, std::string& error);

// Writes bytes to a new file beside path and moves it over path (through to
// the disk), so that readers see the old file or the new one, never a part.
// False with the system's reason in error; path is then untouched.
bool replaceFile(const std::string& path, const std::string& bytes, std::string& error);

// %APPDATA%\Zembrul\settings.ini (the user's roaming application data);
// empty when the system names no such folder.
std::string settingsFilePath();
// Makes the folder that holds path, and its parents.
bool makeFolderFor(const std::string& path, std::string& error);

}  // namespace win32
