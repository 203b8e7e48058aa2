#include "app/MoneyLists.h"

#include "Comunes/MyApp.h"
#include "Comunes/MyFrameTable.h"
#include "app/DtmFrm.h"
#include "platform/data/DatasetModel.h"
#include "platform/widgets/DataGrid.h"

using kv::data::Dataset;

namespace kv
{

Dataset *NewPaymentsDataset(data::Connection &conn, Tdtm &dm)
{
    auto *ds = new Dataset(conn);
    ds->setTable(QStringLiteral("Cobros"));
    ds->addLookupField(QStringLiteral("Asociado"), QStringLiteral("IdAsociado"), dm.tblAsociado,
                       QStringLiteral("IdAsociado"), QStringLiteral("ApeNom"));
    ds->addLookupField(QStringLiteral("FormaPago"), QStringLiteral("IdFormaPago"), dm.tblFormaPago,
                       QStringLiteral("IdFormaPago"), QStringLiteral("Nombre"));
    ds->setFieldOrder({QStringLiteral("Fecha"), QStringLiteral("Asociado"),
                       QStringLiteral("Importe"), QStringLiteral("FormaPago"),
                       QStringLiteral("Exportado")});
    ds->afterOpen = [](Dataset &d) {
        for (const char *hidden : {"IdCobro", "IdAsociado", "IdFormaPago"})
            if (data::Field *f = d.findField(QString::fromLatin1(hidden)))
                f->setVisible(false);
        if (data::Field *f = d.findField(QStringLiteral("Fecha")))
            f->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        if (data::Field *f = d.findField(QStringLiteral("FormaPago")))
            f->setDisplayLabel(QStringLiteral("Forma de pago"));
        if (data::Field *f = d.findField(QStringLiteral("Exportado")))
            f->setDisplayLabel(QStringLiteral("Contabilizado"));
    };
    return ds;
}

Money SumOf(const Dataset &ds, const QString &field)
{
    Money sum;
    if (!ds.isActive())
        return sum;
    for (int i = 0; i < ds.recordCount(); ++i)
        sum += ds.record(i).money(field);
    return sum;
}

void KeepMoneyFooters(TMyFrameTable *list, const QStringList &fields)
{
    Dataset *ds = list->Table;
    if (!ds || !list->Model)
        return;
    auto update = [list, ds, fields] {
        for (const QString &f : fields)
            if (const int col = list->Model->columnOf(f); col >= 0)
                list->DBGrid->setFooterText(col, SumOf(*ds, f).toSpanish());
    };
    QObject::connect(ds, &Dataset::reset, list, update);
    QObject::connect(ds, &Dataset::rowInserted, list, update);
    QObject::connect(ds, &Dataset::rowRemoved, list, update);
    QObject::connect(ds, &Dataset::rowChanged, list, update);
    update();
}

void MarkRowUnexported(Dataset &ds)
{
    if (!ds.isActive() || ds.recNo() < 0)
        return;
    try {
        ds.edit();
        ds.setValue(QStringLiteral("Exportado"), false);
        ds.post();
    } catch (const data::SilentAbort &) {
        if (ds.isEditing())
            ds.cancel();
    } catch (const data::DataError &e) {
        if (ds.isEditing())
            ds.cancel();
        AppObject->ShowError(e.message());
    }
}

} // namespace kv
