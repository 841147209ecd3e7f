// Started through the shell by the shell-open tests, as the handler of a
// document or of an address. It writes what it was given to the file named
// in ZEMBRUL_SHELL_OPEN_LOG, when one is named, and signals the event named
// in ZEMBRUL_SHELL_OPEN_EVENT, which proves that the shell ran it.
#include <windows.h>
#include <shellapi.h>

int main() {
    wchar_t log[MAX_PATH];
    if (GetEnvironmentVariableW(L"ZEMBRUL_SHELL_OPEN_LOG", log, MAX_PATH)) {
        int argc = 0;
        wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
        HANDLE file = CreateFileW(log, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            for (int i = 1; i < argc; ++i) {
                char utf8[4096];
                const int n = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, utf8, sizeof utf8, nullptr, nullptr);
                DWORD written;
                if (n > 1) WriteFile(file, utf8, static_cast<DWORD>(n - 1), &written, nullptr);
                WriteFile(file, "\n", 1, &written, nullptr);
            }
            CloseHandle(file);
        }
    }
    wchar_t name[128];
    if (!GetEnvironmentVariableW(L"ZEMBRUL_SHELL_OPEN_EVENT", name, 128)) return 1;
    HANDLE ran = OpenEventW(EVENT_MODIFY_STATE, FALSE, name);
    if (!ran) return 1;
    SetEvent(ran);
    CloseHandle(ran);
    return 0;
}
