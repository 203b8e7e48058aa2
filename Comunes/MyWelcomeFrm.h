#pragma once
// TfrmMyWelcome: the framework's welcome screen. Programs derive their own, placing their entries
// in pnlEntries; the base itself is never shown. Caption "Bienvenido a " + the application title
// (+ " proporcionado por " + the distributor named in the machine settings), the box "Mostrar al
// inicio" bound at once to the setting "ShowWelcome", and "Cerrar".

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

class TfrmMyWelcome : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmMyWelcome(QWidget *parent = nullptr);

    QWidget *pnlEntries = nullptr; // descendants' entries go in its layout
    QVBoxLayout *EntriesLayout = nullptr;
    QLabel *imgPartner = nullptr;
    QCheckBox *chkNoShow = nullptr; // "Mostrar al inicio"
    QPushButton *btnClose = nullptr;

protected:
    void showEvent(QShowEvent *e) override;
    virtual void FormShow();
    void ShowPartner();

private:
    bool m_shown = false;
};
