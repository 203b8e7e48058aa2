#pragma once
// TfrmDialog: the base of the program's OK/Cancel dialogs. Descendants put their controls in
// GroupBox1 and rely on the results of "Aceptar" (accept) and "Cancelar" (reject). "Aceptar"
// takes the dates typed and then calls accept(): a dialog that checks its values, or that stays
// open after "Aceptar", overrides accept() and calls the base only to close.

#include <QDialog>

class QFileDialog;
class QGroupBox;
class QLabel;
class QHeaderView;
class QPushButton;

class TfrmDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmDialog(QWidget *parent = nullptr);

    QGroupBox *GroupBox1 = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;
    QLabel *lblOkReason = nullptr; // why "Aceptar" is greyed, over the buttons

    // "Aceptar" is enabled when why is empty; otherwise it is greyed and why is told over the
    // buttons and on "Aceptar" itself.
    void SetOkReason(const QString &why);

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool m_centred = false;
};

// Installed on the application: a dialog the program does not build itself (the file dialogs of
// the toolkit) shows its list's column titles whole ("Última modificación") when it appears; a
// file dialog also shows its places and its files' names, types, sizes and dates whole, the sizes
// and dates in the Spanish format ("784,0 KB", "13/12/2026 17:42").
class TDialogTitlesFit : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    // Widens the sections of every header in dialog to at least their titles (never narrows).
    static void FitHeaders(QWidget *dialog);
    // Fits a file dialog's places and columns to their contents, widening the dialog.
    static void FitFileDialog(QFileDialog *dialog);
    // The width that shows a header section's title whole.
    static int TitleWidth(const QHeaderView *header, int section);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
