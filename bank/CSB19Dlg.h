#pragma once
// TdlgCSB19, "Generar recibos CSB19": the remittance of the pending due items of a period into a
// SEPA direct debit file (pain.008.001.02, the default) or an old CSB 19 file, as "Formato"
// says. The result is reported through OnSummary (the main window's activity summary).

#include "bank/SelectDateDlg.h"

#include <functional>

#include <QComboBox>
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

    QComboBox *cmbFormato = nullptr; // "SEPA XML (pain.008.001.02)", "CSB 19 (formato antiguo)"
    kv::NullableDateEdit *dtpCargo = nullptr;
    QLineEdit *edtFilename = nullptr;
    QToolButton *btnBrowse = nullptr;
    QLabel *lblWhyDisabled = nullptr;

    // Caption, title and text of a run that wrote receipts.
    std::function<void(const QString &, const QString &, const QString &)> OnSummary;

    // Writes the file, marks and reports; false when nothing was written.
    bool GenerateReceipts(const QString &fileName, const QDate &chargeDate);

    // The format chosen in "Formato".
    enum { FormatoSEPA = 0, FormatoCSB19 = 1 };
    bool IsSepa() const;

    // The proposed file name for a day: "15032010.txt" (CSB 19), "15032010.xml" (SEPA).
    static QString DefaultFileName(const QDate &day, bool sepa = false);

public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void edtFilenameChange();
    void cmbFormatoChange();
    // A SEPA collection date that is no TARGET day after today is refused, offering the next
    // one; true when the date (as the user accepted it) may go.
    bool checkChargeDate();
    void btnBrowseClick();
    Tdtm &m_dtm;
    bool m_shownOnce = false;
};
