/*
 * Builds the record screen of one material item with three tabs: a form bound to the item's
 * dataset, a grid of movements over a MaterialAccion detail that follows the item through
 * IdMaterial, and a read-only list of the item's reservations. The reservation query is built and
 * opened the first time its tab is shown, and is not opened again while it stays active. In a
 * movement, the member and the action are chosen through PickMember and PickAction, two callables
 * set in the constructor, and the grid's cell buttons call them. Inserting a movement first posts
 * an item that is still being inserted and puts it back in edit. Posting or deleting a movement
 * marks MaterialAccion for requery.
 */
#include "app/EditMaterialFrm.h"

#include "Comunes/MyApp.h"
#include "Comunes/MyEditTable.h"
#include "app/DtmFrm.h"
#include "app/MaterialScreens.h"
#include "app/SelectAsociadoDlg.h"
#include "platform/data/DatasetModel.h"
#include "platform/widgets/DataControls.h"
#include "platform/widgets/DataGrid.h"

#include <QCheckBox>
#include <QCursor>
#include <QFormLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

using kv::data::Dataset;
using kv::data::DatasetState;
using kv::data::FieldType;

namespace
{
// The reservations of the item with the member who made them; reservations without a member
// are not shown.
const QString kReservasSql =
    QStringLiteral("SELECT Reservas.Fecha, Reservas.Inicio, Reservas.Duracion, Asociados.Nombre, "
                   "Asociados.Apellidos, Asociados.Empresa, Reservas.Comentario\r\n"
                   "FROM Asociados INNER JOIN Reservas ON Asociados.IdAsociado = "
                   "Reservas.IdAsociado\r\n"
                   "WHERE Reservas.IdMaterial = ?\r\n"
                   "ORDER BY Reservas.Fecha, Reservas.Inicio\r\n");

// Widths in pixels by column name, handed to ApplyColumnDesign for each grid.
const QList<ColumnDesign> kMovementWidths = {
    {"Asociado", 200}, {"Accion", 100}, {"Inicio", 100}, {"Fin", 100}, {"Comentario", 150}};
const QList<ColumnDesign> kReservationWidths = {
    {"Fecha", 150},     {"Inicio", 100},  {"Duracion", 100},  {"Nombre", 200},
    {"Apellidos", 200}, {"Empresa", 200}, {"Comentario", 300}};

// Creates a line edit that is bound to the named field of b's dataset.
QLineEdit *lineEdit(kv::DataBinder *b, const QString &field, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    b->bindLineEdit(e, field);
    return e;
}
} // namespace

