#pragma once
// One number typed in several edits, each of a fixed length (a bank account: entity 4, office
// 4, check digits 2, account 10). Typing part by part moves on to the next part when one is
// full; a digit typed at the end of a full part goes on into the next. The whole number typed
// or pasted into one part (with or without blanks or dashes) fills all the parts; a pasted
// text longer than its part goes on into the parts that follow. Each part that changes tells
// its own textEdited, as if the user had typed it there.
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

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int indexOf(const QObject *o) const;
    void partEdited(int i);
    void focusPart(int i, bool selectAll);
    QList<QPointer<QLineEdit>> m_parts;
    QList<int> m_lengths;
    int m_total = 0;
};

} // namespace kv
