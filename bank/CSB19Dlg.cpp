/*
 * Dialog that takes a period of due items from the base date-range dialog, a charge date and an
 * output path, and writes the receipts file through TRemittance. edtFilenameChange checks the path
 * on every edit and keeps "Aceptar" disabled, saying why, until the path names a file in an
 * existing folder. accept then refuses a held file and asks before replacing an existing one, and
 * only after that hides the dialog and runs GenerateReceipts. GenerateReceipts drives the shared
 * wait window from the remittance's callbacks and ends in the summary callback, an information box
 * or an error box.
 */
#include "bank/CSB19Dlg.h"

#include "Comunes/MyApp.h"
#include "Comunes/WaitDlg.h"
#include "bank/Remittance.h"
#include "platform/core/HeldFiles.h"
#include "platform/data/DataError.h"

#include "platform/widgets/DateField.h"
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

namespace
{
// The due items left out, then each member left out and why, one per line; then the due items
// of less than a cent, each named.
QString SkippedLines(const RemittanceResult &r)
{
    QString lines;
    // Each list is added only under a count above zero, so a result with both counts at zero gives
    // an empty text. Every entry starts with a newline, so the text can follow a sentence
    // directly.
    if (r.SkippedAccount > 0) {
        lines += QStringLiteral("\nNo incluidos por cuenta incorrecta: %1").arg(r.SkippedAccount);
        for (const QString &member : r.Skipped)
            lines += u'\n' + member;
    }
    if (r.SkippedAmount > 0) {
        lines += QStringLiteral("\nNo incluidos por tener pendiente menos de un céntimo: %1")
                     .arg(r.SkippedAmount);
        for (const QString &item : r.SkippedItems)
            lines += u'\n' + item;
    }
    return lines;
}
} // namespace

TdlgCSB19::TdlgCSB19(Tdtm &dataModule, QWidget *parent) : TdlgSelectDate(parent), m_dtm(dataModule)
{
    setWindowTitle(QStringLiteral("Generar recibos CSB19"));
    setProperty("HelpContext", 220);
    GroupBox1->setTitle(QStringLiteral("Vencimientos"));
    auto *grp = new QGroupBox(QStringLiteral("Recibos"), this);
    dtpCargo = new kv::NullableDateEdit(grp);
    dtpCargo->setObjectName(QStringLiteral("dtpCargo"));
    dtpCargo->setNullable(false);
    edtFilename = new QLineEdit(grp);
    edtFilename->setObjectName(QStringLiteral("edtFilename"));
    btnBrowse = new QToolButton(grp);
    btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    btnBrowse->setToolTip(QStringLiteral("Seleccionar carpeta"));
    btnBrowse->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    btnBrowse->setAutoRaise(true);
    auto *g = new QGridLayout(grp);
    // Each field is named by its own label, not by the group's title.
    auto *lblCargo = new QLabel(QStringLiteral("Fecha de cargo"), grp);
    lblCargo->setBuddy(dtpCargo);
    auto *lblFilename = new QLabel(QStringLiteral("Carpeta y nombre de archivo"), grp);
    lblFilename->setBuddy(edtFilename);
    g->addWidget(lblCargo, 0, 0);
    g->addWidget(dtpCargo, 0, 1);
    g->addWidget(lblFilename, 1, 0, 1, 2);
    g->addWidget(edtFilename, 2, 0, 1, 2);
    g->addWidget(btnBrowse, 2, 2);
    // Why "Aceptar" is disabled, under the name.
    lblWhyDisabled = new QLabel(grp);
    lblWhyDisabled->setObjectName(QStringLiteral("lblWhyDisabled"));
    lblWhyDisabled->setWordWrap(true);
    lblWhyDisabled->setStyleSheet(QStringLiteral("color: blue;"));
    lblWhyDisabled->hide();
    g->addWidget(lblWhyDisabled, 3, 0, 1, 3);
    addGroup(grp);
    resize(440, 330);
    // Run once before the signal is connected, so the dialog opens with "Aceptar" disabled and the
    // reason for the empty field shown.
    edtFilenameChange();
    connect(edtFilename, &QLineEdit::textChanged, this, [this] { edtFilenameChange(); });
    connect(btnBrowse, &QToolButton::clicked, this, [this] { btnBrowseClick(); });
}

