/*
 * Dialog that exports a date range to the accounting link files in a chosen folder through
 * TAccountingExport. On the first show it reads the subaccount settings from Config and the cash
 * account, and restores the last folder. Each data box is enabled only when what it needs is set;
 * otherwise its tooltip says what is missing. edtFolderChange enables "Aceptar" only for an
 * existing folder without pending link files. accept hides the dialog and runs Export with the
 * shared wait window, and done saves the folder text on any close.
 */
#include "bank/ExportContaDlg.h"

#include "Comunes/Config.h"
#include "Comunes/MyApp.h"
#include "Comunes/Utilidades.h"
#include "Comunes/WaitDlg.h"
#include "app/DtmFrm.h"
#include "bank/AccountingExport.h"
#include "platform/data/Connection.h"

#include <QCheckBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

namespace
{
// Only the first row of Config is read. When the table has none, the three subaccounts stay empty
// and both boxes end disabled.
const char *const kConfigSql = "SELECT SubctaAso, SubctaIngreso, SubctaGasto FROM Config LIMIT 1";
}

TdlgExportConta::TdlgExportConta(Tdtm &dataModule, QWidget *parent)
    : TdlgSelectDate(parent), m_dtm(dataModule)
{
    setWindowTitle(QStringLiteral("Enlace contable"));
    setProperty("HelpContext", 210);
    GroupBox1->setTitle(QStringLiteral("Rango a exportar"));
    auto *grp = new QGroupBox(QStringLiteral("Datos"), this);
    chkCobros = new QCheckBox(QStringLiteral("&Cobros"), grp);
    chkCobros->setObjectName(QStringLiteral("chkCobros"));
    chkCaja = new QCheckBox(QStringLiteral("D&iario de caja"), grp);
    chkCaja->setObjectName(QStringLiteral("chkCaja"));
    edtFolder = new QLineEdit(grp);
    edtFolder->setObjectName(QStringLiteral("edtFolder"));
    btnBrowse = new QToolButton(grp);
    btnBrowse->setToolTip(QStringLiteral("Seleccionar carpeta"));
    btnBrowse->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    btnBrowse->setAutoRaise(true);
    lblFileExists = new QLabel(QStringLiteral("La carpeta ya contiene archivos de enlace"), grp);
    lblFileExists->setObjectName(QStringLiteral("lblFileExists"));
    lblFileExists->setStyleSheet(QStringLiteral("color: blue;"));
    lblFileExists->hide();
    lblWhyDisabled = new QLabel(grp);
    lblWhyDisabled->setObjectName(QStringLiteral("lblWhyDisabled"));
    lblWhyDisabled->setWordWrap(true);
    lblWhyDisabled->setStyleSheet(QStringLiteral("color: blue;"));
    lblWhyDisabled->hide();
    auto *g = new QGridLayout(grp);
    g->addWidget(chkCobros, 0, 0);
    g->addWidget(chkCaja, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("Carpeta de la empresa en contabilidad"), grp), 1, 0, 1,
                 2);
    g->addWidget(edtFolder, 2, 0, 1, 2);
    g->addWidget(btnBrowse, 2, 2);
    g->addWidget(lblFileExists, 3, 0, 1, 3);
    g->addWidget(lblWhyDisabled, 4, 0, 1, 3);
    addGroup(grp);
    resize(440, 340);
    // "Aceptar" stays disabled until showEvent has read the configuration and checked the folder.
    btnOk->setEnabled(false);
    connect(edtFolder, &QLineEdit::textChanged, this, [this] { edtFolderChange(); });
    // The browse starts from the current untrimmed text. The field is changed only when
    // BrowseForFolder returns true, so a cancelled browse keeps the typed folder.
    connect(btnBrowse, &QToolButton::clicked, this, [this] {
        QString folder = edtFolder->text();
        if (BrowseForFolder(folder, QStringLiteral("Seleccionar carpeta de la empresa")))
            edtFolder->setText(folder);
    });
}

void TdlgExportConta::showEvent(QShowEvent *event)
{
    TdlgSelectDate::showEvent(event);
    // Configuration and folder are loaded on the first show only, so a reopened dialog keeps its
    // edits.
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    QString subctaAso, subctaIngreso, subctaGasto;
    {
        kv::data::Query q(m_dtm.Connection(), QString::fromLatin1(kConfigSql));
        if (q.next()) {
            subctaAso = q.toText(0);
            subctaIngreso = q.toText(1);
            subctaGasto = q.toText(2);
        }
    }
    const QString cash = TAccountingExport(m_dtm).CashAccount();
    chkCobros->setEnabled(!subctaAso.isEmpty());
    // Cash-book export needs a cash account and both the income and expense subaccounts; payments
    // need only the members' prefix.
    chkCaja->setEnabled(!cash.isEmpty() && !subctaIngreso.isEmpty() && !subctaGasto.isEmpty());
    // A box that cannot be ticked says what is missing and where it is set.
    chkCobros->setToolTip(chkCobros->isEnabled()
                              ? QString()
                              : QStringLiteral("Falta el prefijo de las subcuentas de los "
                                               "asociados: indíquelo en Opciones, página Datos "
                                               "de la asociación."));
    // When the cash box is disabled, a missing cash account is named before the income and expense
    // subaccounts, even when both are missing.
    chkCaja->setToolTip(
        chkCaja->isEnabled() ? QString()
        : cash.isEmpty()
            ? QStringLiteral("Ninguna forma de pago de caja tiene subcuenta: indíquela en "
                             "Datos, Auxiliares, Formas de pago.")
            : QStringLiteral("Faltan las subcuentas de ingresos y gastos: indíquelas en Opciones, "
                             "página Datos de la asociación."));
    // edtFolderChange is called explicitly because setText emits textChanged only when the text
    // changes. Without the call, an empty stored folder in an empty field would leave the label
    // and tooltip unset.
    edtFolder->setText(AppObject->cfgMain().ReadLocalStr(QStringLiteral("ContaFolder")));
    edtFolderChange();
}

