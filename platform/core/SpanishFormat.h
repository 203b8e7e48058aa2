#pragma once
// User-visible formats are Spanish whatever the machine's locale.

#include <QDate>
#include <QDateTime>
#include <QString>

namespace kv
{

QString formatDate(const QDate &d);          // "05/01/2010"; empty for a null date
QString formatDateTime(const QDateTime &dt); // "05/01/2010 17:42"
QString monthName(int month);                // 1 -> "enero"
QString formatFileSize(qint64 bytes);        // "512 bytes", "784,0 KB", "1,2 MB"
QString dayName(int dayOfWeek);              // 1 (Monday) -> "lunes"
QString formatCount(qint64 n);               // 5000000 -> "5.000.000", 1234 -> "1.234"
// A date typed in the short format, with or without separators: "5/1/2010", "05-01-2010",
// "05012010", "5/1/10", "050110". A two-digit year is the one that puts the date within the 90
// years before and the 10 years after today ("15/03/45" typed in 2026 is a birth date of 1945,
// "31/12/30" the end of a fee in 2030). Null when the text is not a date.
QDate parseDate(const QString &text, const QDate &today = QDate::currentDate());
// Compares two texts the way a Spanish reader orders names: without regard to case, accented
// vowels beside their plain letter, Ñ after N.
int compareSpanish(const QString &a, const QString &b);
// A text as one line: each line break (CR LF, CR, LF, the Unicode line and paragraph
// separators), tab or other control character becomes one blank.
QString oneLine(const QString &text);
// Whether a text holds a character that oneLine would turn into a blank.
bool hasControlCharacters(const QString &text);
// A text as a cell or a line of a dialog shows it: whole up to chars characters, cut with "…"
// beyond. A character outside the basic plane is not split in two.
QString shortText(const QString &text, int chars);
// What a control shows of a text kept whole in the file (a list cell, a drop-down, a lookup, a
// navigation item, a title, a tooltip, a wait window's line): at most kShownChars characters,
// more than the widest control holds. A text of millions of characters would take a control
// seconds to lay out and hundreds of megabytes to hold.
inline constexpr int kShownChars = 1000;
QString shownText(const QString &text);

} // namespace kv
