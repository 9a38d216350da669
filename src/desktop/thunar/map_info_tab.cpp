/*
 * Builds the property page for one map archive and fills it once a worker thread has read the
 * archive. NewMapInfoTab puts up a spinner and starts a GTask; ReadArchive describes the archive
 * and converts its level shots off the main loop; OnArchiveRead then hands the result to the
 * page's Tab, whose Fill swaps the spinner for the content. The Tab hangs on the page as object
 * data, so the two go together, and the worker touches neither it nor a widget. Destroying the
 * page cancels the task, and a weak reference tells a late callback that the page has gone.
 */
#include "desktop/thunar/map_info_tab.h"

#include "describe/description.h"
#include "desktop/thunar/gobject_ref.h"
#include "desktop/thunar/thunarx_c.h"
#include "lang/catalogue.h"
#include "picture/picture.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zmi::thunar {
namespace {

// The level shot's box: 4:3, larger than the Windows page's 160 x 120, as a
// GTK dialog is roomier.
constexpr picture::Size kShotBox{256, 192};
// The final slash is needed: Picture appends a bare file name.
constexpr char kPictures[] = "/org/zarn/mapinfo/thunar/";
// Keys of the page's object data: its Tab under the first, the GCancellable of its read under the
// second.
constexpr char kTabKey[] = "zmi-map-info-tab";
constexpr char kCancelKey[] = "zmi-map-info-cancel";
constexpr int kSpacing = 6;
constexpr int kGap = 12;

// What the worker hands the main loop: the description, and the level shots
// already made into pixbufs (one per map, null where it has none).
struct Read {
    describe::Description description;
    // In the order of description.maps, or empty when memory ran out for the pictures, so an index
    // is checked against the size first.
    std::vector<Ref<GdkPixbuf>> shots;
};

// Copies the image into a new pixbuf with alpha, or returns null when GdkPixbuf cannot allocate
// one.
Ref<GdkPixbuf> PixbufOf(const picture::Image& image) {
    Ref<GdkPixbuf> pixbuf(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, image.width, image.height));
    if (!pixbuf) return {};
    guchar* row = gdk_pixbuf_get_pixels(pixbuf.get());
    // A pixbuf's rows may be padded, so the target advances by the stride, while the source holds
    // exactly width pixels a row.
    const int stride = gdk_pixbuf_get_rowstride(pixbuf.get());
    const auto width = static_cast<std::size_t>(image.width);
    for (int y = 0; y < image.height; ++y, row += stride) {
        for (std::size_t x = 0; x < width; ++x) {
            const std::uint32_t argb = image.pixels[static_cast<std::size_t>(y) * width + x];
            guchar* p = row + 4 * x;
            // The casts keep the low eight bits of each shift: 0x80FF4020 becomes the bytes FF,
            // 40, 20 and 80.
            p[0] = static_cast<guchar>(argb >> 16);
            p[1] = static_cast<guchar>(argb >> 8);
            p[2] = static_cast<guchar>(argb);
            p[3] = static_cast<guchar>(argb >> 24);
        }
    }
    return pixbuf;
}

// Null when the resource cannot be loaded, as the error is dropped; a GtkImage given null shows no
// picture.
Ref<GdkPixbuf> Picture(const char* name) {
    const std::string path = std::string(kPictures) + name;
    return Ref<GdkPixbuf>(gdk_pixbuf_new_from_resource(path.c_str(), nullptr));
}

