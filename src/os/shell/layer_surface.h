#pragma once
// Windows as surfaces of the desktop's own overlay layer (the wlr layer-shell protocol, through
// gtk-layer-shell), where the compositor offers it (wlroots desktops, KDE Plasma): Wayland lets a plain window
// neither place itself nor stay above the others, and a tiling compositor fits it into its layout. Elsewhere
// (X, GNOME) windows stay plain.
//
// Threads: the UI thread only, as all of GTK.

#include <gtk/gtk.h>

namespace pv::shell {

// Whether the compositor offers layer surfaces (never on X).
bool layer_surfaces_supported();

// Makes the window, not yet realised, a surface of the overlay layer that covers what is under it (no room is
// kept for it, and panels do not push it aside); one that takes the keys keeps them while it shows.
void make_layer_surface(GtkWindow* window, bool takes_keys);

// Puts the layer surface's corner at a point of the desktop in logical pixels (the monitor that holds the
// point, else the first, and the offset into it).
void place_layer_surface(GtkWindow* window, int x, int y);

}  // namespace pv::shell
