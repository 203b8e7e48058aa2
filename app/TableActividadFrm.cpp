/*
 * Builds the activities list over the Actividades table, ordered by name, with the activity type
 * looked up by its id and a calculated column of free places. Free places come from a per-activity
 * map of enrolled quantities that RequeryPlaces reads at construction and again on every
 * RefreshData, so the calculated field only subtracts from that cached map. When the read fails,
 * the map is emptied and the column shows -1. New rows start and end today at midnight. Deletion
 * is refused while due items exist; otherwise the activity's details are deleted and the dependent
 * lists are marked for requery.
 */
#include "app/TableActividadFrm.h"

#include "Comunes/MyApp.h"
#include "app/DeletionRules.h"
#include "app/DtmFrm.h"
#include "app/EditActividadFrm.h"
#include "app/FeeOperations.h"

using kv::data::Dataset;
using kv::data::FieldType;
using kv::data::RecordView;

TTableActividad::TTableActividad(TMyFrameMgr *mgr) : TMyFrameTable(mgr)
{
    SetDesignName(QStringLiteral("TableActividad"));
    setProperty("HelpContext", 110);
    Table = new Dataset(dtm->Connection());
    Table->setTable(QStringLiteral("Actividades"));
    Table->setOrderBy(QStringLiteral("Nombre"));
    Table->addLookupField(QStringLiteral("TipoAct"), QStringLiteral("IdTipoAct"), dtm->tblTipoAct,
                          QStringLiteral("IdTipoAct"), QStringLiteral("Nombre"));
    Table->addCalculatedField(QStringLiteral("Libres"), FieldType::Integer, 0,
                              [this](const RecordView &r) { return TableCalcFields(r); });
    Table->setFieldOrder({QStringLiteral("Nombre"), QStringLiteral("TipoAct"),
                          QStringLiteral("Lugar"), QStringLiteral("Deposito"),
                          QStringLiteral("Inicio"), QStringLiteral("Fin"), QStringLiteral("Plazas"),
                          QStringLiteral("Libres")});
    Table->onNewRecord = &TableNewRecord;
    Table->beforeDelete = &TableBeforeDelete;
    FEditFrameClass = FrameClass<TEditActividad>();
    // The map is filled before the table opens, so rows read at opening are computed against it.
    RequeryPlaces();
    try {
        Table->open();
    } catch (const kv::data::DataError &) {
        return; // the list's own opening tells why
    }
    // These fields exist only after a successful open; the early return above skips this setup.
    for (const char *hidden : {"IdActividad", "IdTipoAct", "Notas", "Foto"})
        Table->fieldByName(QString::fromLatin1(hidden)).setVisible(false);
    Table->fieldByName(QStringLiteral("TipoAct")).setDisplayLabel(QStringLiteral("Tipo"));
    Table->fieldByName(QStringLiteral("Deposito")).setDisplayLabel(QStringLiteral("Depósito"));
    Table->fieldByName(QStringLiteral("Libres"))
        .setDisplayLabel(QStringLiteral("Plazas disponibles"));
    // Date and time; a date stored without its time shows the date alone.
    for (const char *date : {"Inicio", "Fin"})
        Table->fieldByName(QString::fromLatin1(date)).onGetText = [](const kv::data::Field &,
                                                                     const QVariant &v) {
            // The stored value may come back as a date-time or as a plain date; any other value,
            // null included, shows blank.
            if (v.typeId() == QMetaType::QDateTime)
                return v.toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"));
            if (v.typeId() == QMetaType::QDate)
                return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
            return QString();
        };
}

void TTableActividad::RequeryPlaces()
{
    try {
        m_taken = kv::PlacesTaken(dtm->Connection());
        m_placesOpen = true;
    } catch (const kv::data::DataError &e) {
        m_taken.clear();
        m_placesOpen = false;
        AppObject->ShowError(e.message());
    }
}

void TTableActividad::RefreshData()
{
    RequeryPlaces();
    TMyFrameTable::RefreshData();
}

QVariant TTableActividad::TableCalcFields(const RecordView &row) const
{
    // -1 marks that the places taken could not be read; it is not a count.
    if (!m_placesOpen)
        return qint64(-1);
    // For example, 20 places with 7 enrolled gives 13. An activity with no enrolments is absent
    // from the map and counts 0 taken, so all 20 are free.
    return row.integer(QStringLiteral("Plazas")) -
           m_taken.value(row.integer(QStringLiteral("IdActividad")), 0);
}

void TTableActividad::TableNewRecord(Dataset &ds)
{
    // Midnight of today, so a new activity shows the time as 00:00 until it is changed.
    const QDateTime today(QDate::currentDate(), QTime(0, 0));
    ds.setValue(QStringLiteral("Inicio"), today);
    ds.setValue(QStringLiteral("Fin"), today);
}

void TTableActividad::TableBeforeDelete(Dataset &ds)
{
    const qint64 id = ds.fieldByName(QStringLiteral("IdActividad")).asInteger();
    if (kv::HasDueItems(ds.connection(), kv::DueOrigin::Activity, id)) {
        AppObject->ShowError(QStringLiteral(
            "No puede borrar esta actividad porque hay vencimientos asociados a ella"));
        // The message is already shown, so the deletion is stopped without another one.
        throw kv::data::SilentAbort();
    }
    // Its tariffs and their enrolments go with it; the caller's transaction holds them all.
    kv::DeleteActivityDetails(ds.connection(), id);
    // The requery marks are set only when the data module exists.
    if (dtm) {
        dtm->MarkForRequery(QStringLiteral("TarifasAct"));
        dtm->MarkForRequery(QStringLiteral("AsociadoAct"));
    }
}
