// The MapInfo tab of Thunar's Properties dialog for one map archive.
#pragma once

#include <gtk/gtk.h>

#include <string>

namespace zmi::thunar {

// A new, floating ThunarxPropertyPage for the archive at `path`, captioned in
// the session's language. It reads the archive on a worker thread and fills
// itself on the main loop; a page destroyed first never sees the result.
GtkWidget* NewMapInfoTab(std::string path);

}  // namespace zmi::thunar
