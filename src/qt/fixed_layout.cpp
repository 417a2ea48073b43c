#include "qt/fixed_layout.h"

#include <QPushButton>

namespace zenvik {

QPushButton* button(const QString& caption, const QString& name, const QRect& geometry, QWidget& parent) {
    auto* made = place(new QPushButton(caption, &parent), name, geometry);
    made->setAutoDefault(false);
    made->setDefault(false);
    return made;
}

}  // namespace zenvik
