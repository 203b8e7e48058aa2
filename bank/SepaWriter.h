#pragma once
// TSepaWriter: writes a SEPA Core Direct Debit initiation message, ISO 20022 pain.008.001.02
// ("CustomerDirectDebitInitiationV02"), as the EPC rulebook and the Spanish banks' guide for the
// core scheme use it. It knows nothing of the association: the caller gives the creditor, then
// each batch with its counts and each debit, in the order of the file:
//
//   Open; Begin; (BeginBatch; Debit...; EndBatch)...; Finish
//
// The message is streamed: nothing of it is kept in memory, so the group's and each batch's
// number of debits and sum are given before their debits (the caller knows them from its
// selection) and checked against what was written when the batch or the file ends.
//
// Every text goes through the program's one conversion to the SEPA Latin character set and is
// cut to its element's length (names 70, remittance information 140, identifiers 35).

#include "platform/core/Money.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QString>
#include <QXmlStreamWriter>
#include <memory>
#include <stdexcept>

// The message could not be written (the file, or a count or sum that does not match what was
// announced). The message is for the user.
class ESepaError : public std::runtime_error
{
public:
    explicit ESepaError(const QString &message)
        : std::runtime_error(message.toStdString()), Mensaje(message)
    {
    }
    QString Mensaje;
};

struct SepaCreditor {
    QString Name;       // Cdtr/Nm and InitgPty/Nm
    QString Iban;       // CdtrAcct
    QString Bic;        // CdtrAgt; empty: "NOTPROVIDED"
    QString Identifier; // CdtrSchmeId, and InitgPty's identification
};

struct SepaDebit {
    QString EndToEndId;
    kv::Money Amount; // whole cents, more than 0 and at most 999.999.999,99
    QString MandateId;
    QDate MandateSigned;
    // The amendment since the last collection: the mandate's account changed within the same
    // bank (OriginalIban) or moved to another bank (NewBank: "SMNDA").
    QString OriginalIban;
    bool NewBank = false;
    QString DebtorName;
    QString DebtorIban;
    QString DebtorBic; // empty: "NOTPROVIDED"
    QString Remittance;

    bool amended() const { return NewBank || !OriginalIban.isEmpty(); }
};

class TSepaWriter
{
public:
    // The longest text of each kind of element.
    static constexpr int kNameLength = 70;
    static constexpr int kRemittanceLength = 140;
    static constexpr int kIdLength = 35;
    // The largest amount of one debit: the message's amounts have at most 11 digits before the
    // point in Spain's guide (999.999.999,99 €).
    static kv::Money MaxAmount() { return kv::Money::fromCents(99999999999LL); }

    static constexpr const char *kNamespace = "urn:iso:std:iso:20022:tech:xsd:pain.008.001.02";

    TSepaWriter();
    ~TSepaWriter();
    TSepaWriter(const TSepaWriter &) = delete;
    TSepaWriter &operator=(const TSepaWriter &) = delete;

    // Creates fileName (an existing file is truncated). Throws ESepaError.
    void Open(const QString &fileName);

    // The group header. messageId: unique for the creditor (35 at most).
    void Begin(const QString &messageId, const QDateTime &created, int count, kv::Money sum,
               const SepaCreditor &creditor);
    // sequenceType: "FRST" or "RCUR".
    void BeginBatch(const QString &batchId, const QString &sequenceType,
                    const QDate &collectionDate, int count, kv::Money sum);
    void Debit(const SepaDebit &debit);
    void EndBatch();
    // Closes the message and the file with every byte written. Throws ESepaError.
    void Finish();

    // An amount as the message writes it: "1234.50".
    static QString Amount(kv::Money amount);
    // A text converted and cut for an element of `length` characters.
    static QString Text(const QString &text, int length);

    QString FileName() const { return m_file.fileName(); }

private:
    void element(const char *name, const QString &text);
    void agent(const char *name, const QString &bic);
    void account(const char *name, const QString &iban);
    void check();
    // Moves what the message holds so far to the file once there is enough of it (or all of
    // it): the writer's many small pieces are written in large blocks.
    void spill(bool all);

    QFile m_file;
    QString m_text; // what the writer made and the file does not hold yet
    std::unique_ptr<QXmlStreamWriter> m_writer;
    SepaCreditor m_creditor;
    int m_count = 0, m_batchCount = 0;
    qint64 m_sum = 0, m_batchSum = 0; // cents
    int m_announced = 0, m_batchAnnounced = 0;
    qint64 m_announcedSum = 0, m_batchAnnouncedSum = 0;
    bool m_inBatch = false;
};
