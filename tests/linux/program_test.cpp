// The test framework first: X headers define macros (None) it uses as names.
#include "program_fixture.h"
#include "screen_shot.h"
#include "trayer.h"

#include <FL/Fl.H>
#include <FL/Fl_Scrollbar.H>
#include <FL/Fl_Text_Display.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
// Xlib names a mouse button Button2, as the window names its Start button.
#undef Button2

#include <algorithm>
#include <cerrno>
#include <map>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

using namespace std::chrono_literals;

constexpr uint32_t kCtrl = platform::MOD_CONTROL;

TEST_F(ProgramTest, RecordsByHotKeyClicksTheTestButtonAndStopsByHotKey) {
    start();
    recordByHotKeyClickTheTestButtonAndStopByHotKey();
}

TEST_F(ProgramTest, RightClickPointOpensTheTestMenu) {
    start();
    const platform::Point target = centreOf(*form->btn2);
    desktop->setCursorPos(target.x, target.y);
    desktop->flush();
    probe.type(kCtrl, 'W');
    ASSERT_TRUE(runUntil([&] { return form->mmo1->Lines().Count() == 1; }));

    // While the menu is up, its own loop runs; our timers go on inside it.
    bool menuShown = false;
    vcl::TTimer watch("watch");
    watch.SetInterval(20);
    watch.SetOnTimer([&](vcl::TObject*) {
        if (Fl::grab() && !menuShown) {
            menuShown = true;
            form->btn1->Click();
            probe.tap("Escape");
        }
    });
    form->edt1->SetText("1");
    form->Button2->Click();
    EXPECT_TRUE(runUntil([&] { return menuShown; }));
    EXPECT_EQ(form->btn2->Tag(), 0);  // a right click is no click of the button
}

// Layouts with no Latin letters: started under one, the program takes its
// keys without a word; once the user switches to a Latin layout (a new
// keymap, or another group of the same one), Ctrl+Q records a point.
class Layouts : public ProgramTest {
protected:
    void startUnderALayoutWithoutLatinLettersThenSwitch(const char* layouts, bool byGroup);
};

void Layouts::startUnderALayoutWithoutLatinLettersThenSwitch(const char* layouts, bool byGroup) {
    ASSERT_EQ(std::system((std::string("setxkbmap -layout ") + layouts).c_str()), 0);
    // A box would show as the window shows, within start().
    const Box box = readTheBoxOf([&] { start(); }, 1s);
    EXPECT_FALSE(box.seen) << box.text;
    if (byGroup) probe.lockGroup(1);
    else ASSERT_EQ(std::system("setxkbmap -layout us"), 0);
    runFor(300ms);
    probe.type(kCtrl, 'Q');
    EXPECT_TRUE(runUntil([&] { return form->mmo1->Lines().Count() == 1; }));
    if (byGroup) probe.lockGroup(0);
    ASSERT_EQ(std::system("setxkbmap -layout us"), 0);
}

TEST_F(Layouts, KeysWorkAfterAStartUnderRussianAndASwitchToUs) {
    startUnderALayoutWithoutLatinLettersThenSwitch("ru", false);
}

TEST_F(Layouts, KeysWorkAfterAStartInTheRussianGroupAndASwitchToTheUsGroup) {
    startUnderALayoutWithoutLatinLettersThenSwitch("ru,us", true);
}

// 测试按钮2 lies over the point list: the list's repaint as a point is
// recorded must leave the button drawn, without the pointer passing over it.
TEST_F(ProgramTest, RecordingAPointLeavesTheTestButtonOverTheListDrawn) {
    start();
    const Window xid = fl_xid(toolkit->window());
    const int bx = form->btn2->Left(), by = form->btn2->Top(), bw = form->btn2->Width(), bh = form->btn2->Height();
    auto buttonPixels = [&] {
        const Shot shot = capture(xid);
        std::vector<std::array<int, 3>> px;
        for (int y = by; y < by + bh; ++y)
            for (int x = bx; x < bx + bw; ++x) px.push_back(shot.at(x, y));
        return px;
    };
    probe.moveTo({0, 0});
    runFor(200ms);
    const auto before = buttonPixels();
    for (int i = 0; i < 12; ++i) {  // past the list's height: it scrolls too
        probe.type(kCtrl, 'Q');
        ASSERT_TRUE(runUntil([&] { return form->mmo1->Lines().Count() == i + 1; }));
        runFor(100ms);
        EXPECT_TRUE(buttonPixels() == before) << "测试按钮2 not drawn after point " << i + 1;
    }
}

