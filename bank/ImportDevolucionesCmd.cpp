/*
 * Asks for a bank file through the replaceable AskFileName, imports it with TReturnsImport and
 * reports the result through OnSummary, or through an information box when OnSummary is unset.
 */
#include "bank/ImportDevolucionesCmd.h"

#include "Comunes/MyApp.h"
#include "bank/ReturnsImport.h"

#include <QDir>
#include <QFileDialog>

TImportDevoluciones::TImportDevoluciones(Tdtm &dataModule, QWidget *parent)
    : m_dtm(dataModule), m_parent(parent)
{
    AskFileName = [this] {
        QFileDialog dlg(m_parent, QStringLiteral("Importar devoluciones"), QDir::homePath(),
                        QStringLiteral("Archivos del banco (*.xml);;Todos los archivos (*)"));
        dlg.setFileMode(QFileDialog::ExistingFile);
        // The first selected file is returned, or an empty string when the dialog is cancelled.
        return dlg.exec() == QDialog::Accepted ? dlg.selectedFiles().value(0) : QString();
    };
}

bool TImportDevoluciones::Execute()
{
    const QString fileName = AskFileName ? AskFileName() : QString();
    if (fileName.isEmpty())
        return false;
    ReturnsImportResult r;
    try {
        TReturnsImport import(m_dtm);
        // An invalid Today means the clock's date.
        r = import.ImportFile(fileName, Today.isValid() ? Today : QDate::currentDate());
    } catch (const EReturnsImportError &e) {
        // Only the import's own error type is caught here, and it is shown with its detail.
        AppObject->ShowErrorBox(e.Mensaje, e.Detalle);
        return false;
    }
    // The lists show the returned due items as soon as the summary box takes over.
    if (!r.Devueltos.isEmpty())
        AppObject->RefreshPending = true;
    const QString caption = QStringLiteral("Importar devoluciones");
    if (OnSummary)
        OnSummary(caption, ReturnsSummaryTitle(r), ReturnsSummaryText(r));
    else
        AppObject->ShowInfo(caption, ReturnsSummaryTitle(r), ReturnsSummaryText(r));
    return true;
}