TEditMaterial::TEditMaterial(TMyFrameMgr *mgr) : TMyFrameEdit(mgr)
{
    SetDesignName(QStringLiteral("EditMaterial"));
    setProperty("HelpContext", 150);
    setMinimumSize(480, 360);
    // FTypedMember holds the text typed on the member cell only while
    // MovimientosDBGridEditButtonClick runs; the picker takes it as its first search.
    PickMember = [this](kv::data::Field &target) {
        TdlgSelectAsociado dlg(this);
        dlg.TargetField = &target;
        dlg.SearchText = FTypedMember;
        dlg.exec();
    };
    // Returns the IdAccion of the chosen entry, or an invalid QVariant when the menu is dismissed
    // without a choice.
    PickAction = [this]() -> QVariant {
        // The actions of the table "Acciones", as a menu.
        QMenu menu(this);
        // The menu is filled only when the actions table is open, with one entry per row.
        if (Dataset *acciones = dtm->tblAccion; acciones && acciones->isActive())
            for (int i = 0; i < acciones->recordCount(); ++i) {
                const kv::data::RecordView r = acciones->record(i);
                menu.addAction(r.text(QStringLiteral("Nombre")))
                    ->setData(r.integer(QStringLiteral("IdAccion")));
            }
        // Under the current cell, whether the button or the keyboard asked.
        QTableView *view = Movimientos->DBGrid->view();
        const QRect cell = view->visualRect(view->currentIndex());
        // With no current cell, the menu opens at the mouse pointer.
        const QPoint at =
            cell.isValid() ? view->viewport()->mapToGlobal(cell.bottomLeft()) : QCursor::pos();
        QAction *chosen = menu.exec(at);
        return chosen ? chosen->data() : QVariant();
    };

    auto *lay = new QVBoxLayout(pnlClient);
    lay->setContentsMargins(0, 0, 0, 0);
    PageControl = new QTabWidget(pnlClient);
    lay->addWidget(PageControl);
    tabDatos = buildDatos();
    tabMovimientos = new QWidget;
    auto *ml = new QVBoxLayout(tabMovimientos);
    Movimientos = new TMyEditTable(tabMovimientos);
    Movimientos->setObjectName(QStringLiteral("Movimientos"));
    ml->addWidget(Movimientos);
    tabReservas = new QWidget;
    auto *rl = new QVBoxLayout(tabReservas);
    // A read-only grid with whole-row selection that shows the reservations tab's rows.
    dbgVencs = new kv::DataGrid(tabReservas);
    dbgVencs->setReadOnly(true);
    dbgVencs->view()->setSelectionBehavior(QAbstractItemView::SelectRows);
    rl->addWidget(dbgVencs);
    PageControl->addTab(tabDatos, QStringLiteral("Datos"));
    PageControl->addTab(tabMovimientos, QStringLiteral("Movimientos"));
    PageControl->addTab(tabReservas, QStringLiteral("Reservas"));
    // Changing tab is what triggers the first load of the reservations.
    connect(PageControl, &QTabWidget::currentChanged, this, &TEditMaterial::tabChanged);

    kv::data::Connection &conn = dtm->Connection();
    tblMatAccion = new Dataset(conn, this);
    tblMatAccion->setTable(QStringLiteral("MaterialAccion"));
    // IdMaterialAccion orders movements that share the same Inicio.
    tblMatAccion->setOrderBy(QStringLiteral("Inicio, IdMaterialAccion"));
    tblMatAccion->addLookupField(QStringLiteral("Asociado"), QStringLiteral("IdAsociado"),
                                 dtm->tblAsociado, QStringLiteral("IdAsociado"),
                                 QStringLiteral("ApeNom"));
    tblMatAccion->addLookupField(QStringLiteral("Accion"), QStringLiteral("IdAccion"),
                                 dtm->tblAccion, QStringLiteral("IdAccion"),
                                 QStringLiteral("Nombre"));
    tblMatAccion->setFieldOrder({QStringLiteral("Asociado"), QStringLiteral("Accion"),
                                 QStringLiteral("Inicio"), QStringLiteral("Fin"),
                                 QStringLiteral("Comentario")});
    // A movement needs its material in the file.
    tblMatAccion->beforeInsert = [this](Dataset &) { MaterialBeforeInsert(); };
    tblMatAccion->onNewRecord = &tblMatAccionNewRecord;
    tblMatAccion->afterPost = &tblMatAccionMustRefresh;
    tblMatAccion->afterDelete = &tblMatAccionMustRefresh;

    // The query text and its parameter are set only in tabReservasShow.
    qryReserva = new Dataset(conn, this);
}

QWidget *TEditMaterial::buildDatos()
{
    auto *page = new QWidget;
    auto *form = new QFormLayout(page);
    edtNombre = lineEdit(DataSource, QStringLiteral("Nombre"), page);
    edtCantidad = lineEdit(DataSource, QStringLiteral("Cantidad"), page);
    edtPrecio = lineEdit(DataSource, QStringLiteral("Precio"), page);
    edtIVA = lineEdit(DataSource, QStringLiteral("IVA"), page);
    dtpAlta = new kv::NullableDateEdit(page);
    DataSource->bindDateEdit(dtpAlta, QStringLiteral("Alta"));
    edtAlquiler = lineEdit(DataSource, QStringLiteral("Alquiler"), page);
    chkPorHoras = new QCheckBox(QStringLiteral("Precio por hora"), page);
    DataSource->bindCheckBox(chkPorHoras, QStringLiteral("PorHoras"));
    chkReservas = new QCheckBox(QStringLiteral("Incluir en el panel de reservas"), page);
    DataSource->bindCheckBox(chkReservas, QStringLiteral("Reservas"));
    dbmDescripcion = new QPlainTextEdit(page);
    dbmDescripcion->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    DataSource->bindMemo(dbmDescripcion, QStringLiteral("Descripcion"));
    form->addRow(QStringLiteral("Nombre"), edtNombre);
    form->addRow(QStringLiteral("Cantidad"), edtCantidad);
    form->addRow(QStringLiteral("Precio compra"), edtPrecio);
    form->addRow(QStringLiteral("IVA"), edtIVA);
    form->addRow(QStringLiteral("F. Alta"), dtpAlta);
    form->addRow(QStringLiteral("Precio alquiler"), edtAlquiler);
    form->addRow(chkPorHoras);
    form->addRow(chkReservas);
    form->addRow(QStringLiteral("Descripción"), dbmDescripcion);
    return page;
}

