/*
 * Builds the tab's widgets once, hidden, and fills them when the description arrives from a worker
 * thread. Build makes and connects everything, Read starts the work, and the watcher's finished
 * signal brings ReadDone back on the tab's own thread. ReadDone keeps the description in
 * description_, and Show fills the head and the list of maps from it. ShowMap then redraws the
 * lower part from description_ for each map chosen, without reading the archive again.
 */
#include "desktop/kde/map_info_tab.h"

#include "desktop/kde/qt_image.h"

#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <string>

namespace zmi::kde {
namespace {

// The level shot's box at 4:3, as the game shows it.
constexpr int kShotWidth = 256;
// In logical pixels, 256 * 3 / 4 = 192; Read turns both into device pixels.
constexpr int kShotHeight = 192;
constexpr int kEmblemSide = 40;
constexpr int kIndicatorSide = 16;

// The size is passed along, so the text does not end at a null byte inside it.
QString Q(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

QFrame* Separator(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QLabel* Label(QWidget* parent, const char* name, const QString& text = {}) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

// Qt's event loop takes no exception: what fails in a handler leaves the
// tab as it is.
template <typename Handler>
void Guarded(Handler&& handler) noexcept {
    try {
        handler();
    } catch (...) {
    }
}

}  // namespace

MapInfoTab::MapInfoTab(const QString& path, const lang::Catalogue& texts, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("zarnMapInfoTab"));
    // Build has to come first: it connects the watcher's finished signal, which Qt advises doing
    // before the future is set, and makes the widgets that ReadDone fills.
    Build(describe::CaptionsIn(texts));
    Read(path, texts);
}

// The watcher goes with the tab, so a read that ends later reaches nothing;
// its worker only drops the description.
MapInfoTab::~MapInfoTab() = default;

void MapInfoTab::Build(const describe::Captions& captions) {
    auto* outer = new QVBoxLayout(this);
    message_ = Label(this, "lMessage");
    message_->setWordWrap(true);
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Both message_ and content_ start hidden and Show reveals one of them, so the tab is blank
    // while the archive is being read.
    message_->hide();
    outer->addWidget(message_);

    content_ = new QWidget(this);
    content_->hide();
    outer->addWidget(content_);
    outer->addStretch(1);
    auto* page = new QVBoxLayout(content_);
    page->setContentsMargins(0, 0, 0, 0);

    auto* head = new QHBoxLayout;
    emblem_ = Label(content_, "imgFileType");
    emblem_->setFixedSize(kEmblemSide, kEmblemSide);
    emblem_->setAlignment(Qt::AlignCenter);
    head->addWidget(emblem_, 0, Qt::AlignTop);
    auto* headTexts = new QVBoxLayout;
    kind_ = Label(content_, "lFiletype");
    count_ = Label(content_, "lCount");
    count_->setWordWrap(true);
    headTexts->addWidget(kind_);
    headTexts->addWidget(count_);
    headTexts->addStretch(1);
    head->addSpacing(20);
    head->addLayout(headTexts, 1);
    page->addLayout(head);
    page->addWidget(Separator(content_));

    maps_ = new QWidget(content_);
    page->addWidget(maps_);
    auto* mapsLayout = new QVBoxLayout(maps_);
    mapsLayout->setContentsMargins(0, 0, 0, 0);
    auto* names = new QGridLayout;
    names->setColumnStretch(1, 1);
    auto* mapNameLabel = Label(maps_, "lFnToken", Q(captions.mapName));
    mapName_ = Label(maps_, "lFullname");
    mapName_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    mapList_ = new QComboBox(maps_);
    mapList_->setObjectName(QStringLiteral("cMapList"));
    mapList_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    mapNameLabel->setBuddy(mapList_);
    auto* mapValue = new QHBoxLayout;
    mapValue->addWidget(mapName_);
    mapValue->addWidget(mapList_, 1);
    names->addWidget(mapNameLabel, 0, 0);
    // Spans columns 1 and 2, because the row below needs column 2 for the copy button.
    names->addLayout(mapValue, 0, 1, 1, 2);
    names->addWidget(Label(maps_, "lMapLabel", Q(captions.inGameName)), 1, 0);
    inGameName_ = Label(maps_, "lMapName");
    inGameName_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    names->addWidget(inGameName_, 1, 1);
    // "&Copy" is Qt's own mark for the accelerator, as it is.
    copy_ = new QPushButton(Q(captions.copy), maps_);
    copy_->setObjectName(QStringLiteral("cmdCopy"));
    names->addWidget(copy_, 1, 2);
    mapsLayout->addLayout(names);
    mapsLayout->addWidget(Separator(maps_));
    mapsLayout->addWidget(Label(maps_, "Label1", Q(captions.gameTypes)));

    auto* types = new QHBoxLayout;
    auto* rows = new QGridLayout;
    rows->setColumnMinimumWidth(0, kIndicatorSide);
    // Row n here shows entry n of a map's types, so these names have to follow the order in which
    // the description lists the game types.
    static constexpr std::array<const char*, 7> kIndicatorNames = {
        "imgDM", "imgTDM", "imgCTF", "imgSD", "imgHQ", "imgBEL", "imgRE"};
    for (std::size_t row = 0; row < indicators_.size(); ++row) {
        indicators_[row] = Label(maps_, kIndicatorNames[row]);
        indicators_[row]->setFixedSize(kIndicatorSide, kIndicatorSide);
        typeCaptions_[row] = Label(maps_, "typeCaption");
        rows->addWidget(indicators_[row], static_cast<int>(row), 0);
        rows->addWidget(typeCaptions_[row], static_cast<int>(row), 1);
    }
    // The seven rows take 0 to 6; the empty row 7 takes up the spare height beside the taller
    // level shot and keeps them together at the top.
    rows->setRowStretch(static_cast<int>(indicators_.size()), 1);
    types->addLayout(rows);
    types->addStretch(1);
    levelShot_ = Label(maps_, "imgLevelShot");
    levelShot_->setFixedSize(kShotWidth, kShotHeight);
    levelShot_->setAlignment(Qt::AlignCenter);
    // A map without one leaves its place, so the rows stay where they are.
    QSizePolicy keep = levelShot_->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    levelShot_->setSizePolicy(keep);
    types->addWidget(levelShot_, 0, Qt::AlignTop);
    mapsLayout->addLayout(types);
    mapsLayout->addWidget(Separator(maps_));

    // In Qt 5 this signal also has a QString overload, so the int one is picked by name. With the
    // tab as context, the connection ends when the tab does.
    connect(mapList_, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this](int index) { Guarded([&] { ShowMap(index); }); });
    connect(copy_, &QPushButton::clicked, this, [this] { Guarded([&] { CopyInGameName(); }); });
    connect(&reading_, &QFutureWatcher<describe::Description>::finished, this,
            [this] { Guarded([&] { ReadDone(); }); });
}

void MapInfoTab::Read(const QString& path, const lang::Catalogue& texts) {
    describe::Request request;
    // File names go to the core as the bytes the file system uses, not as UTF-16.
    request.path = QFile::encodeName(path).toStdString();
    // The level shots for the box's device pixels, so that a scaled screen
    // shows them as sharp.
    const qreal ratio = std::max<qreal>(1, devicePixelRatioF());
    // Rounded, as the ratio may be a fraction: at 1.5 the box is 384 by 288, at 1.1 it is 281.6 by
    // 211.2 and becomes 282 by 211.
    request.shotBox = {static_cast<int>(std::lround(kShotWidth * ratio)),
                       static_cast<int>(std::lround(kShotHeight * ratio))};
    // The lambda holds copies of the request and the catalogue and no pointer to the tab, since it
    // may still be running when the tab and the constructor's arguments are gone. Describe does
    // not throw, so a failed read arrives as an ordinary result.
    reading_.setFuture(
        QtConcurrent::run([request, texts] { return describe::Describe(request, texts); }));
}

void MapInfoTab::ReadDone() {
    // Stored before Show is called, because ShowMap, which runs during Show, reads description_
    // and returns at once while it is empty.
    description_ = reading_.result();
    Show(*description_);
}

void MapInfoTab::Show(const describe::Description& described) {
    if (!described.read) {
        message_->setText(Q(described.message));
        message_->show();
        return;
    }
    emblem_->setPixmap(QPixmap(described.isCod2 ? QStringLiteral(":/zarnmapinfo/cod2.png")
                                                : QStringLiteral(":/zarnmapinfo/cod1.png")));
    kind_->setText(Q(described.kind));
    count_->setText(Q(described.countLine));
    const int count = static_cast<int>(described.maps.size());
    // With no maps the whole lower part goes, with one its name is a plain label, and with two or
    // more the combo box takes the label's place.
    maps_->setVisible(count > 0);
    mapName_->setVisible(count < 2);
    mapList_->setVisible(count > 1);
    if (count == 1) mapName_->setText(Q(described.maps.front().name));
    if (count > 1) {
        // The first item added to an empty combo box becomes the current one and signals it, so
        // ShowMap may already run inside this loop. Maps are told apart by index, so two with the
        // same name do no harm.
        for (const describe::Map& map : described.maps) mapList_->addItem(Q(map.name));
        mapList_->setCurrentIndex(0);
    }
    content_->show();
    // With a single map the combo box stays empty and sends no signal, so the map has to be drawn
    // from here.
    if (count > 0) ShowMap(0);
}

void MapInfoTab::ShowMap(int index) {
    // A combo box reports -1 when nothing is selected; that and an index past the maps leave the
    // tab as it is.
    if (!description_ || index < 0 || index >= static_cast<int>(description_->maps.size())) return;
    const describe::Map& map = description_->maps[static_cast<std::size_t>(index)];
    inGameName_->setText(Q(map.inGameName));
    const QPixmap yes(QStringLiteral(":/zarnmapinfo/yes.png"));
    const QPixmap no(QStringLiteral(":/zarnmapinfo/no.png"));
    for (std::size_t row = 0; row < indicators_.size(); ++row) {
        // Also the bound for map.types[row] below: with five types, rows 0 to 4 are filled while 5
        // and 6 are hidden and never looked up.
        const bool shown = row < map.types.size();
        indicators_[row]->setVisible(shown);
        typeCaptions_[row]->setVisible(shown);
        if (!shown) continue;
        indicators_[row]->setPixmap(map.types[row].supported ? yes : no);
        typeCaptions_[row]->setText(Q(map.types[row].caption));
    }
    if (map.levelShot) {
        QPixmap shot = QPixmap::fromImage(QImageOf(*map.levelShot));
        // Tells Qt that the pixels are device pixels: at a ratio of 1.5, a picture of 384 by 288
        // is drawn at 256 by 192 and fills the label exactly. Without it the picture would count
        // as larger than the label.
        shot.setDevicePixelRatio(std::max<qreal>(1, devicePixelRatioF()));
        levelShot_->setPixmap(shot);
    } else {
        // Drops the picture of the map shown before, which the label would otherwise go on holding
        // while hidden.
        levelShot_->clear();
    }
    levelShot_->setVisible(map.levelShot.has_value());
}

void MapInfoTab::CopyInGameName() {
    // Taken from the label, so what is copied is the name on show, whichever map is chosen.
    QGuiApplication::clipboard()->setText(inGameName_->text());
}

}  // namespace zmi::kde
