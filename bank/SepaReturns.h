#pragma once
// The bank's answers to a SEPA direct-debit remittance, read back: a payment status report
// (pain.002.001.03, the debits the bank rejected before collecting them) or a debit
// notification (camt.054.001.02, the debits returned or refunded after they were collected).
// Either gives the debits that did not stay collected, each named by the EndToEndId the
// remittance gave it, with the bank's reason code. Knows nothing of the association.

#include "platform/core/Money.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <stdexcept>

class QIODevice;

// A file that cannot be read as one of those messages; nothing was read from it. The message is
// for the user (it names the line), the detail is the XML reader's own text when there is one.
class ESepaReturnsError : public std::runtime_error
{
public:
    explicit ESepaReturnsError(const QString &message, const QString &detail = QString())
        : std::runtime_error(message.toStdString()), Mensaje(message), Detalle(detail)
    {
    }
    QString Mensaje;
    QString Detalle;
};

// One debit that the bank rejected or returned.
struct SepaReturn {
    QString EndToEndId;
    QString Motivo;    // the reason code ("AM04"), empty when the bank gave none
    kv::Money Importe; // the amount, when the file gives it (HasImporte)
    bool HasImporte = false;
    QDate Fecha;   // when the bank rejected or returned it (invalid when not said)
    int Linea = 0; // the line of the file where the debit is named
};

struct SepaReturnsFile {
    enum Kind { StatusReport, DebitNotification };
    Kind Tipo = StatusReport;
    QList<SepaReturn> Devoluciones;
    // Debits the file names as accepted or collected: nothing to do with them.
    int Aceptados = 0;
    // Whole remittances or batches rejected without naming their debits, one line each:
    // "Remesa «MSG-1» rechazada entera: FF01 Formato de fichero no válido".
    QStringList RechazosGlobales;
};

// Reads a pain.002.001.03 or a camt.054.001.02 from the device (any namespace prefix; the
// message is told by its root's first element). Throws ESepaReturnsError.
SepaReturnsFile ReadSepaReturns(QIODevice &device);
// The same from a file: refuses the association file that is open and a file it cannot open.
SepaReturnsFile ReadSepaReturnsFile(const QString &fileName);

// The reason in Spanish as the program shows it: "AM04 Fondos insuficientes"; an unknown code
// "XY99 Motivo no reconocido"; no code at all "Sin motivo indicado".
QString SepaReasonText(const QString &code);
// The codes the program knows, in the order of their table (for tests and lists).
QStringList SepaReasonCodes();
