/*
 * Gives dates, times, file sizes, counts and month and day names one Spanish form whatever the
 * machine's locale, and reads a short typed date back into a QDate. parseDate recognises the two
 * typed shapes and hands a two-digit year to windowedYear, which picks its century. oneLine and
 * hasControlCharacters both test characters with isLineControl, so a text hasControlCharacters
 * accepts is one oneLine returns untouched. shownText is shortText at the fixed width kShownChars.
 */
#include "platform/core/SpanishFormat.h"

#include <QCollator>
#include <QLocale>
#include <QRegularExpression>

namespace kv
{

QString formatDate(const QDate &d)
{
    return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

QString formatDateTime(const QDateTime &dt)
{
    return dt.isValid() ? dt.toString(QStringLiteral("dd/MM/yyyy HH:mm")) : QString();
}

QString formatFileSize(qint64 bytes)
{
    if (bytes < 1024)
        return QStringLiteral("%1 bytes").arg(bytes);
    static const char *const units[] = {"KB", "MB", "GB", "TB"};
    // Starts at KB and divides by 1024 while the value is at least 1024, stopping at TB: 1258291
    // bytes gives 1228.8 KB, then 1.2 MB, written "1,2 MB" by the Spanish locale.
    double size = double(bytes) / 1024;
    int unit = 0;
    while (size >= 1024 && unit < 3) {
        size /= 1024;
        ++unit;
    }
    return QLocale(QLocale::Spanish, QLocale::Spain).toString(size, 'f', 1) + u' ' +
           QLatin1String(units[unit]);
}

QString formatCount(qint64 n)
{
    QString digits = QString::number(n < 0 ? -n : n);
    // Dots go in from the right, three digits apart: "1234567" gets a dot before index 4
    // ("1234.567"), then before index 1 ("1.234.567"); a number of three digits or fewer gets
    // none.
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, u'.');
    return n < 0 ? u'-' + digits : digits;
}

QString monthName(int month)
{
    static const char *const names[] = {"enero",      "febrero", "marzo",     "abril",
                                        "mayo",       "junio",   "julio",     "agosto",
                                        "septiembre", "octubre", "noviembre", "diciembre"};
    return month >= 1 && month <= 12 ? QString::fromUtf8(names[month - 1]) : QString();
}

QString dayName(int dayOfWeek)
{
    static const char *const names[] = {"lunes",   "martes", "miércoles", "jueves",
                                        "viernes", "sábado", "domingo"};
    return dayOfWeek >= 1 && dayOfWeek <= 7 ? QString::fromUtf8(names[dayOfWeek - 1]) : QString();
}

namespace
{
// The year of a two-digit yy that puts day/month within (today - 90 years, today + 10 years].
int windowedYear(int yy, int month, int day, const QDate &today)
{
    // The candidates are a century apart and tried latest first, so the first one not after today
    // + 10 years also lies within the 100 years that end there. In 2026, "45" tries 2145 and 2045
    // (both after 2036) and gives 1945; "30" gives 2030.
    const QDate last = today.addYears(10);
    const int base = (today.year() / 100) * 100 + yy;
    for (int y : {base + 100, base, base - 100}) {
        // A day that no candidate year has (31/02) fails all three tries, and base is returned.
        const QDate d(y, month, day);
        if (d.isValid() && d <= last)
            return y;
    }
    // QDate(base, month, day) is then invalid as well, so parseDate returns a null date.
    return base;
}
} // namespace

QDate parseDate(const QString &text, const QDate &today)
{
    const QString t = text.trimmed();
    QString day, month, year;
    static const QRegularExpression separated(
        QStringLiteral(R"(^(\d{1,2})\s*[/.-]\s*(\d{1,2})\s*[/.-]\s*(\d{2}|\d{4})$)"));
    static const QRegularExpression joined(QStringLiteral(R"(^(\d{2})(\d{2})(\d{2}|\d{4})$)"));
    if (const auto m = separated.match(t); m.hasMatch()) {
        day = m.captured(1);
        month = m.captured(2);
        year = m.captured(3);
    } else if (const auto j = joined.match(t); j.hasMatch()) {
        day = j.captured(1);
        month = j.captured(2);
        year = j.captured(3);
    } else {
        return {};
    }
    const int d = day.toInt();
    const int m = month.toInt();
    int y = year.toInt();
    if (year.size() == 2)
        y = windowedYear(y, m, d, today.isValid() ? today : QDate::currentDate());
    // Range is checked only here: "31/02/2010" or "05/13/10" matches a pattern but gives an
    // invalid QDate, which callers read as not a date.
    return QDate(y, m, d);
}

int compareSpanish(const QString &a, const QString &b)
{
    // Built once, on the first call, and shared by every later comparison.
    static const QCollator collator = [] {
        QCollator c{QLocale(QLocale::Spanish, QLocale::Spain)};
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator.compare(a, b);
}

namespace
{
bool isLineControl(QChar c)
{
    const char16_t u = c.unicode();
    // C0 (below U+0020), DEL and C1 (U+007F to U+009F), and the Unicode line and paragraph
    // separators.
    return u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029;
}
} // namespace

bool hasControlCharacters(const QString &text)
{
    for (const QChar c : text)
        if (isLineControl(c))
            return true;
    return false;
}

QString shortText(const QString &text, int chars)
{
    if (text.size() <= chars)
        return text;
    // When the cut would keep only the first half of a surrogate pair, one unit fewer is kept, so
    // the result may be chars - 1 units before the "…".
    return text.left(chars > 0 && text.at(chars - 1).isHighSurrogate() ? chars - 1 : chars) +
           QStringLiteral("…");
}

QString shownText(const QString &text)
{
    return shortText(text, kShownChars);
}

QString oneLine(const QString &text)
{
    // The common case, no control character, returns the text as it is without building a copy.
    if (!hasControlCharacters(text))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!isLineControl(c)) {
            out += c;
            continue;
        }
        // CR LF is one line break: one blank.
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
            ++i;
        out += u' ';
    }
    return out;
}

} // namespace kv