// The label starts out floating, so the container it is put into becomes its owner.
GtkWidget* Label(const std::string& text) {
    GtkWidget* label = gtk_label_new(text.c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
    return label;
}

// The page's state for as long as the page lives; the page owns it.
class Tab {
public:
    // Must come before Fill, which reaches the page through this pointer.
    void Attach(GtkWidget* page) { page_ = page; }

    void Fill(Read read);

private:
    void FillMaps(GtkBox* content);
    void ShowMap(std::size_t index);

    static void OnMapPicked(GtkComboBox* combo, gpointer tab);
    static void OnCopy(GtkButton* button, gpointer tab);

    // Not counted: a reference held here would close a cycle and keep both the page and the Tab
    // alive.
    GtkWidget* page_ = nullptr;  // our owner
    // Kept after Fill, because ShowMap and OnCopy read names, game types and shots from it on
    // later signals.
    Read read_;
    std::size_t shown_ = 0;
    // This and the widget pointers below belong to their containers and are null until FillMaps
    // makes them.
    GtkWidget* inGameName_ = nullptr;
    GtkWidget* shot_ = nullptr;
    // One image per game type row, in the order of the first map's types.
    std::vector<GtkWidget*> indicators_;
    Ref<GdkPixbuf> yes_, no_;
};

// Runs on the main loop. The result is moved in first, since FillMaps and ShowMap read the member
// and not the argument.
void Tab::Fill(Read read) {
    read_ = std::move(read);
    // A GtkBin holds one child, so the spinner has to go before the content can be added.
    if (GtkWidget* waiting = gtk_bin_get_child(GTK_BIN(page_))) gtk_widget_destroy(waiting);
    GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, kSpacing);
    gtk_container_set_border_width(GTK_CONTAINER(content), kGap);
    gtk_container_add(GTK_CONTAINER(page_), content);
    const describe::Description& d = read_.description;
    // An archive that could not be read gets its message alone; no map widgets are made and no
    // signals connected, so the null pointers are not used.
    if (!d.read) {
        GtkWidget* message = Label(d.message);
        gtk_label_set_line_wrap(GTK_LABEL(message), TRUE);
        gtk_label_set_selectable(GTK_LABEL(message), TRUE);
        gtk_box_pack_start(GTK_BOX(content), message, FALSE, FALSE, 0);
        gtk_widget_show_all(content);
        return;
    }

    GtkWidget* header = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, kGap);
    const Ref<GdkPixbuf> emblem = Picture(d.isCod2 ? "cod2.png" : "cod1.png");
    // The image takes its own reference, so the emblem may be released when this function ends.
    GtkWidget* emblemImage = gtk_image_new_from_pixbuf(emblem.get());
    gtk_box_pack_start(GTK_BOX(header), emblemImage, FALSE, FALSE, 0);
    GtkWidget* kind = gtk_box_new(GTK_ORIENTATION_VERTICAL, kSpacing);
    gtk_widget_set_valign(kind, GTK_ALIGN_CENTER);
    gtk_box_pack_start(GTK_BOX(kind), Label(d.kind), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(kind), Label(d.count), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(header), kind, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(content), header, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(content), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), FALSE,
                       FALSE, 0);
    if (!d.maps.empty()) FillMaps(GTK_BOX(content));
    gtk_widget_show_all(content);
    // Comes after gtk_widget_show_all, which would otherwise show the shot's image again after
    // ShowMap had hidden it for a map without a picture.
    if (!d.maps.empty()) ShowMap(0);
}

// Needs at least one map, as it reads the first one's name and types. It only lays out the
// widgets; the in-game name, the indicators and the shot get their values from ShowMap.
void Tab::FillMaps(GtkBox* content) {
    const describe::Description& d = read_.description;
    yes_ = Picture("yes.png");
    no_ = Picture("no.png");

    GtkWidget* names = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(names), kSpacing);
    gtk_grid_set_column_spacing(GTK_GRID(names), kGap);
    gtk_grid_attach(GTK_GRID(names), Label(d.captions.mapName), 0, 0, 1, 1);
    if (d.maps.size() == 1) {
        gtk_grid_attach(GTK_GRID(names), Label(d.maps[0].name), 1, 0, 2, 1);
    } else {
        GtkWidget* list = gtk_combo_box_text_new();
        for (const describe::Map& map : d.maps)
            gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(list), map.name.c_str());
        // Chosen before the signal is connected: "changed" would otherwise call ShowMap while the
        // name label and the shot are still null.
        gtk_combo_box_set_active(GTK_COMBO_BOX(list), 0);
        gtk_widget_set_hexpand(list, TRUE);
        g_signal_connect(list, "changed", G_CALLBACK(OnMapPicked), this);
        gtk_grid_attach(GTK_GRID(names), list, 1, 0, 2, 1);
    }
    gtk_grid_attach(GTK_GRID(names), Label(d.captions.inGameName), 0, 1, 1, 1);
    inGameName_ = Label({});
    gtk_label_set_selectable(GTK_LABEL(inGameName_), TRUE);
    gtk_widget_set_hexpand(inGameName_, TRUE);
    gtk_grid_attach(GTK_GRID(names), inGameName_, 1, 1, 1, 1);
    // The button copies its text, so the temporary string may go once the call returns.
    GtkWidget* copy =
        gtk_button_new_with_mnemonic(lang::WithMnemonic(d.captions.copy, '_').c_str());
    g_signal_connect(copy, "clicked", G_CALLBACK(OnCopy), this);
    gtk_grid_attach(GTK_GRID(names), copy, 2, 1, 1, 1);
    gtk_box_pack_start(content, names, FALSE, FALSE, 0);

    gtk_box_pack_start(content, gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), FALSE, FALSE, 0);
    gtk_box_pack_start(content, Label(d.captions.gameTypes), FALSE, FALSE, 0);
    GtkWidget* panel = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, kGap);
    GtkWidget* rows = gtk_box_new(GTK_ORIENTATION_VERTICAL, kSpacing);
    // The rows of the kind: every map of an archive has the same.
    for (const describe::GameTypeRow& type : d.maps[0].types) {
        GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, kGap);
        GtkWidget* indicator = gtk_image_new_from_pixbuf(no_.get());
        indicators_.push_back(indicator);
        gtk_box_pack_start(GTK_BOX(row), indicator, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(row), Label(type.caption), FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(rows), row, FALSE, FALSE, 0);
    }
    gtk_box_pack_start(GTK_BOX(panel), rows, TRUE, TRUE, 0);
    shot_ = gtk_image_new();
    gtk_widget_set_valign(shot_, GTK_ALIGN_START);
    gtk_box_pack_end(GTK_BOX(panel), shot_, FALSE, FALSE, 0);
    gtk_box_pack_start(content, panel, FALSE, FALSE, 0);
    gtk_box_pack_start(content, gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), FALSE, FALSE, 0);
}

