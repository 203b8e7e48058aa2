#pragma once
// What the date and time fields share: a value typed as text. The typed text becomes the value
// when the field is left or Enter is pressed; a refused text leaves the field showing its previous
// value again, and Enter on it goes no further, so that no default button takes it as if the value
// had been taken. The first key typed into the value as shown replaces it, wherever a click left
// the cursor; a key that moves the cursor or deletes first edits the shown text instead.

#include <QLineEdit>

namespace kv
{

class TypedValueEdit : public QLineEdit
{
    Q_OBJECT
public:
    // Turns the typed text into the value; false when the text was refused (the field then
    // shows its value again). Run by itself when the field is left or Enter is pressed.
    Q_INVOKABLE virtual bool commitText() = 0;

    // For an "Aceptar": takes the typed text as commitText does, and a text refused when the field
    // was left by a mouse press (the very click on "Aceptar") still counts as refused, so that the
    // value shown again in its place is not taken as if the user had chosen it.
    bool commitForAccept();

protected:
    explicit TypedValueEdit(QWidget *parent);

    // Shows the value's text, untouched by the user.
    void showValueText(const QString &text);

    void keyPressEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;

private:
    bool m_shown = true;          // the text is the value as shown, untouched since
    bool m_refusedOnLeave = false; // refused as the field was left by a mouse press
};

} // namespace kv
