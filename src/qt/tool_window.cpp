/*
 * Sets a widget's object name, title, window flags (title bar, system menu, minimise and close
 * boxes, no maximise), layout font and fixed size.
 */
#include "qt/tool_window.h"

#include "qt/layout_font.h"

#include <QWidget>

namespace zenvik {

void setUpToolWindow(QWidget& window, const QString& name, const QString& title, QSize clientSize) {
    window.setObjectName(name);
    window.setWindowTitle(title);
    window.setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    useLayoutFont(window);
    window.setFixedSize(clientSize);
}

}  // namespace zenvik
