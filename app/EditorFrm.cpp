#include "app/EditorFrm.h"

#include "Comunes/MyApp.h"
#include "Comunes/MySendEmailDlg.h"
#include "Comunes/WaitDlg.h"
#include "app/DtmFrm.h"
#include "platform/data/Connection.h"
#include "platform/data/Dataset.h"
#include "platform/richtext/HtmlExport.h"
#include "platform/richtext/MergeFields.h"
#include "platform/richtext/RichDocument.h"
#include "platform/richtext/RichTextEdit.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>

namespace
{

// How often a merge shows how far it is and lets the window answer.
constexpr int kMergeProgressMs = 100;

// The plain text of a value for a letter: dates as dd/mm/yyyy, amounts without the currency
// symbol, nothing for a missing value.
QString MergeText(const kv::data::Field &f)
{
    if (f.isNull())
        return {};
    return f.type() == kv::data::FieldType::Money ? f.asMoney().toSpanish(false) : f.asString();
}

// The members a letter goes to, walked by the e-mail dialog from the current row.
class MemberRecipients : public IRecipientSource
{
public:
    explicit MemberRecipients(kv::data::Dataset &ds) : m_ds(ds) {}
    bool Eof() const override { return m_ds.eof(); }
    void Next() override { m_ds.next(); }
    int RecordCount() const override { return m_ds.recordCount(); }
    QStringList FieldNames() const override { return m_ds.fieldNames(); }
    QString FieldText(const QString &field) const override
    {
        const kv::data::Field *f = m_ds.findField(field);
        return f ? MergeText(*f) : QString();
    }

private:
    kv::data::Dataset &m_ds;
};

// The items of a document: runs of text in one style, fields and pictures, tables included.
int ItemCount(const QTextDocument *doc)
{
    int n = 0;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            ++n;
    return n;
}

} // namespace

const QStringList &TfrmEditor::BaseSQL()
{
    static const QStringList sql = {
        QStringLiteral(
            "SELECT Asociados.Codigo, Asociados.NIF, Tratamientos.Nombre AS Tratamiento, "
            "Asociados.Empresa, Asociados.Nombre, Asociados.Apellidos, Asociados.Sexo, "
            "Asociados.Alta, Asociados.Direccion, Asociados.CP, Asociados.Poblacion, "
            "Asociados.Provincia, Asociados.Pais, Naturalezas.Nombre AS Naturaleza, "
            "Origenes.Nombre AS Origen, Familias.Nombre AS Familia, Tipos.Nombre AS Tipo, "
            "Asociados.Saldo, Asociados.TelPart, Asociados.TelTrab, Asociados.TelMovil, "
            "Asociados.TelFax, Asociados.Email, Asociados.Web, Asociados.Nacimiento, "
            "Asociados.Hijos, Asociados.Conyuge, Asociados.ConyugeNac, "
            "FormasPago.Nombre AS FormaPago, Asociados.Banco, Asociados.BancoDir, "
            "Asociados.BancoCP, Asociados.BancoPob, Asociados.BancoProv, Asociados.BancoPais, "
            "Asociados.BancoEntidad, Asociados.BancoOficina, Asociados.BancoDC, "
            "Asociados.BancoCuenta, Asociados.IBAN, Asociados.BIC, Asociados.MandatoRef, "
            "Asociados.MandatoFecha, "
            // The creditor of the SEPA mandate: the association, and its creditor identifier
            // made as kv::sepa::CreditorIdentifier makes it (mod 97-10 over the NIF and "ES00",
            // each letter as two digits).
            "(SELECT AsoNombre FROM Config LIMIT 1) AS AcreedorNombre, "
            "(SELECT AsoDir FROM Config LIMIT 1) AS AcreedorDireccion, "
            "(SELECT AsoPob FROM Config LIMIT 1) AS AcreedorPoblacion, "
            "(WITH RECURSIVE s(t, n) AS (SELECT replace(replace(replace(upper(COALESCE(AsoNIF, "
            "'')), '-', ''), ' ', ''), '.', ''), COALESCE(NULLIF(trim(AsoSufijo), ''), '000') "
            "FROM Config LIMIT 1), c(i, r) AS (SELECT 1, 0 UNION ALL SELECT i + 1, CASE WHEN "
            "substr(t || 'ES00', i, 1) BETWEEN '0' AND '9' THEN (r * 10 + unicode(substr(t || "
            "'ES00', i, 1)) - 48) % 97 ELSE (r * 100 + unicode(substr(t || 'ES00', i, 1)) - 55) "
            "% 97 END FROM c, s WHERE i <= length(t) + 4) SELECT CASE WHEN t = '' THEN NULL ELSE "
            "'ES' || substr('0' || (98 - r), -2) || n || t END FROM c, s WHERE i = length(t) + 5) "
            "AS AcreedorId"),
        // A member without a payment method is not listed; missing lookups give empty values.
        QStringLiteral(
            "FROM Asociados INNER JOIN FormasPago ON FormasPago.IdFormaPago = "
            "Asociados.IdFormaPago "
            "LEFT JOIN Familias ON Familias.IdFamilia = Asociados.IdFamilia "
            "LEFT JOIN Naturalezas ON Naturalezas.IdNaturaleza = Asociados.IdNaturaleza "
            "LEFT JOIN Origenes ON Origenes.IdOrigen = Asociados.IdOrigen "
            "LEFT JOIN Tipos ON Tipos.IdTipo = Asociados.IdTipo "
            "LEFT JOIN Tratamientos ON Tratamientos.IdTratamiento = Asociados.IdTratamiento"),
        // Letters go out in the order of the member list: surnames in the Spanish order
        // (accents and case as the lists treat them), members of equal surnames as added.
        QStringLiteral("ORDER BY KVSORTKEY(Asociados.Apellidos), Asociados.IdAsociado")};
    return sql;
}

