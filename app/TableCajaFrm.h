#pragma once
// TTableCaja: the cash book. Entries typed by hand can be changed and deleted until they are
// exported to the accounting files; an entry made by a payment lives and dies with its payment
// (only its concept and detail can be changed). The footer of Concepto shows the balance of the
// rows shown, "Saldo: " and the income less the expense.

#include "Comunes/MyFrameTable.h"

namespace kv
{
class FooterSums;
}

class TTableCaja : public TMyFrameTable
{
    Q_OBJECT
public:
    explicit TTableCaja(TMyFrameMgr *mgr);

    void AfterCreate() override;
    void UpdateActions() override;

    static void TableNewRecord(kv::data::Dataset &ds);
    // An entry needs a concept; one typed by hand holds exactly one amount, income or expense,
    // greater than zero. A refusal is told in the error banner and the post is aborted.
    static void TableBeforePost(kv::data::Dataset &ds);
    // The balance of the rows the grid totals: income less expense.
    kv::Money DBGridTotalCalcValue() const;
    void actUnexportedExecute();
    void MarkUnexported();

    QAction *actUnexported = nullptr;

private:
    kv::FooterSums *FSums = nullptr;
    int FBalance = -1;
};
