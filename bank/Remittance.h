#pragma once
// The remittance of the pending due items of a period: selects them, writes the CSB 19 file,
// marks them as sent, writes their history lines and pays those whose payment method collects
// automatically. All or nothing: either the whole file exists and every due item in it is
// marked (and paid where the method says so), or there is no file and nothing changed.

#include "platform/core/Money.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <stdexcept>

class Tdtm;
class TPendingFiles;
namespace kv::data
{
class Transaction;
}

// A remittance that could not be made; nothing was changed. The message is for the user.
class ERemittanceError : public std::runtime_error
{
public:
    explicit ERemittanceError(const QString &message)
        : std::runtime_error(message.toStdString()), Mensaje(message)
    {
    }
    QString Mensaje;
};

// The format of the remittance file: the SEPA Core Direct Debit message (pain.008.001.02) or the
// Spanish banks' old CSB 19.
enum class RemittanceFormat { Sepa, CSB19 };

struct RemittanceResult {
    int Count = 0;          // receipts written
    kv::Money Total;        // their sum
    int SkippedAccount = 0; // due items of members without a valid bank account
    // The members left out, each once, as the lists name them, with why:
    // "Díaz Romero, Elena: cuenta bancaria incorrecta".
    QStringList Skipped;
    // Due items whose pending amount rounds to no cent: no receipt can carry them. Each is
    // named with its member: "Marín Ruiz, Ana: «Cuota enero» (nº 27), pendiente 0,0049 €".
    int SkippedAmount = 0;
    QStringList SkippedItems;
    // Due items the file cannot carry for another reason (no mandate or an expired one, a wrong
    // IBAN, an amount larger than the file's fields), each named with its member and why:
    // "Marín Ruiz, Ana: «Cuota enero» (nº 27): mandato caducado, sin cobros desde 02/01/2023".
    int SkippedOther = 0;
    QStringList LeftOut;
    // SEPA: debits sent as the first of their mandate and as recurrent ones.
    int First = 0;
    int Recurrent = 0;
};

class TRemittance
{
public:
    explicit TRemittance(Tdtm &dataModule);

    RemittanceFormat Format = RemittanceFormat::CSB19;

    // Progress: the number of rows to walk, then after each row the receipts and total so far.
    std::function<void(int max)> OnStart;
    std::function<void(int count, kv::Money total)> OnStep;
    // Called after the file is written and the marks are made, just before they are committed
    // (tests inject failures here).
    std::function<void()> BeforeCommit;

    // Writes the receipts of due items dated from..to (both included) into fileName, in Format.
    // An existing file at fileName is replaced (the caller asks first). Throws
    // ERemittanceError. A SEPA remittance is refused when chargeDate is not a TARGET day after
    // today, or when the association's NIF, IBAN or name is missing or wrong.
    RemittanceResult GenerateReceipts(const QDate &from, const QDate &to, const QString &fileName,
                                      const QDate &chargeDate, const QDate &today);

    // Why a SEPA collection date cannot be asked for on `today`, offering the first one that
    // can; empty when it can.
    static QString ChargeDateProblem(const QDate &chargeDate, const QDate &today);

private:
    struct Creditor;
    Creditor sepaCreditor();
    // The files' and the marks' last steps before the commit, then the commit (both formats).
    void commit(TPendingFiles &files, kv::data::Transaction &tx);
    template <class Rows>
    RemittanceResult generateSepa(Rows &rows, const QString &fileName, const QDate &chargeDate,
                                  const QDate &today);
    Tdtm &m_dtm;
};

// Why a SEPA remittance cannot be made with the association's data, naming the field of
// "Opciones" to mend; empty when it can.
QString SepaCreditorProblem(const QString &nif, const QString &iban, const QString &name);

// The return code of a due item's receipt: the last six digits of its id, as many as the field
// holds ("42" for 42, "000001" for 1000001). The bank gives it back with a returned receipt; it
// names one due item among any million consecutive ones, and a returned receipt is always one of
// the recent ones sent (Vencimientos.CSB19), so the newest sent due item whose id ends in those
// digits is the one returned.
QString ReturnCode(qint64 idVencimiento);

// True when the four parts of a bank account are 4, 4, 2 and 10 digits with right check digits.
bool IsValidDebtorAccount(const QString &entidad, const QString &oficina, const QString &dc,
                          const QString &cuenta);
