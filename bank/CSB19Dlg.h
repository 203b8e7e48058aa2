#pragma once
// TdlgCSB19, "Generar recibos CSB19": the remittance of the pending due items of a period into a
// CSB 19 file. The result is reported through OnSummary (the main window's activity summary).

#include "bank/SelectDateDlg.h"

#include <functional>

class QLabel;
class QLineEdit;
namespace kv
{
class NullableDateEdit;
}
class QToolButton;
class Tdtm;

class TdlgCSB19 : public TdlgSelectDate
{
    Q_OBJECT
public:
    TdlgCSB19(Tdtm &dataModule, QWidget *parent = nullptr);

    kv::NullableDateEdit *dtpCargo = nullptr;
    QLineEdit *edtFilename = nullptr;
    QToolButton *btnBrowse = nullptr;
    QLabel *lblWhyDisabled = nullptr;

    // Caption, title and text of a run that wrote receipts.
    std::function<void(const QString &, const QString &, const QString &)> OnSummary;

    // Writes the file, marks and reports; false when nothing was written.
    bool GenerateReceipts(const QString &fileName, const QDate &chargeDate);

    // The proposed file name for a day: "15032010.txt".
    static QString DefaultFileName(const QDate &day);

public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void edtFilenameChange();
    void btnBrowseClick();
    Tdtm &m_dtm;
    bool m_shownOnce = false;
};
