// Point lists saved and loaded through the desktop's file dialog as a user
// does it: the real program as a separate process under a window manager
// (openbox, started by scripts/lib/with-wm), a real right click on the list,
// its menu chosen with the arrow keys, and the dialog the program opens (the
// GTK chooser, which FLTK shows where GTK 3 loads) answered with a typed
// path and Enter. What happened is asked of the system: the file's bytes,
// the clipboard where the list's 全选 and 复制 put its lines and where
// Ctrl+C puts a box, and the presses and releases that a window of the
// test's own receives.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "linux/button_log.h"
#include "processes.h"
#include "shell/product.h"
#include "support/x11_probe.h"
#include "user.h"

namespace {

using button_log::ButtonEvent;
using button_log::Clock;

// The list's menu, from the top: 复制, 全选, a separator, then these.
constexpr int kCopyItem = 1, kSelectAllItem = 2, kSaveItem = 3, kLoadItem = 4;
constexpr char kLeftKind[] = "_左键点击坐标";
constexpr char kRightKind[] = "_右键点击坐标";

std::string lineAt(int x, int y, const char* kind) { return std::to_string(x) + "|" + std::to_string(y) + kind; }

std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

bool waitFor(const std::function<bool()>& done, int timeoutMs) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (Clock::now() >= end) return false;
        bench::sleepMs(20);
    }
    return true;
}

// A saved file's bytes: the program writes it once its dialog has gone, so
// it may not be there yet when the dialog's window is; a save puts the whole
// file in place at once, so the first sight of it is the whole of it.
std::string savedBytes(const std::string& path) {
    waitFor([&] { return std::filesystem::exists(path); }, 5000);
    return readBytes(path);
}

// A property of a window as raw items; empty when it has none.
std::vector<unsigned char> propertyOf(Display* d, Window w, const char* name, Atom type, int& format) {
    Atom actual;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::vector<unsigned char> bytes;
    format = 0;
    if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 1 << 16, False, type, &actual, &format, &count,
                           &after, &data) == Success &&
        data) {
        const size_t itemSize = format == 32 ? sizeof(long) : static_cast<size_t>(format / 8);
        bytes.assign(data, data + count * itemSize);
    }
    if (data) XFree(data);
    return bytes;
}

std::vector<long> longsOf(Display* d, Window w, const char* name, Atom type) {
    int format;
    const std::vector<unsigned char> bytes = propertyOf(d, w, name, type, format);
    if (format != 32) return {};
    const long* items = reinterpret_cast<const long*>(bytes.data());
    return {items, items + bytes.size() / sizeof(long)};
}

std::string textOf(Display* d, Window w, const char* name, Atom type) {
    int format;
    const std::vector<unsigned char> bytes = propertyOf(d, w, name, type, format);
    return format == 8 ? std::string(bytes.begin(), bytes.end()) : std::string();
}

// Whether the keyboard focus is on `w` or inside it.
bool hasFocus(Display* d, Window w) {
    Window focus;
    int revert;
    XGetInputFocus(d, &focus, &revert);
    while (focus != None && focus != PointerRoot && focus != DefaultRootWindow(d)) {
        if (focus == w) return true;
        Window root, parent, *children = nullptr;
        unsigned n;
        if (!XQueryTree(d, focus, &root, &parent, &children, &n)) return false;
        if (children) XFree(children);
        focus = parent;
    }
    return false;
}

// Whether no client holds the pointer: a window manager that grabs the
// buttons holds it from a press until it passes the press on.
bool pointerFree(Display* d) {
    if (XGrabPointer(d, DefaultRootWindow(d), False, 0, GrabModeAsync, GrabModeAsync, None, None, CurrentTime) !=
        GrabSuccess)
        return false;
    XUngrabPointer(d, CurrentTime);
    XSync(d, False);
    return true;
}

// Whether a popup menu of the process shows: a top-level window of it that
// says it is one.
bool menuOfShows(Display* d, pid_t pid) {
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) return false;
    const long menuType = static_cast<long>(XInternAtom(d, "_NET_WM_WINDOW_TYPE_MENU", False));
    bool shows = false;
    for (unsigned i = 0; i < n && !shows; ++i) {
        XWindowAttributes a{};
        shows = XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable &&
                longsOf(d, children[i], "_NET_WM_WINDOW_TYPE", XA_ATOM) == std::vector<long>{menuType} &&
                longsOf(d, children[i], "_NET_WM_PID", XA_CARDINAL) == std::vector<long>{pid};
    }
    if (children) XFree(children);
    return shows;
}

