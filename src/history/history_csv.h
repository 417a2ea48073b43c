#pragma once
// The history as a CSV file for a spreadsheet: UTF-8 with a byte order mark
// (so the Chinese opens right), lines ended by CR LF, and a field quoted
// when it holds a comma, a quote or a line break, its quotes doubled
// (RFC 4180). A field that a spreadsheet would take for a formula (it
// starts with "=", "+", "-", "@", a tab or a carriage return) gets a leading
// apostrophe, so a buyer's nick can never run as a formula on the seller's
// machine.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace zenvik::history {

QByteArray csvField(const QString& value);
// The byte order mark, then one line per row.
QByteArray csvDocument(const std::vector<QStringList>& rows);

// Writes the bytes to a new file at path, or over the file there, readable
// by its owner only where the file system keeps permissions (it may hold
// passwords); the file appears whole or not at all. The reason of a failure
// in *error.
bool writeWholeFile(const QString& path, const QByteArray& bytes, QString* error);

}  // namespace zenvik::history
