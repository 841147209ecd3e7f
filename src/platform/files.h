// Files the user asks for: point lists they save and load, and the settings
// file of their keys. Paths are UTF-8. Defined once per system (POSIX on
// Linux, the Windows API on Windows); the headless backend links the one of
// the system it is built for, so tests read and write real files.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace platform {

struct FileResult {
    bool ok = false;
    std::string error;     // one line for the user when !ok: the path and the system's reason
    bool missing = false;  // !ok because there is no such file (or folder on its way)
};

// Reads the whole file into `contents`. A file larger than `limit` bytes is
// not read: ok, with `tooLarge` set and `contents` empty.
FileResult readFile(const std::string& path, size_t limit, std::string& contents, bool& tooLarge);

// Writes `contents` to a new file beside `path`, flushes it to the disk and
// renames it over `path`, so that `path` holds either its old contents or
// the new ones, never a part. On failure the new file is removed and `path`
// is left as it was.
FileResult writeFileAtomically(const std::string& path, const std::string& contents);

// Creates the folder that holds `path`, and its parents, where missing.
FileResult makeFolderFor(const std::string& path);

// The program's arguments in UTF-8, the first being the program: argv as
// it is on Linux; on Windows read again from the wide command line, since
// argv there is in the ANSI code page.
std::vector<std::string> programArguments(int argc, char** argv);

// How text files written here end their lines: "\n" on Linux, "\r\n" on
// Windows (reading takes both everywhere).
const char* lineBreak();

// Where the settings file lives: $XDG_CONFIG_HOME/zembrul/settings.ini on
// Linux (~/.config when unset), %APPDATA%\Zembrul\settings.ini on Windows.
// Empty when the system names no such place (no home).
std::string settingsFilePath();

}  // namespace platform
