#pragma once
// TdlgExportConta, "Enlace contable": exports payments, manual cash-book entries and member
// accounts of a period to the accounting product's link files.

#include "bank/SelectDateDlg.h"

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QToolButton;
class Tdtm;

class TdlgExportConta : public TdlgSelectDate
{
    Q_OBJECT
public:
    TdlgExportConta(Tdtm &dataModule, QWidget *parent = nullptr);

    QCheckBox *chkCobros = nullptr;
    QCheckBox *chkCaja = nullptr;
    QLineEdit *edtFolder = nullptr;
    QToolButton *btnBrowse = nullptr;
    QLabel *lblFileExists = nullptr;
    // Why "Aceptar" cannot be used yet (no folder, a folder that does not exist), and where to
    // put it right; hidden when nothing is missing.
    QLabel *lblWhyDisabled = nullptr;

    std::function<void(const QString &, const QString &, const QString &)> OnSummary;

    // Runs the export with what the dialog shows; false when nothing was exported.
    bool Export();

public slots:
    void accept() override;
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void edtFolderChange();
    Tdtm &m_dtm;
    bool m_shownOnce = false;
};
