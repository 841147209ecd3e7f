#include "backends/win32/win32_files.h"

#include "backends/win32/win32_text.h"

#include <windows.h>
#include <commdlg.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <algorithm>
#include <vector>

namespace win32 {

namespace {

// *.txt first, then everything: a list saved under another name can still
// be opened.
constexpr wchar_t kFilter[] = L"\u6587\u672c\u6587\u4ef6 (*.txt)\0*.txt\0\u6240\u6709\u6587\u4ef6 (*.*)\0*.*\0";  // 文本文件, 所有文件

std::string chooseFile(void* owner, const std::string& title, const std::string& defaultName, bool save) {
    // Room for the longest path the system takes.
    std::vector<wchar_t> name(32768, L'\0');
    const std::wstring initial = toWide(defaultName);
    initial.copy(name.data(), std::min(initial.size(), name.size() - 1));
    const std::wstring caption = toWide(title);
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = static_cast<HWND>(owner);
    ofn.lpstrFilter = kFilter;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = name.data();
    ofn.nMaxFile = static_cast<DWORD>(name.size());
    ofn.lpstrTitle = caption.empty() ? nullptr : caption.c_str();
    ofn.lpstrDefExt = L"txt";
    // The program's working folder stays where it was.
    ofn.Flags = OFN_EXPLORER | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY |
                (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
    const BOOL chosen = save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
    return chosen ? toUtf8(name.data()) : std::string();
}

std::string reasonFor(DWORD code) {
    std::string text = systemMessage(code);
    return text.empty() ? "error " + std::to_string(code) : text;
}

// The folder of a path, with its last separator; empty for a bare name.
std::wstring folderOf(const std::wstring& path) {
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

class Handle {
public:
    explicit Handle(HANDLE h) : h_(h) {}
    ~Handle() {
        if (valid()) CloseHandle(h_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    bool valid() const { return h_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return h_; }
    bool close() {
        const bool ok = CloseHandle(h_);
        h_ = INVALID_HANDLE_VALUE;
        return ok;
    }

private:
    HANDLE h_;
};

}  // namespace

std::string chooseFileToOpen(void* owner, const std::string& title) { return chooseFile(owner, title, {}, false); }

std::string chooseFileToSave(void* owner, const std::string& title, const std::string& defaultName) {
    return chooseFile(owner, title, defaultName, true);
}

bool readWholeFile(const std::string& path, std::string& bytes, uint64_t maxBytes, std::string& error) {
    Handle file(CreateFileW(toWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        error = reasonFor(GetLastError());
        return false;
    }
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size)) {
        error = reasonFor(GetLastError());
        return false;
    }
    if (static_cast<uint64_t>(size.QuadPart) > maxBytes) {
        error = "larger than " + std::to_string(maxBytes) + " bytes";
        return false;
    }
    bytes.assign(static_cast<size_t>(size.QuadPart), '\0');
    DWORD got = 0;
    if (!bytes.empty() && !ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr)) {
        error = reasonFor(GetLastError());
        return false;
    }
    bytes.resize(got);
    return true;
}

bool replaceFile(const std::string& path, const std::string& bytes, std::string& error) {
    const std::wstring target = toWide(path);
    std::wstring folder = folderOf(target);
    if (folder.empty()) folder = L".";
    // A new name in the same folder: the move over the target then stays on
    // one volume, where the system makes it whole or not at all.
    wchar_t temporary[MAX_PATH + 16];
    if (!GetTempFileNameW(folder.c_str(), L"zem", 0, temporary)) {
        error = reasonFor(GetLastError());
        return false;
    }
    auto fail = [&](DWORD code) {
        DeleteFileW(temporary);
        error = reasonFor(code);
        return false;
    };
    {
        Handle file(CreateFileW(temporary, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.valid()) return fail(GetLastError());
        DWORD written = 0;
        if (!bytes.empty() && (!WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
                               written != bytes.size()))
            return fail(GetLastError() ? GetLastError() : ERROR_DISK_FULL);
        // On the disk before the name points at it.
        if (!FlushFileBuffers(file.get()) || !file.close()) return fail(GetLastError());
    }
    if (!MoveFileExW(temporary, target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return fail(GetLastError());
    return true;
}

std::string settingsFilePath() {
    wchar_t* folder = nullptr;
    std::string path;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &folder)) && folder && *folder)
        path = toUtf8(folder) + "\\Zembrul\\settings.ini";
    CoTaskMemFree(folder);
    return path;
}

bool makeFolderFor(const std::string& path, std::string& error) {
    const std::wstring folder = folderOf(toWide(path));
    if (folder.empty()) return true;
    const int result = SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
    if (result == ERROR_SUCCESS || result == ERROR_ALREADY_EXISTS || result == ERROR_FILE_EXISTS) return true;
    error = reasonFor(static_cast<DWORD>(result));
    return false;
}

}  // namespace win32