// Updates the widgets in place for another map. An index out of range changes nothing, the shown
// map included.
void Tab::ShowMap(std::size_t index) {
    const std::vector<describe::Map>& maps = read_.description.maps;
    if (index >= maps.size()) return;
    shown_ = index;
    const describe::Map& map = maps[index];
    gtk_label_set_text(GTK_LABEL(inGameName_), map.inGameName.c_str());
    // Bounded by both lists, so a map whose types differ in number from the first one's is not
    // read past its end.
    for (std::size_t row = 0; row < indicators_.size() && row < map.types.size(); ++row)
        gtk_image_set_from_pixbuf(GTK_IMAGE(indicators_[row]),
                                  map.types[row].supported ? yes_.get() : no_.get());
    GdkPixbuf* shot = index < read_.shots.size() ? read_.shots[index].get() : nullptr;
    if (shot)
        gtk_image_set_from_pixbuf(GTK_IMAGE(shot_), shot);
    else
        gtk_image_clear(GTK_IMAGE(shot_));
    // A hidden image takes no room, which leaves the panel's width to the game types.
    gtk_widget_set_visible(shot_, shot != nullptr);
}

// GTK answers -1 when no entry is chosen, and the page then stays as it is. Entries were appended
// in the order of the maps, so the position is the map's index.
void Tab::OnMapPicked(GtkComboBox* combo, gpointer tab) {
    const int index = gtk_combo_box_get_active(combo);
    if (index >= 0) static_cast<Tab*>(tab)->ShowMap(static_cast<std::size_t>(index));
}

// Copies the in-game name of the map last shown; -1 lets GTK measure the text up to its
// terminating null.
void Tab::OnCopy(GtkButton* button, gpointer data) {
    const Tab& tab = *static_cast<Tab*>(data);
    const std::vector<describe::Map>& maps = tab.read_.description.maps;
    if (tab.shown_ >= maps.size()) return;
    gtk_clipboard_set_text(gtk_widget_get_clipboard(GTK_WIDGET(button), GDK_SELECTION_CLIPBOARD),
                           maps[tab.shown_].inGameName.c_str(), -1);
}

// --- Reading, off the main loop

struct Job {
    // The worker has its own copy of all it needs, so it shares no data with the page.
    std::string path;
    lang::Catalogue texts;
};

// Runs on a GTask thread. Exceptions end here, as they must not unwind through GLib's C code; a
// failed description is returned as null.
void ReadArchive(GTask* task, gpointer, gpointer data, GCancellable*) {
    const Job& job = *static_cast<const Job*>(data);
    Read* done = nullptr;
    try {
        auto read = std::make_unique<Read>();
        read->description = describe::Describe({.path = job.path, .shotBox = kShotBox}, job.texts);
        try {
            for (const describe::Map& map : read->description.maps)
                read->shots.push_back(map.levelShot ? PixbufOf(*map.levelShot) : Ref<GdkPixbuf>());
        } catch (...) {
            // Out of memory for the pictures: the maps without them.
            read->shots.clear();
        }
        done = read.release();
    } catch (...) {
        // Out of memory for the description itself: the tab stays waiting.
    }
    // The deleter frees a result that is not collected, as when the task was cancelled before
    // OnArchiveRead asked for it.
    g_task_return_pointer(task, done, [](gpointer r) { delete static_cast<Read*>(r); });
}

