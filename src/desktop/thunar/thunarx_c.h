// Thunar's extension library, some of whose headers declare their functions
// without C linkage for C++: GTK first, as it is, then the rest as C.
#pragma once

#include <gtk/gtk.h>

extern "C" {
#include <thunarx/thunarx.h>
}
