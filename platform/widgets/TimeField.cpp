#include "platform/widgets/TimeField.h"

#include "platform/widgets/DateField.h"

#include <QKeyEvent>
#include <QRegularExpression>

namespace kv
{

TimeEdit::TimeEdit(QWidget *parent) : QLineEdit(parent)
{
    // Connected before anyone else, so that whoever listens to the end of editing finds the
    // typed time already taken.
    connect(this, &QLineEdit::editingFinished, this, [this] { commitText(); });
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
    setText(m_time.toString(QStringLiteral("HH:mm")));
    m_shown = true;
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
        showTime();
        reportInputError(QStringLiteral("Debe indicar una hora"));
        return false;
    }
    if (const QTime t = parse(typed); t.isValid()) {
        setTime(t);
        return true;
    }
    showTime();
    reportInputError(QStringLiteral("«%1» no es una hora válida").arg(typed));
    return false;
}

void TimeEdit::keyPressEvent(QKeyEvent *e)
{
    // Enter on a refused text stops here: the field shows its time again and no default
    // button takes the Enter as if the time had been taken.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !commitText()) {
        e->accept();
        return;
    }
    const QString t = e->text();
    const bool printable = !t.isEmpty() && t.at(0).isPrint() &&
                           !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (printable && m_shown && !hasSelectedText())
        selectAll(); // a new time typed over the one shown
    if (e->key() != Qt::Key_Shift && e->key() != Qt::Key_Control && e->key() != Qt::Key_Alt &&
        e->key() != Qt::Key_Tab && e->key() != Qt::Key_Backtab)
        m_shown = false;
    QLineEdit::keyPressEvent(e);
}

} // namespace kv
