/*
 * Sets up the material list over the Material table, with row callbacks that give a new item its
 * defaults and guard and cascade its deletion. Once the grid exists, AfterCreate installs
 * TSuffixDelegate so IVA cells read with a percent sign. It also applies the stored column widths
 * and adds a computed footer under Precio that PriceTotal fills. All work after the open is
 * skipped when the dataset fails to open.
 */
#include "app/TableMaterialFrm.h"

#include "Comunes/MyApp.h"
#include "Comunes/MyDatamodule.h"
#include "app/DeletionRules.h"
#include "app/DtmFrm.h"
#include "app/EditMaterialFrm.h"
#include "app/MaterialScreens.h"
#include "platform/data/DatasetModel.h"

#include <QTableView>

using kv::data::Dataset;
using kv::data::Field;
using kv::data::FieldType;

namespace
{
// A due item that charges the item keeps it.
const QString kHasDueItemsSql =
    QStringLiteral("SELECT EXISTS (SELECT 1 FROM Vencimientos WHERE IdMaterial = ?)");
const QString kDeleteMovementsSql =
    QStringLiteral("DELETE FROM MaterialAccion WHERE IdMaterial = ?");
const QString kDeleteReservationsSql = QStringLiteral("DELETE FROM Reservas WHERE IdMaterial = ?");

const QStringList kFieldOrder = {"Nombre", "Cantidad", "Precio", "IVA", "Alta", "Alquiler"};
// These columns stay in the dataset but are hidden in the grid. PorHoras and Reservas still get
// their values in TableNewRecord.
const QStringList kHidden = {"IdMaterial", "Descripcion", "PorHoras", "Reservas"};
const std::pair<const char *, const char *> kLabels[] = {
    {"Descripcion", "Descripción"}, {"Alta", "F. Alta"}, {"PorHoras", "Por horas"}};
const QList<ColumnDesign> kWidths = {{"Nombre", 150}, {"Cantidad", 50}, {"Precio", 75},
                                     {"IVA", 50},     {"Alta", 75},     {"Alquiler", 75}};
} // namespace

TSuffixDelegate::TSuffixDelegate(const QString &field, const QString &suffix, QObject *parent)
    : QStyledItemDelegate(parent), m_field(field), m_suffix(suffix)
{
}

QString TSuffixDelegate::cellText(const QModelIndex &index) const
{
    const QString text = index.data(Qt::DisplayRole).toString();
    // An empty IVA cell stays empty instead of showing a lone "%". Cells of other fields,
    // identified through the model's field-name role, keep their text unchanged.
    if (text.isEmpty() || index.data(kv::data::DatasetModel::FieldNameRole).toString() != m_field)
        return text;
    return text + m_suffix;
}

void TSuffixDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // The base class fills in the text first. It is replaced only for items that carry display
    // data, so other items keep the default.
    if (option->features & QStyleOptionViewItem::HasDisplay)
        option->text = cellText(index);
}

TTableMaterial::TTableMaterial(TMyFrameMgr *mgr) : TMyFrameTable(mgr)
{
    SetDesignName(QStringLiteral("TableMaterial"));
    setProperty("HelpContext", 150);
    Table = new Dataset(dtm->Connection());
    Table->setTable(QStringLiteral("Material"));
    Table->setOrderBy(QStringLiteral("Nombre"));
    Table->setFieldOrder(kFieldOrder);
    Table->onNewRecord = &TableNewRecord;
    Table->beforeDelete = &TableBeforeDelete;
    FEditFrameClass = FrameClass<TEditMaterial>();
    try {
        Table->open();
    } catch (const kv::data::DataError &) {
        return; // the list's own opening tells why
    }
    // Every DateTime column shows a date only, without the time.
    for (int i = 0; i < Table->fieldCount(); ++i) {
        Field *f = Table->fieldAt(i);
        if (kHidden.contains(f->name()))
            f->setVisible(false);
        if (f->type() == FieldType::DateTime)
            f->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    }
    for (const auto &[name, label] : kLabels)
        Table->fieldByName(QString::fromLatin1(name)).setDisplayLabel(QString::fromUtf8(label));
}

void TTableMaterial::AfterCreate()
{
    TMyFrameTable::AfterCreate();
    if (!Table->isActive())
        return;
    // The delegate is parented to the grid, which owns it.
    DBGrid->view()->setItemDelegate(
        new TSuffixDelegate(QStringLiteral("IVA"), QStringLiteral("%"), DBGrid));
    ApplyColumnDesign(DBGrid, Model, DesignName(), kWidths);
    // The purchase prices of the rows in sight are totalled under their column.
    const int precio = Model->columnOf(QStringLiteral("Precio"));
    // When the model has no Precio column, columnOf gives -1 and no footer is added.
    if (precio >= 0)
        DBGrid->setComputedFooter(precio, QStringLiteral("%m"), [this] { return PriceTotal(); });
}

kv::Money TTableMaterial::PriceTotal() const
{
    if (!Table->isActive())
        return kv::Money();
    // The slot index is looked up once, and the stored raw values are summed through
    // Money::fromRaw. Null prices add nothing, and a closed table gives zero.
    const int slot = Table->fieldByName(QStringLiteral("Precio")).index();
    kv::Money sum;
    for (int i = 0; i < Table->recordCount(); ++i) {
        const QVariant &raw = Table->record(i).raw(slot);
        if (!raw.isNull())
            sum += kv::Money::fromRaw(raw.toLongLong());
    }
    return sum;
}

void TTableMaterial::TableNewRecord(Dataset &ds)
{
    ds.setValue(QStringLiteral("Alta"), QDate::currentDate());
    // A new item starts with a quantity of one, no rental price and both flags cleared.
    ds.setValue(QStringLiteral("Cantidad"), 1);
    ds.fieldByName(QStringLiteral("Alquiler")).setMoney(kv::Money());
    ds.setValue(QStringLiteral("PorHoras"), false);
    ds.setValue(QStringLiteral("Reservas"), false);
}

void TTableMaterial::TableBeforeDelete(Dataset &ds)
{
    const QVariant id = ds.value(QStringLiteral("IdMaterial"));
    // Deletion is refused while any due item refers to this item. The message is shown and
    // SilentAbort stops the deletion before the movements or reservations are removed.
    if (ds.connection().scalar(kHasDueItemsSql, {id}).toBool()) {
        AppObject->ShowError(
            QStringLiteral("No puede borrar este material porque hay vencimientos asociados a él"));
        throw kv::data::SilentAbort();
    }
    // No movement or reservation may point at a deleted item; the caller's transaction makes
    // this and the item's own deletion one change.
    ds.connection().exec(kDeleteMovementsSql, {id});
    ds.connection().exec(kDeleteReservationsSql, {id});
}