TEST_F(ProgramTest, AKeyAnotherClientGrabbedFirstIsNamedAndTheOthersWorkWithNumLockOn) {
    // Another program (here a second desktop connection) grabs Ctrl+Q first:
    // once the window shows, one box names it; the rest works as before.
    auto other = platform::createDesktop();
    struct Sink : platform::MessageTarget {
        int got = 0;
        void HandleMessage(platform::Message&) override { ++got; }
    } sink;
    ASSERT_TRUE(other->registerHotKey(sink, 1, kCtrl, 'Q'));
    const Box box = readTheBoxOf([&] { start(); });
    ASSERT_TRUE(box.seen) << "no box";
    EXPECT_EQ(box.title, "Plintor Oskelde出品");
    EXPECT_NE(box.text.find("本程序无法使用：Ctrl+Q（记录左键点击）。"), std::string::npos) << box.text;
    EXPECT_NE(box.text.find("以及热键 Ctrl+W（记录右键点击）、Ctrl+Z（停止）"), std::string::npos) << box.text;
    ASSERT_NE(toolkit->window(), nullptr);
    EXPECT_TRUE(toolkit->window()->shown());

    if (!probe.lockOn("Num_Lock")) probe.tap("Num_Lock");
    ASSERT_TRUE(probe.lockOn("Num_Lock"));
    probe.type(kCtrl, 'W');
    EXPECT_TRUE(runUntil([&] { return form->mmo1->Lines().Count() == 1; }));
    // Ctrl+Shift+W is not ours.
    probe.type(kCtrl | platform::MOD_SHIFT, 'W');
    runFor(300ms);
    EXPECT_EQ(form->mmo1->Lines().Count(), 1);
    // The other client keeps its key: Ctrl+Q reaches it, not the window.
    probe.type(kCtrl, 'Q');
    EXPECT_TRUE(runUntil([&] {
        other->pollEvents();
        return sink.got == 1;
    }));
    EXPECT_EQ(form->mmo1->Lines().Count(), 1);
}

TEST_F(ProgramTest, ASecondKeyForQRecordsAPointFromEitherKey) {
    start();
    const unsigned second = probe.mapSpareKey({"q", "Q"});
    runFor(200ms);  // the keymap change reaches the program
    const platform::Point at = centreOf(*form->btn2);
    desktop->setCursorPos(at.x, at.y);
    desktop->flush();

    probe.typeKeycode(kCtrl, second);
    ASSERT_TRUE(runUntil([&] { return form->mmo1->Lines().Count() == 1; }));
    probe.type(kCtrl, 'Q');
    ASSERT_TRUE(runUntil([&] { return form->mmo1->Lines().Count() == 2; }));
    const std::string line = std::to_string(at.x) + "|" + std::to_string(at.y) + "_左键点击坐标";
    EXPECT_EQ(form->mmo1->Lines()[0], line);
    EXPECT_EQ(form->mmo1->Lines()[1], line);
}

