#pragma once
// TTableCuota: the list of the association's fees, with the tabs "Todas", "Mensuales" and
// "Anuales". It owns the rules of a fee row: the defaults of a new fee, an amount greater than
// zero, and deletion (refused while due items were made for the fee; otherwise its subscriptions
// go with it, in the same transaction). Its record screen is TEditCuota.

#include "Comunes/MyFrameTable.h"

class TTableCuota : public TMyFrameTable
{
    Q_OBJECT
public:
    explicit TTableCuota(TMyFrameMgr *mgr);

    // Keys of the monthly and yearly rows of the periodicities of every association file.
    static constexpr qint64 kMensual = 2;
    static constexpr qint64 kAnual = 7;

    // The table's events.
    static void TableNewRecord(kv::data::Dataset &ds);
    static void TableBeforePost(kv::data::Dataset &ds);
    static void TableBeforeDelete(kv::data::Dataset &ds);
    // Tab filter: "Todas", "Mensuales", "Anuales".
    static bool TabAccepts(int tab, const kv::data::RecordView &row);

protected:
    bool FilterRecord(const kv::data::RecordView &row) const override;
};
