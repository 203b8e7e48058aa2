#include "platform/widgets/SplitField.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>

namespace kv
{

SplitField::SplitField(const QList<QLineEdit *> &parts, const QList<int> &lengths, QObject *parent)
    : QObject(parent), m_lengths(lengths)
{
    for (int i = 0; i < parts.size(); ++i) {
        QLineEdit *e = parts[i];
        m_parts.append(e);
        m_total += i < lengths.size() ? lengths[i] : 0;
        e->installEventFilter(this);
        connect(e, &QLineEdit::textEdited, this, [this, i] { partEdited(i); });
    }
}

int SplitField::indexOf(const QObject *o) const
{
    for (int i = 0; i < m_parts.size(); ++i)
        if (m_parts[i] == o)
            return i;
    return -1;
}

QString SplitField::text() const
{
    QString out;
    for (const auto &p : m_parts)
        if (p)
            out += p->text();
    return out;
}

void SplitField::focusPart(int i, bool selectAll)
{
    QLineEdit *e = m_parts.value(i);
    if (!e)
        return;
    e->setFocus(Qt::TabFocusReason);
    if (selectAll)
        e->selectAll();
    else
        e->end(false);
}

void SplitField::spread(const QString &text, int from)
{
    static const QRegularExpression separators(QStringLiteral("[\\s-]"));
    QString rest = text;
    rest.remove(separators);
    if (rest.size() >= m_total)
        from = 0;
    int last = from;
    for (int i = from; i < m_parts.size() && !rest.isEmpty(); ++i) {
        QLineEdit *e = m_parts[i];
        const int len = m_lengths.value(i);
        const QString piece = rest.left(len);
        rest = rest.mid(piece.size());
        if (e && e->text() != piece) {
            e->setText(piece);
            emit e->textEdited(piece);
        }
        last = i;
    }
    focusPart(last, false);
}

void SplitField::partEdited(int i)
{
    QLineEdit *e = m_parts.value(i);
    if (!e || i + 1 >= m_parts.size() || !e->hasFocus())
        return;
    // A part filled by typing passes the focus on to the next part.
    if (e->text().size() >= m_lengths.value(i) && e->cursorPosition() == e->text().size())
        focusPart(i + 1, true);
}

bool SplitField::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    const int i = indexOf(watched);
    QLineEdit *e = m_parts.value(i);
    if (!e || e->isReadOnly())
        return QObject::eventFilter(watched, event);
    auto *ke = static_cast<QKeyEvent *>(event);
    if (ke->matches(QKeySequence::Paste)) {
        const QString pasted = QApplication::clipboard()->text();
        static const QRegularExpression separators(QStringLiteral("[\\s-]"));
        QString clean = pasted;
        clean.remove(separators);
        // What fits where it is pasted is pasted as usual.
        const int room = m_lengths.value(i) - e->text().size() + e->selectedText().size();
        if (clean.size() <= room && clean.size() < m_total)
            return QObject::eventFilter(watched, event);
        spread(clean, i);
        return true;
    }
    const QString t = ke->text();
    const bool printable = !t.isEmpty() && t.at(0).isPrint() &&
                           !(ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (printable && (t.at(0).isSpace() || t.at(0) == QLatin1Char('-')))
        return true; // blanks and dashes between the parts are not part of the number
    if (printable && i + 1 < m_parts.size() && !e->hasSelectedText() &&
        e->text().size() >= m_lengths.value(i) && e->cursorPosition() == e->text().size()) {
        // Typing on at the end of a full part goes on into the part being filled after it
        // (entered, with its old content selected, when none is yet).
        QLineEdit *next = nullptr;
        const int entered = indexOf(e->window()->focusWidget());
        if (entered > i) {
            next = m_parts[entered];
        } else {
            next = m_parts[i + 1];
            focusPart(i + 1, true);
        }
        if (!next)
            return true;
        QKeyEvent copy(ke->type(), ke->key(), ke->modifiers(), ke->text(), ke->isAutoRepeat(),
                       ushort(ke->count()));
        QCoreApplication::sendEvent(next, &copy);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kv
