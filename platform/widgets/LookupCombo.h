#pragma once
// A drop-down over the rows of a list (the members, say) that the user types into. The whole text
// typed stays in the field and narrows the open list to the items that hold it, compared as the
// lists' searches compare texts (no case, no accents or diaeresis, blanks as typed). An item is
// taken only when the text names one: it is the whole text of one item, or the one item the
// list has narrowed to, or the item picked in the open list with the arrows or the mouse.
//   - Return with a text that names no item takes nothing and leaves the list open on what
//     matches (told in the error banner when nothing matches);
//   - leaving the field with such a text (Tab, a click elsewhere, the "Aceptar" of its form)
//     takes nothing either: the text stays in the field as typed, the banner tells why naming
//     the field by its caption, and every later taking refuses it again until it names an item,
//     so that the item chosen before is never saved in its place; an emptied text is refused
//     the same way where the field must name an item, and chooses none where it may be empty;
//   - Up, Down and the button open the list; Escape closes only the list; the wheel never
//     changes the item.
// Taking an item emits activated(), as a click in a drop-down does.

#include <QComboBox>
#include <QPointer>
#include <vector>

class QFrame;
class QListView;
class QStringListModel;

namespace kv
{

class LookupCombo : public QComboBox
{
    Q_OBJECT
public:
    explicit LookupCombo(QWidget *parent = nullptr);
    ~LookupCombo() override;

    // What the field tells when the text typed matches no item, and when it matches several
    // (on leaving the field); "%1" is the text.
    void setMessages(const QString &none, const QString &several)
    {
        m_noMatch = none;
        m_several = several;
    }

    // Whether the field must name an item: an emptied text is then refused with message ("Debe
    // indicar una forma de pago"; by default "Debe indicar un elemento de la lista"), followed
    // by the field's name, and the item chosen before is never kept in its place. An emptied
    // field that may be empty chooses no item.
    void setRequired(bool on, const QString &message = {})
    {
        m_required = on;
        if (!message.isEmpty())
            m_empty = message;
    }
    bool isRequired() const { return m_required; }

    // The items (their indexes) a text narrows the list to, in the items' order.
    std::vector<int> matchingItems(const QString &text) const;
    // The item a text names; -1 when it names none or several.
    int namedItem(const QString &text) const;

    // Takes what the text names (as leaving the field does); false when the text names nothing
    // (it stays in the field, and the reason went to the banner). Whoever saves the value calls
    // it first, so that a text typed and not yet left counts.
    bool commitText();
    // Shows the item chosen again, dropping what was typed (the record is cancelled).
    void revertText()
    {
        hidePopup();
        showChosen();
    }

    // The open list, the items it shows, and whether it is open.
    QListView *matchList() const { return m_list; }
    std::vector<int> shownItems() const { return m_shown; }
    bool isListOpen() const;

    void showPopup() override;
    void hidePopup() override;

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ensureKeys() const;
    void narrow(const QString &text);
    void openList(const std::vector<int> &items, int highlighted);
    void moveHighlight(int step);
    // Return: takes what the text or the pick names, or leaves the list open. True when an
    // item was taken or the text already showed the chosen item.
    bool takeTyped();
    void take(int item);
    bool showsChosen() const;
    void showChosen();
    // Tells why the text is refused, naming the field; once for the same text while it stands.
    void refuse(const QString &message);

    QFrame *m_popup = nullptr;
    QListView *m_list = nullptr;
    QStringListModel *m_listModel = nullptr;
    std::vector<int> m_shown;
    bool m_picked = false; // the highlighted row was picked by the user
    QString m_told;        // the refused text last told, while it stands
    bool m_toldValid = false;
    QString m_noMatch = QStringLiteral("«%1» no corresponde a ningún elemento de la lista");
    QString m_several =
        QStringLiteral("«%1» corresponde a varios elementos de la lista: elija uno");
    mutable std::vector<QString> m_keys;
    mutable bool m_keysValid = false;
    bool m_required = false;
    QString m_empty = QStringLiteral("Debe indicar un elemento de la lista");
};

} // namespace kv
