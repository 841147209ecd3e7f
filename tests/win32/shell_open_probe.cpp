// Started through the shell by the shell-open test. It signals the event the
// test names in the environment, which proves that the shell ran it.
#include <windows.h>

int main() {
    wchar_t name[128];
    if (!GetEnvironmentVariableW(L"ZEMBRUL_SHELL_OPEN_EVENT", name, 128)) return 1;
    HANDLE ran = OpenEventW(EVENT_MODIFY_STATE, FALSE, name);
    if (!ran) return 1;
    SetEvent(ran);
    CloseHandle(ran);
    return 0;
}
