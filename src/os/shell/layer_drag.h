#pragma once
// Moving a layer surface with the pointer. A compositor moves a plain window itself when asked (an
// interactive move), but a layer surface is where its margins put it: while the button that started the move
// stays down, each motion of the pointer over the surface moves the margins by as much, until the release.
//
// Threads: the UI thread only, as all of GTK.

#include "common/error.h"

namespace pv::shell {

struct WindowState;

// Lets the window's layer surface follow the pointer once a move starts (connects to its web view's events).
void connect_layer_drag(WindowState& state);

// Starts a move from where the primary button was pressed on the surface (the press the page answered by
// asking to move); the move ends when that button is released.
Status begin_layer_drag(WindowState& state);

}  // namespace pv::shell
