// Recording and clearing the point list: the lines of mmo1.
#include "engine/click_point.h"
#include "platform/desktop.h"
#include "shell/unit1.h"

void TForm1::recordClickPoint(const char* kind) {
    // Should the system not give the position, the point is whatever it left:
    // (0, 0) when it wrote nothing.
    platform::Point p;
    platform::desktop().getCursorPos(p);
    mmo1->Lines().Add(engine::formatClickPoint(p.x, p.y, kind));
}

void TForm1::N1Click(vcl::TObject*) { recordClickPoint(engine::kLeftClickKind); }

void TForm1::N3Click(vcl::TObject*) { recordClickPoint(engine::kRightClickKind); }

void TForm1::btn6Click(vcl::TObject*) { mmo1->Lines().Clear(); }
