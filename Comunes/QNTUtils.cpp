/*
 * Stateless helpers that turn texts into fixed-width byte fields for bank files and check Spanish
 * identifiers and account numbers. Text fields go through kv::outputText and then toBankBytes,
 * which upper-cases them and writes one byte per character. The checks rely on readNumber to
 * accept strings made only of digits, and combine weighted or mod-23 sums into control characters.
 */
#include "Comunes/QNTUtils.h"

#include "Comunes/Misc.h"
#include "platform/core/OutputText.h"
#include "platform/core/SpanishFormat.h"

#include <QHash>
#include <array>

namespace
{

// A bank-file text in upper case, one byte per character: every character the CSB 19 record
// cannot carry has been through the one conversion of output texts (no control character, no
// letter outside ASCII but Ñ), and "Ñ" is the byte 0xA5 the Spanish banks read.
QByteArray toBankBytes(const QString &text)
{
    const QString upper = text.toUpper();
    QByteArray out;
    out.reserve(upper.size());
    for (const QChar c : upper)
        out += c.unicode() == 0x00D1 ? char(0xA5) : char(c.unicode());
    return out;
}

int digitValue(QChar c)
{
    // Any character that is not a digit counts as 0.
    return (c >= u'0' && c <= u'9') ? c.unicode() - u'0' : 0;
}

// The number written by text when it is made of decimal digits only; -1 otherwise.
qint64 readNumber(const QString &text)
{
    // The cap of 18 digits keeps n within qint64, since 10^18 - 1 still fits.
    if (text.isEmpty() || text.size() > 18)
        return -1;
    qint64 n = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return -1;
        n = n * 10 + (c.unicode() - u'0');
    }
    return n;
}

int cccDigit(const QString &text, int from, int count, const int *weights)
{
    int sum = 0;
    for (int i = 0; i < count; ++i)
        sum += digitValue(text.at(from + i)) * weights[i];
    // A remainder of 0 gives 11, which maps to 0; a remainder of 1 gives 10, which maps to 1.
    const int d = 11 - sum % 11;
    return d == 11 ? 0 : d == 10 ? 1 : d;
}

} // namespace

QByteArray ToWindows1252(const QString &text)
{
    static const QHash<char16_t, char> extra = {
        {0x20AC, char(0x80)}, {0x201A, char(0x82)}, {0x0192, char(0x83)}, {0x201E, char(0x84)},
        {0x2026, char(0x85)}, {0x2020, char(0x86)}, {0x2021, char(0x87)}, {0x02C6, char(0x88)},
        {0x2030, char(0x89)}, {0x0160, char(0x8A)}, {0x2039, char(0x8B)}, {0x0152, char(0x8C)},
        {0x017D, char(0x8E)}, {0x2018, char(0x91)}, {0x2019, char(0x92)}, {0x201C, char(0x93)},
        {0x201D, char(0x94)}, {0x2022, char(0x95)}, {0x2013, char(0x96)}, {0x2014, char(0x97)},
        {0x02DC, char(0x98)}, {0x2122, char(0x99)}, {0x0161, char(0x9A)}, {0x203A, char(0x9B)},
        {0x0153, char(0x9C)}, {0x017E, char(0x9E)}, {0x0178, char(0x9F)}};
    // Through the one conversion of output texts first: what Windows-1252 cannot carry comes in
    // its closest Latin form, never as '?'.
    const QString latin = kv::outputText(text, kv::OutputCharset::Latin1);
    QByteArray out;
    out.reserve(latin.size());
    for (QChar c : latin) {
        const char16_t u = c.unicode();
        // Windows-1252 agrees with Latin-1 below 0x80 and from 0xA0 to 0xFF, so those characters
        // go out as is; the rest are looked up in the table, with '?' when absent.
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
            out += char(u);
        else
            out += extra.value(u, '?');
    }
    return out;
}

