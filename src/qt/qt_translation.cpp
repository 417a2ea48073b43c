#include "qt/qt_translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace zenvik {

QString qtTranslationsDirectory() { return QLibraryInfo::path(QLibraryInfo::TranslationsPath); }

bool useChineseTexts(const QString& directory) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) return false;
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    bool base = false;
    for (const char* catalogue : {"qtbase_zh_CN", "qtwebengine_zh_CN"}) {
        auto* translator = new QTranslator(app);
        if (translator->load(QString::fromLatin1(catalogue), directory) &&
            QCoreApplication::installTranslator(translator)) {
            base = base || QLatin1String(catalogue) == QLatin1String("qtbase_zh_CN");
        } else {
            delete translator;
        }
    }
    return base;
}

}  // namespace zenvik
