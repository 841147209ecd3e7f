// The program: the application object, the main window and the event loop,
// over whatever toolkit and desktop the backend gives.
#pragma once

#include <string>

#include "vcl/toolkit.h"

// `pointList`: a file to load into the list once the window is there
// (zembrul --load FILE); empty for none.
int Project1(vcl::Toolkit& toolkit, const std::string& pointList = {});
