// A main window on the headless backend: virtual clock, recorded desktop.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "backends/headless/headless_desktop.h"
#include "backends/headless/headless_toolkit.h"
#include "support/temp_folder.h"
#include "shell/unit1.h"
#include "vcl/application.h"

class FormTest : public ::testing::Test {
protected:
    FormTest() {
        // Never the settings of the user running the tests.
        keepSettingsIn(config.path());
        platform::useDesktop(&desktop);
        app.SetTitle("Plintor Oskelde出品");
        form = std::make_unique<TForm1>();
        Form1 = form.get();
    }
    ~FormTest() override {
        form.reset();
        Form1 = nullptr;
        platform::useDesktop(nullptr);
    }

    // Records a point at (x, y) the way the hot key does.
    void record(int x, int y, bool left = true) {
        desktop.placeCursor(x, y);
        (left ? form->N1 : form->N3)->Click();
    }
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (int i = 0; i < form->mmo1->Lines().Count(); ++i) out.push_back(form->mmo1->Lines()[i]);
        return out;
    }
    std::string status() const { return form->stat1->Panels(1).Text(); }
    // Which of tmr4..tmr10 are enabled, e.g. "1110000".
    std::string burstPattern() const {
        std::string s;
        for (auto* t : form->burstTimers()) s += t->Enabled() ? '1' : '0';
        return s;
    }
    size_t boxCount() const { return toolkit.boxes().size(); }
    std::string lastBox() const { return toolkit.boxes().empty() ? "" : toolkit.boxes().back().text; }

    TempFolder config;
    headless::HeadlessToolkit toolkit;
    headless::HeadlessDesktop desktop{toolkit};
    vcl::TApplication app{toolkit};
    std::unique_ptr<TForm1> form;
};
