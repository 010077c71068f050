#pragma once
// The X extension headers the grabs need. They declare functions returning Xlib's `Status` macro, so they are
// read before the common X header list, which drops that macro once everything is in.

#include "common/error.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/Xdamage.h>

#include "os/display/x11_headers.h"
#include "os/display/x_connection.h"
