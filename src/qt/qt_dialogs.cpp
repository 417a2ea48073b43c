#include "qt/qt_dialogs.h"

#include "qt/qt_text.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace zenvik {

namespace {

// The texts that Qt's Chinese translation gives these buttons; set here so
// that the buttons read Chinese also where the translation is missing.
void nameButtons(QMessageBox& box) {
    const std::pair<QMessageBox::StandardButton, QString> names[] = {
        {QMessageBox::Ok, QStringLiteral("确定")},
        {QMessageBox::Yes, QStringLiteral("是(&Y)")},
        {QMessageBox::No, QStringLiteral("否(&N)")},
    };
    for (const auto& [which, name] : names)
        if (QAbstractButton* button = box.button(which)) button->setText(name);
}

QMessageBox::StandardButton show(const Text& message, QMessageBox::StandardButtons buttons) {
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("信息："), QString(), buttons, QApplication::activeWindow());
    // Messages quote what the seller typed (a product name, an address):
    // shown as typed, never taken for markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(toQString(message));
    nameButtons(box);
    box.setWindowModality(Qt::ApplicationModal);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

}  // namespace

void QtDialogs::inform(const Text& message) { show(message, QMessageBox::Ok); }

bool QtDialogs::askYesNo(const Text& message) {
    return show(message, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

}  // namespace zenvik
