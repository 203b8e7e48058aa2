#pragma once
// TPanelResumen: the association's summary panel, shown after a file is opened: the latest
// months of due items, the members who owe money, the coming activities and the material lent
// and not yet returned.

#include "Comunes/MyFrameSumaryFrm.h"

class TPanelResumen : public TMyFrameSumary
{
    Q_OBJECT
public:
    explicit TPanelResumen(TMyFrameMgr *mgr);

    // Copies the chart definitions shipped with the program into the common data folder where
    // they are missing; false with *error when the folder cannot be written.
    static bool InstallChartDefinitions(QString *error);

    // The tiles' queries, by tile name.
    static QString TileSql(const QString &tile);

    TMyTableInfo *VencsPends = nullptr;
    TMyTableInfo *MyTableInfo1 = nullptr;
    TMyTableInfo *MyTableInfo2 = nullptr;
    TMyTableInfo *MyTableInfo3 = nullptr;
};
