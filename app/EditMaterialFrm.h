#pragma once
// TEditMaterial: the record screen of a piece of material. Page "Datos" edits the item, page
// "Movimientos" its loans to members and their returns in an embedded grid, page "Reservas" the
// members' reservations of the item as they were when the page was first shown.

#include "Comunes/MyFrameEdit.h"

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;
class TMyEditTable;
namespace kv
{
class DataGrid;
class NullableDateEdit;
} // namespace kv

class TEditMaterial : public TMyFrameEdit
{
    Q_OBJECT
public:
    explicit TEditMaterial(TMyFrameMgr *mgr);

    void Initialize() override;
    void Activate() override;

    // Handlers.
    // Before a movement is added: a material still being inserted is saved and stays in edit.
    void MaterialBeforeInsert();
    static void tblMatAccionNewRecord(kv::data::Dataset &ds);
    static void tblMatAccionMustRefresh(kv::data::Dataset &ds);
    // The ellipsis of the member column: the member picker on the movement's member.
    // The member picker for the current movement; typed: text typed on its member cell.
    void MovimientosDBGridEditButtonClick(const QString &typed = QString());
    // The ellipsis of the action column: a choice among the actions.
    void MovimientosAccionEditButtonClick();
    void tabReservasShow();
    static QString qryReservaTimeGetText(const kv::data::Field &field, const QVariant &value);

    QTabWidget *PageControl = nullptr;
    QWidget *tabDatos = nullptr, *tabMovimientos = nullptr, *tabReservas = nullptr;
    QLineEdit *edtNombre = nullptr, *edtCantidad = nullptr, *edtPrecio = nullptr, *edtIVA = nullptr,
              *edtAlquiler = nullptr;
    kv::NullableDateEdit *dtpAlta = nullptr;
    QCheckBox *chkPorHoras = nullptr, *chkReservas = nullptr;
    QPlainTextEdit *dbmDescripcion = nullptr;
    TMyEditTable *Movimientos = nullptr;
    kv::DataGrid *dbgVencs = nullptr;

    kv::data::Dataset *tblMatAccion = nullptr;
    kv::data::Dataset *qryReserva = nullptr;

    // Shows the member picker on the movement's member; tests replace it.
    std::function<void(kv::data::Field &target)> PickMember;
    // Asks for an action; its IdAccion, or an invalid value when none was chosen. Tests replace it.
    std::function<QVariant()> PickAction;

private:
    QString FTypedMember; // typed on the member cell, for the picker PickMember opens
    QWidget *buildDatos();
    // Puts the movements on a grid row; false when the row being edited could not be left.
    bool moveTo(int row);
    void tabChanged(int index);
};
