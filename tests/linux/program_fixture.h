// The whole program on the test's own X server (tests run under with-xvfb):
// the real X11 desktop, the FLTK toolkit, the main window, and a second X
// client (the probe) that types keys as the user would.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

#include "backends/fltk/fltk_toolkit.h"
#include "backends/fltk/fltk_tray.h"
#include "backends/fltk/fltk_window.h"
#include "support/x11_probe.h"
#include "platform/desktop.h"
#include "shell/product.h"
#include "shell/unit1.h"
#include "vcl/application.h"

class ProgramTest : public ::testing::Test {
protected:
    ProgramTest() : desktop(platform::createDesktop()) {
        platform::useDesktop(desktop.get());
        toolkit = std::make_unique<fltk_backend::FltkToolkit>(*desktop);
        app = std::make_unique<vcl::TApplication>(*toolkit);
        app->SetTitle(product::kApplicationTitle);
    }
    // The program's own order: the form (and with it its window), the
    // application, the toolkit, then the desktop.
    ~ProgramTest() override {
        form.reset();
        Form1 = nullptr;
        app.reset();
        toolkit.reset();
        platform::useDesktop(nullptr);
    }

    // Creates and shows the main window, then lets it settle on screen.
    void start() {
        form = std::make_unique<TForm1>();
        Form1 = form.get();
        app->SetMainForm(*form);
        form->Show();
        runFor(std::chrono::milliseconds(300));
    }

    // Runs the real event loop for a while.
    void runFor(std::chrono::milliseconds span) {
        vcl::TTimer stop("stop");
        stop.SetInterval(static_cast<uint32_t>(span.count()));
        stop.SetOnTimer([this](vcl::TObject*) { toolkit->quit(); });
        toolkit->run();
    }

    // Runs the loop until done() holds or a generous time is up.
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!done()) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            runFor(std::chrono::milliseconds(20));
        }
        return true;
    }

    // Where a control's centre is on the screen.
    platform::Point centreOf(const vcl::TControl& c) const {
        const fltk_backend::MainWindow& w = *toolkit->window();
        return {w.x() + c.Left() + c.Width() / 2, w.y() + c.Top() + c.Height() / 2};
    }

    std::unique_ptr<platform::Desktop> desktop;
    std::unique_ptr<fltk_backend::FltkToolkit> toolkit;
    std::unique_ptr<vcl::TApplication> app;
    std::unique_ptr<TForm1> form;
    x11::Probe probe;
};
