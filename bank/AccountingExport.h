#pragma once
// The export to the accounting product: payments and manual cash-book entries of a period as
// journal entries ("ASIENTOS.TXT"), member accounts ("COMPTES.TXT"), both in Windows-1252 with
// CR LF and TAB-separated fields, written into the accounting company's folder. Everything is
// read from the association file as it is now. The files are written under hidden temporary
// names, every exported row is marked in one transaction, and the files are put in place with
// its commit: after a failure or a crash either both files are in place and all they hold is
// marked, or no file appears and nothing is marked.

#include "platform/core/Money.h"

#include <QDate>
#include <QString>
#include <functional>
#include <stdexcept>

class Tdtm;

class EExportError : public std::runtime_error
{
public:
    explicit EExportError(const QString &message)
        : std::runtime_error(message.toStdString()), Mensaje(message)
    {
    }
    QString Mensaje;
};

struct ExportOptions {
    QString Folder;
    QDate From, To;
    bool Cobros = false; // payments
    bool Caja = false;   // manual cash-book entries
    QString ExeVersion;  // "1.1.2.0": its first three characters go into the journal header
};

struct ExportResult {
    int Entries = 0;              // journal entries written (two lines each)
    int Accounts = 0;             // member accounts written
    int MissingMember = 0;        // payments left out: their member no longer exists
    int InvalidSubaccount = 0;    // payments left out: member sub-account "No válida" or empty
    int MissingMethodAccount = 0; // payments left out: their payment method has no sub-account
    int CashWithoutAccount = 0;   // cash-book entries left out: an account of Config is missing
};

class TAccountingExport
{
public:
    static constexpr const char *kJournalName = "ASIENTOS.TXT";
    static constexpr const char *kAccountsName = "COMPTES.TXT";

    explicit TAccountingExport(Tdtm &dataModule);

    // Whether the folder already holds either link file (names compared without regard to case).
    static bool FolderHasLinkFiles(const QString &folder);
    // The sub-account of the payment method that goes to the cash book (empty when none).
    QString CashAccount();

    std::function<void(const QString &desc, int max)> OnPhase;
    std::function<void()> OnStep;
    // Called after the files are written and closed, before the marks are committed (tests).
    std::function<void()> BeforeMarks;

    // Throws EExportError; then no file is left and nothing is marked.
    ExportResult Export(const ExportOptions &options);

private:
    Tdtm &m_dtm;
};

// Text in Windows-1252 as ToWindows1252 makes it (never '?').
QByteArray toWindows1252(const QString &text);