// What the clipboard holds after `copy` ran, as the X server hands it to
// any client that asks (UTF-8). The test owns the clipboard first, so that
// only a copy made by `copy` can answer.
std::string clipboardAfter(Display* d, const std::function<void()>& copy) {
    const Window own = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
    const Atom into = XInternAtom(d, "ZEMBRUL_TEST_CLIPBOARD", False);
    XSetSelectionOwner(d, clipboard, own, CurrentTime);
    XSync(d, False);
    copy();
    std::string text = "(nothing copied)";
    if (waitFor([&] { return XGetSelectionOwner(d, clipboard) != own; }, 5000)) {
        XConvertSelection(d, clipboard, XInternAtom(d, "UTF8_STRING", False), into, own, CurrentTime);
        XFlush(d);
        XEvent e;
        if (waitFor([&] { return XCheckTypedWindowEvent(d, own, SelectionNotify, &e) == True; }, 5000))
            text = e.xselection.property == None ? "(refused)"
                                                 : textOf(d, own, "ZEMBRUL_TEST_CLIPBOARD", AnyPropertyType);
        else
            text = "(no answer)";
    }
    XDestroyWindow(d, own);
    XSync(d, False);
    return text;
}

class ListFiles : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(d, nullptr);
        if (!std::getenv("ZEMBRUL_WM_PID")) GTEST_SKIP() << "run by scripts/lib/with-wm";
        ASSERT_TRUE(waitFor([&] { return targets.managerRunning(); }, 30000)) << "no window manager took the screen";
        // The product page the program opens on its way out goes nowhere.
        setenv("PATH", (std::string(ZEMBRUL_STAND_INS) + ":" + std::getenv("PATH")).c_str(), 1);
        char pattern[] = "/tmp/zembrul-lists-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;

        // A window mapped while the manager still starts may never be taken
        // in: one of the test's own first, mapped again until it is.
        const Window settle = targets.open("zembrul test settle", {0, 0, 60, 60});
        for (int attempt = 0; attempt < 6 && !waitFor([&] { return targets.managed(settle); }, 5000); ++attempt) {
            XUnmapWindow(d, settle);
            XMapWindow(d, settle);
            XFlush(d);
        }
        ASSERT_TRUE(targets.managed(settle)) << "the manager takes no window in";
        XDestroyWindow(d, settle);
        XFlush(d);

        program = bench::Child({ZEMBRUL_PROGRAM}, false);
        ASSERT_TRUE(waitFor([&] {
            window = user.findWindow(product::kWindowCaption, 0);
            return window && targets.managed(window);
        }, 20000)) << "the program's window never showed";
        targets.read(300);  // placement settles
        user.useWindow(window);
    }

    void TearDown() override {
        if (window) {
            user.closeWindow();
            EXPECT_EQ(program.waitExit(20000), 0);
        }
        if (!folder.empty()) std::filesystem::remove_all(folder);
    }

    // Where a control of the window is on the screen.
    bench::Rect onScreen(const std::string& control) {
        const button_log::Rect client = targets.onScreen(window);
        bench::Rect r = bench::storedRect(control);
        r.left += client.x;
        r.top += client.y;
        return r;
    }

    // A right click on the list, then the menu's `nth` item chosen with
    // the arrow keys and Enter.
    ::testing::AssertionResult chooseFromListMenu(int nth) {
        // A menu just closed may still hold the pointer a moment.
        if (!waitFor([&] { return pointerFree(d); }, 5000))
            return ::testing::AssertionFailure() << "another client holds the pointer";
        const bench::Rect list = onScreen("mmo1");
        user.moveTo(list.centreX(), list.centreY());
        user.click(3);
        if (!waitFor([&] { return menuOfShows(d, program.pid()); }, 5000))
            return ::testing::AssertionFailure() << "no menu on a right click on the list";
        for (int i = 0; i < nth; ++i) keys.tap("Down");
        keys.tap("Return");
        if (!waitFor([&] { return !menuOfShows(d, program.pid()); }, 5000))
            return ::testing::AssertionFailure() << "the menu stayed";
        return ::testing::AssertionSuccess();
    }

    // The list's text as 全选 and 复制 put it on the clipboard.
    std::string listText() {
        if (!chooseFromListMenu(kSelectAllItem)) return "(no menu)";
        return clipboardAfter(d, [&] { EXPECT_TRUE(chooseFromListMenu(kCopyItem)); });
    }

    // The list as it shows on the screen.
    std::vector<unsigned long> listPixels() {
        const bench::Rect list = bench::storedRect("mmo1");
        std::vector<unsigned long> pixels;
        XImage* image = XGetImage(d, window, list.left, list.top, static_cast<unsigned>(list.width),
                                  static_cast<unsigned>(list.height), AllPlanes, ZPixmap);
        if (!image) return pixels;
        for (int y = 0; y < list.height; ++y)
            for (int x = 0; x < list.width; ++x) pixels.push_back(XGetPixel(image, x, y));
        XDestroyImage(image);
        return pixels;
    }

    // Ctrl+letter with the pointer at (x, y), as the user records a point.
    // The program reads the pointer when the key reaches it: the hand stays
    // until the list on the screen shows a change.
    ::testing::AssertionResult recordAt(int x, int y, char letter) {
        const std::vector<unsigned long> before = listPixels();
        user.moveTo(x, y);
        user.sync();
        user.ctrlKey(letter);
        if (!waitFor([&] { return listPixels() != before; }, 5000))
            return ::testing::AssertionFailure() << "Ctrl+" << letter << " changed nothing in the list";
        return ::testing::AssertionSuccess();
    }

    // The file dialog titled `title`, once it has the keyboard: the
    // desktop's own, the GTK chooser (its window's role says so).
    ::testing::AssertionResult waitFileDialog(const char* title) {
        Window dialog = 0;
        if (!waitFor([&] {
                dialog = user.findWindow(title, 0);
                return dialog && hasFocus(d, dialog);
            }, 20000))
            return ::testing::AssertionFailure() << "no dialog " << title << " with the keyboard focus";
        const std::string role = textOf(d, dialog, "WM_WINDOW_ROLE", XA_STRING);
        if (role != "GtkFileChooserDialog")
            return ::testing::AssertionFailure() << "not the GTK chooser (role '" << role << "'): is GTK 3 installed?";
        return ::testing::AssertionSuccess();
    }

    ::testing::AssertionResult waitGone(const char* title) {
        if (!waitFor([&] { return user.findWindow(title, 0) == 0; }, 10000))
            return ::testing::AssertionFailure() << title << " stayed";
        return ::testing::AssertionSuccess();
    }

    // 载入坐标列表… from the list's menu; the path typed into the dialog
    // (its first "/" opens the location field), then Enter.
    ::testing::AssertionResult loadThroughTheDialog(const std::string& path) {
        if (auto chosen = chooseFromListMenu(kLoadItem); !chosen) return chosen;
        if (auto opened = waitFileDialog("载入坐标列表"); !opened) return opened;
        keys.typeText(path);
        keys.tap("Return");
        return waitGone("载入坐标列表");
    }

    button_log::Targets targets;
    Display* d = targets.display();
    bench::User user;
    x11::Probe keys;
    bench::Child program;
    Window window = 0;
    std::string folder;
};