TEST_F(ProgramTest, TheListAlwaysShowsItsScrollBarActiveOnlyOnceTheLinesOverflow) {
    start();
    Fl_Scrollbar* const bar = listScrollBar();
    ASSERT_NE(bar, nullptr);
    auto onTheRightEdge = [&] {
        return bar->visible() && bar->x() + bar->w() >= form->mmo1->Left() + form->mmo1->Width() - 3 &&
               bar->h() >= form->mmo1->Height() - 6;
    };
    EXPECT_TRUE(onTheRightEdge()) << "no scroll bar while the list is empty";
    EXPECT_FALSE(bar->active());

    desktop->setCursorPos(5, 5);
    desktop->flush();
    probe.type(kCtrl, 'Q', 3);
    ASSERT_TRUE(runUntil([&] { return form->mmo1->Lines().Count() == 3; }));
    runFor(50ms);
    EXPECT_TRUE(onTheRightEdge());
    EXPECT_FALSE(bar->active()) << "three lines fit";

    probe.type(kCtrl, 'Q', 20);
    ASSERT_TRUE(runUntil([&] { return form->mmo1->Lines().Count() == 23; }));
    runFor(50ms);
    EXPECT_TRUE(onTheRightEdge());
    EXPECT_TRUE(bar->active()) << "23 lines overflow";

    form->btn6->Click();  // clear
    runFor(50ms);
    EXPECT_TRUE(onTheRightEdge());
    EXPECT_FALSE(bar->active());
    const std::string shot = std::string(ZEMBRUL_SCREENSHOT_DIR) + "/linux-empty-list.png";
    const std::string command = "import -window " + std::to_string(fl_xid(toolkit->window())) + " '" + shot + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

// Another program's selected text: owns PRIMARY and hands the text to
// whoever asks, on a connection of its own.
class PrimarySelection {
public:
    explicit PrimarySelection(std::string text) : display_(XOpenDisplay(nullptr)), text_(std::move(text)) {
        owner_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
        XSetSelectionOwner(display_, XA_PRIMARY, owner_, CurrentTime);
        XSync(display_, False);
    }
    ~PrimarySelection() { XCloseDisplay(display_); }

    void serve() {
        const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
        const Atom targets = XInternAtom(display_, "TARGETS", False);
        while (XPending(display_)) {
            XEvent e;
            XNextEvent(display_, &e);
            if (e.type != SelectionRequest) continue;
            const XSelectionRequestEvent& r = e.xselectionrequest;
            XEvent reply{};
            reply.xselection = {SelectionNotify, 0, True, r.display, r.requestor, r.selection, r.target, None, r.time};
            if (r.target == utf8 || r.target == XA_STRING) {
                XChangeProperty(display_, r.requestor, r.property, r.target, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(text_.data()), static_cast<int>(text_.size()));
                reply.xselection.property = r.property;
            } else if (r.target == targets) {
                const Atom offered[] = {targets, utf8, XA_STRING};
                XChangeProperty(display_, r.requestor, r.property, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(offered), 3);
                reply.xselection.property = r.property;
            }
            XSendEvent(display_, r.requestor, False, 0, &reply);
            ++served;
        }
        XFlush(display_);
    }

    int served = 0;

private:
    Display* display_;
    Window owner_;
    std::string text_;
};

TEST_F(ProgramTest, AMiddleClickPastesTheSelectionIntoAFieldAndClicksNoButton) {
    start();
    PrimarySelection selection("25");
    vcl::TTimer serve("serve");
    serve.SetInterval(10);
    serve.SetOnTimer([&](vcl::TObject*) { selection.serve(); });

    // Past the end of the field's "10": the text goes in at the end.
    const platform::Point field = centreOf(*form->edt1);
    probe.moveTo({field.x + 15, field.y});
    probe.button(2, true);
    probe.button(2, false);
    EXPECT_TRUE(runUntil([&] { return form->edt1->Text() == "1025"; })) << "the field holds '" << form->edt1->Text() << "'";
    EXPECT_GT(selection.served, 0);

    // Buttons take only the left one, as on Windows.
    probe.moveTo(centreOf(*form->btn2));
    probe.button(2, true);
    probe.button(2, false);
    runFor(300ms);
    EXPECT_EQ(form->btn2->Tag(), 0);
}

std::vector<long> property32(Window w, const char* name, Atom type) {
    Atom actual;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::vector<long> out;
    if (XGetWindowProperty(fl_display, w, XInternAtom(fl_display, name, False), 0, 64, False, type, &actual, &format,
                           &count, &after, &data) == Success &&
        data) {
        auto* values = reinterpret_cast<long*>(data);
        out.assign(values, values + count);
        XFree(data);
    }
    return out;
}

TEST_F(ProgramTest, WindowPropertiesAndScreenshot) {
    start();
    const Window xid = fl_xid(toolkit->window());

    char* name = nullptr;
    Atom utf8 = XInternAtom(fl_display, "UTF8_STRING", False);
    XTextProperty text;
    ASSERT_TRUE(XGetTextProperty(fl_display, xid, &text, XInternAtom(fl_display, "_NET_WM_NAME", False)));
    ASSERT_EQ(text.encoding, utf8);
    name = reinterpret_cast<char*>(text.value);
    EXPECT_EQ(std::string(name, text.nitems), "Zembrul 2.0  Oskelde网络 荣誉出品");
    XFree(text.value);

    XSizeHints hints{};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(fl_display, xid, &hints, &supplied));
    EXPECT_TRUE(hints.flags & PMinSize);
    EXPECT_TRUE(hints.flags & PMaxSize);
    EXPECT_EQ(hints.min_width, 390);
    EXPECT_EQ(hints.min_height, 432);
    EXPECT_EQ(hints.max_width, 390);
    EXPECT_EQ(hints.max_height, 432);

    const std::vector<long> state = property32(xid, "_NET_WM_STATE", XA_ATOM);
    const long above = static_cast<long>(XInternAtom(fl_display, "_NET_WM_STATE_ABOVE", False));
    EXPECT_NE(std::find(state.begin(), state.end(), above), state.end());

    // No maximize among the window's functions and decorations.
    const std::vector<long> motif = property32(xid, "_MOTIF_WM_HINTS", AnyPropertyType);
    ASSERT_EQ(motif.size(), 5u);
    EXPECT_EQ(motif[1] & 16, 0);  // maximize function
    EXPECT_EQ(motif[2] & 64, 0);  // maximize button
    EXPECT_NE(motif[1] & 8, 0);   // minimize function

    // Centred on the screen: geometry of the window as the server has it.
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(fl_display, xid, &attributes));
    Window child;
    int x = 0, y = 0;
    XTranslateCoordinates(fl_display, xid, RootWindow(fl_display, fl_screen), 0, 0, &x, &y, &child);
    EXPECT_EQ(attributes.width, 390);
    EXPECT_EQ(attributes.height, 432);
    EXPECT_EQ(x, (DisplayWidth(fl_display, fl_screen) - 390) / 2);
    EXPECT_EQ(y, (DisplayHeight(fl_display, fl_screen) - 432) / 2);

    const std::string shot = std::string(ZEMBRUL_SCREENSHOT_DIR) + "/linux-window.png";
    const std::string command = "import -window " + std::to_string(xid) + " '" + shot + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

