#pragma once
// TfrmEditor: the association's letters. The word-processor screen with the merge fields of the
// member query at its left: a field goes into the letter as «Campo»; "&Combinar correo" merges
// the saved letter into one document with a copy per chosen member, each on its own page, and
// "Enviar por &email" exports the letter as HTML into a private folder and hands it, with the
// chosen members and the association's SMTP account, to the bulk e-mail dialog.

#include "Comunes/MyFrameEditorFrm.h"
#include "app/EditorFilterDlg.h"

#include <QMap>
#include <functional>

class IRecipientSource;
class QListWidget;
class QLabel;
class QPushButton;
class TdlgEditorFilter;
class Tdtm;

class TfrmEditor : public TMyFrameEditor
{
    Q_OBJECT
public:
    explicit TfrmEditor(TMyFrameMgr *mgr);
    ~TfrmEditor() override;

    void RefreshData() override;
    void btnAddClick();
    void btnCombineClick();
    void btnSendEmailClick();
    // Replaces the editor's document by one copy of the letter file per row of the member query.
    // One copy of the letter per member of the filter, each on a new page, fields replaced. The
    // wait window shows how far it is; its "Cancelar" stops it and leaves the editor as it was
    // (false). After an error the editor keeps the copies made, and the error is shown.
    void MergeLetters(const QString &fileName);
    bool MergeLetters(const kv::RichDocument &source);
    void UpdateButtons();
    // The values of the current row of the member query by field name, as plain text.
    QMap<QString, QString> CurrentValues() const;

    // What the e-mail dialog receives.
    struct MailJob {
        QString Server, User, Password, FromName, FromEmail;
        QString HtmlFile;                       // "carta.html" in a folder of its own
        IRecipientSource *Recipients = nullptr; // the chosen members, from the first one
    };
    // Replaceable (tests): in place of showing the filter dialog (its filter already applied),
    // answers whether it was accepted; in place of the e-mail dialog, runs a job.
    std::function<bool(TdlgEditorFilter &)> ExecFilter;
    std::function<void(const MailJob &)> SendMail;

    QWidget *Panel1 = nullptr;
    QListWidget *lbxFields = nullptr;
    QPushButton *btnAdd = nullptr, *btnCombine = nullptr, *btnSendEmail = nullptr;
    // Under the buttons: why "Combinar correo" or "Enviar por email" cannot be used now, and
    // where to put it right (empty when both can).
    QLabel *lblWhyDisabled = nullptr;
    TMemberQuery qryFields;
    QString MergeSourceFile;

    static const QStringList &BaseSQL();

protected:
    void DocumentFileChange(const QString &fileName) override;

private:
    Tdtm *Dm() const;
    bool ConnectionOpen() const;
    bool RunFilter(bool forEmail);
    kv::data::Dataset *FQuery = nullptr;
    bool FMerging = false;
};
