#pragma once
// The import of the bank's rejections and returns of SEPA direct debits ("Importar
// devoluciones..."). Each debit the file names is found by its EndToEndId among those the
// remittances sent (AdeudosSEPA); its due item is returned by the same operation as the due-item
// list's "Devolver" (Tdtm::ReturnDueItem), undoing the collection the remittance made of it (not
// a payment the member made by other means), the debit is marked returned with its reason and date,
// and a history line says why in Spanish. A mandate whose first collection (FRST) is returned,
// and that has no other debit standing, is not collected any more: its next debit goes FRST
// again.
//
// The whole file is one transaction: either every debit it names is dealt with, or nothing
// changed. A debit already returned is left alone (a file imported twice changes nothing the
// second time), and a debit no remittance sent is only named.

#include "bank/SepaReturns.h"
#include "platform/core/Money.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <stdexcept>

class Tdtm;

// An import that failed; nothing was changed. Mensaje is for the user, Detalle the engine's
// or the reader's own text.
class EReturnsImportError : public std::runtime_error
{
public:
    explicit EReturnsImportError(const QString &message, const QString &detail = QString())
        : std::runtime_error(message.toStdString()), Mensaje(message), Detalle(detail)
    {
    }
    QString Mensaje;
    QString Detalle;
};

struct ReturnsImportResult {
    struct Debit {
        QString EndToEndId;
        QString Motivo; // "AM04 Fondos insuficientes"
        int IdVencimiento = 0;
        int IdAsociado = 0;
        QString Asociado;             // the member as the lists name it
        QString Descripcion;          // the due item's
        kv::Money Importe;            // the debit's
        QDate Fecha;                  // of the return
        bool DueItemGone = false;     // the due item was deleted after it was sent
        bool AlreadyReturned = false; // its due item had been returned by hand already
        int OthersReturned = 0;       // due items of the same payment returned with it
        bool Exported = false;        // its payment was already in the accounting files
        bool FirstAgain = false;      // its mandate goes FRST again
    };
    QList<Debit> Devueltos;
    // Debits no remittance of this file sent: "E2E-9: AM04 Fondos insuficientes".
    QStringList Desconocidos;
    // Debits returned by an earlier import, left alone.
    QList<Debit> YaDevueltos;
    int Aceptados = 0;
    QStringList RechazosGlobales;
};

class TReturnsImport
{
public:
    explicit TReturnsImport(Tdtm &dataModule);

    // Called after every debit was dealt with, just before the commit (tests inject failures).
    std::function<void()> BeforeCommit;

    // Deals with the debits of a file already read. Throws EReturnsImportError.
    ReturnsImportResult Import(const SepaReturnsFile &file, const QDate &today);
    // Reads the file and deals with its debits. Throws EReturnsImportError (a file that cannot
    // be read too, with the reader's message).
    ReturnsImportResult ImportFile(const QString &fileName, const QDate &today);

private:
    Tdtm &m_dtm;
};

// The summary shown after an import: a title ("2 adeudos devueltos") and the lines of what was
// returned with its reason, what was already returned, and what was unknown.
QString ReturnsSummaryTitle(const ReturnsImportResult &r);
QString ReturnsSummaryText(const ReturnsImportResult &r);
