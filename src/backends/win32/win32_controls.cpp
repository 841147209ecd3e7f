#include "backends/win32/win32_controls.h"

#include <windows.h>
#include <commctrl.h>

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "backends/win32/win32_dpi.h"
#include "backends/win32/win32_text.h"
#include "vcl/sysutils.h"

namespace win32 {

namespace {

using vcl::Property;
using vcl::TControl;

COLORREF colourOf(vcl::TColor c) {
    if (c & 0x80000000) return GetSysColor(static_cast<int>(c & 0xFF));
    return static_cast<COLORREF>(c);
}

// One GDI font per distinct stored font and DPI, kept for the program's
// life. The stored height is in pixels at 96 DPI.
HFONT fontFor(const vcl::TFont& f, int dpi) {
    static std::map<std::tuple<std::string, int, bool, int>, HFONT> fonts;
    auto key = std::make_tuple(f.Name, f.Height, f.Bold, dpi);
    auto it = fonts.find(key);
    if (it != fonts.end()) return it->second;
    HFONT font = CreateFontW(scaled(f.Height, dpi), 0, 0, 0, f.Bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                             static_cast<DWORD>(f.Charset), OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                             DEFAULT_PITCH | FF_DONTCARE, toWide(f.Name).c_str());
    fonts.emplace(key, font);
    return font;
}

HBRUSH faceBrush() {
    static HBRUSH brush = GetSysColorBrush(COLOR_BTNFACE);
    return brush;
}

// The hint of a control: a tooltip window of its own, owning the text it
// points into for as long as it lives.
class Hint {
public:
    Hint(HWND parent, HWND child, const std::string& text) : text_(toWide(text)) {
        tip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, parent, nullptr, GetModuleHandleW(nullptr),
                               nullptr);
        if (!tip_) return;
        TOOLINFOW info{};
        info.cbSize = sizeof info;
        info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        info.hwnd = parent;
        info.uId = reinterpret_cast<UINT_PTR>(child);
        info.lpszText = text_.data();
        SendMessageW(tip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
    }
    ~Hint() {
        if (tip_) DestroyWindow(tip_);
    }
    Hint(const Hint&) = delete;
    Hint& operator=(const Hint&) = delete;

private:
    std::wstring text_;
    HWND tip_ = nullptr;
};

// The native windows that stand for controls, each with its control. The
// messages that name a window (WM_CONTEXTMENU, WM_SETCURSOR, notifications)
// may name the main window itself, a system child or another process's
// window: only a window listed here is read as a control. A window's user
// data cannot tell, as the main window's holds the toolkit.
std::unordered_map<HWND, TControl*>& controlWindows() {
    static std::unordered_map<HWND, TControl*> all;
    return all;
}

class Peer : public vcl::ControlPeer {
public:
    Peer(TControl& control, HWND hwnd) : control_(control), hwnd_(hwnd) {
        controlWindows()[hwnd_] = &control;
        SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(fontFor(control.Look.Font, dpi())), FALSE);
        if (control.Look.ShowHint && !control.Look.Hint.empty())
            hint_ = std::make_unique<Hint>(GetParent(hwnd_), hwnd_, control.Look.Hint);
    }
    ~Peer() override {
        hint_.reset();
        // No message finds the control once its peer is gone.
        controlWindows().erase(hwnd_);
        DestroyWindow(hwnd_);
    }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    void changed(Property what) override {
        switch (what) {
            case Property::Bounds: place(); break;
            case Property::Visible: ShowWindow(hwnd_, control_.Visible() ? SW_SHOWNA : SW_HIDE); break;
            case Property::Enabled: EnableWindow(hwnd_, control_.Enabled()); break;
            case Property::ZOrder:
                SetWindowPos(hwnd_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
                break;
            default: update(what); break;
        }
    }

    virtual void command(unsigned code) {
        if (code == BN_CLICKED || code == STN_CLICKED) control_.Click();
    }

    // The window moved to a monitor of another scale.
    virtual void rescale() {
        SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(fontFor(control_.Look.Font, dpi())), FALSE);
        place();
    }

protected:
    int dpi() const { return dpiOf(GetParent(hwnd_)); }
    int px(int layoutLength) const { return scaled(layoutLength, dpi()); }

    // The stored bounds at the window's DPI.
    void place() {
        SetWindowPos(hwnd_, nullptr, px(control_.Left()), px(control_.Top()), px(control_.Width()),
                     px(control_.Height()), SWP_NOZORDER | SWP_NOACTIVATE);
    }

