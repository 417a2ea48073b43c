#pragma once
// The program's tool windows beside the main one ("发货记录", "经营概览",
// "通知设置"): a window of their own with a title bar, minimise and close
// boxes and no maximise box, the layout font, and the fixed client size
// their controls were placed for.

#include <QSize>
#include <QString>

class QWidget;

namespace zenvik {

void setUpToolWindow(QWidget& window, const QString& name, const QString& title, QSize clientSize);

}  // namespace zenvik
