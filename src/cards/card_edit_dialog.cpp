/*
 * Shows a modal dialog with the card's number and password filled in, and returns the edited texts
 * on OK or nothing otherwise. Each field and button gets an object name equal to its visible
 * label.
 */
#include "cards/card_edit_dialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

namespace zenvik {

std::optional<CardEdit> editCardInDialog(QWidget* parent, const CardEdit& shown) {
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("修改卡密"));
    auto* number = new QLineEdit(shown.number, &dialog);
    auto* password = new QLineEdit(shown.password, &dialog);
    number->setObjectName(QStringLiteral("卡号"));
    password->setObjectName(QStringLiteral("密码"));
    number->setMinimumWidth(280);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("取消"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* form = new QFormLayout(&dialog);
    form->addRow(QStringLiteral("卡号"), number);
    form->addRow(QStringLiteral("密码"), password);
    form->addRow(buttons);
    // exec runs its own event loop until the dialog closes; closing the window counts as rejected
    // and gives nullopt.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    // The texts are read after exec, while the dialog on the stack still owns the line edits.
    return CardEdit{number->text(), password->text()};
}

}  // namespace zenvik