// A window manager of the test's own: it maps what asks to be mapped and
// notes the names each window has at that moment, when real ones read them.
class FakeWindowManager {
public:
    struct Names {
        std::string instance, applicationClass, netIconName, iconName, name;
        Atom iconNameType = 0, nameType = 0;
    };

    FakeWindowManager() : display_(XOpenDisplay(nullptr)) {
        XSelectInput(display_, DefaultRootWindow(display_), SubstructureRedirectMask);
        XSync(display_, False);
    }
    ~FakeWindowManager() { XCloseDisplay(display_); }

    void pump() {
        while (XPending(display_)) {
            XEvent e;
            XNextEvent(display_, &e);
            if (e.type == MapRequest) {
                mapped[e.xmaprequest.window] = namesOf(e.xmaprequest.window);
                XMapWindow(display_, e.xmaprequest.window);
            } else if (e.type == ConfigureRequest) {
                const XConfigureRequestEvent& r = e.xconfigurerequest;
                XWindowChanges changes{r.x, r.y, r.width, r.height, r.border_width, r.above, r.detail};
                XConfigureWindow(display_, r.window, static_cast<unsigned>(r.value_mask), &changes);
            }
        }
        XFlush(display_);
    }

    std::map<Window, Names> mapped;

private:
    // A text property as UTF-8, and the type it was stored as.
    std::string text(Window w, Atom property, Atom* type) {
        XTextProperty p{};
        std::string out;
        if (!XGetTextProperty(display_, w, &p, property)) return out;
        *type = p.encoding;
        char** list = nullptr;
        int count = 0;
        if (Xutf8TextPropertyToTextList(display_, &p, &list, &count) == Success && count > 0) out = list[0];
        if (list) XFreeStringList(list);
        XFree(p.value);
        return out;
    }

