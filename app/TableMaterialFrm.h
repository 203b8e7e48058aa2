#pragma once
// TTableMaterial: the association's material. It owns the rules of a material row: the defaults
// of a new item, and its deletion, which is refused while a due item charges the item and
// otherwise takes the item's movements and reservations with it in one transaction. Its record
// screen is TEditMaterial.

#include "Comunes/MyFrameTable.h"

#include <QStyledItemDelegate>

// Shows the cells of the named field followed by a suffix ("21" as "21%").
class TSuffixDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    TSuffixDelegate(const QString &field, const QString &suffix, QObject *parent = nullptr);
    // The text the cell shows.
    QString cellText(const QModelIndex &index) const;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    QString m_field;
    QString m_suffix;
};

class TTableMaterial : public TMyFrameTable
{
    Q_OBJECT
public:
    explicit TTableMaterial(TMyFrameMgr *mgr);

    void AfterCreate() override;
    // Deletes the current item with its movements and reservations, or nothing.

    // The table's events.
    static void TableNewRecord(kv::data::Dataset &ds);
    static void TableBeforeDelete(kv::data::Dataset &ds);

    // The purchase prices of the rows in sight.
    kv::Money PriceTotal() const;
};
