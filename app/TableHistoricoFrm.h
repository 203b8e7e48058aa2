#pragma once
// TTableHistorico: the history of the money operations, read only, without record screen. Its
// tabs are "Todos" and the three calendar months up to the current one, oldest first, taken when
// the screen is made.

#include "Comunes/MyFrameTable.h"

#include <array>

class TTableHistorico : public TMyFrameTable
{
    Q_OBJECT
public:
    explicit TTableHistorico(TMyFrameMgr *mgr);

    void AfterCreate() override;
    void Initialize() override;

    // Names the three month tabs after the two months before today's and today's.
    void SetMonths(const QDate &today);
    struct Month {
        int month = 0;
        int year = 0;
    };
    const std::array<Month, 3> &Months() const { return FMonths; }

    bool TableFilterRecordTab(int tab, const kv::data::RecordView &row) const;

protected:
    bool FilterRecord(const kv::data::RecordView &row) const override;

private:
    std::array<Month, 3> FMonths;
};
