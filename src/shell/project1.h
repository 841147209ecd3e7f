// The program: the application object, the main window and the event loop,
// over whatever toolkit and desktop the backend gives.
#pragma once

#include "vcl/toolkit.h"

int Project1(vcl::Toolkit& toolkit);
