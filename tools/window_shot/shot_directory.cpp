/*
 * Helpers every window-shot tool shares: reading the one picture path, building a temporary
 * program directory with a catalogue of two products, and grabbing the shown window into an image
 * file.
 */
#include "shot_directory.h"

#include "store/catalogue.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QWidget>
#include <cstdio>

namespace zenvik::shot {

std::optional<QString> picturePath(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s picture.png\n", argv[0]);
        return std::nullopt;
    }
    return QString::fromLocal8Bit(argv[1]);
}

ShotDirectory::ShotDirectory()
    : base_(directory_.path().toStdString() + "/"),
      products_{text::narrow("腾讯QQ会员一个月"), text::narrow("网易一卡通50元")} {
    // The "sp" folder is made before the catalogue; any failing step leaves made_ false.
    if (!directory_.isValid() || !QDir(directory_.path()).mkdir(QStringLiteral("sp"))) return;
    Catalogue catalogue(db_, base_);
    if (!catalogue.create() || !catalogue.open()) return;
    for (const Text& product : products_) {
        if (catalogue.add(product).outcome != AddOutcome::Added) return;
    }
    made_ = true;
}

bool savePicture(QWidget& window, const QString& path) {
    // Pending events run first, so the window has painted before it is grabbed.
    QApplication::processEvents();
    return window.grab().save(path);
}

}  // namespace zenvik::shot