    virtual void update(Property what) {
        if (what == Property::Caption) {
            SetWindowTextW(hwnd_, nativeText(control_.Caption()).c_str());
            // Transparent labels leave their old text behind otherwise.
            RECT r{px(control_.Left()), px(control_.Top()), px(control_.Left() + control_.Width()),
                   px(control_.Top() + control_.Height())};
            InvalidateRect(GetParent(hwnd_), &r, TRUE);
        }
    }

    TControl& control_;
    HWND hwnd_;

private:
    std::unique_ptr<Hint> hint_;
};

// Radio and check buttons: the control decides the checked state.
template <class Control>
class CheckPeer : public Peer {
public:
    CheckPeer(Control& control, HWND hwnd) : Peer(control, hwnd), button_(control) { setCheck(control.Checked()); }
    void command(unsigned code) override {
        if (code != BN_CLICKED) return;
        control_.Click();
        update(Property::Checked);
    }

protected:
    void update(Property what) override {
        if (what != Property::Checked) return Peer::update(what);
        setCheck(button_.Checked());
    }

private:
    void setCheck(bool on) { SendMessageW(hwnd_, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0); }
    Control& button_;
};

class EditPeer : public Peer {
public:
    using Peer::Peer;
    void command(unsigned code) override {
        if (code != EN_CHANGE) return;
        std::wstring text(static_cast<size_t>(GetWindowTextLengthW(hwnd_)) + 1, L'\0');
        text.resize(static_cast<size_t>(GetWindowTextW(hwnd_, text.data(), static_cast<int>(text.size()))));
        control_.SetText(toUtf8(text));
    }

protected:
    void update(Property what) override {
        if (what != Property::Caption) return;
        std::wstring wanted = toWide(control_.Text());
        std::wstring shown(static_cast<size_t>(GetWindowTextLengthW(hwnd_)) + 1, L'\0');
        shown.resize(static_cast<size_t>(GetWindowTextW(hwnd_, shown.data(), static_cast<int>(shown.size()))));
        if (shown != wanted) SetWindowTextW(hwnd_, wanted.c_str());
    }
};

class MemoPeer : public Peer {
public:
    MemoPeer(vcl::TMemo& memo, HWND hwnd) : Peer(memo, hwnd), memo_(memo) {
        update(Property::Lines);
        // The edit control shows a menu of its own on a right click; the
        // list's menu is the window's, so the click goes to the window.
        if (memo.Look.PopupMenu) SetWindowSubclass(hwnd_, &MemoPeer::forwardContextMenu, 0, 0);
    }
    ~MemoPeer() override { RemoveWindowSubclass(hwnd_, &MemoPeer::forwardContextMenu, 0); }

    void perform(vcl::TextCommand what) override {
        switch (what) {
            case vcl::TextCommand::Copy: SendMessageW(hwnd_, WM_COPY, 0, 0); break;
            case vcl::TextCommand::SelectAll: SendMessageW(hwnd_, EM_SETSEL, 0, -1); break;
        }
    }

protected:
    void update(Property what) override {
        if (what != Property::Lines) return;
        SetWindowTextW(hwnd_, nativeText(memo_.Lines().Text()).c_str());
        // Follow the newest line, as the list grows at the end.
        const auto end = static_cast<WPARAM>(GetWindowTextLengthW(hwnd_));
        SendMessageW(hwnd_, EM_SETSEL, end, static_cast<LPARAM>(end));
        SendMessageW(hwnd_, EM_SCROLLCARET, 0, 0);
    }

private:
    static LRESULT CALLBACK forwardContextMenu(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
        if (msg == WM_CONTEXTMENU)
            return SendMessageW(GetParent(hwnd), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), lParam);
        return DefSubclassProc(hwnd, msg, wParam, lParam);
    }

    vcl::TMemo& memo_;
};

// The system's hot-key control: it shows the combination pressed while it
// has the focus and tells its parent with EN_CHANGE. Its modifier flags are
// not RegisterHotKey's: HOTKEYF_SHIFT 1, HOTKEYF_CONTROL 2, HOTKEYF_ALT 4.
class HotKeyPeer : public Peer {
public:
    HotKeyPeer(vcl::THotKey& field, HWND hwnd) : Peer(field, hwnd), field_(field) { update(Property::HotKey); }

    void command(unsigned code) override {
        if (code != EN_CHANGE) return;
        const vcl::ShortCut pressed = shortCutOf(static_cast<WORD>(SendMessageW(hwnd_, HKM_GETHOTKEY, 0, 0)));
        if (!(pressed == field_.HotKey())) field_.KeysPressed(pressed);
    }

