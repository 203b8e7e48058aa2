#pragma once
// TEditAsociado: the member record screen. Seven pages over the member row that the list hands
// over, the children in an embedded grid, the photo, and the member's due items, payments and
// reservations read on the first showing of their page.

#include "Comunes/MyFrameEdit.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;
class QToolButton;
class TMyEditPicture;
class TMyEditTable;
namespace kv
{
class DataGrid;
class NullableDateEdit;
} // namespace kv
namespace kv::data
{
class DatasetModel;
}

class TEditAsociado : public TMyFrameEdit
{
    Q_OBJECT
public:
    explicit TEditAsociado(TMyFrameMgr *mgr);

    void Initialize() override;
    // The member's due items, payments and reservations are read again: money moved on
    // another screen shows here when this one comes back.
    void RefreshData() override;
    void GetDescription(QString &s) override;
    void AfterInsertPost() override;
    void WithInsertPost() override;

    // Handlers.
    void edtEmailChange();
    void btnEmailClick();
    void edtWebChange();
    void btnWebClick();
    void dbmDireccionChange();
    void btnLocClick();
    void tabDatosBancariosShow();
    void chkSubctaManualClick();
    void tabVencimientosShow();
    void tabCobrosShow();
    void tabMaterialShow();
    // Refuses a child beyond the member's count of children (DataError), after saving a new
    // member so the child takes its key.
    void tblHijosBeforeInsert(kv::data::Dataset &);
    static void tblReservaBeforeDelete(kv::data::Dataset &ds);

    // The address the web button opens for a typed text.
    static QString WebAddress(const QString &text);

    QTabWidget *PageControl = nullptr;
    QWidget *tabGeneral = nullptr, *tabContacto = nullptr, *tabDatosBancarios = nullptr,
            *tabAdicionales = nullptr, *tabVencimientos = nullptr, *tabCobros = nullptr,
            *tabMaterial = nullptr;
    QLineEdit *edtCodigo = nullptr, *edtNIF = nullptr, *edtEmpresa = nullptr, *edtNombre = nullptr,
              *edtApellidos = nullptr, *edtEmail = nullptr, *edtWeb = nullptr,
              *edtPoblacion = nullptr, *edtSubcta = nullptr, *edtHijos = nullptr;
    // "Datos bancarios": the account as IBAN, its BIC, and the SEPA mandate.
    QLineEdit *edtIBAN = nullptr, *edtBIC = nullptr, *edtMandatoRef = nullptr;
    kv::NullableDateEdit *dtpMandatoFecha = nullptr;
    QPlainTextEdit *dbmDireccion = nullptr, *dbmNotas = nullptr;
    QComboBox *cmbTratamiento = nullptr, *cmbFormaPago = nullptr, *cmbOrigen = nullptr,
              *cmbTipo = nullptr, *cmbFamilia = nullptr, *cmbNaturaleza = nullptr;
    // "Hombre", "Mujer", "NS/NC": the values "H", "M", "N" of Sexo.
    QButtonGroup *rgSexo = nullptr;
    kv::NullableDateEdit *dtpAlta = nullptr;
    QToolButton *btnEmail = nullptr, *btnWeb = nullptr, *btnLoc = nullptr;
    QLabel *lblSubcuenta = nullptr;
    QCheckBox *chkSubctaManual = nullptr, *chkExportar = nullptr;
    TMyEditPicture *frmFoto = nullptr;
    TMyEditTable *frmHijos = nullptr;
    kv::DataGrid *dbgVencs = nullptr, *dbgCobros = nullptr, *dbgMaterial = nullptr;

    kv::data::Dataset *tblHijos = nullptr;
    kv::data::Dataset *qryVencs = nullptr;
    kv::data::Dataset *qryCobros = nullptr;
    kv::data::Dataset *tblReserva = nullptr;

    // Opening addresses and the map; tests replace them.
    std::function<void(const QString &)> OpenAddress;
    std::function<void(const QString &address, const QString &town)> ShowMap;

private:
    QWidget *buildGeneral();
    QWidget *buildContacto();
    QWidget *buildBanco();
    QWidget *buildAdicionales();
    void showDetail(kv::data::Dataset *ds, kv::DataGrid *grid, const QStringList &totals);
    static void showTotals(kv::data::Dataset *ds, kv::DataGrid *grid, const QStringList &totals);
    void tabChanged(int index);
    void showSexo();
    void rgSexoClick(int id);
};