// The name field holds the offered name, its stem selected: Ctrl+A and a
// full path replace it. The next save opens where that one went, so Enter
// on the offered name saves beside it.
TEST_F(ListFiles, SavedThroughTheDesktopsDialogTheFileHoldsTheListsLines) {
    ASSERT_TRUE(recordAt(100, 120, 'q'));
    ASSERT_TRUE(recordAt(1150, 930, 'w'));
    const std::string lines = lineAt(100, 120, kLeftKind) + "\n" + lineAt(1150, 930, kRightKind) + "\n";
    EXPECT_EQ(listText(), lines);

    const std::string path = folder + "/two points.txt";
    ASSERT_TRUE(chooseFromListMenu(kSaveItem));
    ASSERT_TRUE(waitFileDialog("保存坐标列表"));
    keys.type(platform::MOD_CONTROL, 'A');
    keys.typeText(path);
    keys.tap("Return");
    ASSERT_TRUE(waitGone("保存坐标列表"));
    EXPECT_EQ(savedBytes(path), lines);

    ASSERT_TRUE(chooseFromListMenu(kSaveItem));
    ASSERT_TRUE(waitFileDialog("保存坐标列表"));
    keys.tap("Return");
    ASSERT_TRUE(waitGone("保存坐标列表"));
    EXPECT_EQ(savedBytes(folder + "/坐标列表.txt"), lines);
    // Nothing else was left in the folder (no temporary file).
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++files;
    EXPECT_EQ(files, 2);
}

