#pragma once
// What the tools that save a picture of one window for the docs share: the
// picture's path from the command line, a temporary program directory whose
// catalogue lists two products, and the picture of the shown window.

#include "store/record_database.h"

#include <QString>
#include <QTemporaryDir>

#include <optional>
#include <vector>

class QWidget;

namespace zenvik::shot {

// The one argument, the picture's path; nothing, after printing how to call
// the tool, when it is not given.
std::optional<QString> picturePath(int argc, char** argv);

// A program directory in a temporary place, removed at the end: the
// catalogue lists "腾讯QQ会员一个月" and "网易一卡通50元", each with its two empty
// stores, and db keeps them open.
class ShotDirectory {
public:
    ShotDirectory();
    bool made() const { return made_; }
    const Text& base() const { return base_; }
    RecordDatabase& db() { return db_; }
    const std::vector<Text>& products() const { return products_; }

private:
    QTemporaryDir directory_;
    Text base_;
    RecordDatabase db_;
    std::vector<Text> products_;
    bool made_ = false;
};

// Lets the shown window paint, then saves its picture.
bool savePicture(QWidget& window, const QString& path);

}  // namespace zenvik::shot