QString TdlgCSB19::DefaultFileName(const QDate &day)
{
    return day.toString(QStringLiteral("ddMMyyyy")) + QStringLiteral(".txt");
}

void TdlgCSB19::showEvent(QShowEvent *event)
{
    TdlgSelectDate::showEvent(event);
    // The period and charge date are set on the first show only, so a dialog shown again keeps
    // what the user chose.
    if (!m_shownOnce) {
        m_shownOnce = true;
        SetPeriod(MesActual);
        dtpCargo->setDate(Today);
    }
}

void TdlgCSB19::edtFilenameChange()
{
    // OK only when the typed path names a file in an existing folder; otherwise the dialog says
    // what is missing.
    const QString text = edtFilename->text().trimmed();
    // The last separator of either kind splits folder from name: "C:/datos/recibos.txt" gives sep
    // 8 and folder "C:/datos". "/recibos.txt" gives sep 0 and folder "/", so the root is checked.
    // No separator gives sep -1 and an empty folder, which the sep < 0 branch reports before the
    // folder is used.
    const int sep = std::max(text.lastIndexOf('/'), text.lastIndexOf('\\'));
    const QString folder = sep > 0 ? text.left(sep) : text.left(sep + 1);
    const QString shown = QDir::toNativeSeparators(text);
    QString why;
    // The checks stop at the first failure, in this order. "C:/datos/" ends in a separator and is
    // told to add a file name; only a path with a name and a separator reaches the folder test.
    if (text.isEmpty())
        why =
            QStringLiteral("Indique la carpeta y el nombre del archivo de recibos, o elíjalos con "
                           "el botón de la derecha.");
    else if (sep == text.size() - 1 || QFileInfo(QDir::fromNativeSeparators(text)).isDir())
        why = QStringLiteral("«%1» es una carpeta: añada el nombre del archivo de recibos.")
                  .arg(shown);
    else if (sep < 0)
        why = QStringLiteral("Indique también la carpeta del archivo de recibos, o elíjala con el "
                             "botón de la derecha.");
    else if (!QFileInfo(QDir::fromNativeSeparators(folder)).isDir())
        why = QStringLiteral("No existe la carpeta «%1». Elija otra con el botón de la derecha.")
                  .arg(QDir::toNativeSeparators(folder));
    // Button, tooltip and label share one text, so an empty reason enables "Aceptar" and hides the
    // label together.
    btnOk->setEnabled(why.isEmpty());
    btnOk->setToolTip(why);
    lblWhyDisabled->setText(why);
    lblWhyDisabled->setVisible(!why.isEmpty());
}

void TdlgCSB19::btnBrowseClick()
{
    QString start = edtFilename->text().trimmed();
    // With nothing typed, the save dialog starts in the home folder with today's date as the name,
    // e.g. "15032010.txt" for 15 March 2010. A cancelled dialog returns empty and leaves the field
    // as it was.
    if (start.isEmpty())
        start = QDir::home().filePath(DefaultFileName(QDate::currentDate()));
    const QString chosen = QFileDialog::getSaveFileName(this, QStringLiteral("Guardar como"), start,
                                                        QStringLiteral("Archivo de texto (*.txt)"));
    if (!chosen.isEmpty())
        edtFilename->setText(QDir::toNativeSeparators(chosen));
}