void TEditMaterial::Initialize()
{
    TMyFrameEdit::Initialize();
    Dataset *ds = DataSource->dataset();
    if (!ds)
        return;
    // The movements follow the item's current record through IdMaterial.
    tblMatAccion->setMaster(ds, QStringLiteral("IdMaterial"), QStringLiteral("IdMaterial"));
    try {
        tblMatAccion->open();
        for (const char *hidden : {"IdMaterialAccion", "IdAsociado", "IdMaterial", "IdAccion"})
            tblMatAccion->fieldByName(QString::fromLatin1(hidden)).setVisible(false);
        tblMatAccion->fieldByName(QStringLiteral("Accion"))
            .setDisplayLabel(QStringLiteral("Acción"));
        for (const char *date : {"Inicio", "Fin"})
            tblMatAccion->fieldByName(QString::fromLatin1(date))
                .setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    } catch (const kv::data::DataError &e) {
        AppObject->ShowError(e.message());
        // When the open fails, the movements grid is left unbound and its cell buttons are never
        // set up.
        return;
    }
    Movimientos->SetDataSet(tblMatAccion);
    Movimientos->Model->refreshColumns();
    ApplyColumnDesign(Movimientos->DBGrid, Movimientos->Model, Movimientos->LayoutName(),
                      kMovementWidths);
    // The member and the action are chosen, not typed.
    Movimientos->DBGrid->setEllipsisButton(
        Movimientos->Model->columnOf(QStringLiteral("Asociado")),
        [this](int row) {
            if (moveTo(row))
                MovimientosDBGridEditButtonClick();
        },
        [this](int row, const QString &typed) {
            if (moveTo(row))
                MovimientosDBGridEditButtonClick(typed);
        });
    Movimientos->DBGrid->setEllipsisButton(Movimientos->Model->columnOf(QStringLiteral("Accion")),
                                           [this](int row) {
                                               if (moveTo(row))
                                                   MovimientosAccionEditButtonClick();
                                           });
}

void TEditMaterial::Activate()
{
    TMyFrameEdit::Activate();
    if (dtm && dtm->tblAsociado)
        dtm->RequeryIfMarked(*dtm->tblAsociado);
}

void TEditMaterial::MaterialBeforeInsert()
{
    Dataset *ds = DataSource->dataset();
    // Only an item that is still being inserted needs posting; an item already stored already has
    // its key.
    if (!ds || ds->state() != DatasetState::Insert)
        return;
    // When the typed values cannot be written into the record, the movement's insert is dropped
    // without a message.
    if (!DataSource->flush())
        throw kv::data::SilentAbort();
    // post gives the item its key in the file, and edit keeps the screen editing it.
    ds->post();
    ds->edit();
}

bool TEditMaterial::moveTo(int row)
{
    try {
        // Nothing moves when row is negative or already current.
        if (row >= 0 && row != tblMatAccion->recNo())
            tblMatAccion->setRecNo(row);
    } catch (const kv::data::SilentAbort &) {
        return false;
    } catch (const kv::data::DataError &e) {
        AppObject->ShowError(e.message());
        return false;
    }
    // True when the current movement is the requested row, or when a row is still being edited; a
    // SilentAbort or an error while moving gives false.
    return tblMatAccion->recNo() == row || tblMatAccion->isEditing();
}

