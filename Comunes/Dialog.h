#pragma once
// TfrmDialog: the base of the program's OK/Cancel dialogs. Descendants put their controls in
// GroupBox1 and rely on the results of "Aceptar" (accept) and "Cancelar" (reject). "Aceptar"
// takes the dates typed and then calls accept(): a dialog that checks its values, or that stays
// open after "Aceptar", overrides accept() and calls the base only to close.

#include <QDialog>

class QGroupBox;
class QPushButton;

class TfrmDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmDialog(QWidget *parent = nullptr);

    QGroupBox *GroupBox1 = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool m_centred = false;
};
