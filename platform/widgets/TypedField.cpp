#include "platform/widgets/TypedField.h"

#include <QGuiApplication>
#include <QKeyEvent>

#include <utility>

namespace kv
{

TypedValueEdit::TypedValueEdit(QWidget *parent) : QLineEdit(parent)
{
    // Connected before anyone else, so that whoever listens to the end of editing finds the
    // typed value already taken.
    // A text refused as the field is left by a mouse press (on "Aceptar", as the case may be)
    // is remembered, so that the click does not take the value shown again in its place.
    connect(this, &QLineEdit::editingFinished, this, [this] {
        m_refusedOnLeave = !commitText() && !hasFocus() &&
                           QGuiApplication::mouseButtons() != Qt::NoButton;
    });
}

bool TypedValueEdit::commitForAccept()
{
    if (std::exchange(m_refusedOnLeave, false))
        return false;
    return commitText();
}

void TypedValueEdit::focusInEvent(QFocusEvent *e)
{
    m_refusedOnLeave = false; // the user is back on the field, told of the refusal
    QLineEdit::focusInEvent(e);
}

void TypedValueEdit::showValueText(const QString &text)
{
    setText(text);
    m_shown = true;
}

void TypedValueEdit::keyPressEvent(QKeyEvent *e)
{
    // Enter on a refused text stops here: the field shows its value again and no default
    // button takes the Enter as if the value had been taken.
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
    m_refusedOnLeave = false;
    QLineEdit::keyPressEvent(e);
}

} // namespace kv
