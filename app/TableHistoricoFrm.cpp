#include "app/TableHistoricoFrm.h"

#include "app/DtmFrm.h"
#include "app/MaterialScreens.h"
#include "platform/core/SpanishFormat.h"
#include "platform/data/DatasetModel.h"
#include "platform/widgets/DataGrid.h"

#include <QTabBar>

using kv::data::Dataset;
using kv::data::RecordView;

namespace
{
const QList<ColumnDesign> kWidths = {
    {"Fecha", 150}, {"Asociado", 200}, {"Accion", 250}, {"Importe", 100}};
} // namespace

TTableHistorico::TTableHistorico(TMyFrameMgr *mgr) : TMyFrameTable(mgr)
{
    SetDesignName(QStringLiteral("TableHistorico"));
    setProperty("HelpContext", 190);
    Table = new Dataset(dtm->Connection());
    Table->setTable(QStringLiteral("Historico"));
    Table->setReadOnly(true);
    Table->setOrderBy(QStringLiteral("Fecha, IdHistorico"));
    Table->addLookupField(QStringLiteral("Asociado"), QStringLiteral("IdAsociado"),
                          dtm->tblAsociado, QStringLiteral("IdAsociado"), QStringLiteral("ApeNom"));
    Table->setFieldOrder({QStringLiteral("Fecha"), QStringLiteral("Asociado"),
                          QStringLiteral("Accion"), QStringLiteral("Importe")});
    TabControl->addTab(QStringLiteral("Todos"));
    // The month tabs are created blank here. SetMonths gives them their texts, so it must run
    // after they exist.
    for (int i = 0; i < 3; ++i)
        TabControl->addTab(QString());
    TabControl->show();
    SetMonths(QDate::currentDate());
    try {
        Table->open();
    } catch (const kv::data::DataError &) {
        return; // the list's own opening tells why
    }
    for (const char *hidden : {"IdHistorico", "IdAsociado"})
        Table->fieldByName(QString::fromLatin1(hidden)).setVisible(false);
    Table->fieldByName(QStringLiteral("Accion")).setDisplayLabel(QStringLiteral("Acción"));
}

void TTableHistorico::AfterCreate()
{
    TMyFrameTable::AfterCreate();
    // Skipped when the open failed in the constructor.
    if (Table->isActive())
        ApplyColumnDesign(DBGrid, Model, DesignName(), kWidths);
}

void TTableHistorico::Initialize()
{
    TMyFrameTable::Initialize();
    // The lines are what the money operations wrote: nothing is added, changed or removed here.
    DBGrid->setEditable(false);
    DBGrid->setReadOnly(true);
    for (QAction *a : {actNew, actEdit, actDelete})
        a->setVisible(false);
}

void TTableHistorico::SetMonths(const QDate &today)
{
    for (int i = 0; i < 3; ++i) {
        // Offsets -2, -1 and 0 put the oldest month first. With today in January, tabs 1 to 3
        // become November and December of the previous year and then January, each month with its
        // own year.
        const QDate d = today.addMonths(i - 2);
        FMonths[std::size_t(i)] = {d.month(), d.year()};
        TabControl->setTabText(i + 1, kv::monthName(d.month()));
    }
}

bool TTableHistorico::TableFilterRecordTab(int tab, const RecordView &row) const
{
    if (tab < 1 || tab > 3)
        return true;
    const QDate d = row.date(QStringLiteral("Fecha"));
    const Month &m = FMonths[std::size_t(tab - 1)];
    // A row without a valid date is left out of every month tab. Month and year must both match,
    // so the same month of another year is excluded.
    return d.isValid() && d.month() == m.month && d.year() == m.year;
}

bool TTableHistorico::FilterRecord(const RecordView &row) const
{
    return TableFilterRecord(row) && TableFilterRecordTab(TabControl->currentIndex(), row);
}
