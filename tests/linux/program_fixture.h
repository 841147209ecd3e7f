// The whole program on the test's own X server (tests run under with-xvfb):
// the real X11 desktop, the FLTK toolkit, the main window, and a second X
// client (the probe) that types keys as the user would.
#pragma once

#include "backends/fltk/fltk_toolkit.h"
#include "backends/fltk/fltk_tray.h"
#include "backends/fltk/fltk_window.h"
#include "support/program_fixture.h"
#include "support/x11_probe.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Scrollbar.H>
#include <FL/Fl_Text_Display.H>
#include <FL/Fl_Window.H>

#include <functional>
#include <string>

class ProgramTest : public ProgramFixture<fltk_backend::FltkToolkit> {
protected:
    platform::Point clientOrigin() const override {
        const fltk_backend::MainWindow& w = *toolkit->window();
        return {w.x(), w.y()};
    }
    void pressCtrl(char letter) override { probe.type(platform::MOD_CONTROL, static_cast<uint32_t>(letter)); }

    // A shown window of ours other than the main one: a hint, a menu or a box.
    Fl_Window* otherWindow() const {
        for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w))
            if (w != toolkit->window() && w->shown() && w->visible()) return w;
        return nullptr;
    }

    // The pointer comes to rest on the control as a user's hand brings it:
    // returns the hint that shows (after letting it draw), or null.
    Fl_Window* hoverForTheHint(const vcl::TControl& control) {
        using namespace std::chrono_literals;
        probe.moveTo({0, 0});
        runFor(100ms);
        const platform::Point target = centreOf(control);
        probe.moveTo({target.x - 5, target.y});
        runFor(50ms);
        probe.moveTo(target);
        Fl_Window* hint = nullptr;
        if (!runUntil([&] { return (hint = otherWindow()) != nullptr; }, 5s)) return nullptr;
        runFor(200ms);
        return hint;
    }

    // The point list's vertical scroll bar.
    Fl_Scrollbar* listScrollBar() const {
        for (int i = 0; i < toolkit->window()->children(); ++i)
            if (auto* memo = dynamic_cast<Fl_Text_Display*>(toolkit->window()->child(i)))
                for (int j = 0; j < memo->children(); ++j)
                    if (auto* b = dynamic_cast<Fl_Scrollbar*>(memo->child(j)); b && b->type() == FL_VERTICAL) return b;
        return nullptr;
    }

    // A message box as the user sees it: its title and its message.
    struct Box {
        bool seen = false;
        std::string title, text;
    };

    // Does what opens a box (a click, the start-up), reads the box from
    // inside its modal loop and dismisses it with Escape; returns once it
    // has gone again.
    Box readTheBoxOf(const std::function<void()>& opensIt, std::chrono::milliseconds patience = std::chrono::seconds(10)) {
        Box box;
        vcl::TTimer watch("watch");
        watch.SetInterval(20);
        watch.SetOnTimer([&](vcl::TObject*) {
            if (box.seen) return;
            for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w)) {
                if (w == toolkit->window() || !w->shown()) continue;
                box.seen = true;
                box.title = w->label() ? w->label() : "";
                for (int i = 0; i < w->children() && box.text.empty(); ++i)
                    if (auto* message = dynamic_cast<Fl_Box*>(w->child(i)); message && message->label())
                        box.text = message->label();
                probe.tap("Escape");
                return;
            }
        });
        opensIt();
        runUntil([&] {
            if (!box.seen) return false;
            for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w))
                if (w != toolkit->window() && w->shown()) return false;
            return true;
        }, patience);
        return box;
    }

    x11::Probe probe;
};
