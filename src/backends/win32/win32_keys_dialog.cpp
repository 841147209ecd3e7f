/*
 * Shows a modal dialog with one hot-key field per action and hands the chosen combinations back
 * through KeysDialog. runKeysDialog builds the window around a State on its own stack and pumps
 * messages until State::done is set. dialogProc finds that State through the window's user data
 * and passes button clicks to State::command, where the caller's confirm callback may refuse the
 * keys and keep the dialog open. The caller's keys change only once a choice is accepted.
 */
#include "backends/win32/win32_keys_dialog.h"

#include "backends/win32/win32_dpi.h"
#include "backends/win32/win32_text.h"

#include <windows.h>
#include <commctrl.h>

namespace win32 {

namespace {

constexpr wchar_t kDialogClass[] = L"ZembrulKeysDialog";
// Labels take 200 + the row, so the two ranges stay apart for up to 100 rows.
constexpr int kFieldId = 100;  // + the row
constexpr int kDefaultsId = 10;
constexpr int kNoteId = 11;

// The layout, in 96-DPI units.
constexpr int kMargin = 12, kLabelWidth = 100, kFieldLeft = 120, kFieldWidth = 160, kRowHeight = 21, kRowPitch = 30;
// 120 + 160 + 12 = 292 units.
constexpr int kClientWidth = kFieldLeft + kFieldWidth + kMargin;
constexpr int kNoteHeight = 52, kButtonWidth = 75, kButtonHeight = 25, kDefaultsWidth = 80;

// RegisterHotKey's modifiers against the hot-key control's.
WORD fieldValue(const KeyCombination& k) {
    // The two sets of flags differ in their bits: Shift is 4 for RegisterHotKey and 1 for the
    // control, Alt is 1 and 4, so a plain copy would swap them. The key goes in the low byte and
    // the flags in the high one: Shift+F8 (key 0x77) gives 0x0177. Modifiers the control has no
    // flag for are dropped.
    BYTE flags = 0;
    if (k.modifiers & MOD_SHIFT) flags |= HOTKEYF_SHIFT;
    if (k.modifiers & MOD_CONTROL) flags |= HOTKEYF_CONTROL;
    if (k.modifiers & MOD_ALT) flags |= HOTKEYF_ALT;
    return k.key ? MAKEWORD(static_cast<BYTE>(k.key), flags) : 0;
}

KeyCombination combinationOf(WORD value) {
    const BYTE flags = HIBYTE(value);
    KeyCombination k;
    k.key = LOBYTE(value);
    // Modifiers held without a key are no combination; this matches the 0 fieldValue gives for an
    // empty one.
    if (!k.key) return {};
    if (flags & HOTKEYF_SHIFT) k.modifiers |= MOD_SHIFT;
    if (flags & HOTKEYF_CONTROL) k.modifiers |= MOD_CONTROL;
    if (flags & HOTKEYF_ALT) k.modifiers |= MOD_ALT;
    return k;
}

// The window keeps a plain pointer to this, so it must outlive the window.
struct State {
    KeysDialog& dialog;
    HWND owner;
    // Null until CreateWindowExW has returned, though messages reach dialogProc before that.
    HWND hwnd = nullptr;
    // Owned here: layOut replaces it, and runKeysDialog deletes the last one after the window is
    // gone.
    HFONT font = nullptr;
    // done ends the message loop; confirmed is the result, and stays false on cancel or quit.
    bool done = false, confirmed = false;

    int dpi() const { return dpiOf(hwnd); }
    int px(int length) const { return scaled(length, dpi()); }
    int rows() const { return static_cast<int>(dialog.actions.size()); }
    int noteTop() const { return kMargin + rows() * kRowPitch; }
    int buttonsTop() const { return noteTop() + kNoteHeight + 8; }
    // With two rows the note starts at 12 + 60 = 72 and the buttons at 72 + 52 + 8 = 132, so the
    // height is 132 + 25 + 12 = 169.
    int clientHeight() const { return buttonsTop() + kButtonHeight + kMargin; }

    HWND field(int row) const { return GetDlgItem(hwnd, kFieldId + row); }
    bool isField(HWND w) const {
        for (int i = 0; i < rows(); ++i)
            if (w && w == field(i)) return true;
        return false;
    }

    void setFields(const std::vector<KeyCombination>& keys) {
        // Rows beyond the end of keys keep what they show, and surplus keys are ignored.
        for (int i = 0; i < rows() && i < static_cast<int>(keys.size()); ++i)
            SendMessageW(field(i), HKM_SETHOTKEY, fieldValue(keys[static_cast<size_t>(i)]), 0);
    }
    // One entry per row in the order of dialog.actions, with an empty combination where a field is
    // blank.
    std::vector<KeyCombination> fields() const {
        std::vector<KeyCombination> keys;
        for (int i = 0; i < rows(); ++i)
            keys.push_back(combinationOf(static_cast<WORD>(SendMessageW(field(i), HKM_GETHOTKEY, 0, 0))));
        return keys;
    }
    void setNote(const std::string& text) {
        SetDlgItemTextW(hwnd, kNoteId, toWide(text).c_str());
    }

