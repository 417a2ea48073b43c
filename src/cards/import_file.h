#pragma once
// A text file of cards, read for the import box: UTF-8 (with or without a
// byte order mark) or GBK/GB18030, as Chinese Windows editors save it.

#include <QByteArray>
#include <QString>
#include <optional>

namespace zenvik {

// The largest file read: far more than any seller's list of cards, and small
// enough for the import box.
constexpr qint64 kImportFileMaxBytes = 50 * 1024 * 1024;

enum class ImportFileOutcome {
    Read,
    TooLarge,    // over kImportFileMaxBytes
    Unreadable,  // cannot be opened or read
    NotText,     // neither UTF-8 nor GB18030, or holds a zero byte
};

struct ImportFile {
    ImportFileOutcome outcome = ImportFileOutcome::Unreadable;
    QString text;  // lines end in "\n"
};

ImportFile readImportFile(const QString& path);

// The file's bytes as text: strict UTF-8 when they are that, else GB18030
// (which holds GBK); nothing when they are neither or hold a zero byte.
// "\r\n" becomes "\n".
std::optional<QString> decodeImportText(const QByteArray& bytes);

}  // namespace zenvik
