// The main window: every control, timer and menu of the program, and the
// handlers that carry its logic. The handlers live in the folder of their
// subsystem (engine/, readouts/, shell/); the stored layout in layout.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "shell/key_settings.h"
#include "vcl/forms.h"
#include "vcl/timer.h"

class TForm1 : public vcl::TForm {
public:
    TForm1();

    // labels
    vcl::TLabel* lbl1;
    vcl::TLabel* lbl2;
    vcl::TLabel* lbl3;  // countdown
    vcl::TLabel* lbl4;  // cursor position
    vcl::TLabel* lbl5;  // speed meter
    vcl::TLabel* lbl6;  // link to the product page
    vcl::TLabel* lbl7;

    // point list
    vcl::TMemo* mmo1;
    vcl::TButton* btn6;
    vcl::TPopupMenu* pm1;
    vcl::TMenuItem* N1;
    vcl::TMenuItem* N3;
    vcl::TMenuItem* N2;
    vcl::TPopupMenu* pm3;  // the list's context menu
    vcl::TMenuItem* N11;   // copy
    vcl::TMenuItem* N12;   // select all
    vcl::TMenuItem* N14;   // save the list
    vcl::TMenuItem* N15;   // load a list
    vcl::TMenuItem* N16;   // the key dialog

    // schedule
    vcl::TButton* Button2;
    vcl::TButton* btn1;
    vcl::TRadioButton* rb1;
    vcl::TRadioButton* rb2;
    vcl::TRadioButton* rb3;
    vcl::TEdit* edt1;
    vcl::TEdit* edt2;
    vcl::TEdit* edt3;
    vcl::TEdit* edt4;
    vcl::TStatusBar* stat1;

    // test targets
    vcl::TButton* btn2;
    vcl::TButton* btn3;
    vcl::TButton* btn4;
    vcl::TButton* btn5;
    vcl::TCheckBox* chk1;
    vcl::TPopupMenu* pm2;

    vcl::TButton* btn7;  // help
    vcl::TTrayIcon* ti1;

    vcl::TTimer* tmr1;  // readouts, 100 ms
    vcl::TTimer* tmr2;  // pacing
    vcl::TTimer* tmr3;  // countdown, 1 s
    vcl::TTimer* tmr4;  // tmr4 .. tmr10: burst
    vcl::TTimer* tmr5;
    vcl::TTimer* tmr6;
    vcl::TTimer* tmr7;
    vcl::TTimer* tmr8;
    vcl::TTimer* tmr9;
    vcl::TTimer* tmr10;

    // shell/form1.cpp
    void FormCreate(vcl::TObject* Sender);
    void FormClose(vcl::TObject* Sender);
    void FormShow(vcl::TObject* Sender);
    void lbl6Click(vcl::TObject* Sender);
    void btn7Click(vcl::TObject* Sender);
    // shell/hot_keys.cpp
    void WMHotKey(platform::Message& Msg);
    // engine/point_list.cpp
    void N1Click(vcl::TObject* Sender);
    void N3Click(vcl::TObject* Sender);
    void btn6Click(vcl::TObject* Sender);
    // engine/point_list_files.cpp
    void N11Click(vcl::TObject* Sender);
    void N12Click(vcl::TObject* Sender);
    void N14Click(vcl::TObject* Sender);
    void N15Click(vcl::TObject* Sender);
    // Replaces the list with the file's; a file that will not do is an
    // error box and the list stays as it was.
    void LoadPointList(const std::string& path);
    // The same once the window shows (a file named at start), so that an
    // error box has the window behind it.
    void LoadPointListOnShow(const std::string& path) { pointListOnShow_ = path; }
    // shell/hot_keys.cpp
    void N16Click(vcl::TObject* Sender);
    const keys::KeySet& HotKeys() const { return hotKeys_; }
    // engine/click_pass.cpp
    void tmr2Timer(vcl::TObject* Sender);
    void tmr4Timer(vcl::TObject* Sender);
    // engine/schedule.cpp
    void Button2Click(vcl::TObject* Sender);
    void btn1Click(vcl::TObject* Sender);
    void rb1Click(vcl::TObject* Sender);
    void rb2Click(vcl::TObject* Sender);
    void rb3Click(vcl::TObject* Sender);
    // readouts/live_readouts.cpp
    void tmr1Timer(vcl::TObject* Sender);
    void tmr3Timer(vcl::TObject* Sender);
    // readouts/test_targets.cpp
    void btn2Click(vcl::TObject* Sender);
    void btn5Click(vcl::TObject* Sender);

    // tmr4 .. tmr10, in the order the rate tiers enable them
    std::array<vcl::TTimer*, 7> burstTimers() const { return {tmr4, tmr5, tmr6, tmr7, tmr8, tmr9, tmr10}; }

protected:
    void Dispatch(platform::Message& m) override;
    void DoClose() override;
    void DoShow() override;

private:
    void loadLayout();
    void bindControls();
    void registerHotKeys();
    void releaseHotKeys();
    void reportHeldHotKeys();
    void reportSettingsProblem();
    bool registerHotKey(size_t action, const vcl::ShortCut& keys);
    std::string takeHotKeys(const keys::KeySet& chosen);
    void showKeysInTexts();
    void runCommand(platform::Message& m);
    void scatterHiddenTestButtons();
    void recordClickPoint(const char* kind);
    void runClickPass();
    void rearmRandomWait();

    uint16_t hotKeyAtom_ = 0;  // the atom "mykey_show"; the hot keys' ids count from it
    keys::KeySet hotKeys_ = keys::defaults();  // the keys in use, one per action
    bool settingsFileExists_ = false;
    std::string settingsProblem_;  // until the user is told
    std::string pointListOnShow_;
    struct RefusedHotKey {
        size_t action;
        bool held;  // by another program; otherwise no key types its letter
    };
    std::vector<RefusedHotKey> refusedHotKeys_;  // until the user is told
};

// The one window of the program, as the entry point creates it.
extern TForm1* Form1;