// A list of the test's own, loaded through the dialog: Start at rate 5, then
// Ctrl+Z. Every pass double-clicks the first point with the left button and
// the second with the right, and the pass under way at the stop finishes.
TEST_F(ListFiles, LoadedThroughTheDesktopsDialogTheListIsClickedPassByPass) {
    const Window target = targets.open("zembrul test target", {880, 640, 330, 300});
    ASSERT_TRUE(waitFor([&] {
        targets.read(20);
        return targets.managed(target);
    }, 10000)) << "the manager never took the target in";
    targets.read(300);
    const button_log::Rect at = targets.onScreen(target);
    const button_log::Rect programRect = targets.onScreen(window);
    const int x1 = at.x + 60, y1 = at.y + 70, x2 = at.x + 250, y2 = at.y + 220;
    ASSERT_FALSE(programRect.contains(x1, y1) || programRect.contains(x2, y2)) << "the window covers the target";
    const std::string path = folder + "/clicks.txt";
    std::ofstream(path) << lineAt(x1, y1, kLeftKind) << "\n" << lineAt(x2, y2, kRightKind) << "\n";

    ASSERT_TRUE(loadThroughTheDialog(path));
    // The rate: a click into its box, and once the window has the keyboard
    // and has the click (the manager holds the pointer until it passes the
    // press on), the new number.
    user.clickControl("edt1");
    ASSERT_TRUE(waitFor([&] { return hasFocus(d, window) && pointerFree(d); }, 5000)) << "the click never arrived";
    user.replaceText("5");
    targets.read(100);
    targets.log.clear();
    user.clickControl("Button2");
    targets.read(1500);
    user.ctrlKey('z');
    targets.read(5000, 600);  // until no press or release has come for 0.6 s

    const std::vector<ButtonEvent> pass = {
        {true, 1, x1, y1}, {false, 1, x1, y1}, {true, 1, x1, y1}, {false, 1, x1, y1},
        {true, 3, x2, y2}, {false, 3, x2, y2}, {true, 3, x2, y2}, {false, 3, x2, y2},
    };
    EXPECT_GE(targets.log.size(), pass.size() * 2)
        << targets.log.size() << " events: fewer than two passes in 1.5 s at rate 5";
    EXPECT_EQ(button_log::departureFromPasses(targets.log, pass), "");
}

// A third line that is no point: the box names the file and the line, and
// the list stays as it was.
TEST_F(ListFiles, ABadThirdLineIsNamedInTheBoxAndTheListStays) {
    ASSERT_TRUE(recordAt(300, 200, 'q'));
    const std::string before = listText();
    ASSERT_EQ(before, lineAt(300, 200, kLeftKind) + "\n");
    const std::string path = folder + "/bad.txt";
    std::ofstream(path) << "1|1_左键点击坐标\n2|2_右键点击坐标\n3|oops_左键点击坐标\n";

    ASSERT_TRUE(loadThroughTheDialog(path));
    Window box = 0;
    ASSERT_TRUE(waitFor([&] {
        box = user.findWindow(product::kApplicationTitle, 0);
        return box && hasFocus(d, box);
    }, 10000)) << "no error box with the keyboard focus";
    const std::string said = clipboardAfter(d, [&] { keys.type(platform::MOD_CONTROL, 'C'); });
    keys.tap("Return");
    ASSERT_TRUE(waitGone(product::kApplicationTitle));
    const std::string rule = "---------------------------\n";
    const std::string message = "坐标列表文件 " + path +
                                " 第 3 行不是坐标：“3|oops_左键点击坐标”（'oops' is not a valid integer value）。"
                                "列表没有改变。";
    EXPECT_EQ(said, rule + product::kApplicationTitle + "\n" + rule + message + "\n" + rule + "确定\n" + rule);
    EXPECT_EQ(listText(), before);
}

}  // namespace
