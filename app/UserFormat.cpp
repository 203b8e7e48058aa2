/*
 * Fills a user-written format with typed arguments in a single left-to-right pass. Literal
 * characters are copied and "%%" gives a percent sign; every other "%" starts a specifier whose
 * index, "-" flag, width and precision are read before its type renders the next argument. Amounts
 * are rounded and grouped by spanishAmount. A malformed specifier, a missing argument or one of
 * the wrong kind throws through fail(), so no partial text is ever returned.
 */
#include "app/UserFormat.h"

#include <cstdlib>

namespace kv
{

namespace
{

[[noreturn]] void fail(const QString &format)
{
    throw UserFormatError(
        QStringLiteral("El formato \"%1\" no es válido o no corresponde a sus datos").arg(format));
}

// Inserts a dot every three digits, counting from the right. Going from the end keeps earlier
// positions valid: "1234567" becomes "1234.567" at i=4, then "1.234.567" at i=1. It expects bare
// digits, which is why the sign is added outside.
QString groupThousands(QString digits)
{
    for (auto i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char('.'));
    return digits;
}

// An amount with the given number of decimals (0 to 4), rounded half away from zero.
QString spanishAmount(kv::Money m, int decimals, bool symbol)
{
    // Unsigned arithmetic: the magnitude of the most negative amount and the rounding of the
    // largest both fit.
    std::uint64_t div = 1;
    // Raw values carry four decimals, so div = 10^(4 - decimals) is the part to drop.
    for (int i = decimals; i < 4; ++i)
        div *= 10;
    const std::int64_t raw = m.raw();
    const std::uint64_t a = raw < 0 ? std::uint64_t(0) - std::uint64_t(raw) : std::uint64_t(raw);
    // With raw 123456 and 2 decimals, div is 100: 123456/100 = 1234, and 56*2 >= 100 rounds it up
    // to 1235, which prints as "12,35".
    const std::uint64_t scaled = a / div + ((a % div) * 2 >= div && div > 1 ? 1 : 0);
    std::uint64_t unitScale = 1;
    for (int i = 0; i < decimals; ++i)
        unitScale *= 10;
    // The sign goes out only when something survives rounding, so raw -1 with 2 decimals prints
    // "0,00", not "-0,00".
    QString out = (raw < 0 && scaled != 0) ? QStringLiteral("-") : QString();
    out += groupThousands(QString::number(scaled / unitScale));
    if (decimals > 0)
        out += QLatin1Char(',') +
               QStringLiteral("%1").arg(scaled % unitScale, decimals, 10, QLatin1Char('0'));
    if (symbol)
        out += QStringLiteral(" €");
    return out;
}

} // namespace

QString UserFormat(const QString &format, const std::vector<FormatArg> &args)
{
    QString out;
    std::size_t nextArg = 0;
    const auto n = format.size();
    qsizetype i = 0;
    // Only ASCII digits count, since isDigit also accepts other scripts' digits. A value above
    // 1000 fails before it can overflow. The lambda returns whether any digit was read.
    auto readNumber = [&](int &value) {
        bool any = false;
        value = 0;
        while (i < n && format[i].isDigit() && format[i].unicode() < 128) {
            value = value * 10 + (format[i].unicode() - '0');
            if (value > 1000)
                fail(format);
            any = true;
            ++i;
        }
        return any;
    };
    while (i < n) {
        const QChar c = format[i++];
        if (c != QLatin1Char('%')) {
            out += c;
            continue;
        }
        if (i >= n)
            fail(format);
        if (format[i] == QLatin1Char('%')) {
            out += QLatin1Char('%');
            ++i;
            continue;
        }
        // [index ":"] ["-"] [width] ["." precision] type
        int number = 0;
        const qsizetype start = i;
        // Digits followed by ':' are an index. Otherwise they were the width, so i rewinds and the
        // width is read again. "%1:s" sets nextArg to 1; "%5d" rewinds to the 5.
        if (readNumber(number) && i < n && format[i] == QLatin1Char(':'))
            nextArg = std::size_t(number), ++i;
        else
            i = start;
        bool left = false;
        if (i < n && format[i] == QLatin1Char('-'))
            left = true, ++i;
        int width = 0;
        readNumber(width);
        int precision = -1;
        if (i < n && format[i] == QLatin1Char('.')) {
            ++i;
            if (!readNumber(precision))
                fail(format);
        }
        if (i >= n || nextArg >= args.size())
            fail(format);
        const QChar type = format[i++].toLower();
        const auto &v = args[nextArg++].value();
        QString piece;
        switch (type.unicode()) {
        case 'd':
        case 'u':
        case 'x': {
            const qint64 *num = std::get_if<qint64>(&v);
            if (!num || (type == QLatin1Char('u') && *num < 0))
                fail(format);
            // Negating in unsigned arithmetic lets the most negative qint64 work. Zero-fill goes
            // after the sign: "%.5d" with -42 gives "-00042".
            const quint64 mag = *num < 0 ? quint64(0) - quint64(*num) : quint64(*num);
            QString digits = QString::number(mag, type == QLatin1Char('x') ? 16 : 10).toUpper();
            if (precision > digits.size())
                digits = QString(precision - digits.size(), QLatin1Char('0')) + digits;
            piece = (*num < 0 ? QStringLiteral("-") : QString()) + digits;
            break;
        }
        case 's': {
            const QString *s = std::get_if<QString>(&v);
            if (!s)
                fail(format);
            piece = precision >= 0 ? s->left(precision) : *s;
            break;
        }
        case 'm':
        case 'n': {
            const kv::Money *m = std::get_if<kv::Money>(&v);
            if (!m)
                fail(format);
            // Two decimals by default; a precision above 4 is clamped to 4.
            const int decimals = precision < 0 ? 2 : std::min(precision, 4);
            piece = spanishAmount(*m, decimals, type == QLatin1Char('m'));
            break;
        }
        default:
            fail(format);
        }
        // Width only pads; a longer piece is never cut.
        if (piece.size() < width) {
            const QString pad(width - piece.size(), QLatin1Char(' '));
            piece = left ? piece + pad : pad + piece;
        }
        out += piece;
    }
    return out;
}

} // namespace kv
