#include "platform/widgets/TimeField.h"

#include "platform/widgets/DateField.h"

#include <QRegularExpression>

namespace kv
{

TimeEdit::TimeEdit(QWidget *parent) : TypedValueEdit(parent)
{
    setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("00:000")) + 16);
    showTime();
}

QTime TimeEdit::parse(const QString &text)
{
    static const QRegularExpression withSeparator(
        QStringLiteral(R"(^(\d{1,2})\s*[:.,h]\s*(\d{1,2})$)"));
    static const QRegularExpression digits(QStringLiteral(R"(^\d{1,4}$)"));
    const QString t = text.trimmed();
    int h = -1, m = -1;
    if (const auto match = withSeparator.match(t); match.hasMatch()) {
        if (match.captured(2).size() != 2)
            return {};
        h = match.captured(1).toInt();
        m = match.captured(2).toInt();
    } else if (digits.match(t).hasMatch()) {
        if (t.size() <= 2) { // the hour alone
            h = t.toInt();
            m = 0;
        } else { // the last two digits are the minutes
            h = t.left(t.size() - 2).toInt();
            m = t.right(2).toInt();
        }
    }
    return QTime::isValid(h, m, 0) ? QTime(h, m) : QTime();
}

void TimeEdit::showTime()
{
    showValueText(m_time.toString(QStringLiteral("HH:mm")));
}

void TimeEdit::setTime(const QTime &t)
{
    const QTime v = t.isValid() ? QTime(t.hour(), t.minute()) : QTime(0, 0);
    const bool changed = v != m_time;
    m_time = v;
    showTime();
    if (changed)
        emit timeChanged(m_time);
}

bool TimeEdit::commitText()
{
    const QString typed = text().trimmed();
    if (typed == m_time.toString(QStringLiteral("HH:mm")))
        return true;
    if (typed.isEmpty()) {
        refuse(QStringLiteral("Debe indicar una hora"), QStringLiteral("en"));
        return false;
    }
    if (const QTime t = parse(typed); t.isValid()) {
        setTime(t);
        return true;
    }
    refuse(QStringLiteral("«%1» no es una hora válida").arg(typed));
    return false;
}

} // namespace kv
