// Starts an installed zembrul.exe the way the shell does, from the program
// itself or from a shortcut (.lnk, whose target is read through the shell's
// IShellLink), and checks it as a user would: its window shows, closing it
// from its system menu ends it, and it exits 0. Run by the package tests
// (tests/packages/) under Wine.
//
//   zembrul_start_check.exe PROGRAM.exe | SHORTCUT.lnk
#include <cstdio>
#include <exception>
#include <string>

#include "outside_user.h"
#include "shell/product.h"

#include <objbase.h>
#include <shlobj.h>

namespace {

// The shortcut's target, or an empty text when it has none.
std::wstring targetOf(const std::wstring& shortcut) {
    std::wstring target;
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return target;
    IShellLinkW* link = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&link)))) {
        IPersistFile* file = nullptr;
        if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
            wchar_t path[MAX_PATH] = L"";
            if (SUCCEEDED(file->Load(shortcut.c_str(), STGM_READ)) &&
                SUCCEEDED(link->GetPath(path, MAX_PATH, nullptr, 0)))
                target = path;
            file->Release();
        }
        link->Release();
    }
    CoUninitialize();
    return target;
}

bool endsWith(const std::wstring& text, const std::wstring& tail) {
    return text.size() >= tail.size() && lstrcmpiW(text.c_str() + text.size() - tail.size(), tail.c_str()) == 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: zembrul_start_check PROGRAM.exe | SHORTCUT.lnk\n");
        return 2;
    }
    std::wstring program = argv[1];
    if (endsWith(program, L".lnk")) {
        program = targetOf(argv[1]);
        if (program.empty()) {
            std::fprintf(stderr, "%s: not a shortcut with a target\n", outside::narrow(argv[1]).c_str());
            return 1;
        }
        std::printf("shortcut target: %s\n", outside::narrow(program).c_str());
    }
    const std::string name = outside::narrow(program);
    try {
        outside::Program started(program, outside::wide(product::kWindowCaption));
        if (!started.waitWindow(30000)) {
            std::fprintf(stderr, "%s: its window never showed\n", name.c_str());
            return 1;
        }
        std::printf("%s: its window is shown\n", name.c_str());
        // As the user closes it: the close item of the window's system menu.
        PostMessageW(started.window(), WM_SYSCOMMAND, SC_CLOSE, 0);
        DWORD status = STILL_ACTIVE;
        if (!started.waitExit(20000) || !GetExitCodeProcess(started.process(), &status) || status != 0) {
            std::fprintf(stderr, "%s: closed, it did not end with status 0 (%lu)\n", name.c_str(), status);
            return 1;
        }
        std::printf("%s: closed from its system menu, exit status 0\n", name.c_str());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
