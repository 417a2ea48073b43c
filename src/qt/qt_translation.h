#pragma once
// Qt's own Chinese texts: the standard buttons, the edit boxes' context
// menus and the browser's menus read Chinese, as the rest of the program.

#include <QString>

namespace zenvik {

// Qt's translations as the system installed them.
QString qtTranslationsDirectory();

// Installs Qt's Chinese translations from the directory into the running
// application; they live as long as it does. False when Qt's base
// translation is not there (the message boxes then still carry Chinese
// button texts of their own).
bool installQtChineseTranslation(const QString& directory = qtTranslationsDirectory());

} // namespace zenvik
