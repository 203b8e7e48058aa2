#pragma once
// TTableCobros: the payment list. New payments are entered in the payment screen (TEditCobro);
// an existing payment is only looked at there. Deleting a payment undoes it (its due items
// get back what it covered, its cash-book entry goes, the member's balance drops) and is
// possible only until the payment has been exported to the accounting files; "M&arcar como no
// contabilizado" makes an exported payment deletable again and exported again next time.

#include "Comunes/MyFrameTable.h"

class TTableCobros : public TMyFrameTable
{
    Q_OBJECT
public:
    explicit TTableCobros(TMyFrameMgr *mgr);

    void AfterCreate() override;
    void UpdateActions() override;

    static void TableNewRecord(kv::data::Dataset &ds);
    void actUnexportedExecute();
    void MarkUnexported();

    QAction *actUnexported = nullptr;
};