    Names namesOf(Window w) {
        Names n;
        XClassHint hint{};
        if (XGetClassHint(display_, w, &hint)) {
            n.instance = hint.res_name;
            n.applicationClass = hint.res_class;
            XFree(hint.res_name);
            XFree(hint.res_class);
        }
        Atom ignored = 0;
        n.netIconName = text(w, XInternAtom(display_, "_NET_WM_ICON_NAME", False), &ignored);
        n.iconName = text(w, XA_WM_ICON_NAME, &n.iconNameType);
        n.name = text(w, XA_WM_NAME, &n.nameType);
        return n;
    }

    Display* display_;
};

TEST_F(ProgramTest, TheWindowManagerReadsTheApplicationTitleAsTheProgramsNameAndTheCaptionAsItsTitle) {
    FakeWindowManager wm;
    vcl::TTimer pump("pump");
    pump.SetInterval(10);
    pump.SetOnTimer([&](vcl::TObject*) { wm.pump(); });
    start();
    ASSERT_TRUE(runUntil([&] { return wm.mapped.count(fl_xid(toolkit->window())) == 1; }));
    const FakeWindowManager::Names& names = wm.mapped[fl_xid(toolkit->window())];
    // The instance is the executable's name, as X programs name themselves.
    EXPECT_EQ(names.instance, program_invocation_short_name);
    // The class is the executable's name capitalised, in ASCII (a STRING
    // property is Latin-1): desktops match it to the menu entry.
    std::string capitalised = program_invocation_short_name;
    capitalised[0] = static_cast<char>(std::toupper(capitalised[0]));
    EXPECT_EQ(names.applicationClass, capitalised);
    EXPECT_EQ(names.netIconName, "Plintor Oskelde出品");
    // The legacy names in an encoding that holds Chinese, not UTF-8 bytes typed as Latin-1.
    EXPECT_EQ(names.iconName, "Plintor Oskelde出品");
    EXPECT_NE(names.iconNameType, XA_STRING);
    EXPECT_EQ(names.name, "Zembrul 2.0  Oskelde网络 荣誉出品");
    EXPECT_NE(names.nameType, XA_STRING);
}

TEST_F(ProgramTest, EnterInAFieldPressesTheDefaultButton) {
    start();
    const platform::Point field = centreOf(*form->edt2);
    desktop->setCursorPos(field.x, field.y);
    desktop->mouseEvent(platform::MOUSEEVENTF_LEFTDOWN);
    desktop->mouseEvent(platform::MOUSEEVENTF_LEFTUP);
    desktop->flush();
    runFor(100ms);
    probe.tap("Return");
    EXPECT_TRUE(runUntil([&] { return form->btn2->Tag() == 1; }));
    EXPECT_EQ(form->btn3->Tag(), 0);  // hidden default buttons take no part
}

bool viewable(Window w) {
    XWindowAttributes a;
    return XGetWindowAttributes(fl_display, w, &a) && a.map_state == IsViewable;
}

// The icon as the server holds it: inside the tray, shown, and its size.
struct Docked {
    bool inTray = false;
    int x = 0, y = 0, w = 0, h = 0;  // on the screen
};

int ignoreXError(Display*, XErrorEvent*) { return 0; }

