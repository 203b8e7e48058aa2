#pragma once
// TTablePersonal: the association's staff. It owns the rules of a staff row: the defaults of a new
// person and the warning on the tax identifier. The grid shows the person's full name and the
// address line in the columns "Persona" and "Domicilio", which stand for the columns they fold
// (the column chooser shows those). Its record screen is TEditPersonal.

#include "Comunes/MyFrameTable.h"

class TTablePersonal : public TMyFrameTable
{
    Q_OBJECT
public:
    explicit TTablePersonal(TMyFrameMgr *mgr);

    void AfterCreate() override;

    // Texts of the group columns.
    enum class ColGroup { Persona, Domicilio };
    static QString DBGridColGetText(ColGroup group, const kv::data::RecordView &row);

    // The table's events and field rules.
    static void TableNewRecord(kv::data::Dataset &ds);
    static void TableNIFValidate(kv::data::Field &field, const QVariant &value);
};
