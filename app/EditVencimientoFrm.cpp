/*
 * Builds the read-only screen of a due item. A tab control holds a first page of line edits and a
 * date edit bound through DataSource, and a second page with a read-only grid over qryCobros, a
 * query on dtm's connection. Activate disables every field before the base activation runs. Each
 * switch to the payments page calls TabSheet2Show, which reruns the payment query for the current
 * IdVencimiento, sets types and labels, creates the grid model on first use, and puts the Importe
 * total in the footer.
 */
#include "app/EditVencimientoFrm.h"

#include "Comunes/MyApp.h"
#include "app/DtmFrm.h"
#include "app/MoneyLists.h"
#include "platform/data/DatasetModel.h"
#include "platform/widgets/DataControls.h"
#include "platform/widgets/DataGrid.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QTabWidget>
#include <QVBoxLayout>

using kv::data::Dataset;
using kv::data::FieldType;

namespace
{
// The payments that cover the due item, each with its whole amount.
const QString kCobrosSql = QStringLiteral(
    "SELECT Cobros.Fecha, Cobros.Importe, FormasPago.Nombre "
    "FROM (FormasPago INNER JOIN Cobros ON FormasPago.IdFormaPago = Cobros.IdFormaPago) "
    "INNER JOIN CobroVencs ON Cobros.IdCobro = CobroVencs.IdCobro "
    "WHERE CobroVencs.IdVencimiento = ? ORDER BY Cobros.Fecha");
} // namespace

TEditVencimiento::TEditVencimiento(TMyFrameMgr *mgr) : TMyFrameEdit(mgr)
{
    SetDesignName(QStringLiteral("EditVencimiento"));
    setProperty("HelpContext", 120);
    auto *lay = new QVBoxLayout(pnlClient);
    lay->setContentsMargins(0, 0, 0, 0);
    PageControl = new QTabWidget(pnlClient);
    lay->addWidget(PageControl);

    TabSheet1 = new QWidget;
    auto *form = new QFormLayout(TabSheet1);
    // Each field of the first page is a line edit bound to the named column of DataSource.
    auto line = [this](const QString &field) {
        auto *e = new QLineEdit(TabSheet1);
        DataSource->bindLineEdit(e, field);
        return e;
    };
    edtAsociado = line(QStringLiteral("Asociado"));
    dtpFecha = new kv::NullableDateEdit(TabSheet1);
    dtpFecha->setNullable(false); // an entry always has its date
    DataSource->bindDateEdit(dtpFecha, QStringLiteral("Fecha"));
    edtDescripcion = line(QStringLiteral("Descripcion"));
    edtFormaPago = line(QStringLiteral("FormaPago"));
    edtImporte = line(QStringLiteral("Importe"));
    edtPendiente = line(QStringLiteral("Pendiente"));
    edtEstado = line(QStringLiteral("Estado"));
    form->addRow(QStringLiteral("Asociado"), edtAsociado);
    form->addRow(QStringLiteral("Fecha"), dtpFecha);
    form->addRow(QStringLiteral("Descripcion"), edtDescripcion);
    form->addRow(QStringLiteral("Forma de pago"), edtFormaPago);
    form->addRow(QStringLiteral("Importe"), edtImporte);
    form->addRow(QStringLiteral("Pendiente"), edtPendiente);
    form->addRow(QStringLiteral("Estado"), edtEstado);
    PageControl->addTab(TabSheet1, QStringLiteral("Vencimiento"));

    TabSheet2 = new QWidget;
    auto *page = new QVBoxLayout(TabSheet2);
    dbgCobros = new kv::DataGrid(TabSheet2);
    dbgCobros->setReadOnly(true);
    page->addWidget(dbgCobros);
    PageControl->addTab(TabSheet2, QStringLiteral("Cobros"));
    // The query is a child of this frame and is reused by every showing of the payments page.
    qryCobros = new Dataset(dtm->Connection(), this);
    connect(PageControl, &QTabWidget::currentChanged, this, [this](int index) {
        // The page widget is compared rather than the index; the handler fires only on a change,
        // so staying on the page does not rerun the query.
        if (PageControl->widget(index) == TabSheet2)
            TabSheet2Show();
    });
}

void TEditVencimiento::Activate()
{
    // A due item is only looked at: its amounts move through payments.
    for (QWidget *w :
         std::initializer_list<QWidget *>{edtAsociado, dtpFecha, edtDescripcion, edtFormaPago,
                                          edtImporte, edtPendiente, edtEstado})
        w->setEnabled(false);
    TMyFrameEdit::Activate();
}

void TEditVencimiento::GetDescription(QString &s)
{
    s = GetDataSet()->fieldByName(QStringLiteral("Descripcion")).asString();
}

void TEditVencimiento::TabSheet2Show()
{
    Dataset *ds = DataSource->dataset();
    // With no open dataset or no current record (recNo below zero), nothing is run and the grid
    // keeps its previous rows.
    if (!ds || !ds->isActive() || ds->recNo() < 0)
        return;
    try {
        if (qryCobros->isActive())
            qryCobros->close();
        // Rerun on each showing with the current IdVencimiento as its only parameter, so the list
        // follows the record being viewed.
        qryCobros->setQuery(kCobrosSql, {ds->fieldByName(QStringLiteral("IdVencimiento")).value()});
        // Types are set before open so that Fecha is read as a date-time and Importe as money.
        qryCobros->setFieldType(QStringLiteral("Fecha"), FieldType::DateTime);
        qryCobros->setFieldType(QStringLiteral("Importe"), FieldType::Money);
        qryCobros->open();
    } catch (const kv::data::DataError &e) {
        // On a data error the message is shown and the grid, its columns and its footer are left
        // as they were.
        AppObject->ShowError(e.message());
        return;
    }
    qryCobros->fieldByName(QStringLiteral("Fecha")).setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    qryCobros->fieldByName(QStringLiteral("Nombre"))
        .setDisplayLabel(QStringLiteral("Forma de pago"));
    // The model is created on the first successful showing and reused afterwards; later showings
    // only refresh its columns.
    auto *model = qobject_cast<kv::data::DatasetModel *>(dbgCobros->model());
    if (!model) {
        model = new kv::data::DatasetModel(qryCobros, dbgCobros);
        dbgCobros->setModel(model);
    }
    model->refreshColumns();
    dbgCobros->fitColumns();
    // The footer under Importe shows the sum of the listed amounts in Spanish format; each row
    // carries the payment's whole amount.
    dbgCobros->setFooterText(model->columnOf(QStringLiteral("Importe")),
                             kv::SumOf(*qryCobros, QStringLiteral("Importe")).toSpanish());
}
