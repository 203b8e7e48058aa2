/*
 * Builds the cash-book entry screen: a date, concept, income and expense bound to the record's
 * fields, with a detail memo below them. Initialize decides once whether the entry came from a
 * payment, by a non-zero IdCobro on a row being edited or stood on. If so, the date and both
 * amounts stay disabled. Otherwise UpdateAmountEdits opens each amount edit only while the other
 * amount is zero, and it runs again each time either amount edit finishes editing.
 */
#include "app/EditCajaFrm.h"

#include "platform/widgets/DataControls.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

using kv::data::Dataset;

TEditCaja::TEditCaja(TMyFrameMgr *mgr) : TMyFrameEdit(mgr)
{
    SetDesignName(QStringLiteral("EditCaja"));
    setProperty("HelpContext", 140);
    auto *lay = new QVBoxLayout(pnlClient);
    lay->setContentsMargins(0, 0, 0, 0);
    grpApunte = new QGroupBox(QStringLiteral("Apunte"), pnlClient);
    auto *form = new QFormLayout(grpApunte);
    dtpFecha = new kv::NullableDateEdit(grpApunte);
    dtpFecha->setNullable(false); // an entry always has its date
    DataSource->bindDateEdit(dtpFecha, QStringLiteral("Fecha"));
    edtConcepto = new QLineEdit(grpApunte);
    DataSource->bindLineEdit(edtConcepto, QStringLiteral("Concepto"));
    edtIngreso = new QLineEdit(grpApunte);
    DataSource->bindLineEdit(edtIngreso, QStringLiteral("Ingreso"));
    edtGasto = new QLineEdit(grpApunte);
    DataSource->bindLineEdit(edtGasto, QStringLiteral("Gasto"));
    form->addRow(QStringLiteral("Fecha"), dtpFecha);
    form->addRow(QStringLiteral("Concepto"), edtConcepto);
    form->addRow(QStringLiteral("Ingreso"), edtIngreso);
    form->addRow(QStringLiteral("Gasto"), edtGasto);
    lay->addWidget(grpApunte);
    grpDetalle = new QGroupBox(QStringLiteral("Detalle"), pnlClient);
    auto *dl = new QVBoxLayout(grpDetalle);
    dbmDetalle = new QPlainTextEdit(grpDetalle);
    DataSource->bindMemo(dbmDetalle, QStringLiteral("Detalle"));
    dl->addWidget(dbmDetalle);
    lay->addWidget(grpDetalle, 1);
    // The binder writes the amount first (it connected first), then the edits follow it.
    connect(edtIngreso, &QLineEdit::editingFinished, this, &TEditCaja::edtIngresoExit);
    connect(edtGasto, &QLineEdit::editingFinished, this, &TEditCaja::edtGastoExit);
}

void TEditCaja::Initialize()
{
    TMyFrameEdit::Initialize();
    Dataset *ds = DataSource->dataset();
    // The dataset must be active and either editing or standing on a row before IdCobro is read. A
    // new blank entry has IdCobro 0, so its date and amounts stay editable.
    FByPayment = ds && ds->isActive() && (ds->isEditing() || ds->recNo() >= 0) &&
                 ds->fieldByName(QStringLiteral("IdCobro")).asInteger() != 0;
    if (FByPayment) {
        // Made by a payment: its date and amount are the payment's.
        for (QWidget *w : std::initializer_list<QWidget *>{dtpFecha, edtIngreso, edtGasto})
            w->setEnabled(false);
        // Returning here skips UpdateAmountEdits, which would otherwise re-enable one of the
        // amount edits just disabled.
        return;
    }
    UpdateAmountEdits();
}

void TEditCaja::GetDescription(QString &s)
{
    s = GetDataSet()->fieldByName(QStringLiteral("Concepto")).asString();
}

void TEditCaja::edtIngresoExit()
{
    UpdateAmountEdits();
}

void TEditCaja::edtGastoExit()
{
    UpdateAmountEdits();
}

void TEditCaja::UpdateAmountEdits()
{
    // Even after a later exit from an amount edit, a payment's entry keeps both amount edits
    // closed.
    if (FByPayment)
        return;
    Dataset *ds = DataSource->dataset();
    if (!ds || !ds->isActive())
        return;
    // An empty amount counts as 0.
    const bool noIngreso = ds->fieldByName(QStringLiteral("Ingreso")).asMoney().isZero();
    const bool noGasto = ds->fieldByName(QStringLiteral("Gasto")).asMoney().isZero();
    // For example, Ingreso 25 and Gasto 0 give noGasto true and noIngreso false: the income edit
    // stays open and the expense edit closes. With both amounts at zero, both edits are open.
    edtIngreso->setEnabled(noGasto);
    edtGasto->setEnabled(noIngreso);
}