// The page as the worker's callback holds it: weakly, so that a page gone
// by the time the read ends is simply not there.
struct WeakPage {
    WeakPage() { g_weak_ref_init(&ref, nullptr); }
    ~WeakPage() { g_weak_ref_clear(&ref); }
    // GLib keeps the address of an initialised GWeakRef, so the struct must stay where it was
    // made.
    WeakPage(const WeakPage&) = delete;
    WeakPage& operator=(const WeakPage&) = delete;
    GWeakRef ref;
};

void OnArchiveRead(GObject*, GAsyncResult* result, gpointer data) {
    // Taken over first, so that the weak reference is freed on every way out.
    const std::unique_ptr<WeakPage> weak(static_cast<WeakPage*>(data));
    try {
        GError* error = nullptr;
        // Cancelled (the page destroyed) answers nothing and the error.
        std::unique_ptr<Read> read(
            static_cast<Read*>(g_task_propagate_pointer(G_TASK(result), &error)));
        if (error) g_error_free(error);
        // A strong reference, or null if the page has gone; it keeps the page alive while Fill
        // runs.
        const Ref<GtkWidget> page(static_cast<GtkWidget*>(g_weak_ref_get(&weak->ref)));
        if (!read || !page) return;
        if (auto* tab = static_cast<Tab*>(g_object_get_data(G_OBJECT(page.get()), kTabKey)))
            tab->Fill(std::move(*read));
    } catch (...) {
        // Nothing may unwind into GLib's main loop; the tab stays as it was.
    }
}

// The object data is still there, as it goes only at finalisation. Cancelling does not interrupt
// ReadArchive, which ignores its cancellable, but makes the propagate call answer an error in
// place of the result.
void OnPageDestroyed(GtkWidget* page, gpointer) {
    if (auto* cancel = static_cast<GCancellable*>(g_object_get_data(G_OBJECT(page), kCancelKey)))
        g_cancellable_cancel(cancel);
}

}  // namespace

GtkWidget* NewMapInfoTab(std::string path) {
    const lang::Catalogue texts = lang::Catalogue::ForSession();
    const describe::Captions captions = describe::CaptionsIn(texts);
    // Everything that may throw comes before the page, which is GLib's to free.
    auto tab = std::make_unique<Tab>();
    auto job = std::make_unique<Job>(Job{std::move(path), texts});
    auto weak = std::make_unique<WeakPage>();

    GtkWidget* page = thunarx_property_page_new(captions.title.c_str());
    tab->Attach(page);
    // From here the page owns the Tab and deletes it with its other data.
    g_object_set_data_full(G_OBJECT(page), kTabKey, tab.release(),
                           [](gpointer t) { delete static_cast<Tab*>(t); });
    GCancellable* cancel = g_cancellable_new();
    // The page keeps the first reference; the task takes another of its own.
    g_object_set_data_full(G_OBJECT(page), kCancelKey, cancel, g_object_unref);
    g_signal_connect(page, "destroy", G_CALLBACK(OnPageDestroyed), nullptr);

    GtkWidget* waiting = gtk_spinner_new();
    gtk_spinner_start(GTK_SPINNER(waiting));
    gtk_container_add(GTK_CONTAINER(page), waiting);
    gtk_widget_show_all(page);

    g_weak_ref_set(&weak->ref, page);
    // With a source object the task would hold a strong reference to it, so none is named and a
    // closed page can go. OnArchiveRead receives the weak page and deletes it.
    const Ref<GTask> task(g_task_new(nullptr, cancel, OnArchiveRead, weak.release()));
    // Set before the thread starts, since ReadArchive reads it at once; the task deletes it.
    g_task_set_task_data(task.get(), job.release(),
                         [](gpointer j) { delete static_cast<Job*>(j); });
    // The running task holds its own reference, so ours may be dropped on return.
    g_task_run_in_thread(task.get(), ReadArchive);
    return page;
}

}  // namespace zmi::thunar