TfrmEditor::TfrmEditor(TMyFrameMgr *mgr) : TMyFrameEditor(mgr)
{
    SetDesignName(QStringLiteral("frmEditor"));
    setProperty("HelpContext", 160);
    Panel1 = new QWidget(this);
    Panel1->setFixedWidth(137);
    auto *box = new QVBoxLayout(Panel1);
    box->setContentsMargins(4, 4, 4, 4);
    box->addWidget(new QLabel(QStringLiteral("Campos disponibles"), Panel1));
    lbxFields = new QListWidget(Panel1);
    lbxFields->setObjectName(QStringLiteral("lbxFields"));
    box->addWidget(lbxFields, 1);
    btnAdd = new QPushButton(QStringLiteral("&Añadir campo >"), Panel1);
    btnCombine = new QPushButton(QStringLiteral("&Combinar correo"), Panel1);
    btnSendEmail = new QPushButton(QStringLiteral("Enviar por &email"), Panel1);
    for (QPushButton *b : {btnAdd, btnCombine, btnSendEmail})
        box->addWidget(b);
    lblWhyDisabled = new QLabel(Panel1);
    lblWhyDisabled->setObjectName(QStringLiteral("lblWhyDisabled"));
    lblWhyDisabled->setWordWrap(true);
    lblWhyDisabled->setForegroundRole(QPalette::PlaceholderText);
    lblWhyDisabled->hide();
    box->addWidget(lblWhyDisabled);
    btnAdd->setEnabled(false);
    btnCombine->setEnabled(false);
    FrameLayout->insertWidget(0, Panel1);

    connect(lbxFields, &QListWidget::currentItemChanged, this,
            [this](QListWidgetItem *item) { btnAdd->setEnabled(item != nullptr); });
    connect(lbxFields, &QListWidget::itemDoubleClicked, this, &TfrmEditor::btnAddClick);
    connect(btnAdd, &QPushButton::clicked, this, &TfrmEditor::btnAddClick);
    connect(btnCombine, &QPushButton::clicked, this, &TfrmEditor::btnCombineClick);
    connect(btnSendEmail, &QPushButton::clicked, this, &TfrmEditor::btnSendEmailClick);
    // The editor's own signal: it follows the document the editor shows, a merged one included.
    connect(RichView, &QTextEdit::textChanged, this, &TfrmEditor::UpdateButtons);

    qryFields.SQL = BaseSQL();
    if (ConnectionOpen()) {
        FQuery = new kv::data::Dataset(Dm()->Connection(), this);
        FQuery->setReadOnly(true);
        qryFields.Dataset = FQuery;
        try {
            qryFields.Requery();
            lbxFields->addItems(FQuery->fieldNames());
        } catch (const std::exception &e) {
            AppObject->ShowError(e);
        }
    }
    lbxFields->setEnabled(FQuery && FQuery->isActive());
    UpdateButtons();
}

