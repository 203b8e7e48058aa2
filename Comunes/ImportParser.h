#pragma once
// Reading a delimited text file for the import: the text's encoding is recognised (UTF-16 little
// or big endian by its byte-order mark, as a spreadsheet's "Unicode text" export writes it; UTF-8
// with or without its mark when the bytes are valid UTF-8; otherwise Windows-1252, as
// spreadsheets on Spanish computers write it; a file with NUL bytes that is not UTF-16 is not
// text) and the text is cut into rows of cells at one separator character.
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

// The text of a file's bytes, in the encoding recognised. *isText becomes false (and the text
// empty) when the bytes are not text: NUL bytes or characters outside UTF-16 text.
QString DecodeImportText(const QByteArray &bytes, bool *isText = nullptr);
// Windows-1252 bytes as text.
QString FromWindows1252(const QByteArray &bytes);

// The lines of an 8-bit file that is UTF-8 but for some bytes: the lines (counted from 1, a line
// ending at CR LF, CR or LF as ParseDelimitedText counts them) whose bytes are not UTF-8, when
// some other line outside ASCII reads as UTF-8. Empty when the bytes are all UTF-8, when no line
// outside ASCII is UTF-8 (a Windows-1252 file), and for UTF-16.
QList<int> NonUtf8Lines(const QByteArray &bytes);
// The bytes read as UTF-8 (without its mark), each byte that is not UTF-8 as U+FFFD.
QString FromUtf8Leniently(const QByteArray &bytes);

// The rows of cells of a text cut at separator. lines, when given, receives for each row the
// line of the text where it begins, counted from 1 (a quoted cell may span lines).
QList<QStringList> ParseDelimitedText(const QString &text, QChar separator,
                                      QList<int> *lines = nullptr);
// True when a row holds nothing but blanks (an empty line, or one of separators and blanks).
bool IsBlankRow(const QStringList &cells);

} // namespace kv
