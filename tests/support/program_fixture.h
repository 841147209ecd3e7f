// The whole program in process on a native backend: the platform's real
// desktop and toolkit, the main window, started and closed in the program's
// own order. Each backend's fixture says where the window's client area is
// on the screen and how the user presses a key; the user's story runs the
// same on every backend.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/desktop.h"
#include "shell/product.h"
#include "shell/unit1.h"
#include "support/temp_folder.h"
#include "vcl/application.h"

template <class NativeToolkit>
class ProgramFixture : public ::testing::Test {
protected:
    ProgramFixture() : desktop((keepSettingsIn(config.path()), platform::createDesktop())) {
        // Never the settings of the user running the tests.
        platform::useDesktop(desktop.get());
        toolkit = std::make_unique<NativeToolkit>(*desktop);
        app = std::make_unique<vcl::TApplication>(*toolkit);
        app->SetTitle(product::kApplicationTitle);
    }
    // The program's own order: the form (and with it its window), the
    // application, the toolkit, then the desktop.
    ~ProgramFixture() override {
        form.reset();
        Form1 = nullptr;
        app.reset();
        toolkit.reset();
        platform::useDesktop(nullptr);
    }

    // The screen position of the window's client area.
    virtual platform::Point clientOrigin() const = 0;
    // Ctrl+letter as the user types it, through the system's input.
    virtual void pressCtrl(char letter) = 0;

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
    // A length of the stored layout in the screen's pixels: the window
    // scales its layout by its display's DPI where the backend does.
    virtual int px(int layoutLength) const { return layoutLength; }

    platform::Point centreOf(const vcl::TControl& c) const {
        const platform::Point origin = clientOrigin();
        return {origin.x + px(c.Left() + c.Width() / 2), origin.y + px(c.Top() + c.Height() / 2)};
    }

    // The story on the window itself: Ctrl+Q over the test button records
    // it, Start at the stored rate 10 double-clicks it (the button counts
    // every click; how fast is the benches' business), Ctrl+Z stops with no
    // click after.
    void recordByHotKeyClickTheTestButtonAndStopByHotKey() {
        using namespace std::chrono_literals;
        const platform::Point target = centreOf(*form->btn2);
        ASSERT_TRUE(desktop->setCursorPos(target.x, target.y));
        desktop->flush();

        pressCtrl('Q');
        ASSERT_TRUE(runUntil([&] { return form->mmo1->Lines().Count() == 1; }));
        EXPECT_EQ(form->mmo1->Lines()[0], std::to_string(target.x) + "|" + std::to_string(target.y) + "_左键点击坐标");

        form->Button2->Click();
        EXPECT_EQ(form->stat1->Panels(1).Text(), "执行中");
        ASSERT_TRUE(runUntil([&] { return form->btn2->Tag() >= 4; })) << "two passes' double clicks";
        EXPECT_EQ(form->btn2->Caption(), std::to_string(form->btn2->Tag()));

        pressCtrl('Z');
        ASSERT_TRUE(runUntil([&] { return form->stat1->Panels(1).Text() == "停止"; }));
        const int atStop = form->btn2->Tag();
        runFor(500ms);
        EXPECT_EQ(form->btn2->Tag(), atStop);
        EXPECT_FALSE(form->tmr2->Enabled());
    }

    TempFolder config;  // first made, last gone
    std::unique_ptr<platform::Desktop> desktop;
    std::unique_ptr<NativeToolkit> toolkit;
    std::unique_ptr<vcl::TApplication> app;
    std::unique_ptr<TForm1> form;
};
