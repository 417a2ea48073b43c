#include "history/history_csv.h"

#include <QSaveFile>

namespace zenvik::history {

namespace {

// A spreadsheet takes a value for a formula when it starts with a tab or a
// line break, or when its first character other than a space (half- or
// full-width) is "=", "+", "-" or "@" in either width.
bool startsLikeAFormula(const QString& value) {
    if (value.isEmpty()) return false;
    const QChar first = value.front();
    if (first == u'\t' || first == u'\r' || first == u'\n') return true;
    for (const QChar c : value) {
        if (c == u' ' || c == QChar(0x3000)) continue;
        return c == u'=' || c == u'+' || c == u'-' || c == u'@' || c == QChar(0xFF1D) || c == QChar(0xFF0B) ||
               c == QChar(0xFF0D) || c == QChar(0xFF20);
    }
    return false;
}

}  // namespace

QByteArray csvField(const QString& value) {
    QByteArray field = (startsLikeAFormula(value) ? QStringLiteral("'") + value : value).toUtf8();
    if (!field.contains(',') && !field.contains('"') && !field.contains('\n') && !field.contains('\r')) return field;
    field.replace("\"", "\"\"");
    return '"' + field + '"';
}

QByteArray csvDocument(const std::vector<QStringList>& rows) {
    QByteArray document("\xEF\xBB\xBF");
    for (const QStringList& row : rows) {
        for (qsizetype k = 0; k < row.size(); ++k) {
            if (k > 0) document += ',';
            document += csvField(row[k]);
        }
        document += "\r\n";
    }
    return document;
}

bool writeWholeFile(const QString& path, const QByteArray& bytes, QString* error) {
    QSaveFile file(path);
    bool ok = file.open(QIODevice::WriteOnly);
    // A file system without permissions (a FAT memory stick) refuses this;
    // the export is still wanted there.
    if (ok) file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    ok = ok && file.write(bytes) == bytes.size() && file.commit();
    if (!ok && error != nullptr) *error = file.errorString();
    if (!ok) file.cancelWriting();
    return ok;
}

}  // namespace zenvik::history
