// The whole program on the test's own X server (tests run under with-xvfb):
// the real X11 desktop, the FLTK toolkit, the main window, and a second X
// client (the probe) that types keys as the user would.
#pragma once

#include "backends/fltk/fltk_toolkit.h"
#include "backends/fltk/fltk_tray.h"
#include "backends/fltk/fltk_window.h"
#include "support/program_fixture.h"
#include "support/x11_probe.h"

class ProgramTest : public ProgramFixture<fltk_backend::FltkToolkit> {
protected:
    platform::Point clientOrigin() const override {
        const fltk_backend::MainWindow& w = *toolkit->window();
        return {w.x(), w.y()};
    }
    void pressCtrl(char letter) override { probe.type(platform::MOD_CONTROL, static_cast<uint32_t>(letter)); }

    x11::Probe probe;
};
