// KDE's own clients of our plugins, for the tests: KIO's preview job, which
// runs the thumbnailer in KIO's thumbnail worker as Dolphin does, and KIO's
// Properties dialog, the one Dolphin shows, with its MapInfo tab read back.
//
//   kde_probe preview SIZE OUTDIR FILE...   one line per file: "ok NAME.png" or "failed"
//   kde_probe same A.png B.png              whether the two pictures hold the same pixels
//   kde_probe properties FILE [PICK]        the dialog's tabs and the MapInfo tab as JSON,
//                                           map PICK chosen and Copy pressed first
//   kde_probe closed-at-once FILE           the dialog gone before its tab is filled
//   kde_probe clipboard                     the clipboard's text, as another program put it
#include <KFileItem>
#include <KIO/PreviewJob>
#include <KPropertiesDialog>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTextStream>
#include <QThread>
#include <QThreadPool>
#include <QUrl>

#include <cstdio>
#include <memory>

namespace {

QTextStream& Out() {
    static QTextStream out(stdout);
    return out;
}

int Preview(int size, const QString& outDir, const QStringList& files) {
    KFileItemList items;
    for (const QString& file : files)
        items.append(KFileItem(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath())));
    // Ours alone, by its id, as Dolphin enables the thumbnailers it lists.
    const QStringList plugins{QStringLiteral("zarnmapinfo_thumbnail")};
    KIO::PreviewJob* job = KIO::filePreview(items, QSize(size, size), &plugins);
    QMap<QString, QString> results;
    QObject::connect(
        job, &KIO::PreviewJob::gotPreview, [&](const KFileItem& item, const QPixmap& preview) {
            const QString out = QDir(outDir).filePath(item.name() + QStringLiteral(".png"));
            preview.toImage().convertToFormat(QImage::Format_ARGB32).save(out);
            results[item.localPath()] = QStringLiteral("ok ") + out;
        });
    QObject::connect(job, &KIO::PreviewJob::failed, [&](const KFileItem& item) {
        results[item.localPath()] = QStringLiteral("failed");
    });
    QObject::connect(job, &KJob::result, qApp, &QCoreApplication::quit);
    QApplication::exec();
    for (const KFileItem& item : items)
        Out() << item.localPath() << '\t' << results.value(item.localPath(), QStringLiteral("none"))
              << '\n';
    return 0;
}

int Same(const QString& a, const QString& b) {
    const QImage first = QImage(a).convertToFormat(QImage::Format_ARGB32);
    const QImage second = QImage(b).convertToFormat(QImage::Format_ARGB32);
    if (first.isNull() || second.isNull()) {
        Out() << "unreadable\n";
        return 1;
    }
    if (first.size() != second.size()) {
        Out() << "sizes " << first.width() << 'x' << first.height() << ' ' << second.width() << 'x'
              << second.height() << '\n';
        return 1;
    }
    int differ = 0;
    for (int y = 0; y < first.height(); ++y)
        for (int x = 0; x < first.width(); ++x)
            if (first.pixel(x, y) != second.pixel(x, y)) ++differ;
    Out() << "differ " << differ << " of " << first.width() * first.height() << '\n';
    return differ == 0 ? 0 : 1;
}

QString Picture(const QLabel* label) {
    const QPixmap pixmap = label->pixmap(Qt::ReturnByValue);
    if (pixmap.isNull()) return {};
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    // The plugin's own pictures, from its resources in this process, through
    // a pixmap as the tab shows them.
    for (const char* name : {"yes", "no", "cod1", "cod2"}) {
        const QImage known =
            QPixmap(QStringLiteral(":/zarnmapinfo/%1.png").arg(QLatin1String(name)))
                .toImage()
                .convertToFormat(QImage::Format_ARGB32);
        if (image == known) return QLatin1String(name);
    }
    return QStringLiteral("%1x%2").arg(image.width()).arg(image.height());
}

template <typename T>
T* Child(QWidget* parent, const char* name) {
    return parent->findChild<T*>(QLatin1String(name));
}

QJsonObject Tab(QWidget* tab) {
    QJsonObject o;
    const auto text = [&](const char* name) {
        QLabel* label = Child<QLabel>(tab, name);
        return label && label->isVisibleTo(tab) ? QJsonValue(label->text()) : QJsonValue();
    };
    for (const char* name : {"lMessage", "lFiletype", "lCount", "lFnToken", "lFullname",
                             "lMapLabel", "lMapName", "Label1"})
        o[QLatin1String(name)] = text(name);
    QLabel* emblem = Child<QLabel>(tab, "imgFileType");
    o[QStringLiteral("emblem")] = emblem && emblem->isVisibleTo(tab) ? Picture(emblem) : QString();
    QComboBox* list = Child<QComboBox>(tab, "cMapList");
    if (list && list->isVisibleTo(tab)) {
        QJsonArray items;
        for (int i = 0; i < list->count(); ++i) items.append(list->itemText(i));
        o[QStringLiteral("cMapList")] = items;
        o[QStringLiteral("selected")] = list->currentIndex();
    }
    QPushButton* copy = Child<QPushButton>(tab, "cmdCopy");
    o[QStringLiteral("cmdCopy")] =
        copy && copy->isVisibleTo(tab) ? QJsonValue(copy->text()) : QJsonValue();
    QJsonArray rows;
    for (const char* name : {"imgDM", "imgTDM", "imgCTF", "imgSD", "imgHQ", "imgBEL", "imgRE"}) {
        QLabel* indicator = Child<QLabel>(tab, name);
        if (!indicator || !indicator->isVisibleTo(tab)) continue;
        rows.append(Picture(indicator));
    }
    o[QStringLiteral("indicators")] = rows;
    QJsonArray captions;
    for (QLabel* caption : tab->findChildren<QLabel*>(QStringLiteral("typeCaption")))
        if (caption->isVisibleTo(tab)) captions.append(caption->text());
    o[QStringLiteral("captions")] = captions;
    QLabel* shot = Child<QLabel>(tab, "imgLevelShot");
    o[QStringLiteral("levelShot")] = shot && shot->isVisibleTo(tab) ? Picture(shot) : QString();
    return o;
}