    static WORD fieldValue(const vcl::ShortCut& keys) {
        if (keys.empty()) return 0;
        BYTE flags = 0;
        if (keys.modifiers & MOD_SHIFT) flags |= HOTKEYF_SHIFT;
        if (keys.modifiers & MOD_CONTROL) flags |= HOTKEYF_CONTROL;
        if (keys.modifiers & MOD_ALT) flags |= HOTKEYF_ALT;
        return MAKEWORD(static_cast<BYTE>(keys.key), flags);
    }

    static vcl::ShortCut shortCutOf(WORD value) {
        vcl::ShortCut keys;
        keys.key = LOBYTE(value);
        if (!keys.key) return {};
        const BYTE flags = HIBYTE(value);
        if (flags & HOTKEYF_SHIFT) keys.modifiers |= MOD_SHIFT;
        if (flags & HOTKEYF_CONTROL) keys.modifiers |= MOD_CONTROL;
        if (flags & HOTKEYF_ALT) keys.modifiers |= MOD_ALT;
        return keys;
    }

protected:
    void update(Property what) override {
        if (what != Property::HotKey) return;
        const WORD wanted = fieldValue(field_.HotKey());
        if (static_cast<WORD>(SendMessageW(hwnd_, HKM_GETHOTKEY, 0, 0)) != wanted)
            SendMessageW(hwnd_, HKM_SETHOTKEY, wanted, 0);
    }

private:
    vcl::THotKey& field_;
};

class StatusBarPeer : public Peer {
public:
    StatusBarPeer(vcl::TStatusBar& bar, HWND hwnd) : Peer(bar, hwnd), bar_(bar) {
        setParts();
        update(Property::Panels);
    }

    void rescale() override {
        Peer::rescale();
        setParts();
    }

protected:
    void update(Property what) override {
        if (what != Property::Panels) return;
        for (int i = 0; i < bar_.PanelCount(); ++i) {
            // A leading tab centres a part's text.
            std::wstring text = (bar_.Panels(i).Alignment() == vcl::TAlignment::Center ? L"\t" : L"") +
                                toWide(bar_.Panels(i).Text());
            SendMessageW(hwnd_, SB_SETTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.c_str()));
        }
    }

private:
    void setParts() {
        std::vector<int> edges;
        int right = 0;
        for (int i = 0; i < bar_.PanelCount(); ++i) {
            right += bar_.Panels(i).Width();
            edges.push_back(i == bar_.PanelCount() - 1 ? -1 : px(right));  // the last one stretches
        }
        SendMessageW(hwnd_, SB_SETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data()));
        // The bar takes its height from its font and docks at the bottom.
        SendMessageW(hwnd_, WM_SIZE, 0, 0);
    }

    vcl::TStatusBar& bar_;
};

struct Native {
    const wchar_t* cls;
    DWORD style;
    DWORD exStyle;
};

DWORD labelStyle(const TControl& c) {
    const vcl::TControlLook& look = c.Look;
    DWORD style = SS_NOPREFIX | (c.OnClick ? SS_NOTIFY : 0);
    if (look.Alignment == vcl::TAlignment::Center) style |= SS_CENTER;
    else if (look.Alignment == vcl::TAlignment::RightJustify) style |= SS_RIGHT;
    else style |= look.WordWrap ? SS_LEFT : SS_LEFTNOWORDWRAP;
    return style;
}

Native nativeFor(const TControl& c) {
    const vcl::TControlLook& look = c.Look;
    const DWORD tab = look.TabOrder >= 0 ? WS_TABSTOP : 0;
    switch (c.Kind()) {
        case vcl::ControlKind::Label:
            // A transparent label is painted after the controls beneath it,
            // and over them: it lets them show through where it has no text.
            return {L"STATIC", labelStyle(c), look.Transparent ? static_cast<DWORD>(WS_EX_TRANSPARENT) : 0};
        case vcl::ControlKind::Button: return {L"BUTTON", BS_PUSHBUTTON | tab, 0};
        case vcl::ControlKind::Edit: return {L"EDIT", ES_AUTOHSCROLL | tab, WS_EX_CLIENTEDGE};
        case vcl::ControlKind::Memo:
            return {L"EDIT",
                    static_cast<DWORD>(ES_MULTILINE | ES_AUTOVSCROLL | (look.ReadOnly ? ES_READONLY : 0) |
                                       (look.ScrollBars == vcl::TScrollStyle::ssVertical ? WS_VSCROLL : 0)) |
                        tab,
                    WS_EX_CLIENTEDGE};
        case vcl::ControlKind::RadioButton: return {L"BUTTON", BS_RADIOBUTTON | tab, 0};
        case vcl::ControlKind::CheckBox: return {L"BUTTON", BS_CHECKBOX | tab, 0};
        case vcl::ControlKind::StatusBar: return {STATUSCLASSNAMEW, 0, 0};
        case vcl::ControlKind::HotKey: return {HOTKEY_CLASSW, tab, WS_EX_CLIENTEDGE};
    }
    return {};  // not reached: every kind has its case
}

