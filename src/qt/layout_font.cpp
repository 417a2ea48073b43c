#include "qt/layout_font.h"

#include <QFont>
#include <QWidget>

namespace zenvik {

void useLayoutFont(QWidget& window) {
    QFont font = window.font();
    font.setPixelSize(kLayoutFontPixelSize);
    window.setFont(font);
}

}  // namespace zenvik
