// GNOME Files' "MapInfo" section of a map archive's Properties: the archive's
// description as rows of text, read on a worker thread so that the dialog
// opens at once and fills in when the read ends.
#include "describe/description.h"
#include "lang/catalogue.h"
#include "mapinfo/map_info.h"

// The module entry points' declarations lack C linkage of their own.
extern "C" {
#include <nautilus-extension.h>
}

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using zmi::describe::Description;
using zmi::lang::Catalogue;
using zmi::lang::Text;

struct GFreeDeleter {
    void operator()(void* p) const { g_free(p); }
};
using GString_ = std::unique_ptr<char, GFreeDeleter>;

struct UnrefDeleter {
    void operator()(void* object) const { g_object_unref(object); }
};
template <class T>
using Ref = std::unique_ptr<T, UnrefDeleter>;

bool IsMapArchive(NautilusFileInfo* file) {
    for (const char* type : zmi::describe::kArchiveMimeTypes) {
        if (nautilus_file_info_is_mime_type(file, type)) return true;
    }
    const GString_ name(nautilus_file_info_get_name(file));
    return name && zmi::IsArchiveName(name.get());
}

// The local path of the file, or empty where it is not a local file.
std::string LocalPath(NautilusFileInfo* file) {
    const GString_ scheme(nautilus_file_info_get_uri_scheme(file));
    if (!scheme || g_strcmp0(scheme.get(), "file") != 0) return {};
    const Ref<GFile> location(nautilus_file_info_get_location(file));
    if (!location) return {};
    const GString_ path(g_file_get_path(location.get()));
    return path ? std::string(path.get()) : std::string();
}

using Rows = std::vector<std::pair<std::string, std::string>>;

std::string SupportedTypes(const zmi::describe::Map& map) {
    std::string joined;
    for (const auto& type : map.types) {
        if (!type.supported) continue;
        if (!joined.empty()) joined += ", ";
        joined += type.caption;
    }
    return joined;
}

// What the section lists: the kind and count, then each map. With several
// maps each row is named by its map, so that none reads as another's.
Rows RowsOf(const Description& d, const Catalogue& texts) {
    if (!d.read) return {{d.captions.title, d.message}};
    Rows rows{{d.kind, d.countLine}};
    if (d.maps.size() == 1) {
        const auto& map = d.maps.front();
        rows.emplace_back(texts.Get(Text::SColumnMapName), map.name);
        rows.emplace_back(texts.Get(Text::SColumnInGameName), map.inGameName);
        rows.emplace_back(texts.Get(Text::SColumnGameTypes), SupportedTypes(map));
        return rows;
    }
    for (const auto& map : d.maps) {
        rows.emplace_back(map.name, d.captions.inGameName + " " + map.inGameName);
        rows.emplace_back(map.name, d.captions.gameTypes + " " + SupportedTypes(map));
    }
    return rows;
}

struct Job {
    std::string path;
    Catalogue texts;
};

void DeleteJob(gpointer job) {
    delete static_cast<Job*>(job);
}
void DeleteDescription(gpointer d) {
    delete static_cast<Description*>(d);
}

void ReadArchive(GTask* task, gpointer, gpointer data, GCancellable*) {
    const auto* job = static_cast<const Job*>(data);
    try {
        auto d = std::make_unique<Description>(
            zmi::describe::Describe(zmi::describe::Request{job->path, {}, {}}, job->texts));
        g_task_return_pointer(task, d.release(), DeleteDescription);
    } catch (...) {
        // Out of memory for the description itself: the section stays empty.
        g_task_return_pointer(task, nullptr, nullptr);
    }
}

// On the main loop. The task holds the model, so it is there even when the
// window has closed; the rows then go into a store that nobody shows and
// that goes with the model.
void ShowRows(GObject* source, GAsyncResult* result, gpointer) {
    const std::unique_ptr<Description> d(
        static_cast<Description*>(g_task_propagate_pointer(G_TASK(result), nullptr)));
    if (!d) return;
    const auto* job = static_cast<const Job*>(g_task_get_task_data(G_TASK(result)));
    try {
        auto* store =
            G_LIST_STORE(nautilus_properties_model_get_model(NAUTILUS_PROPERTIES_MODEL(source)));
        std::vector<Ref<NautilusPropertiesItem>> items;
        for (const auto& [name, value] : RowsOf(*d, job->texts)) {
            items.emplace_back(nautilus_properties_item_new(name.c_str(), value.c_str()));
        }
        std::vector<gpointer> added;
        for (const auto& item : items) added.push_back(item.get());
        g_list_store_splice(store, 0, 0, added.data(), static_cast<guint>(added.size()));
    } catch (...) {
        // Out of memory for the rows: the section stays as it is.
    }
}

GList* GetModels(NautilusPropertiesModelProvider*, GList* files) {
    try {
        if (!files || files->next) return nullptr;
        auto* file = NAUTILUS_FILE_INFO(files->data);
        if (nautilus_file_info_is_directory(file) || !IsMapArchive(file)) return nullptr;
        auto path = LocalPath(file);
        if (path.empty()) return nullptr;

        auto job = std::make_unique<Job>(Job{std::move(path), Catalogue::ForSession()});
        const auto captions = zmi::describe::CaptionsIn(job->texts);
        const Ref<GListStore> store(g_list_store_new(NAUTILUS_TYPE_PROPERTIES_ITEM));
        Ref<NautilusPropertiesModel> model(
            nautilus_properties_model_new(captions.title.c_str(), G_LIST_MODEL(store.get())));
        const Ref<GTask> task(g_task_new(model.get(), nullptr, ShowRows, nullptr));
        g_task_set_task_data(task.get(), job.release(), DeleteJob);
        g_task_run_in_thread(task.get(), ReadArchive);
        return g_list_append(nullptr, model.release());
    } catch (...) {
        return nullptr;
    }
}

void InitProvider(gpointer iface, gpointer) {
    static_cast<NautilusPropertiesModelProviderInterface*>(iface)->get_models = GetModels;
}

GType provider_type = 0;

}  // namespace

extern "C" {

G_MODULE_EXPORT void nautilus_module_initialize(GTypeModule* module) {
    const GTypeInfo info{sizeof(GObjectClass), nullptr, nullptr, nullptr, nullptr, nullptr,
                         sizeof(GObject),      0,       nullptr, nullptr};
    provider_type = g_type_module_register_type(
        module, G_TYPE_OBJECT, "ZmiMapInfoPropertiesProvider", &info, GTypeFlags(0));
    const GInterfaceInfo iface{InitProvider, nullptr, nullptr};
    g_type_module_add_interface(module, provider_type, NAUTILUS_TYPE_PROPERTIES_MODEL_PROVIDER,
                                &iface);
}

G_MODULE_EXPORT void nautilus_module_shutdown(void) {}

G_MODULE_EXPORT void nautilus_module_list_types(const GType** types, int* num_types) {
    *types = &provider_type;
    *num_types = 1;
}

}  // extern "C"
