#pragma once
// TfrmGenVenc: the "Generar vencimientos" dialog. The user picks the kind (fees, activities,
// material), ticks names and a charge date; "Aceptar" generates through kv::Generate* and reports
// the result through OnSummary (the main window's activity summary) and the refresh-pending flag
// of AppObject, or an information box when nothing was made. Errors met are shown once, at the
// end. The dialog deletes itself when closed.

#include "Comunes/Dialog.h"

#include <functional>

class QButtonGroup;
class QListWidget;
class QProgressBar;
class QRadioButton;
class QToolButton;
class Tdtm;
namespace kv
{
class NullableDateEdit;
}

class TfrmGenVenc : public TfrmDialog
{
    Q_OBJECT
public:
    enum Kind { Cuotas = 0, Actividades = 1, Material = 2 };

    explicit TfrmGenVenc(Tdtm &dm, QWidget *parent = nullptr);

    // The main window's ShowSummary (caption, title, text).
    std::function<void(const QString &, const QString &, const QString &)> OnSummary;

    kv::NullableDateEdit *cmbDate = nullptr;
    QToolButton *SpeedButton1 = nullptr;
    QButtonGroup *rdgCuotaAct = nullptr;
    QListWidget *ListBox = nullptr;
    QProgressBar *ProgressBar = nullptr;

    Kind kind() const;
    void setKind(Kind k);

public slots:
    void accept() override;

private:
    void fillList();
    void updateOk();
    // Why "Aceptar" is greyed while nothing of the list is marked.
    QString NothingChecked() const;
    void selectAll();

    Tdtm &m_dm;
};
