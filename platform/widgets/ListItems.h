#pragma once
// The items of a drop-down kept equal to the rows of a list (a lookup table): the text of one
// field shown, the value of the key field as the item's data, in the list's order. The items are
// made again whenever the list's rows change, so a row added, renamed or deleted elsewhere shows
// at once in every drop-down over it; the choice stays on the same key.

#include "platform/data/Dataset.h"

#include <QObject>
#include <QPointer>
#include <functional>

class QComboBox;

namespace kv
{

class ListItems : public QObject
{
    Q_OBJECT
public:
    // Fills the combo now; the helper lives as long as the combo.
    ListItems(QComboBox *combo, data::Dataset *list, const QString &keyField,
              const QString &listField);

    // The key to choose after the items were made again; by default the one chosen before. A
    // combo bound to a field gives the field's value, so a key the list did not hold yet shows
    // as soon as it does.
    std::function<QVariant()> chosenKey;

    // Makes the items again from the list's rows, without telling the combo's listeners.
    void refill();

private:
    QComboBox *m_combo;
    QPointer<data::Dataset> m_list;
    QString m_keyField;
    QString m_listField;
};

// The items of combo from list; chosenKey as above (none: the key chosen before).
ListItems *fillFromList(QComboBox *combo, data::Dataset *list, const QString &keyField,
                        const QString &listField, std::function<QVariant()> chosenKey = {});

// The value of a field of the current row of a dataset, none when it is closed or lacks it: the
// key a drop-down bound to that field shows.
QVariant currentFieldValue(const data::Dataset *ds, const QString &field);

} // namespace kv
