#include "cards/import_file.h"

#include <QFile>
#include <QStringDecoder>

namespace zenvik {

namespace {

// The whole text, or nothing when the decoder met a byte sequence it does
// not know. Stateless, so a sequence cut off at the end counts as an error.
std::optional<QString> decodeStrictly(QStringDecoder decoder, const QByteArray& bytes) {
    if (!decoder.isValid()) return std::nullopt;
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

}  // namespace

std::optional<QString> decodeImportText(const QByteArray& bytes) {
    if (bytes.contains('\0')) return std::nullopt;
    constexpr auto kStateless = QStringConverter::Flag::Stateless;
    // A byte order mark at the start is dropped by the UTF-8 decoder. Text
    // in GBK is almost never valid UTF-8, so the strict check decides.
    std::optional<QString> text = decodeStrictly(QStringDecoder(QStringConverter::Utf8, kStateless), bytes);
    if (!text) text = decodeStrictly(QStringDecoder("GB18030", kStateless), bytes);
    if (text) text->replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

ImportFile readImportFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {ImportFileOutcome::Unreadable, {}};
    if (file.size() > kImportFileMaxBytes) return {ImportFileOutcome::TooLarge, {}};
    // Read one byte more than allowed, so that a file whose size is not
    // known beforehand (a pipe) is judged by what it holds.
    const QByteArray bytes = file.read(kImportFileMaxBytes + 1);
    if (bytes.size() > kImportFileMaxBytes) return {ImportFileOutcome::TooLarge, {}};
    if (file.error() != QFileDevice::NoError) return {ImportFileOutcome::Unreadable, {}};
    std::optional<QString> text = decodeImportText(bytes);
    if (!text) return {ImportFileOutcome::NotText, {}};
    return {ImportFileOutcome::Read, std::move(*text)};
}

}  // namespace zenvik
