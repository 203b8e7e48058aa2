#pragma once
// Reading a delimited text file for the import: the text's encoding is recognised (UTF-8 with or
// without its byte-order mark when the bytes are valid UTF-8, otherwise Windows-1252, as
// spreadsheets on Spanish computers write it) and the text is cut into rows of cells at one
// separator character.
//
// Quotes: a cell that begins with a double quote runs to the matching closing quote, so a
// separator or a line break inside it does not split and a doubled quote inside it stands for
// one quote; what follows the closing quote up to the separator is added to the cell. Any other
// double quote is dropped. A text without quoted cells is read line by line: a line ends at
// CR LF, CR or LF, a final line break adds no empty line, an empty line is one empty cell,
// cells are not trimmed.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace kv
{

// The text of a file's bytes, in the encoding recognised.
QString DecodeImportText(const QByteArray &bytes);
// Windows-1252 bytes as text.
QString FromWindows1252(const QByteArray &bytes);

// The rows of cells of a text cut at separator.
QList<QStringList> ParseDelimitedText(const QString &text, QChar separator);

} // namespace kv