void TdlgCSB19::accept()
{
    // Separators are turned into "/" for the file checks, while every message shows them in native
    // form.
    const QString fileName = QDir::fromNativeSeparators(edtFilename->text().trimmed());
    // The dialog stays open for another name.
    if (const QString why = kv::heldFileRefusal(fileName); !why.isEmpty()) {
        AppObject->ShowErrorBox(why, QDir::toNativeSeparators(fileName));
        return;
    }
    // Declining the replacement also returns with the dialog open; an existing file is only asked
    // about here, never refused.
    if (QFileInfo::exists(fileName) &&
        !AppObject->Confirm(QStringLiteral("Generar recibos"),
                            QStringLiteral("El archivo %1 ya existe. ¿Desea reemplazarlo?")
                                .arg(QDir::toNativeSeparators(fileName))))
        return;
    // The dialog is hidden while the wait window runs. It is then closed with accept whatever
    // GenerateReceipts returns, so a failed run does not bring it back.
    hide();
    GenerateReceipts(fileName, dtpCargo->date());
    TdlgSelectDate::accept();
}

bool TdlgCSB19::GenerateReceipts(const QString &fileName, const QDate &chargeDate)
{
    TWaitDlg &wait = AppObject->WaitDlg();
    wait.Start(QStringLiteral("Generando recibos"), QStringLiteral("Espere..."));
    // The callbacks capture rows, last and shown by reference. remittance is a local that ends
    // with this method, so the lambdas do not outlive what they capture.
    TRemittance remittance(m_dtm);
    // The progress, count and total are shown a few times a second and always for the last row:
    // shown and painted for each of thousands of rows they took several times the remittance
    // itself.
    int rows = 0, last = 0;
    QElapsedTimer shown;
    remittance.OnStart = [&](int max) {
        last = max;
        wait.SetMax(max);
        shown.start();
    };
    remittance.OnStep = [&](int count, kv::Money total) {
        // A step is painted only when 100 ms have passed since the last paint, or when rows
        // reaches the maximum given to OnStart. For example, 3000 rows over 1.5 s paint about 15
        // times plus the final row. The bar uses this method's own row counter, while count and
        // total come from the remittance.
        if (++rows < last && shown.elapsed() < 100)
            return;
        if (QProgressBar *bar = wait.ProgressBar())
            bar->setValue(rows);
        wait.SetDesc(QStringLiteral("Generados %1 recibos (%2)").arg(count).arg(total.toSpanish()));
        shown.restart();
    };
    RemittanceResult r;
    // Whatever fails, data layer included, is told here and the wait window goes.
    QString failure;
    try {
        r = remittance.GenerateReceipts(From(), To(), fileName, chargeDate, Today);
    } catch (const ERemittanceError &e) {
        failure = e.Mensaje;
    } catch (const kv::data::DataError &e) {
        failure = e.message();
    }
    if (!failure.isNull()) {
        wait.Stop();
        AppObject->ShowErrorBox(QStringLiteral("No se ha generado el archivo de recibos"), failure);
        return false;
    }
    wait.Stop();
    // Receipts were written only when Count is above zero. When OnSummary is unset no message is
    // shown, though true is still returned.
    if (r.Count > 0) {
        QString text = QStringLiteral("Por un importe total de %1").arg(r.Total.toSpanish());
        text += SkippedLines(r);
        // The screens show the new state as soon as the summary box takes over from this one.
        AppObject->RefreshPending = true;
        if (OnSummary)
            OnSummary(QStringLiteral("Generar recibos"),
                      QStringLiteral("Se han generado %1 recibos").arg(r.Count), text);
        return true;
    }
    // With no receipts, the skipped counts and names are still appended, so the user sees what was
    // left out.
    QString detail =
        QStringLiteral("Revise la forma de pago y los datos bancarios de los asociados "
                       "si cree que se debería haber generado alguno.");
    detail += SkippedLines(r);
    AppObject->ShowInfo(QStringLiteral("Generar recibos"),
                        QStringLiteral("No se ha generado ningún recibo"), detail);
    return false;
}