QByteArray CleanCode(const QString &text)
{
    // A non-empty text with no letter or digit gives an empty result, not "0".
    if (text.isEmpty())
        return QByteArrayLiteral("0");
    const QByteArray upper = toBankBytes(kv::outputText(text, kv::OutputCharset::BankAscii));
    QByteArray out;
    // Ñ, as byte 0xA5, falls outside both ranges and is dropped.
    for (const char c : upper)
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'))
            out.append(c);
    return out;
}

QByteArray PadField(const QString &text, const QString &align, int width, char fill)
{
    // A width of 0 or less gives an empty field.
    if (width <= 0)
        return {};
    // Trimmed after the conversion too: a symbol with no Latin form at an end leaves nothing.
    const QString bank = kv::outputText(text, kv::OutputCharset::BankAscii).trimmed();
    // Cut to width before the byte conversion; toBankBytes writes one byte per character, so the
    // size stays in step.
    QByteArray field = toBankBytes(bank.left(width));
    if (field.size() >= width)
        return field;
    const QByteArray padding(width - field.size(), fill);
    // Example: "ab", "I", 5, '0' gives "000AB"; any other align gives "AB000".
    return align.compare(QLatin1String("I"), Qt::CaseInsensitive) == 0 ? padding + field
                                                                       : field + padding;
}

int DigitSum(int n)
{
    // Negated in long long, so the lowest int does not overflow.
    long long v = n < 0 ? -static_cast<long long>(n) : n;
    int sum = 0;
    for (; v > 0; v /= 10)
        sum += static_cast<int>(v % 10);
    return sum;
}

QChar NIFLetter(const QString &digits)
{
    static const char16_t kLetters[] = u"TRWAGMYFPDXBNJZSQVHLCKE";
    const qint64 n = readNumber(digits);
    if (n < 0)
        return {};
    // Example: "12345678" mod 23 is 14, which gives 'Z'.
    return QChar(kLetters[n % 23]);
}

QChar CIFControl(const QString &digits)
{
    int sum = 0;
    for (int pos = 1; pos <= 7; ++pos) {
        const int d = pos <= digits.size() ? digitValue(digits.at(pos - 1)) : 0;
        // Odd positions add the digit sum of twice the digit. Example: "1234567" gives
        // 2+2+6+4+1+6+5 = 26, so the control digit is (10-6)%10 = 4.
        sum += (pos % 2 == 1) ? DigitSum(2 * d) : d;
    }
    return QChar(u'0' + (10 - sum % 10) % 10);
}

bool CheckNIF(const QString &text)
{
    if (text.size() != 9)
        return false;
    QString s = text;
    // Only a to z are folded, so any other lowercase character stays as it is.
    for (QChar &c : s)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - u'a' + u'A');
    const QChar last = s.at(8);
    // A last character that is not an ASCII digit means a control letter (NIF or NIE); a digit
    // there means a CIF control digit.
    if (!last.isDigit() || last.unicode() > 0x7F) {
        switch (s.at(0).unicode()) {
        case u'X':
            // A leading X, Y or Z becomes 0, 1 or 2 before the mod-23 letter is computed.
            s[0] = u'0';
            break;
        case u'Y':
            s[0] = u'1';
            break;
        case u'Z':
            s[0] = u'2';
            break;
        default:
            break;
        }
        const QString number = s.left(8);
        // The eight characters must all be digits and not all zero.
        if (readNumber(number) <= 0)
            return false;
        return last == NIFLetter(number);
    }
    // The tail includes the control digit itself, so all eight characters must be digits;
    // CIFControl reads only the first seven.
    const QString tail = s.mid(1, 8);
    if (readNumber(tail) <= 0)
        return false;
    return last == CIFControl(tail);
}

bool CheckCCC(const QString &text)
{
    if (text.size() != 20)
        return false;
    static constexpr std::array<int, 10> kWeights{1, 2, 4, 8, 5, 10, 9, 7, 3, 6};
    // The bank and branch digits, 8 in all, use the last eight weights, and the account's 10
    // digits use all ten; positions 8 and 9 hold the two control digits.
    const int first = cccDigit(text, 0, 8, kWeights.data() + 2);
    const int second = cccDigit(text, 10, 10, kWeights.data());
    return digitValue(text.at(8)) == first && digitValue(text.at(9)) == second;
}