TfrmEditor::~TfrmEditor()
{
    // The editor outlives this part of the screen (it lets go of the document afterwards): what
    // it signals then no longer reaches the letters' buttons.
    disconnect(RichView, nullptr, this, nullptr);
}

Tdtm *TfrmEditor::Dm() const
{
    return qobject_cast<Tdtm *>(AppObject->Datamodule());
}

bool TfrmEditor::ConnectionOpen() const
{
    Tdtm *dm = Dm();
    return dm && dm->Connection().isOpen();
}

void TfrmEditor::RefreshData()
{
    TMyFrameEditor::RefreshData();
    UpdateButtons();
}

void TfrmEditor::DocumentFileChange(const QString &fileName)
{
    TMyFrameEditor::DocumentFileChange(fileName);
    if (btnCombine)
        UpdateButtons();
}

void TfrmEditor::UpdateButtons()
{
    if (FMerging)
        return; // the merge sets the buttons when it ends
    const bool open = FQuery && FQuery->isActive() && ConnectionOpen();
    btnCombine->setEnabled(open && ItemCount(Document->document()) >= 2);
    // A greyed button says why, in its tooltip and in the line under the buttons.
    QString why;
    if (!open)
        why = QStringLiteral("Abra una asociación para combinar la carta con sus asociados.");
    else if (!btnCombine->isEnabled())
        why = QStringLiteral("Escriba la carta para poder combinarla o enviarla por email.");
    else {
        kv::data::Dataset *cfg = Dm()->tblConfig;
        const bool config = cfg && cfg->isActive() && !cfg->isEmpty();
        if (!config || cfg->value(QStringLiteral("SMTPServer")).toString().trimmed().isEmpty())
            why = QStringLiteral("No hay servidor de correo. Configure el servidor de correo en "
                                 "Opciones, página Email.");
        else if (cfg->value(QStringLiteral("FromEmail")).toString().trimmed().isEmpty())
            why = QStringLiteral("Falta el email del remitente. Indíquelo en Opciones, página "
                                 "Email.");
    }
    btnSendEmail->setEnabled(why.isEmpty());
    btnCombine->setToolTip(btnCombine->isEnabled() ? QString() : why);
    btnSendEmail->setToolTip(why);
    lblWhyDisabled->setText(why);
    lblWhyDisabled->setVisible(!why.isEmpty());
}

void TfrmEditor::btnAddClick()
{
    QListWidgetItem *item = lbxFields->currentItem();
    if (!item)
        return;
    RichView->insertField(item->text());
    RichView->setFocus();
}

bool TfrmEditor::RunFilter(bool forEmail)
{
    TdlgEditorFilter dlg(this, &qryFields, Dm());
    if (forEmail) {
        dlg.chkEmail->setEnabled(false);
        dlg.chkOnlyDir->setEnabled(false);
    }
    if (!ExecFilter)
        return dlg.exec() == QDialog::Accepted;
    dlg.cmbFormaPagoChange(); // as showing the dialog does
    return ExecFilter(dlg);
}

QMap<QString, QString> TfrmEditor::CurrentValues() const
{
    QMap<QString, QString> values;
    for (int i = 0; i < FQuery->fieldCount(); ++i) {
        const kv::data::Field *f = FQuery->fieldAt(i);
        values.insert(f->name(), MergeText(*f));
    }
    return values;
}

void TfrmEditor::btnCombineClick()
{
    if (!SaveQuery() || !RunFilter(false))
        return;
    MergeSourceFile = HasFileName() ? DocumentFileName : QString();
    // The letter as the user sees it is what gets merged, saved or not: merging the file alone
    // would turn a letter the user chose not to save into blank copies and lose it.
    const std::unique_ptr<kv::RichDocument> source = Document->clone();
    if (MergeLetters(*source))
        btnCombine->setEnabled(false);
}

