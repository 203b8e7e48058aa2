#pragma once
// TdlgSelectDate: the base dialog of work over a range of dates: a period preset and two date
// pickers. Only a change the user makes in a picker switches the period to "Personalizado".

#include "Comunes/Dialog.h"

#include <QDate>

class QComboBox;
namespace kv
{
class NullableDateEdit;
}

class TdlgSelectDate : public TfrmDialog
{
    Q_OBJECT
public:
    enum Period {
        Personalizado,
        Hoy,
        Ayer,
        SemanaPasada,
        MesActual,
        MesPasado,
        AnioEnCurso,
        AnioPasado
    };

    explicit TdlgSelectDate(QWidget *parent = nullptr);

    // The range of a preset on a given day; Personalizado leaves from and to as they are.
    static void PeriodRange(int period, const QDate &today, QDate &from, QDate &to);

    QComboBox *cmbPeriod = nullptr;
    kv::NullableDateEdit *dtpFrom = nullptr;
    kv::NullableDateEdit *dtpTo = nullptr;

    QDate From() const;
    QDate To() const;
    void SetPeriod(int period);
    // The day the presets count from (tests set it).
    QDate Today;

protected:
    void showEvent(QShowEvent *event) override;
    // Adds a second group box under the range, as the derived dialogs do.
    void addGroup(QWidget *group);

private:
    void cmbPeriodChange();
    void dtpFromChange();
    bool m_settingDates = false;
    bool m_shown = false;
};
