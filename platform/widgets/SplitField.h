#pragma once
// One number typed in several edits, each of a fixed length (a bank account: entity 4, office
// 4, check digits 2, account 10). Typing part by part moves on to the next part when one is
// full; a digit typed at the end of a full part goes on into the next. The whole number typed
// or pasted into one part (with or without blanks or dashes) fills all the parts; a pasted
// text longer than its part goes on into the parts that follow. A Spanish IBAN pasted is taken
// by the 20 digits of its account once its two check digits are right. A pasted text that is
// not digits, or that has more digits than the parts from there on hold, is refused with a
// message (kv::reportInputError) and the parts stay as they were. Each part that changes tells
// its own textEdited, as if the user had typed it there. The rules hold however the text
// arrives: Ctrl+V, Shift+Insert, the menu's "Pegar", the middle button (the X11 selection) and
// a drop.
//
//   new kv::SplitField({edtEntidad, edtOficina, edtDC, edtCuenta}, {4, 4, 2, 10}, this);

#include <QList>
#include <QObject>
#include <QPointer>

class QLineEdit;

namespace kv
{

class SplitField : public QObject
{
    Q_OBJECT
public:
    SplitField(const QList<QLineEdit *> &parts, const QList<int> &lengths,
               QObject *parent = nullptr);

    // Spreads text over the parts, starting at part `from` (at the first part when the text is
    // the whole number). Blanks and dashes are dropped.
    void spread(const QString &text, int from);
    // The parts joined.
    QString text() const;
    // Takes a text pasted into part `from` by the rules above; false when it was refused (the
    // message told) and nothing changed.
    bool paste(const QString &text, int from);
    // The 20 digits of the account of a Spanish IBAN ("ES91 2100 0418 4502 0005 1332", blanks
    // and dashes dropped), or an empty string with the reason in *error when the text is an
    // IBAN that cannot be taken. *isIban tells whether the text had the shape of an IBAN.
    static QString accountOfIban(const QString &text, bool *isIban, QString *error);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int indexOf(const QObject *o) const;
    void partEdited(int i);
    void focusPart(int i, bool selectAll);
    void showContextMenu(int i, const QPoint &globalPos);
    QList<QPointer<QLineEdit>> m_parts;
    QList<int> m_lengths;
    int m_total = 0;
};

} // namespace kv
