#pragma once
// TTableVencimientos: the due-item list. Due items are made by generation and charging, never
// typed here; the list shows them by origin (tabs "Todos", "Cuotas", "Actividades",
// "Material"), deletes those of which nothing is paid, charges one through the payment screen
// ("&Cobrar") and returns one ("&Devolver": the payment that covers it is undone and all its due
// items are marked returned; an unpaid one is only marked returned).

#include "Comunes/MyFrameTable.h"

class TEditCobro;

class TTableVencimientos : public TMyFrameTable
{
    Q_OBJECT
public:
    explicit TTableVencimientos(TMyFrameMgr *mgr);

    void AfterCreate() override;
    void UpdateActions() override;

    // Tab filter: 0 all, 1 fees, 2 activities, 3 material.
    static bool TabAccepts(int tab, const kv::data::RecordView &row);
    // Opens the payment screen on a new payment of the current due item, already linked.
    TEditCobro *actCobrarExecute();
    void actDevolverExecute();

    QAction *actCobrar = nullptr, *actDevolver = nullptr;
    // The payments "&Cobrar" makes (only those made since it was last opened are read).
    kv::data::Dataset *tblCobros = nullptr;

protected:
    bool FilterRecord(const kv::data::RecordView &row) const override;
    std::optional<QString> TabCondition(int tab, QVariantList &params) const override;
};