void TfrmEditor::MergeLetters(const QString &fileName)
{
    // A letter that cannot be read gives empty copies.
    kv::RichDocument source;
    if (fileName.isEmpty() || !source.load(fileName))
        source.clear();
    MergeLetters(source);
}

bool TfrmEditor::MergeLetters(const kv::RichDocument &source)
{
    // The copies are put together in a document of their own, without a page (so that nothing
    // is laid out), live spelling or undo steps: each copy costs the same, however many came
    // before. The editor takes the whole at the end and lays it out as it shows it; "Cancelar"
    // leaves the letter in it as it was.
    auto merged = std::make_unique<kv::RichDocument>();
    merged->document()->setUndoRedoEnabled(false);
    merged->document()->setPageSize(QSizeF(0, 0)); // no page: nothing is laid out
    const int total = FQuery->recordCount();
    TWaitDlg &wait = AppObject->WaitDlg();
    wait.Start(QStringLiteral("Generando cartas..."), QStringLiteral("Carta 0 de %1").arg(total));
    wait.AllowCancel();
    FMerging = true;
    const auto done = qScopeGuard([this, &wait] {
        wait.Stop();
        FMerging = false;
        UpdateButtons();
    });
    int count = 0;
    bool cancelled = false;
    QElapsedTimer shown;
    shown.start();
    try {
        for (FQuery->first(); !FQuery->eof(); FQuery->next()) {
            const std::unique_ptr<kv::RichDocument> letter = source.clone();
            kv::replaceFields(letter->document(), CurrentValues());
            merged->append(*letter);
            ++count;
            if (count == 1 || shown.elapsed() >= kMergeProgressMs) {
                shown.restart();
                if (!wait.SetProgress(count, total,
                                      QStringLiteral("Carta %1 de %2").arg(count).arg(total))) {
                    cancelled = true;
                    break;
                }
            }
        }
    } catch (const std::exception &e) {
        // The copies made so far are kept.
        AppObject->ShowError(e);
    }
    if (cancelled) {
        AppObject->ShowError(QStringLiteral("Se ha cancelado la combinación de correspondencia; "
                                            "la carta sigue en el editor."));
        return false;
    }
    NewDocument();
    Document->swap(*merged);
    Document->document()->setUndoRedoEnabled(true);
    Document->document()->setModified(true);
    RichView->setRichDocument(Document.get());
    return true;
}

void TfrmEditor::btnSendEmailClick()
{
    if (!SaveQuery() || !RunFilter(true))
        return;
    // The letter and its pictures go to a folder only the user can read, removed with the dialog.
    const QString folder = TdlgMySendEmail::CreateLetterFolder();
    if (folder.isEmpty()) {
        AppObject->ShowErrorBox(
            QStringLiteral("No se puede crear la carpeta temporal de la carta."));
        return;
    }
    const QString html = QDir(folder).filePath(QStringLiteral("carta.html"));
    QString error;
    if (!kv::exportHtml(*Document, html, QFileInfo(DocumentFileName).fileName(), &error)) {
        QDir(folder).removeRecursively();
        AppObject->ShowErrorBox(error);
        return;
    }
    kv::data::Dataset *cfg = Dm()->tblConfig;
    auto text = [cfg](const char *field) {
        return cfg->value(QString::fromLatin1(field)).toString();
    };
    MemberRecipients recipients(*FQuery);
    FQuery->first();
    const MailJob job{text("SMTPServer"), text("SMTPUser"),  text("SMTPPassword"),
                      text("FromName"),   text("FromEmail"), html,
                      &recipients};
    if (SendMail) {
        SendMail(job);
        return;
    }
    // Owned here: deleting it when exec() returns removes the letter's private folder.
    TdlgMySendEmail dlg(this, job.Server, job.User, job.Password, job.FromName, job.FromEmail);
    dlg.HtmlFileName = job.HtmlFile;
    dlg.Recipients = job.Recipients;
    dlg.RemoveLetterFolder = true;
    dlg.exec();
}