    // Every child at the window's DPI, in its font.
    void layOut() {
        if (font) DeleteObject(font);
        const vcl::TFont& f = dialog.font;
        font = CreateFontW(px(f.Height), 0, 0, 0, f.Bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                           static_cast<DWORD>(f.Charset), OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                           DEFAULT_PITCH | FF_DONTCARE, toWide(f.Name).c_str());
        // Takes layout units and scales each value itself, so callers must not pass pixels.
        auto put = [&](HWND child, int x, int y, int w, int h) {
            SetWindowPos(child, nullptr, px(x), px(y), px(w), px(h), SWP_NOZORDER | SWP_NOACTIVATE);
            SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
        };
        for (int i = 0; i < rows(); ++i) {
            const int top = kMargin + i * kRowPitch;
            // The label's text sits level with the field's.
            put(GetDlgItem(hwnd, 200 + i), kMargin, top + 4, kLabelWidth, kRowHeight - 4);
            put(field(i), kFieldLeft, top, kFieldWidth, kRowHeight);
        }
        put(GetDlgItem(hwnd, kNoteId), kMargin, noteTop(), kClientWidth - 2 * kMargin, kNoteHeight);
        const int top = buttonsTop();
        put(GetDlgItem(hwnd, kDefaultsId), kMargin, top, kDefaultsWidth, kButtonHeight);
        put(GetDlgItem(hwnd, IDOK), kClientWidth - kMargin - 2 * kButtonWidth - 8, top, kButtonWidth, kButtonHeight);
        put(GetDlgItem(hwnd, IDCANCEL), kClientWidth - kMargin - kButtonWidth, top, kButtonWidth, kButtonHeight);
    }

    void command(int id) {
        if (id == IDOK) {
            const std::vector<KeyCombination> keys = fields();
            // An empty string accepts the keys, and so does having no callback. Any other text is
            // the reason shown in the note.
            const std::string refusal = dialog.confirm ? dialog.confirm(keys) : std::string();
            if (!refusal.empty()) {
                setNote(refusal);
                return;
            }
            dialog.keys = keys;
            confirmed = done = true;
        } else if (id == IDCANCEL) {
            done = true;
        } else if (id == kDefaultsId) {
            // Only the fields change here; the defaults still have to be confirmed like any other
            // choice.
            setFields(dialog.defaults);
            setNote({});
            SetFocus(field(0));
        }
    }
};

LRESULT CALLBACK dialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Stored at WM_NCCREATE so that later messages find the State. Messages that come earlier see
    // null and get the default handling.
    if (msg == WM_NCCREATE)
        SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams));
    auto* state = reinterpret_cast<State*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!state) return DefWindowProcW(hwnd, msg, wParam, lParam);
    switch (msg) {
        case WM_COMMAND:
            // BN_CLICKED is 0, so other notifications, such as a hot-key field's EN_CHANGE, are
            // not taken for commands.
            if (HIWORD(wParam) == BN_CLICKED || lParam == 0) state->command(LOWORD(wParam));
            return 0;
        // Handled as a cancel, because the default handling would destroy the window before the
        // owner is enabled again.
        case WM_CLOSE: state->command(IDCANCEL); return 0;
        case WM_CTLCOLORSTATIC:
            // What the program says about the keys chosen is in red.
            if (reinterpret_cast<HWND>(lParam) == GetDlgItem(hwnd, kNoteId))
                SetTextColor(reinterpret_cast<HDC>(wParam), RGB(0xFF, 0, 0));
            SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_BTNFACE));
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
        case WM_DPICHANGED: {
            // Must come before layOut, which scales by what dpiOf returns for this window.
            setDpiOf(hwnd, HIWORD(wParam));
            const RECT& r = *reinterpret_cast<const RECT*>(lParam);
            SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
            state->layOut();
            return 0;
        }
        default: break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void registerClass() {
    // The static makes registration happen once per process, however often the dialog is opened.
    static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = dialogProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = kDialogClass;
        return RegisterClassExW(&wc) != 0;
    }();
    (void)registered;
}

// Made with no size or place; layOut gives both, along with the font. For a child window the menu
// argument carries its id.
HWND child(HWND parent, const wchar_t* cls, const std::string& text, DWORD style, int id, DWORD exStyle = 0) {
    return CreateWindowExW(exStyle, cls, toWide(text).c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
}

}  // namespace

