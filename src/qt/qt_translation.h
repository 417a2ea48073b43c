#pragma once
// Qt's own texts in Chinese, as the rest of the program: the standard
// buttons, the edit boxes' context menus, the browser's menus and its own
// pages (a page that cannot be reached), whatever the desktop's language.

#include <QString>

namespace zenvik {

// Qt's translations as the system installed them.
QString qtTranslationsDirectory();

// Makes Chinese (China) the application's locale, which the browser engine
// follows for its own pages, and installs Qt's Chinese translations from the
// directory; they live as long as the application. False when Qt's base
// translation is not there (the message boxes then still carry Chinese
// button texts of their own).
bool useChineseTexts(const QString& directory = qtTranslationsDirectory());

}  // namespace zenvik
