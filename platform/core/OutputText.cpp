#include "platform/core/OutputText.h"

#include <QTextBoundaryFinder>

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <array>
#include <memory>

namespace kv
{
namespace
{

bool isControl(char32_t u)
{
    return u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029;
}

bool isWindows1252Extra(char32_t u)
{
    switch (u) {
    case 0x20AC:
    case 0x201A:
    case 0x0192:
    case 0x201E:
    case 0x2026:
    case 0x2020:
    case 0x2021:
    case 0x02C6:
    case 0x2030:
    case 0x0160:
    case 0x2039:
    case 0x0152:
    case 0x017D:
    case 0x2018:
    case 0x2019:
    case 0x201C:
    case 0x201D:
    case 0x2022:
    case 0x2013:
    case 0x2014:
    case 0x02DC:
    case 0x2122:
    case 0x0161:
    case 0x203A:
    case 0x0153:
    case 0x017E:
    case 0x0178:
        return true;
    default:
        return false;
    }
}

bool isSepaCharacter(char32_t u)
{
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '/' ||
           u == '-' || u == '?' || u == ':' || u == '(' || u == ')' || u == '.' || u == ',' ||
           u == '\'' || u == '+' || u == ' ';
}

// Whether the output carries the (non-control) character u as it is.
bool carries(char32_t u, OutputCharset charset)
{
    switch (charset) {
    case OutputCharset::Unicode:
        return true;
    case OutputCharset::Latin1:
        return (u >= 0x20 && u <= 0x7E) || (u >= 0xA0 && u <= 0xFF) || isWindows1252Extra(u);
    case OutputCharset::BankAscii:
        return (u >= 0x20 && u <= 0x7E) || u == 0xD1 || u == 0xF1;
    case OutputCharset::SepaLatin:
        return isSepaCharacter(u);
    }
    return false;
}

// The ICU rules that take every character the output does not carry to its closest Latin form.
// The global filter leaves the characters it carries (an "ñ" of the accounting export) alone.
const char *rulesFor(OutputCharset charset)
{
    switch (charset) {
    case OutputCharset::Latin1:
        return "[^\\u0020-\\u007E\\u00A0-\\u00FF\\u20AC\\u201A\\u0192\\u201E\\u2026\\u2020\\u2021"
               "\\u02C6\\u2030\\u0160\\u2039\\u0152\\u017D\\u2018\\u2019\\u201C\\u201D\\u2022"
               "\\u2013\\u2014\\u02DC\\u2122\\u0161\\u203A\\u0153\\u017E\\u0178]; "
               "Any-Latin; Latin-ASCII";
    case OutputCharset::BankAscii:
        return "[^\\u0020-\\u007E\\u00D1\\u00F1]; Any-Latin; Latin-ASCII";
    case OutputCharset::SepaLatin:
    case OutputCharset::Unicode:
        break;
    }
    return "[^\\u0020-\\u007E]; Any-Latin; Latin-ASCII";
}

// One transliterator per output and thread: making one reads ICU's rule data, and an instance is
// not meant to be shared between threads.
icu::Transliterator *transliterator(OutputCharset charset)
{
    thread_local std::array<std::unique_ptr<icu::Transliterator>, 4> made;
    auto &t = made[std::size_t(charset)];
    if (!t) {
        UErrorCode status = U_ZERO_ERROR;
        t.reset(icu::Transliterator::createInstance(icu::UnicodeString::fromUTF8(rulesFor(charset)),
                                                    UTRANS_FORWARD, status));
        if (U_FAILURE(status))
            t.reset();
    }
    return t.get();
}

QString transliterated(const QString &text, OutputCharset charset)
{
    icu::Transliterator *t = transliterator(charset);
    if (!t)
        return text;
    icu::UnicodeString u(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
    t->transliterate(u);
    return QString(reinterpret_cast<const QChar *>(u.getBuffer()), u.length());
}

// What is left outside the charset after transliteration has no Latin form: left out, except the
// ASCII signs a SEPA message does not allow, which part words and become blanks.
QString keepCarried(const QString &text, OutputCharset charset)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        const char32_t u = text.at(i).isHighSurrogate() && i + 1 < text.size()
                               ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1))
                               : text.at(i).unicode();
        const qsizetype units = u > 0xFFFF ? 2 : 1;
        if (carries(u, charset))
            out.append(text.mid(i, units));
        else if (charset == OutputCharset::SepaLatin && u == '&')
            out.append(u'+');
        else if (charset == OutputCharset::SepaLatin && u == '"')
            out.append(u'\'');
        else if (charset == OutputCharset::SepaLatin && u > 0x20 && u < 0x7F)
            out.append(u' ');
        i += units;
    }
    return out;
}

// Each control character one blank, CR LF one blank in all.
QString controlsAsBlanks(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!isControl(c.unicode())) {
            out.append(c);
            continue;
        }
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
            ++i;
        out.append(u' ');
    }
    return out;
}

// The longest beginning of text of at most maxChars units that ends between two characters.
QString cutWhole(const QString &text, int maxChars)
{
    if (maxChars < 0 || text.size() <= maxChars)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(maxChars);
    const qsizetype at = finder.isAtBoundary() ? maxChars : finder.toPreviousBoundary();
    return text.left(at < 0 ? 0 : at);
}

bool plainAscii(const QString &text, OutputCharset charset)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u > 0x7E)
            return false;
        if (charset == OutputCharset::SepaLatin && !isSepaCharacter(u))
            return false;
    }
    return true;
}

} // namespace

QString outputText(const QString &text, OutputCharset charset, int maxChars)
{
    // Plain printable ASCII, by far the most common, is already what every output carries.
    if (plainAscii(text, charset))
        return maxChars >= 0 && text.size() > maxChars ? text.left(maxChars) : text;
    QString s = controlsAsBlanks(text.normalized(QString::NormalizationForm_C));
    if (charset != OutputCharset::Unicode && !fitsCharset(s, charset))
        s = keepCarried(transliterated(s, charset), charset);
    return cutWhole(s, maxChars);
}

bool fitsCharset(const QString &text, OutputCharset charset)
{
    if (charset == OutputCharset::Unicode)
        return true;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        if (!isControl(u) && !carries(u, charset))
            return false;
    }
    return true;
}

} // namespace kv