std::unique_ptr<Peer> peerFor(TControl& control, HWND hwnd) {
    switch (control.Kind()) {
        case vcl::ControlKind::Label:
        case vcl::ControlKind::Button: return std::make_unique<Peer>(control, hwnd);
        case vcl::ControlKind::Edit: return std::make_unique<EditPeer>(control, hwnd);
        case vcl::ControlKind::Memo: return std::make_unique<MemoPeer>(static_cast<vcl::TMemo&>(control), hwnd);
        case vcl::ControlKind::RadioButton:
            return std::make_unique<CheckPeer<vcl::TRadioButton>>(static_cast<vcl::TRadioButton&>(control), hwnd);
        case vcl::ControlKind::CheckBox:
            return std::make_unique<CheckPeer<vcl::TCheckBox>>(static_cast<vcl::TCheckBox&>(control), hwnd);
        case vcl::ControlKind::StatusBar:
            return std::make_unique<StatusBarPeer>(static_cast<vcl::TStatusBar&>(control), hwnd);
        case vcl::ControlKind::HotKey: return std::make_unique<HotKeyPeer>(static_cast<vcl::THotKey&>(control), hwnd);
    }
    return nullptr;  // not reached
}

}  // namespace

std::wstring nativeText(const std::string& utf8) {
    std::wstring in = toWide(utf8), out;
    out.reserve(in.size());
    for (wchar_t ch : in) {
        if (ch == L'\n') out += L'\r';
        out += ch;
    }
    return out;
}

std::unique_ptr<vcl::ControlPeer> createControl(TControl& control, void* parent) {
    const Native n = nativeFor(control);
    const bool textless = control.Kind() == vcl::ControlKind::Memo || control.Kind() == vcl::ControlKind::StatusBar ||
                          control.Kind() == vcl::ControlKind::HotKey;
    const std::wstring text = textless ? std::wstring() : nativeText(control.Caption());
    // Labels draw where they overlap others (the red key names over the
    // instructions); the other controls keep to their own rectangle.
    const DWORD clip = control.Kind() == vcl::ControlKind::Label ? 0 : WS_CLIPSIBLINGS;
    const int dpi = dpiOf(parent);
    HWND hwnd = CreateWindowExW(n.exStyle, n.cls, text.c_str(),
                                WS_CHILD | n.style | (control.Visible() ? WS_VISIBLE : 0) | clip,
                                scaled(control.Left(), dpi), scaled(control.Top(), dpi),
                                scaled(control.Width(), dpi), scaled(control.Height(), dpi),
                                static_cast<HWND>(parent), nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!hwnd) {
        const DWORD code = GetLastError();
        vcl::RaiseOSError(code, systemMessage(code));
    }
    if (!control.Enabled()) EnableWindow(hwnd, FALSE);
    return peerFor(control, hwnd);
}

void rescaleControl(TControl& control) {
    // Every peer of a native child is one of ours.
    if (auto* peer = static_cast<Peer*>(control.Peer())) peer->rescale();
}

TControl* controlOf(void* hwnd) {
    const auto& all = controlWindows();
    const auto it = all.find(static_cast<HWND>(hwnd));
    return it == all.end() ? nullptr : it->second;
}

void* windowOfControl(const TControl& control) {
    for (const auto& [hwnd, c] : controlWindows())
        if (c == &control) return hwnd;
    return nullptr;
}

void onCommand(void* child, unsigned code) {
    TControl* control = controlOf(child);
    if (!control) return;
    // Every peer of a native child is one of ours.
    if (auto* peer = static_cast<Peer*>(control->Peer())) peer->command(code);
}

void* onStaticColour(void* child, void* dc) {
    TControl* control = controlOf(child);
    HDC hdc = static_cast<HDC>(dc);
    if (!control) return faceBrush();
    SetTextColor(hdc, colourOf(control->Look.Font.Color));
    if (control->Look.Transparent) {
        SetBkMode(hdc, TRANSPARENT);
        return GetStockObject(NULL_BRUSH);
    }
    SetBkColor(hdc, colourOf(control->Look.Color));
    return faceBrush();
}

}  // namespace win32
