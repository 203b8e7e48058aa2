/*
 * Keeps a combo's items equal to a dataset's rows. The constructor connects the dataset's row and
 * state signals to refill, which rebuilds the items with the combo's signals blocked. It then
 * chooses again the item whose key matches the key chosen before, or the one chosenKey gives.
 * currentFieldValue supplies such a key from a bound dataset's current row.
 */
#include "platform/widgets/ListItems.h"

#include "platform/core/SpanishFormat.h"

#include <QComboBox>
#include <QSignalBlocker>

namespace kv
{

// Parented to the combo, so it is deleted with it. A null list only clears the combo.
ListItems::ListItems(QComboBox *combo, data::Dataset *list, const QString &keyField,
                     const QString &listField)
    : QObject(combo), m_combo(combo), m_list(list), m_keyField(keyField), m_listField(listField)
{
    if (list) {
        connect(list, &data::Dataset::reset, this, &ListItems::refill);
        connect(list, &data::Dataset::rowInserted, this, &ListItems::refill);
        connect(list, &data::Dataset::rowRemoved, this, &ListItems::refill);
        // A row changed while being edited waits for its post.
        connect(list, &data::Dataset::rowChanged, this, [this] {
            if (m_list && !m_list->isEditing())
                refill();
        });
        // Returning to Browse, after a post or cancel, refills and picks up row changes that were
        // skipped while editing.
        connect(list, &data::Dataset::stateChanged, this, [this](data::DatasetState s) {
            if (s == data::DatasetState::Browse)
                refill();
        });
    }
    refill();
}

void ListItems::refill()
{
    // Read before clear(), which drops the current item and its data.
    const QVariant key = chosenKey ? chosenKey() : m_combo->currentData();
    // Clearing and refilling do not reach the combo's listeners; the blocker lasts until the
    // choice below is set.
    const QSignalBlocker block(m_combo);
    m_combo->clear();
    if (m_list && m_list->isActive()) {
        // A read error partway through keeps the items added so far.
        try {
            for (int i = 0; i < m_list->recordCount(); ++i) {
                const data::RecordView r = m_list->record(i);
                m_combo->addItem(shownText(r.text(m_listField)), r.value(m_keyField));
            }
        } catch (const data::DataError &) {
            // The list could not be read: the drop-down stays empty until it can.
        }
    }
    int chosen = -1;
    // Keys compare as strings, so 7 and "7" match, and the first match wins. A null key or no
    // match leaves no item chosen.
    if (key.isValid() && !key.isNull())
        for (int i = 0; i < m_combo->count(); ++i)
            if (m_combo->itemData(i).toString() == key.toString()) {
                chosen = i;
                break;
            }
    m_combo->setCurrentIndex(chosen);
}

ListItems *fillFromList(QComboBox *combo, data::Dataset *list, const QString &keyField,
                        const QString &listField, std::function<QVariant()> chosenKey)
{
    auto *items = new ListItems(combo, list, keyField, listField);
    // The constructor has already refilled using the combo's own data. A second refill applies
    // chosenKey.
    if (chosenKey) {
        items->chosenKey = std::move(chosenKey);
        items->refill();
    }
    return items;
}

QVariant currentFieldValue(const data::Dataset *ds, const QString &field)
{
    // No value without an open dataset or a current row, though a row being edited counts even
    // when recNo is below 0.
    if (!ds || !ds->isActive() || (ds->recNo() < 0 && !ds->isEditing()))
        return {};
    const data::Field *f = ds->findField(field);
    // An unknown field gives an invalid value.
    return f ? f->value() : QVariant();
}

} // namespace kv
