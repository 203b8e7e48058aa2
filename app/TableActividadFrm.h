#pragma once
// TTableActividad: the list of the association's activities with the places still free
// ("Plazas disponibles": the places offered less the quantities enrolled over all tariffs). It
// owns the rules of an activity row: the dates of a new activity, and deletion (refused while due
// items were made for the activity; otherwise its tariffs and their enrolments go with it, in
// the same transaction). Its record screen is TEditActividad.

#include "Comunes/MyFrameTable.h"

#include <QHash>

class TTableActividad : public TMyFrameTable
{
    Q_OBJECT
public:
    explicit TTableActividad(TMyFrameMgr *mgr);

    void RefreshData() override;

    // Reads the places taken per activity again.
    void RequeryPlaces();
    QVariant TableCalcFields(const kv::data::RecordView &row) const;
    static void TableNewRecord(kv::data::Dataset &ds);
    static void TableBeforeDelete(kv::data::Dataset &ds);

private:
    bool m_placesOpen = false;
    QHash<qint64, qint64> m_taken; // by activity: the quantities enrolled
};
