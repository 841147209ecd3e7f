// Files on Windows: the wide (W) calls, so that a path in any script
// reaches the system whole (the narrow C library calls would pass it
// through the ANSI code page), and every failure comes back with the
// system's own reason. A file is written whole beside its target and moved
// over it, so nothing half-written is ever left in its place.
#include "platform/files.h"

#include <windows.h>
#include <knownfolders.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// This library stands apart from the Windows backend (the headless tests
// link it alone), so it converts text itself.
std::wstring wide(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), length);
    return out;
}

std::string utf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length, nullptr, nullptr);
    return out;
}

platform::FileResult failed(const std::string& what, DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
        reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring reason(buffer ? buffer : L"", length);
    LocalFree(buffer);
    while (!reason.empty() && (reason.back() == L'\r' || reason.back() == L'\n' || reason.back() == L' ' ||
                               reason.back() == L'.'))
        reason.pop_back();
    return {false, what + ": " + (reason.empty() ? "error " + std::to_string(code) : utf8(reason))};
}

// The folder of a path, without its last separator; empty for a bare name.
std::wstring folderOf(const std::wstring& path) {
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

class Handle {
public:
    explicit Handle(HANDLE h) : h_(h) {}
    ~Handle() { close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    bool valid() const { return h_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return h_; }
    bool close() {
        if (!valid()) return true;
        const bool ok = CloseHandle(h_);
        h_ = INVALID_HANDLE_VALUE;
        return ok;
    }

private:
    HANDLE h_;
};

}  // namespace

platform::FileResult platform::readFile(const std::string& path, size_t limit, std::string& contents, bool& tooLarge) {
    contents.clear();
    tooLarge = false;
    Handle file(CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        const DWORD code = GetLastError();
        FileResult r = failed(path, code);
        r.missing = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
        return r;
    }
    // To one byte past the limit whatever the size says: a pipe reports none.
    char buffer[65536];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) {
            const DWORD code = GetLastError();
            if (code == ERROR_BROKEN_PIPE) break;  // a pipe's end
            contents.clear();
            return failed(path, code);
        }
        if (got == 0) break;
        contents.append(buffer, got);
        if (contents.size() > limit) {
            contents.clear();
            tooLarge = true;
            return {true, {}};
        }
    }
    return {true, {}};
}

platform::FileResult platform::writeFileAtomically(const std::string& path, const std::string& contents) {
    const std::wstring target = wide(path);
    std::wstring folder = folderOf(target);
    if (folder.empty()) folder = L".";
    // A new name in the same folder: the move over the target then stays on
    // one volume, where the system makes it whole or not at all.
    wchar_t temporary[MAX_PATH + 16];
    if (!GetTempFileNameW(folder.c_str(), L"zem", 0, temporary)) return failed(path, GetLastError());
    auto fail = [&](DWORD code) {
        DeleteFileW(temporary);
        return failed(path, code);
    };
    {
        Handle file(CreateFileW(temporary, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.valid()) return fail(GetLastError());
        size_t done = 0;
        while (done < contents.size()) {
            const DWORD chunk = static_cast<DWORD>(std::min<size_t>(contents.size() - done, 1u << 20));
            DWORD written = 0;
            if (!WriteFile(file.get(), contents.data() + done, chunk, &written, nullptr)) return fail(GetLastError());
            if (written == 0) return fail(ERROR_DISK_FULL);
            done += written;
        }
        // On the disk before the name points at it.
        if (!FlushFileBuffers(file.get())) return fail(GetLastError());
        if (!file.close()) return fail(GetLastError());
    }
    if (!MoveFileExW(temporary, target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return fail(GetLastError());
    return {true, {}};
}

platform::FileResult platform::makeFolderFor(const std::string& path) {
    const std::wstring folder = folderOf(wide(path));
    if (folder.empty()) return {true, {}};
    const int result = SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
    if (result == ERROR_SUCCESS || result == ERROR_ALREADY_EXISTS || result == ERROR_FILE_EXISTS) return {true, {}};
    return failed(utf8(folder), static_cast<DWORD>(result));
}

std::vector<std::string> platform::programArguments(int argc, char** argv) {
    // argv came through the ANSI code page, which cannot hold every name;
    // the command line the system keeps is whole.
    int count = 0;
    wchar_t** wideArgs = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> args;
    if (wideArgs && count == argc)
        for (int i = 0; i < count; ++i) args.push_back(utf8(wideArgs[i]));
    else
        args.assign(argv, argv + argc);
    LocalFree(wideArgs);
    return args;
}

const char* platform::lineBreak() { return "\r\n"; }

std::string platform::settingsFilePath() {
    // %APPDATA% as the process has it: the roaming application data, or
    // wherever the user (or a test) points it; the system's own answer
    // where it is unset.
    const DWORD length = GetEnvironmentVariableW(L"APPDATA", nullptr, 0);
    if (length > 1) {
        std::wstring folder(length, L'\0');
        folder.resize(GetEnvironmentVariableW(L"APPDATA", folder.data(), length));
        if (!folder.empty()) return utf8(folder) + "\\Zembrul\\settings.ini";
    }
    wchar_t* known = nullptr;
    std::string path;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &known)) && known && *known)
        path = utf8(known) + "\\Zembrul\\settings.ini";
    CoTaskMemFree(known);
    return path;
}
