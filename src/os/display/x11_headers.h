#pragma once
// The X headers src/os/ uses, in one place. Xlib defines `Status` as a macro, which would clash with
// pv::Status; our error header is read first and the macro is dropped once every X header is in.

#include "common/error.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>

#undef Status
