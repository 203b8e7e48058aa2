/*
 * Reads a typed amount, date or time into a TypedReading: a text that is blank once trimmed gives
 * neither a value nor a refusal, a recognised text its value, anything else a Spanish refusal
 * quoting the trimmed text. readAmount first matches the text against its own number pattern, so
 * that too many decimals or too many digits get their own refusal before Money::parse decides the
 * rest. readDate defers to parseDate; readTime reads hours and minutes with or without a
 * separator.
 */
#include "platform/core/TypedText.h"

#include "platform/core/SpanishFormat.h"

#include <QRegularExpression>

namespace kv
{

TypedReading<Money> readAmount(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    // A well-formed number: its units (plain, or in groups of three after dots) and its
    // decimals after a comma.
    static const QRegularExpression number(
        QStringLiteral(R"(^[-+]?\s*(\d+|\d{1,3}(\.\d{3})+)(,(\d*))?\s*(€)?$)"));
    const auto match = number.match(t);
    const auto tooLarge = [&] {
        return TypedReading<Money>{
            std::nullopt, QStringLiteral("El importe «%1» pasa de %2, el mayor que admiten los "
                                         "recibos del banco,")
                              .arg(t, kMaxTypedAmount.toSpanish())};
    };
    // "1,234" gives group 4 = "234", three decimals, and is refused before parsing.
    if (match.hasMatch() && match.captured(4).size() > 2)
        return {std::nullopt, QStringLiteral("Los importes llevan como mucho dos decimales")};
    // Dots removed before counting: "1.000.000.000.000" has 13 digits of units, more than the 12
    // the limit allows, so it gets the limit's refusal whatever Money::parse would make of it.
    if (match.hasMatch() && QString(match.captured(1)).remove(u'.').size() > 12)
        return tooLarge();
    const auto m = Money::parse(t);
    if (!m)
        return {std::nullopt, QStringLiteral("«%1» no es un importe válido").arg(t)};
    // Covers texts the pattern did not match, whose decimals were not counted above.
    if (m->raw() % 100 != 0)
        return {std::nullopt, QStringLiteral("Los importes llevan como mucho dos decimales")};
    // The limit holds both ways: -999.999.999,99 is the most negative amount accepted.
    if (*m > kMaxTypedAmount || *m < -kMaxTypedAmount)
        return tooLarge();
    return {m, {}};
}

TypedReading<QDate> readDate(const QString &text, const QDate &today)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    if (const QDate d = parseDate(t, today); d.isValid())
        return {d, {}};
    return {std::nullopt, QStringLiteral("«%1» no es una fecha válida").arg(t)};
}

TypedReading<QTime> readTime(const QString &text)
{
    static const QRegularExpression withSeparator(
        QStringLiteral(R"(^(\d{1,2})\s*[:.,h]\s*(\d{1,2})$)"));
    static const QRegularExpression digits(QStringLiteral(R"(^\d{1,4}$)"));
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    // -1 stays when neither shape gives an hour and minutes, so QTime::isValid refuses the text.
    int h = -1, m = -1;
    if (const auto match = withSeparator.match(t); match.hasMatch()) {
        // The minutes after a separator must be two digits: "9:30" reads 09:30, while "9:5" keeps
        // -1 and is refused.
        if (match.captured(2).size() == 2) {
            h = match.captured(1).toInt();
            m = match.captured(2).toInt();
        }
    } else if (digits.match(t).hasMatch()) {
        if (t.size() <= 2) { // the hour alone
            h = t.toInt();
            m = 0;
        } else { // the last two digits are the minutes
            // "930" gives hour 9 and minute 30, "2300" gives 23:00; "2460" gives hour 24 and is
            // refused below.
            h = t.left(t.size() - 2).toInt();
            m = t.right(2).toInt();
        }
    }
    if (QTime::isValid(h, m, 0))
        return {QTime(h, m), {}};
    return {std::nullopt, QStringLiteral("«%1» no es una hora válida").arg(t)};
}

} // namespace kv
