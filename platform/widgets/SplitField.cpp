#include "platform/widgets/SplitField.h"

#include "platform/widgets/DateField.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QRegularExpression>

namespace kv
{

namespace
{
QString withoutSeparators(QString text)
{
    static const QRegularExpression separators(QStringLiteral("[\\s-]"));
    return text.remove(separators);
}

bool allDigits(const QString &text)
{
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// The text as the user pasted it, cut when it is very long, for a message.
QString quoted(const QString &text)
{
    const QString t = text.simplified();
    return t.size() > 40 ? t.left(40) + QStringLiteral("…") : t;
}
} // namespace

QString SplitField::accountOfIban(const QString &text, bool *isIban, QString *error)
{
    const QString clean = withoutSeparators(text).toUpper();
    static const QRegularExpression shape(QStringLiteral("^[A-Z]{2}[0-9]{2}[0-9A-Z]+$"));
    const bool iban = shape.match(clean).hasMatch() && clean.size() >= 15 && clean.size() <= 34;
    if (isIban)
        *isIban = iban;
    const auto refuse = [&](const QString &why) {
        if (error)
            *error = why;
        return QString();
    };
    if (!iban)
        return refuse(QStringLiteral("«%1» no es un IBAN").arg(quoted(text)));
    if (!clean.startsWith(QLatin1String("ES")))
        return refuse(QStringLiteral("«%1» no es una cuenta española: solo se admiten los IBAN "
                                     "que empiezan por ES")
                          .arg(quoted(text)));
    if (clean.size() != 24 || !allDigits(clean.mid(2)))
        return refuse(QStringLiteral("«%1» no es un IBAN español: tiene que llevar ES y 22 "
                                     "dígitos")
                          .arg(quoted(text)));
    // The check digits: the account, then the country as numbers (A = 10 ... Z = 35) and the
    // two check digits, taken as one number, leave 1 divided by 97.
    const QString rearranged = clean.mid(4) + clean.left(4);
    int rest = 0;
    for (const QChar c : rearranged) {
        const QString part = c.isDigit() ? QString(c) : QString::number(c.unicode() - 'A' + 10);
        for (const QChar d : part)
            rest = (rest * 10 + (d.unicode() - '0')) % 97;
    }
    if (rest != 1)
        return refuse(QStringLiteral("«%1» no es un IBAN válido: sus dígitos de control no "
                                     "corresponden a la cuenta")
                          .arg(quoted(text)));
    if (error)
        error->clear();
    return clean.mid(4);
}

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
    QString rest = withoutSeparators(text);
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

bool SplitField::paste(const QString &text, int from)
{
    QLineEdit *e = m_parts.value(from);
    if (!e || e->isReadOnly())
        return false;
    QString clean = withoutSeparators(text);
    if (clean.isEmpty())
        return true;
    bool isIban = false;
    QString error;
    const QString account = accountOfIban(text, &isIban, &error);
    if (isIban) {
        if (account.isEmpty()) {
            reportInputError(error);
            return false;
        }
        clean = account;
    } else if (!allDigits(clean)) {
        reportInputError(
            QStringLiteral("«%1» no es un número de cuenta: lleva algo más que dígitos")
                .arg(quoted(text)));
        return false;
    }
    // What fits where it is pasted is pasted there, as usual.
    const int room = m_lengths.value(from) - e->text().size() + e->selectedText().size();
    if (clean.size() <= room && clean.size() < m_total) {
        e->insert(clean);
        return true;
    }
    // The whole account fills every part; a shorter text fills the parts from here on, and
    // what they cannot hold is not cut: the text is refused.
    int capacity = 0;
    for (int i = from; i < m_parts.size(); ++i)
        capacity += m_lengths.value(i);
    if (clean.size() != m_total && clean.size() > capacity) {
        reportInputError(
            clean.size() > m_total
                ? QStringLiteral("«%1» no es un número de cuenta: tiene %2 dígitos y una cuenta "
                                 "tiene %3")
                      .arg(quoted(text))
                      .arg(clean.size())
                      .arg(m_total)
                : QStringLiteral("«%1» no cabe aquí: tiene %2 dígitos y desde aquí caben %3")
                      .arg(quoted(text))
                      .arg(clean.size())
                      .arg(capacity));
        return false;
    }
    spread(clean, clean.size() == m_total ? 0 : from);
    return true;
}

void SplitField::showContextMenu(int i, const QPoint &globalPos)
{
    QLineEdit *e = m_parts.value(i);
    if (!e)
        return;
    // The line edit's own menu, whose "Pegar" pastes by the same rules as Ctrl+V.
    QMenu *menu = e->createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QString pasteText = QLineEdit::tr("&Paste");
    for (QAction *a : menu->actions())
        if (a->objectName() == QLatin1String("edit-paste") ||
            a->text().section(QLatin1Char('\t'), 0, 0) == pasteText) {
            disconnect(a, &QAction::triggered, nullptr, nullptr);
            connect(a, &QAction::triggered, this,
                    [this, i] { paste(QApplication::clipboard()->text(), i); });
        }
    menu->popup(globalPos);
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
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ContextMenu &&
        type != QEvent::MouseButtonRelease && type != QEvent::Drop)
        return QObject::eventFilter(watched, event);
    const int i = indexOf(watched);
    QLineEdit *e = m_parts.value(i);
    if (!e || e->isReadOnly())
        return QObject::eventFilter(watched, event);
    if (type == QEvent::ContextMenu) {
        showContextMenu(i, static_cast<QContextMenuEvent *>(event)->globalPos());
        return true;
    }
    // Text that arrives by the mouse is pasted by the same rules as Ctrl+V, where it lands: the
    // selection of the X11 system pasted with the middle button, and text dropped.
    if (type == QEvent::MouseButtonRelease) {
        auto *me = static_cast<QMouseEvent *>(event);
        QClipboard *clipboard = QApplication::clipboard();
        if (me->button() != Qt::MiddleButton || !clipboard->supportsSelection())
            return QObject::eventFilter(watched, event);
        e->deselect();
        e->setCursorPosition(e->cursorPositionAt(me->position().toPoint()));
        paste(clipboard->text(QClipboard::Selection), i);
        return true;
    }
    if (type == QEvent::Drop) {
        auto *de = static_cast<QDropEvent *>(event);
        // Text moved within the part itself is the line edit's own.
        if (!de->mimeData() || !de->mimeData()->hasText() || de->source() == e)
            return QObject::eventFilter(watched, event);
        e->deselect();
        e->setCursorPosition(e->cursorPositionAt(de->position().toPoint()));
        paste(de->mimeData()->text(), i);
        de->setDropAction(Qt::CopyAction);
        de->accept();
        e->setFocus(Qt::MouseFocusReason);
        return true;
    }
    auto *ke = static_cast<QKeyEvent *>(event);
    if (ke->matches(QKeySequence::Paste)) {
        paste(QApplication::clipboard()->text(), i);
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