void TEditMaterial::MovimientosAccionEditButtonClick()
{
    // There is nothing to set on when the detail is closed, or empty with no new row under edit.
    if (!tblMatAccion->isActive() || (tblMatAccion->isEmpty() && !tblMatAccion->isEditing()))
        return;
    const QVariant id = PickAction();
    if (!id.isValid())
        return;
    try {
        // The record is put in edit before the new IdAccion is written.
        if (!tblMatAccion->isEditing())
            tblMatAccion->edit();
        tblMatAccion->setValue(QStringLiteral("IdAccion"), id);
    } catch (const kv::data::SilentAbort &) {
    } catch (const kv::data::DataError &e) {
        AppObject->ShowError(e.message());
    }
}

void TEditMaterial::tblMatAccionNewRecord(Dataset &ds)
{
    ds.setValue(QStringLiteral("Inicio"), QDate::currentDate());
}

void TEditMaterial::tblMatAccionMustRefresh(Dataset &)
{
    if (dtm)
        dtm->MarkForRequery(QStringLiteral("MaterialAccion"));
}

void TEditMaterial::MovimientosDBGridEditButtonClick(const QString &typed)
{
    if (!tblMatAccion->isActive() || (tblMatAccion->isEmpty() && !tblMatAccion->isEditing()))
        return;
    FTypedMember = typed;
    // The picker writes into IdAsociado of the current movement; FTypedMember is cleared
    // afterwards, so a later button click starts with no search text.
    PickMember(tblMatAccion->fieldByName(QStringLiteral("IdAsociado")));
    FTypedMember.clear();
}

QString TEditMaterial::qryReservaTimeGetText(const kv::data::Field &, const QVariant &value)
{
    QTime t;
    // Only a QTime or a QDateTime gives a time: one holding 10:30 shows "10:30", and any other
    // value shows an empty cell.
    if (value.metaType().id() == QMetaType::QTime)
        t = value.toTime();
    else if (value.metaType().id() == QMetaType::QDateTime)
        t = value.toDateTime().time();
    return t.isValid() ? t.toString(QStringLiteral("HH:mm")) : QString();
}

void TEditMaterial::tabReservasShow()
{
    // Once the query is active, showing the tab again does not query again.
    if (qryReserva->isActive())
        return;
    Dataset *ds = DataSource->dataset();
    if (!ds || !ds->isActive())
        return;
    // The only parameter is the IdMaterial of the item's current record.
    qryReserva->setQuery(kReservasSql, {ds->value(QStringLiteral("IdMaterial"))});
    // The three columns are read as date-times, so that the onGetText below can show only their
    // time part.
    qryReserva->setFieldType(QStringLiteral("Fecha"), FieldType::DateTime);
    qryReserva->setFieldType(QStringLiteral("Inicio"), FieldType::DateTime);
    qryReserva->setFieldType(QStringLiteral("Duracion"), FieldType::DateTime);
    try {
        qryReserva->open();
    } catch (const kv::data::DataError &e) {
        AppObject->ShowError(e.message());
        return;
    }
    qryReserva->fieldByName(QStringLiteral("Fecha")).setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    for (const char *time : {"Inicio", "Duracion"}) {
        kv::data::Field &f = qryReserva->fieldByName(QString::fromLatin1(time));
        f.setDisplayFormat(QStringLiteral("HH:mm"));
        f.onGetText = &qryReservaTimeGetText;
    }
    qryReserva->fieldByName(QStringLiteral("Duracion")).setDisplayLabel(QStringLiteral("Duración"));
    // The model is parented to the grid, so it is destroyed together with the grid.
    auto *model = new kv::data::DatasetModel(qryReserva, dbgVencs);
    dbgVencs->setModel(model);
    ApplyColumnDesign(dbgVencs, model, QString(), kReservationWidths);
}

void TEditMaterial::tabChanged(int index)
{
    if (PageControl->widget(index) == tabReservas)
        tabReservasShow();
}
