// The MapInfo tab of KDE's Properties dialog: the archive's kind with its
// emblem, its maps, the chosen map's in-game name, game types and level
// shot, laid out as the Windows page. The archive is read on a worker
// thread; the tab only draws the core's description of it.
#pragma once

#include "describe/description.h"
#include "lang/catalogue.h"

#include <QFutureWatcher>
#include <QString>
#include <QWidget>

#include <array>
#include <optional>

class QComboBox;
class QLabel;
class QPushButton;

namespace zmi::kde {

class MapInfoTab final : public QWidget {
    Q_OBJECT
public:
    // Starts reading the archive at `path`; the tab fills itself when the
    // read is done, unless it is gone by then.
    MapInfoTab(const QString& path, const lang::Catalogue& texts, QWidget* parent);
    ~MapInfoTab() override;

private:
    void Build(const describe::Captions& captions);
    void Read(const QString& path, const lang::Catalogue& texts);
    void ReadDone();
    void Show(const describe::Description& described);
    void ShowMap(int index);
    void CopyInGameName();

    std::optional<describe::Description> description_;
    QFutureWatcher<describe::Description> reading_;

    QLabel* message_ = nullptr;
    QWidget* content_ = nullptr;
    QLabel* emblem_ = nullptr;
    QLabel* kind_ = nullptr;
    QLabel* count_ = nullptr;
    QWidget* maps_ = nullptr;  // everything below the count, hidden with no maps
    QLabel* mapName_ = nullptr;
    QComboBox* mapList_ = nullptr;
    QLabel* inGameName_ = nullptr;
    QPushButton* copy_ = nullptr;
    // Seven rows; Call of Duty 2's archives show the first five.
    std::array<QLabel*, 7> indicators_{};
    std::array<QLabel*, 7> typeCaptions_{};
    QLabel* levelShot_ = nullptr;
};

}  // namespace zmi::kde
