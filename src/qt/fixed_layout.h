#pragma once
// Controls at the fixed pixel places the windows' layouts were drawn with.
// Each control gets its object name, by which the tests and the page
// automation find it.

#include <QRect>
#include <QString>

class QPushButton;
class QWidget;

namespace zenvik {

template <typename Widget>
Widget* place(Widget* widget, const QString& name, const QRect& geometry) {
    widget->setObjectName(name);
    widget->setGeometry(geometry);
    return widget;
}

// A button that Enter never presses. In a dialog a push button is pressed by
// Enter wherever the focus is (it becomes the dialog's default button), and
// a second import would store every card again; elsewhere Enter in another
// control must not press a button either.
QPushButton* button(const QString& caption, const QString& name, const QRect& geometry, QWidget& parent);

}  // namespace zenvik