Docked dockedIcon(Window icon) {
    // The window may have gone with its tray a moment ago: then it is in no tray.
    XSync(fl_display, False);
    XErrorHandler previous = XSetErrorHandler(ignoreXError);
    Docked d;
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    XWindowAttributes a;
    if (XQueryTree(fl_display, icon, &root, &parent, &children, &n) && XGetWindowAttributes(fl_display, icon, &a)) {
        Window child;
        XTranslateCoordinates(fl_display, icon, root, 0, 0, &d.x, &d.y, &child);
        d.inTray = parent != root && a.map_state == IsViewable;
        d.w = a.width;
        d.h = a.height;
    }
    if (children) XFree(children);
    XSync(fl_display, False);
    XSetErrorHandler(previous);
    return d;
}

TEST_F(ProgramTest, MinimizeHidesInATrayThatShowsTheIconAndDocksAgainInTheNextTray) {
    Trayer tray;
    start();
    ASSERT_TRUE(toolkit->hasNotificationArea());
    // FLTK makes the window anew each time it shows.
    auto mainShows = [&] { return toolkit->window()->shown() && viewable(fl_xid(toolkit->window())); };

    // What the window does when the window manager minimizes it.
    platform::Message minimize{vcl::WM_SYSCOMMAND, vcl::SC_MINIMIZE, 0};
    form->HandleMessage(minimize);
    ASSERT_NE(toolkit->trayIcon(), nullptr);
    // A tray that ends may take the icon's window with it: the icon makes
    // another, so it is asked for each time.
    auto icon = [&] { return toolkit->trayIcon()->window(); };
    ASSERT_TRUE(runUntil([&] { return dockedIcon(icon()).inTray && !mainShows(); }));
    Docked d = dockedIcon(icon());
    EXPECT_GE(d.w, 16);
    EXPECT_GE(d.h, 16);

    // Hot keys still work with the window away.
    probe.type(kCtrl, 'Q');
    EXPECT_TRUE(runUntil([&] { return form->mmo1->Lines().Count() == 1; }));

    // The tray ends and another starts while the window is hidden: the icon
    // goes into the new one, and the window stays hidden meanwhile.
    tray.stop();
    ASSERT_TRUE(runUntil([&] { return !dockedIcon(icon()).inTray; }));
    EXPECT_FALSE(mainShows());
    tray.start();
    ASSERT_TRUE(runUntil([&] { return dockedIcon(icon()).inTray; }));
    d = dockedIcon(icon());
    EXPECT_GE(d.w, 16);
    EXPECT_GE(d.h, 16);
    EXPECT_FALSE(mainShows());

    // A click on it, as the user's: the window comes back.
    runFor(200ms);
    probe.click({d.x + d.w / 2, d.y + d.h / 2});
    ASSERT_TRUE(runUntil([&] { return toolkit->trayIcon() == nullptr; }));
    ASSERT_TRUE(runUntil([&] { return mainShows(); }));
    EXPECT_TRUE(form->Visible());
}

TEST_F(ProgramTest, ATrayThatNeverShowsTheIconLeavesTheWindowOnScreen) {
    // A tray manager that takes the dock request and does nothing with it.
    Display* other = XOpenDisplay(nullptr);
    const Window owner = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(other, XInternAtom(other, "_NET_SYSTEM_TRAY_S0", False), owner, CurrentTime);
    XSync(other, False);
    start();
    platform::Message minimize{vcl::WM_SYSCOMMAND, vcl::SC_MINIMIZE, 0};
    form->HandleMessage(minimize);
    runFor(500ms);
    EXPECT_TRUE(toolkit->window()->shown() && viewable(fl_xid(toolkit->window()))) << "hidden before the icon showed";
    ASSERT_TRUE(runUntil([&] { return toolkit->trayIcon() == nullptr; }, 10s)) << "the icon was never given up";
    EXPECT_TRUE(form->Visible());
    EXPECT_TRUE(toolkit->window()->shown() && viewable(fl_xid(toolkit->window())));
    XCloseDisplay(other);
}

}  // namespace
