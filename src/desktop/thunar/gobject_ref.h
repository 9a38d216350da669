// Owning references to GLib's objects and strings, released when they go.
#pragma once

#include <glib-object.h>

#include <memory>

namespace zmi::thunar {

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};

// One reference to a GObject: Ref<GdkPixbuf>.
template <class T>
using Ref = std::unique_ptr<T, ObjectUnref>;

struct Free {
    void operator()(gpointer memory) const { g_free(memory); }
};

// A string that GLib allocated: g_free'd.
using OwnedText = std::unique_ptr<gchar, Free>;

}  // namespace zmi::thunar
