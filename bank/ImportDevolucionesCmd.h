#pragma once
// TImportDevoluciones, "Importar devoluciones...": asks for the file the bank sent back after a
// SEPA remittance (a status report pain.002 or a debit notification camt.054), imports it
// (TReturnsImport, one transaction) and reports what was returned and what was unknown through
// OnSummary, the main window's activity summary. A file that cannot be read or imported is told
// in an error box and changes nothing.

#include <QDate>
#include <QString>
#include <functional>

class QWidget;
class Tdtm;

class TImportDevoluciones
{
public:
    TImportDevoluciones(Tdtm &dataModule, QWidget *parent);

    // Where the file is asked for (the program's open dialog unless a test replaces it); empty
    // when the user cancels.
    std::function<QString()> AskFileName;
    // Caption, title and text of an import that read its file.
    std::function<void(const QString &, const QString &, const QString &)> OnSummary;
    // The day of the returns the file does not date (the clock's date unless set).
    QDate Today;

    // Asks, imports and reports; true when the file was imported.
    bool Execute();

private:
    Tdtm &m_dtm;
    QWidget *m_parent;
};
