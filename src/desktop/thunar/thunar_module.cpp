// Thunar's extension module: one property page provider, whose page is the
// MapInfo tab of a single selected map archive.
#include "describe/description.h"
#include "desktop/thunar/gobject_ref.h"
#include "desktop/thunar/map_info_tab.h"
#include "desktop/thunar/thunarx_c.h"
#include "mapinfo/map_info.h"

#include <array>
#include <string_view>

namespace zmi::thunar {
namespace {

std::array<GType, 1> types{};

// A map archive by its name, in any letter case, or by the type the desktop
// gives it.
bool IsMapArchive(ThunarxFileInfo* file) {
    if (thunarx_file_info_is_directory(file)) return false;
    const OwnedText name(thunarx_file_info_get_name(file));
    if (name && IsArchiveName(name.get())) return true;
    for (const char* type : describe::kArchiveMimeTypes)
        if (thunarx_file_info_has_mime_type(file, type)) return true;
    return false;
}

GList* GetPages(ThunarxPropertyPageProvider*, GList* files) {
    try {
        // One archive only: the page describes a single file.
        if (files == nullptr || files->next != nullptr) return nullptr;
        auto* file = THUNARX_FILE_INFO(files->data);
        if (!IsMapArchive(file)) return nullptr;
        const Ref<GFile> location(thunarx_file_info_get_location(file));
        const OwnedText path(location ? g_file_get_path(location.get()) : nullptr);
        if (!path) return nullptr;  // not on a local file system
        return g_list_prepend(nullptr, NewMapInfoTab(path.get()));
    } catch (...) {
        return nullptr;
    }
}

void InitPageProvider(gpointer iface, gpointer) {
    static_cast<ThunarxPropertyPageProviderIface*>(iface)->get_pages = GetPages;
}

}  // namespace
}  // namespace zmi::thunar

extern "C" {

G_MODULE_EXPORT void thunar_extension_initialize(ThunarxProviderPlugin* plugin) {
    using namespace zmi::thunar;
    if (thunarx_check_version(THUNARX_MAJOR_VERSION, THUNARX_MINOR_VERSION,
                              THUNARX_MICRO_VERSION) != nullptr)
        return;
    // A worker may still be reading an archive after the last page is gone,
    // and its code must stay where it is.
    thunarx_provider_plugin_set_resident(plugin, TRUE);
    const GTypeInfo info = {sizeof(GObjectClass), nullptr, nullptr, nullptr, nullptr, nullptr,
                            sizeof(GObject),      0,       nullptr, nullptr};
    types[0] = thunarx_provider_plugin_register_type(plugin, G_TYPE_OBJECT, "ZmiThunarProvider",
                                                     &info, GTypeFlags(0));
    const GInterfaceInfo pages = {InitPageProvider, nullptr, nullptr};
    thunarx_provider_plugin_add_interface(plugin, types[0], THUNARX_TYPE_PROPERTY_PAGE_PROVIDER,
                                          &pages);
}

G_MODULE_EXPORT void thunar_extension_shutdown(void) {}

G_MODULE_EXPORT void thunar_extension_list_types(const GType** list, gint* count) {
    *list = zmi::thunar::types.data();
    *count = zmi::thunar::types[0] != 0 ? 1 : 0;
}

}  // extern "C"
