#pragma once
// What the date and time fields share: a value typed as text. The typed text becomes the value
// when the field is left or Enter is pressed. A refused text stays in the field as typed, told
// in the error banner with the field's caption, and the field keeps its value: every later
// taking (leaving again, Enter, the "Aceptar" of its form) refuses it again until it is mended,
// so that nothing is saved in its place. Enter on it goes no further, so that no default button
// takes it. The first key typed into the value as shown replaces it, wherever a click left the
// cursor; a key that moves the cursor or deletes first edits the shown text instead.

#include <QLineEdit>

namespace kv
{

class TypedValueEdit : public QLineEdit
{
    Q_OBJECT
public:
    // Turns the typed text into the value; false when the text was refused (it stays in the
    // field). Run by itself when the field is left or Enter is pressed.
    Q_INVOKABLE virtual bool commitText() = 0;
    // Puts back the value's text, dropping what was typed (the record is cancelled).
    virtual void revertText() = 0;

protected:
    explicit TypedValueEdit(QWidget *parent);

    // Shows the value's text, untouched by the user.
    void showValueText(const QString &text);
    // Tells why the text typed is refused, naming the field by its caption (fieldMessage); the
    // same text refused again, with the field not entered or edited since, is not told twice.
    void refuse(const QString &message, const QString &preposition = QStringLiteral("para"));

    void keyPressEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;

private:
    bool m_shown = true; // the text is the value as shown, untouched since
    QString m_told;      // the refused text last told, while it stands
    bool m_toldValid = false;
};

} // namespace kv
