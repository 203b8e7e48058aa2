/*
 * Turns the bytes of an import file into text, and the text into rows of cells. DecodeImportText
 * picks the encoding in a fixed order: a UTF-16 byte-order mark, then a NUL check, then strict
 * UTF-8, and finally FromWindows1252, which maps byte by byte. NonUtf8Lines runs the same strict
 * UTF-8 decoder one line at a time, so a caller can tell a mostly UTF-8 file from a Windows-1252
 * one, and FromUtf8Leniently reads such a file anyway. ParseDelimitedText makes one pass over the
 * decoded text, keeping the current cell, row and line number. IsBlankRow tests the rows it
 * returns.
 */
#include "Comunes/ImportParser.h"

#include <QStringDecoder>

#include <algorithm>

namespace kv
{

namespace
{
// The characters of bytes 0x80 to 0x9F in Windows-1252; the five bytes it leaves undefined keep
// their own code.
constexpr char16_t kHigh1252[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

constexpr QChar kQuote = u'"';
} // namespace

// Each byte gives exactly one character, so the string is sized up front and filled through a raw
// pointer. Bytes below 0x80 and from 0xA0 upward keep their own code; 0x80 to 0x9F index the
// table, e.g. byte 0x85 reads entry 5.
QString FromWindows1252(const QByteArray &bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    QChar *d = out.data();
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        *d++ = (b >= 0x80 && b < 0xA0) ? QChar(kHigh1252[b - 0x80]) : QChar(b);
    }
    return out;
}

QString DecodeImportText(const QByteArray &bytes, bool *isText)
{
    if (isText)
        *isText = true;
    // Sets the flag and returns the empty text, so each rejection below is a single return.
    auto notText = [isText] {
        if (isText)
            *isText = false;
        return QString();
    };
    // UTF-16 by its byte-order mark.
    const bool le = bytes.startsWith("\xFF\xFE");
    const bool be = bytes.startsWith("\xFE\xFF");
    if (le || be) {
        QStringDecoder utf16(le ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE,
                             QStringDecoder::Flag::Stateless);
        const QString text = utf16(QByteArrayView(bytes).sliced(2));
        // A stateless decoder reports a trailing odd byte or an unpaired surrogate as an error.
        // The odd size and any NUL in the decoded text also reject the file, so bytes that merely
        // start with a mark are not taken as text.
        if (utf16.hasError() || bytes.size() % 2 != 0 || text.contains(QChar(0)))
            return notText();
        return text;
    }
    // A NUL byte is no character of any 8-bit text.
    if (bytes.contains('\0'))
        return notText();
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    // A single invalid UTF-8 sequence anywhere sends the whole file to Windows-1252, which accepts
    // every byte.
    if (utf8.hasError())
        return FromWindows1252(bytes);
    // A UTF-8 byte-order mark decodes to U+FEFF at the start and is dropped.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

QList<int> NonUtf8Lines(const QByteArray &bytes)
{
    QList<int> bad;
    // Bails out on the same inputs that DecodeImportText does not read as 8-bit text.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF") || bytes.contains('\0'))
        return bad;
    bool utf8Seen = false;
    int line = 1;
    qsizetype begin = 0;
    const qsizetype n = bytes.size();
    // Checks the bytes from begin up to end, which is the line without its break. A pure ASCII
    // line says nothing about the encoding, so only lines with a high byte are decoded, each with
    // a fresh decoder.
    auto check = [&](qsizetype end) {
        const QByteArrayView v = QByteArrayView(bytes).sliced(begin, end - begin);
        const bool ascii = std::all_of(v.begin(), v.end(), [](char c) { return uchar(c) < 0x80; });
        if (!ascii) {
            QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            const QString decoded = utf8(v); // decodes here, setting the error
            if (utf8.hasError())
                bad << line;
            else
                utf8Seen = true;
        }
    };
    for (qsizetype i = 0; i < n; ++i) {
        const char c = bytes.at(i);
        if (c != '\n' && c != '\r')
            continue;
        check(i);
        if (c == '\r' && i + 1 < n && bytes.at(i + 1) == '\n')
            ++i;
        ++line;
        begin = i + 1;
    }
    if (begin < n)
        check(n);
    // Bad lines matter only when some other line proved to be UTF-8. Otherwise the file reads as
    // Windows-1252 and the list is emptied.
    if (!utf8Seen)
        bad.clear();
    return bad;
}

QString FromUtf8Leniently(const QByteArray &bytes)
{
    QString text = QString::fromUtf8(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

bool IsBlankRow(const QStringList &cells)
{
    return std::all_of(cells.begin(), cells.end(),
                       [](const QString &c) { return c.trimmed().isEmpty(); });
}

QList<QStringList> ParseDelimitedText(const QString &text, QChar separator, QList<int> *lines)
{
    QList<QStringList> rows;
    if (lines)
        lines->clear();
    const qsizetype n = text.size();
    if (n == 0)
        return rows;
    QStringList cells;
    QString cell;
    qsizetype i = 0;
    bool atCellStart = true;
    int line = 1;    // the line of the text at i
    int rowLine = 1; // the line where the row being read began
    // Closes the row: the pending cell becomes its last cell. The next row starts at line, which
    // the caller has already advanced past the break.
    auto endRow = [&] {
        cells << cell;
        rows << cells;
        if (lines)
            *lines << rowLine;
        cells.clear();
        cell.clear();
        atCellStart = true;
        rowLine = line;
    };
    // Counts the line breaks inside a quoted cell (CR LF, CR or LF each one break).
    auto breaksIn = [](const QString &t) {
        int count = 0;
        // A CR counts only when no LF follows it, so "x\r\ny" counts 1.
        for (qsizetype k = 0; k < t.size(); ++k)
            if (t.at(k) == u'\n' ||
                (t.at(k) == u'\r' && (k + 1 >= t.size() || t.at(k + 1) != u'\n')))
                ++count;
        return count;
    };
    while (i < n) {
        const QChar c = text.at(i);
        if (atCellStart && c == kQuote) {
            // A quoted cell, when its closing quote exists.
            qsizetype j = i + 1;
            QString quoted;
            bool closed = false;
            while (j < n) {
                if (text.at(j) == kQuote) {
                    if (j + 1 < n && text.at(j + 1) == kQuote) {
                        quoted += kQuote;
                        j += 2;
                        continue;
                    }
                    closed = true;
                    break;
                }
                quoted += text.at(j++);
            }
            atCellStart = false;
            if (closed) {
                cell += quoted;
                // line moves past the breaks inside the quotes, so the next row's start line stays
                // right.
                line += breaksIn(quoted);
                // Anything after the closing quote falls to the else branch below and is appended
                // to the same cell; quotes there are dropped.
                i = j + 1;
                continue;
            }
            ++i; // no closing quote: the quote is dropped like any stray one
            continue;
        }
        atCellStart = false;
        if (c == separator) {
            cells << cell;
            cell.clear();
            atCellStart = true;
            ++i;
        } else if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
                ++i;
            ++i;
            ++line;
            endRow();
        } else {
            if (c != kQuote)
                cell += c;
            ++i;
        }
    }
    // The last line, unless the text ended with its line break.
    const QChar last = text.at(n - 1);
    // A trailing break has already closed the last row. A text ending in "a;" still needs its
    // final row, which is ["a",""].
    if (!(last == u'\n' || last == u'\r') || !cells.isEmpty() || !cell.isEmpty())
        endRow();
    return rows;
}

} // namespace kv
