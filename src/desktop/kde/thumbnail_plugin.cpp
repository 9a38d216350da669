// The KIO thumbnailer: Dolphin's thumbnail of a map archive, the same
// picture as Explorer's and the freedesktop thumbnailer's. KIO's thumbnail
// worker runs it in a process of its own, one file at a time.
#include "desktop/kde/qt_image.h"
#include "mapinfo/map_info.h"
#include "mapinfo/thumbnail.h"

#include <KIO/ThumbCreator>
#include <QFile>
#include <QImage>
#include <QObject>
#include <QString>

#include <optional>

namespace zmi::kde {
namespace {

class MapArchiveThumbnail final : public ThumbCreator {
public:
    bool create(const QString& path, int width, int height, QImage& img) override {
        // Whatever fails leaves the file with its icon; nothing reaches the worker.
        try {
            const TMapInfo table(QFile::encodeName(path).toStdString());
            const std::optional<picture::Image> image = thumbnail::Make(table, {width, height});
            if (!image) return false;
            img = QImageOf(*image);
            return !img.isNull();
        } catch (...) {
            return false;
        }
    }
};

}  // namespace
}  // namespace zmi::kde

// The metadata by which KIO finds the thumbnailer (its MIME types); the
// worker then makes it through new_creator.
class KIOPluginForMetaData : public QObject {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "KIOPluginForMetaData" FILE "zarnmapinfo_thumbnail.json")
};

extern "C" Q_DECL_EXPORT ThumbCreator* new_creator() {
    // The worker owns what it is given; it can take no exception.
    try {
        return new zmi::kde::MapArchiveThumbnail;
    } catch (...) {
        return nullptr;
    }
}

#include "thumbnail_plugin.moc"