// The descriptors of this process open on the file.
int OpenOn(const QString& path) {
    const QString target = QFileInfo(path).canonicalFilePath();
    int open = 0;
    for (const QFileInfo& fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System))
        if (fd.symLinkTarget() == target) ++open;
    return open;
}

void Wait(const std::function<bool()>& done, int patience = 60000) {
    QDeadlineTimer deadline(patience);
    while (!done() && !deadline.hasExpired()) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
}

int Properties(const QString& path, int pick) {
    const QString file = QFileInfo(path).absoluteFilePath();
    QJsonObject o;
    {
        auto dialog = std::make_unique<KPropertiesDialog>(QUrl::fromLocalFile(file));
        dialog->show();
        QJsonArray tabs;
        for (QTabWidget* tabWidget : dialog->findChildren<QTabWidget*>())
            for (int i = 0; i < tabWidget->count(); ++i) tabs.append(tabWidget->tabText(i));
        o[QStringLiteral("tabs")] = tabs;
        QWidget* tab = dialog->findChild<QWidget*>(QStringLiteral("zarnMapInfoTab"));
        if (tab) {
            // Nothing is read on the dialog's thread: the tab is drawn before
            // its archive is, and filled from the event loop.
            o[QStringLiteral("filledAtOnce")] = Child<QLabel>(tab, "lMessage")->isVisibleTo(tab) ||
                                                Child<QLabel>(tab, "lFiletype")->isVisibleTo(tab);
            // Filled once the worker has read the archive.
            Wait([&] {
                return Child<QLabel>(tab, "lMessage")->isVisibleTo(tab) ||
                       Child<QLabel>(tab, "lFiletype")->isVisibleTo(tab);
            });
            o[QStringLiteral("tab")] = Tab(tab);
            QComboBox* list = Child<QComboBox>(tab, "cMapList");
            if (pick >= 0 && list) {
                list->setCurrentIndex(pick);
                o[QStringLiteral("picked")] = Tab(tab);
            }
            QApplication::clipboard()->setText(QStringLiteral("before"));
            QPushButton* copy = Child<QPushButton>(tab, "cmdCopy");
            if (copy && copy->isVisibleTo(tab)) copy->click();
            o[QStringLiteral("clipboard")] = QApplication::clipboard()->text();
        }
        o[QStringLiteral("openWhileShown")] = OpenOn(file);
        dialog->close();
    }
    QApplication::processEvents();
    o[QStringLiteral("openAfterClose")] = OpenOn(file);
    Out() << QJsonDocument(o).toJson(QJsonDocument::Compact) << '\n';
    return 0;
}

// The dialog closed at once, before its tab could be filled: the read ends
// later, on the worker, and reaches nothing.
int ClosedAtOnce(const QString& path) {
    const QString file = QFileInfo(path).absoluteFilePath();
    QJsonObject o;
    {
        auto dialog = std::make_unique<KPropertiesDialog>(QUrl::fromLocalFile(file));
        dialog->show();
        o[QStringLiteral("tab")] =
            dialog->findChild<QWidget*>(QStringLiteral("zarnMapInfoTab")) != nullptr;
    }
    QThreadPool::globalInstance()->waitForDone();
    Wait([] { return false; }, 500);
    o[QStringLiteral("openAfterClose")] = OpenOn(file);
    Out() << QJsonDocument(o).toJson(QJsonDocument::Compact) << '\n';
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments().mid(1);
    if (args.size() >= 3 && args[0] == QLatin1String("preview"))
        return Preview(args[1].toInt(), args[2], args.mid(3));
    if (args.size() == 3 && args[0] == QLatin1String("same")) return Same(args[1], args[2]);
    if (args.size() == 1 && args[0] == QLatin1String("clipboard")) {
        Out() << QApplication::clipboard()->text() << '\n';
        return 0;
    }
    if (args.size() == 2 && args[0] == QLatin1String("closed-at-once"))
        return ClosedAtOnce(args[1]);
    if (args.size() >= 2 && args[0] == QLatin1String("properties"))
        return Properties(args[1], args.size() > 2 ? args[2].toInt() : -1);
    std::fputs(
        "usage: kde_probe preview SIZE OUTDIR FILE... | same A B | properties FILE [PICK] | "
        "closed-at-once FILE | clipboard\n",
        stderr);
    return 2;
}
