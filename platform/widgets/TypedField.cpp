#include "platform/widgets/TypedField.h"

#include "platform/widgets/DataControls.h"

#include <QKeyEvent>

namespace kv
{

TypedValueEdit::TypedValueEdit(QWidget *parent) : QLineEdit(parent)
{
    // Connected before anyone else, so that whoever listens to the end of editing finds the
    // typed value already taken.
    connect(this, &QLineEdit::editingFinished, this, [this] { commitText(); });
    connect(this, &QLineEdit::textChanged, this, [this] { m_toldValid = false; });
}

void TypedValueEdit::focusInEvent(QFocusEvent *e)
{
    m_toldValid = false; // left again, a refusal is told again
    QLineEdit::focusInEvent(e);
}

void TypedValueEdit::showValueText(const QString &text)
{
    setText(text);
    m_shown = true;
}

void TypedValueEdit::refuse(const QString &message, const QString &preposition)
{
    if (m_toldValid && m_told == text())
        return;
    m_told = text();
    m_toldValid = true;
    m_shown = false; // the text is the user's, to be mended
    reportInputError(fieldMessage(message, this, preposition));
}

void TypedValueEdit::keyPressEvent(QKeyEvent *e)
{
    // Enter on a refused text stops here: the text stays, and no default button takes the Enter
    // as if the value had been taken.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !commitText()) {
        e->accept();
        return;
    }
    const QString t = e->text();
    const bool printable = !t.isEmpty() && t.at(0).isPrint() &&
                           !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (printable && m_shown && !hasSelectedText())
        selectAll(); // a new value typed over the one shown
    if (e->key() != Qt::Key_Shift && e->key() != Qt::Key_Control && e->key() != Qt::Key_Alt &&
        e->key() != Qt::Key_Tab && e->key() != Qt::Key_Backtab)
        m_shown = false;
    QLineEdit::keyPressEvent(e);
}

} // namespace kv
