#include "Comunes/QNTUtils.h"

#include "Comunes/Misc.h"

#include <array>

namespace
{

// Upper case for the bank file: every letter, ñ and accented ones included, after the accents
// are gone; then one byte per character, Ñ as 0xA5.
QByteArray toBankBytes(const QString &text)
{
    const QString upper = RemoveAccents(text).toUpper();
    QByteArray out;
    out.reserve(upper.size());
    for (const QChar c : upper) {
        if (c == QChar(0x00D1))
            out.append(char(0xA5));
        else if (c.unicode() < 0x100)
            out.append(char(c.unicode()));
        else
            out.append('?');
    }
    return out;
}

bool isBlankOrControl(QChar c)
{
    return c.unicode() <= 0x20 || c.unicode() == 0x7F;
}

int digitValue(QChar c)
{
    return (c >= u'0' && c <= u'9') ? c.unicode() - u'0' : 0;
}

// The number written by text when it is made of decimal digits only; -1 otherwise.
qint64 readNumber(const QString &text)
{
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
    const int d = 11 - sum % 11;
    return d == 11 ? 0 : d == 10 ? 1 : d;
}

} // namespace

QByteArray CleanCode(const QString &text)
{
    if (text.isEmpty())
        return QByteArrayLiteral("0");
    const QByteArray upper = toBankBytes(text);
    QByteArray out;
    for (const char c : upper)
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'))
            out.append(c);
    return out;
}

QByteArray PadField(const QString &text, const QString &align, int width, char fill)
{
    if (width <= 0)
        return {};
    qsizetype begin = 0, end = text.size();
    while (begin < end && isBlankOrControl(text.at(begin)))
        ++begin;
    while (end > begin && isBlankOrControl(text.at(end - 1)))
        --end;
    QByteArray field = toBankBytes(text.mid(begin, end - begin));
    if (field.size() >= width)
        return field.left(width);
    const QByteArray padding(width - field.size(), fill);
    return align.compare(QLatin1String("I"), Qt::CaseInsensitive) == 0 ? padding + field
                                                                       : field + padding;
}

int DigitSum(int n)
{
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
    return QChar(kLetters[n % 23]);
}

QChar CIFControl(const QString &digits)
{
    int sum = 0;
    for (int pos = 1; pos <= 7; ++pos) {
        const int d = pos <= digits.size() ? digitValue(digits.at(pos - 1)) : 0;
        sum += (pos % 2 == 1) ? DigitSum(2 * d) : d;
    }
    return QChar(u'0' + (10 - sum % 10) % 10);
}

bool CheckNIF(const QString &text)
{
    if (text.size() != 9)
        return false;
    QString s = text;
    for (QChar &c : s)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - u'a' + u'A');
    const QChar last = s.at(8);
    if (!last.isDigit() || last.unicode() > 0x7F) {
        switch (s.at(0).unicode()) {
        case u'X':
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
        if (readNumber(number) <= 0)
            return false;
        return last == NIFLetter(number);
    }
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
    const int first = cccDigit(text, 0, 8, kWeights.data() + 2);
    const int second = cccDigit(text, 10, 10, kWeights.data());
    return digitValue(text.at(8)) == first && digitValue(text.at(9)) == second;
}
