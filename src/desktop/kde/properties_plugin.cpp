// KDE's properties plugin: the MapInfo tab in the Properties dialog of one
// local map archive (Dolphin's, and every program's that shows KIO's dialog).
#include "describe/description.h"
#include "desktop/kde/map_info_tab.h"
#include "lang/catalogue.h"
#include "mapinfo/map_info.h"

#include <KFileItem>
#include <KPluginFactory>
#include <KPropertiesDialog>
#include <QFile>
#include <QFileInfo>
#include <QMimeType>
#include <QString>
#include <QVariantList>

namespace zmi::kde {
namespace {

bool IsMapArchive(const KFileItem& item, const QString& path) {
    const QMimeType type = item.currentMimeType();
    for (const char* name : describe::kArchiveMimeTypes)
        if (type.isValid() && type.inherits(QLatin1String(name))) return true;
    // A system whose MIME types know the name but not ours.
    return IsArchiveName(QFile::encodeName(QFileInfo(path).fileName()).toStdString());
}

class MapInfoPropertiesPlugin final : public KPropertiesDialogPlugin {
    Q_OBJECT
public:
    MapInfoPropertiesPlugin(QObject* parent, const QVariantList&)
        : KPropertiesDialogPlugin(qobject_cast<KPropertiesDialog*>(parent)) {
        // The dialog makes its plugins inside its own constructor: nothing
        // may leave this one.
        try {
            AddTab();
        } catch (...) {
        }
    }

private:
    void AddTab() {
        if (!properties) return;
        const KFileItemList items = properties->items();
        if (items.size() != 1) return;
        const KFileItem& item = items.first();
        const QString path = item.localPath();
        if (path.isEmpty() || item.isDir() || !IsMapArchive(item, path)) return;
        const lang::Catalogue texts = lang::Catalogue::ForSession();
        const describe::Captions captions = describe::CaptionsIn(texts);
        auto* tab = new MapInfoTab(path, texts, nullptr);
        // The dialog owns the tab from here on.
        properties->addPage(tab, QString::fromStdString(captions.title));
    }
};

}  // namespace

K_PLUGIN_CLASS_WITH_JSON(MapInfoPropertiesPlugin, "zarnmapinfo_properties.json")

}  // namespace zmi::kde

#include "properties_plugin.moc"