// True only when the keys were accepted; false on cancel, on quit, or when the window cannot be
// made.
bool runKeysDialog(void* ownerWindow, KeysDialog& dialog) {
    registerClass();
    HWND owner = static_cast<HWND>(ownerWindow);
    State state{dialog, owner};
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    // Above its owner, which stays on top of other windows.
    const DWORD exStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT |
                          (owner && (GetWindowLongPtrW(owner, GWL_EXSTYLE) & WS_EX_TOPMOST) ? WS_EX_TOPMOST : 0);
    HWND hwnd = CreateWindowExW(exStyle, kDialogClass, toWide(dialog.title).c_str(), style, 0, 0, 0, 0, owner, nullptr,
                                GetModuleHandleW(nullptr), &state);
    if (!hwnd) return false;
    // Needed before the fields are filled or laid out, since State finds its children and its DPI
    // through this handle.
    state.hwnd = hwnd;
    // The owner's scale, until the system says the dialog sits on another.
    setDpiOf(hwnd, owner ? dpiOf(owner) : queryDpi(hwnd));

    // Made in tab order: the fields, then confirm, cancel, the defaults.
    for (int i = 0; i < state.rows(); ++i) {
        child(hwnd, L"STATIC", dialog.actions[static_cast<size_t>(i)], SS_LEFT | SS_NOPREFIX, 200 + i);
        child(hwnd, HOTKEY_CLASSW, {}, WS_TABSTOP, kFieldId + i, WS_EX_CLIENTEDGE);
    }
    child(hwnd, L"STATIC", dialog.note, SS_LEFT | SS_NOPREFIX, kNoteId);
    child(hwnd, L"BUTTON", dialog.ok, BS_DEFPUSHBUTTON | WS_TABSTOP, IDOK);
    child(hwnd, L"BUTTON", dialog.cancel, BS_PUSHBUTTON | WS_TABSTOP, IDCANCEL);
    child(hwnd, L"BUTTON", dialog.restoreDefaults, BS_PUSHBUTTON | WS_TABSTOP, kDefaultsId);
    state.setFields(dialog.keys);
    state.layOut();

    // Centred over the owner, or on the screen without one.
    const int dpi = state.dpi();
    // Two rows at 144 DPI need a client area of 438 by 254 pixels, to which the frame is then
    // added.
    RECT r{0, 0, scaled(kClientWidth, dpi), scaled(state.clientHeight(), dpi)};
    adjustWindowRect(&r, style, exStyle, dpi);
    RECT around;
    if (!owner || !GetWindowRect(owner, &around)) SystemParametersInfoW(SPI_GETWORKAREA, 0, &around, 0);
    const int w = r.right - r.left, h = r.bottom - r.top;
    SetWindowPos(hwnd, nullptr, (around.left + around.right - w) / 2, (around.top + around.bottom - h) / 2, w, h,
                 SWP_NOZORDER | SWP_NOACTIVATE);

    // Disabled only now, so the early return above leaves the owner usable.
    if (owner) EnableWindow(owner, FALSE);
    ShowWindow(hwnd, SW_SHOW);
    SetForegroundWindow(hwnd);
    SetFocus(state.field(0));

    bool quit = false;
    WPARAM quitCode = 0;
    MSG msg;
    while (!state.done) {
        // The null window takes messages for the whole thread, so the owner's timers and painting
        // go on while the dialog is up.
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got <= 0) {
            // 0 is WM_QUIT and -1 an error; both end the loop, but only the quit is passed on.
            quit = got == 0;
            quitCode = msg.wParam;
            break;
        }
        // Our own hot keys never reach a field: the system hands them to the
        // owner. Typed into a field, they are what the user chose.
        if (msg.message == WM_HOTKEY && msg.hwnd == owner && state.isField(GetFocus())) {
            // lParam holds the modifiers in its low word and the key in its high word.
            KeyCombination k{static_cast<uint32_t>(LOWORD(msg.lParam)) & ~static_cast<uint32_t>(MOD_NOREPEAT),
                             HIWORD(msg.lParam)};
            SendMessageW(GetFocus(), HKM_SETHOTKEY, fieldValue(k), 0);
            // Not dispatched, so the owner does not also act on the hot key.
            continue;
        }
        // Handles Tab, Enter and Escape, and dispatches the messages it takes, so those must not
        // be dispatched again.
        if (IsDialogMessageW(hwnd, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }

    // The owner first, so that the focus goes back to it and not to
    // another program's window.
    if (owner) {
        EnableWindow(owner, TRUE);
        SetActiveWindow(owner);
    }
    DestroyWindow(hwnd);
    // The system may reuse the handle value, and a new window would then inherit this one's DPI.
    setDpiOf(hwnd, 0);
    if (state.font) DeleteObject(state.font);
    // GetMessageW has consumed the WM_QUIT, so it is posted again for the loop outside.
    if (quit) PostQuitMessage(static_cast<int>(quitCode));
    return state.confirmed;
}

}  // namespace win32
