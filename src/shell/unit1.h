// The main window: every control, timer and menu of the program, and the
// handlers that carry its logic. The handlers live in the folder of their
// subsystem (engine/, readouts/, shell/); the stored layout in layout.cpp.
#pragma once

#include <array>

#include "vcl/forms.h"
#include "vcl/timer.h"

class TForm1 : public vcl::TForm {
public:
    TForm1();

    // point list
    vcl::TMemo* mmo1;
    vcl::TButton* btn6;
    vcl::TPopupMenu* pm1;
    vcl::TMenuItem* N1;
    vcl::TMenuItem* N3;
    vcl::TMenuItem* N2;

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
    vcl::TLabel* lbl3;
    vcl::TStatusBar* stat1;

    // pacing and burst timers
    vcl::TTimer* tmr2;
    vcl::TTimer* tmr4;
    vcl::TTimer* tmr5;
    vcl::TTimer* tmr6;
    vcl::TTimer* tmr7;
    vcl::TTimer* tmr8;
    vcl::TTimer* tmr9;
    vcl::TTimer* tmr10;

    // engine/point_list.cpp
    void N1Click(vcl::TObject* Sender);
    void N3Click(vcl::TObject* Sender);
    void btn6Click(vcl::TObject* Sender);
    // engine/click_pass.cpp
    void tmr2Timer(vcl::TObject* Sender);
    void tmr4Timer(vcl::TObject* Sender);
    // engine/schedule.cpp
    void Button2Click(vcl::TObject* Sender);
    void btn1Click(vcl::TObject* Sender);
    void rb1Click(vcl::TObject* Sender);
    void rb2Click(vcl::TObject* Sender);
    void rb3Click(vcl::TObject* Sender);

    // tmr4 .. tmr10, in the order the rate tiers enable them
    std::array<vcl::TTimer*, 7> burstTimers() const { return {tmr4, tmr5, tmr6, tmr7, tmr8, tmr9, tmr10}; }

private:
    void recordClickPoint(const char* kind);
    void runClickPass();
    void rearmRandomWait();
    void loadLayout();
};

// The one window of the program, as the entry point creates it.
extern TForm1* Form1;
