#pragma once
// TfrmOptions: the association's options. Besides the framework's pages it edits the one row of
// the Config table in place (identity, bank account, remittance presenter, sub-accounts, member
// numbering, texts, address defaults, e-mail account) and the options "MesesHistorico" and
// "MesesReservas". "Cancelar" leaves the row as it was. A value refused keeps the dialog open on
// its control with the text as typed, and a row the file refuses keeps it open with the reason:
// either way neither the row nor any option is stored.

#include "Comunes/MyOptionsFrm.h"

#include <QPointer>

class QCheckBox;
class QLabel;
class QLineEdit;
class QSpinBox;
namespace kv
{
class DataBinder;
}
namespace kv::data
{
class Dataset;
}

class QGroupBox;

class TfrmOptions : public TfrmMyOptions
{
    Q_OBJECT
public:
    explicit TfrmOptions(QWidget *parent = nullptr);

    void LoadControls() override;
    bool TakeValues() override;
    bool btnOkClick() override;

    // The note under the member numbering for a DigitosSubcta value (empty counts as 0).
    static QString SubaccountNote(const QVariant &digitosSubcta);

    QWidget *tabDatos = nullptr;
    QWidget *tabTextos = nullptr;
    QWidget *tabEmail = nullptr;
    QSpinBox *edtMesesHistorico = nullptr;
    QSpinBox *edtMesesReservas = nullptr;
    QCheckBox *chkAutoGenerar = nullptr;
    QCheckBox *chkAutoNumAso = nullptr;
    QLineEdit *edtFmtCodAso = nullptr;
    QLineEdit *edtUltCodAso = nullptr;
    QLabel *lblNote = nullptr;
    QLineEdit *edtSMTPPassword = nullptr;
    // The association's SEPA creditor identifier, shown read-only.
    QLineEdit *edtIdAcreedor = nullptr;
    // The bound edits by field name.
    QLineEdit *Edit(const QString &field) const;

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent *e) override;

private:
    QLineEdit *bound(QWidget *parent, const QString &field);
    void chkAutoNumAsoClick();
    void tabGeneralShow();
    kv::data::Dataset *config() const;
    kv::DataBinder *m_binder = nullptr;
    QList<QLineEdit *> m_edits;
    bool m_prepared = false;
    QPointer<QWidget> m_refused; // the control whose value was refused last
    QGroupBox *m_sepaBox = nullptr;
};