void TdlgExportConta::edtFolderChange()
{
    const QString folder = edtFolder->text().trimmed();
    // The folder is trimmed for the checks but saved untrimmed in done.
    const bool exists = !folder.isEmpty() && QDir(folder).exists();
    // Link files already in the folder block "Aceptar" and show lblFileExists. lblWhyDisabled is
    // then cleared and hidden so the two labels never show together, and the reason goes only to
    // the button's tooltip.
    const bool hasFiles = exists && TAccountingExport::FolderHasLinkFiles(folder);
    lblFileExists->setVisible(hasFiles);
    btnOk->setEnabled(exists && !hasFiles);
    QString why;
    if (folder.isEmpty())
        why = QStringLiteral("Indique la carpeta de la empresa en contabilidad, o elíjala con el "
                             "botón de la derecha.");
    else if (!exists)
        why = QStringLiteral("No existe la carpeta «%1». Elija la carpeta de la empresa en "
                             "contabilidad con el botón de la derecha.")
                  .arg(QDir::toNativeSeparators(folder));
    else if (hasFiles)
        why = QStringLiteral("Contabilidad aún no ha importado el enlace anterior: impórtelo antes "
                             "de exportar de nuevo.");
    lblWhyDisabled->setText(hasFiles ? QString() : why);
    lblWhyDisabled->setVisible(!why.isEmpty() && !hasFiles);
    btnOk->setToolTip(why);
}

void TdlgExportConta::accept()
{
    // No check is made here; accept relies on "Aceptar" being enabled only by edtFolderChange. The
    // dialog is closed after Export whatever it returns.
    hide();
    Export();
    TdlgSelectDate::accept();
}

void TdlgExportConta::done(int result)
{
    // The folder is remembered after OK and after Cancel alike.
    AppObject->cfgMain().WriteLocal(QStringLiteral("ContaFolder"), edtFolder->text());
    TdlgSelectDate::done(result);
}

bool TdlgExportConta::Export()
{
    TWaitDlg &wait = AppObject->WaitDlg();
    wait.Start(QStringLiteral("Exportando a contabilidad"), QStringLiteral("Espere..."));
    TAccountingExport exporter(m_dtm);
    // The wait window's description and maximum are reset on each phase the exporter announces,
    // and the window advances one step per OnStep.
    exporter.OnPhase = [&wait](const QString &desc, int max) {
        wait.SetDesc(desc);
        wait.SetMax(max);
    };
    exporter.OnStep = [&wait] { wait.Step(); };
    ExportOptions o;
    o.Folder = QDir::fromNativeSeparators(edtFolder->text().trimmed());
    o.From = From();
    o.To = To();
    // A box counts only while enabled, so a tick on a box the configuration disabled is ignored.
    o.Cobros = chkCobros->isEnabled() && chkCobros->isChecked();
    o.Caja = chkCaja->isEnabled() && chkCaja->isChecked();
    o.ExeVersion = AppObject->ExeVersion();
    ExportResult r;
    // Whatever fails, data layer included, is told here and the wait window goes.
    QString failure;
    try {
        r = exporter.Export(o);
    } catch (const EExportError &e) {
        failure = e.Mensaje;
    } catch (const kv::data::DataError &e) {
        failure = e.message();
    }
    if (!failure.isNull()) {
        wait.Stop();
        AppObject->ShowErrorBox(QStringLiteral("No se ha exportado nada a contabilidad"), failure);
        return false;
    }
    wait.Stop();
    // Each left-out count adds its own line only when above zero, and the same lines follow either
    // the summary or the information box. For example, 2 missing members and 1 invalid subaccount
    // add two lines.
    QString leftOut;
    if (r.MissingMember > 0)
        leftOut += QStringLiteral("\nCobros no exportados porque su asociado no existe: %1")
                       .arg(r.MissingMember);
    if (r.InvalidSubaccount > 0)
        leftOut += QStringLiteral("\nCobros no exportados por subcuenta de asociado no válida: %1")
                       .arg(r.InvalidSubaccount);
    if (r.MissingMethodAccount > 0)
        leftOut += QStringLiteral("\nCobros no exportados porque su forma de pago no tiene "
                                  "subcuenta: %1")
                       .arg(r.MissingMethodAccount);
    if (r.CashWithoutAccount > 0)
        leftOut += QStringLiteral("\nApuntes de caja no exportados por falta de subcuenta en "
                                  "opciones: %1")
                       .arg(r.CashWithoutAccount);
    // Only written entries count as success. When OnSummary is unset nothing is shown, though true
    // is still returned.
    if (r.Entries > 0) {
        // The screens show the new state as soon as the summary box takes over from this one.
        AppObject->RefreshPending = true;
        if (OnSummary)
            OnSummary(
                QStringLiteral("Enlace contable"), QStringLiteral("Se ha realizado correctamente"),
                QStringLiteral("Se han exportado %1 asientos a contabilidad.").arg(r.Entries) +
                    leftOut);
        return true;
    }
    AppObject->ShowInfo(
        QStringLiteral("Enlace contable"), QStringLiteral("No se ha exportado ningún asiento"),
        QStringLiteral("Revise las subcuentas de asociados y los datos contables en "
                       "opciones si cree que se debería haber exportado alguno.") +
            leftOut);
    return false;
}
