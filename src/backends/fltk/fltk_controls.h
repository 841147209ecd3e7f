// Native FLTK widgets for the controls of a form, built from each control's
// position, text and Look. User input goes back up through the control's
// own Click(); property changes come down through ControlPeer::changed().
// Each peer owns its widget: destroying the peer takes the widget out of
// its window and deletes it.
#pragma once

#include <memory>

#include "vcl/controls.h"

namespace fltk_backend {

// Creates the widget inside the current FLTK group and returns its peer.
std::unique_ptr<vcl::ControlPeer> createPeer(vcl::TControl& control);

}  // namespace fltk_backend
