// The remittance of a month of the demo association, read back as a bank reads it.
#include "bank/Remittance.h"

#include "Comunes/QNTUtils.h"
#include "RecordingPrompts.h"
#include "TempDir.h"
#include "app/Consistency.h"
#include "app/DtmFrm.h"

#include <QFile>
#include <gtest/gtest.h>

class DemoRemittance : public TempDirTest
{
};

// Copies the demo association into the temporary folder, runs a December 2026 remittance on the
// copy, and parses the output as fixed-width records of 162 bytes plus CR LF. With Count receipts
// the file holds two records per receipt plus four headers and totals, so 3 receipts give 10
// records and 1640 bytes.
TEST_F(DemoRemittance, EveryRecordIsWellFormedAndTheTotalsAddUp)
{
    RecordingPrompts prompts;
    const QString file = path("demo.kvr");
    ASSERT_TRUE(QFile::copy(qEnvironmentVariable("KV_BINARY_DIR") +
                                QStringLiteral("/app/Comunidad Las Palmeras.kvr"),
                            file));
    // The copy is made writable by its owner because the remittance marks, pays and records the
    // due items in this file.
    QFile(file).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    Tdtm dm;
    ASSERT_TRUE(dm.OpenFile(file));
    dm.OpenTables();

    const QString out = path("remesa.txt");
    TRemittance remittance(dm);
    // Selects the due items dated in December 2026; the last date stands in the place that kToday
    // takes in the other remittance tests.
    const RemittanceResult r = remittance.GenerateReceipts(
        QDate(2026, 12, 1), QDate(2026, 12, 31), out, QDate(2026, 12, 15), QDate(2026, 12, 12));
    ASSERT_GT(r.Count, 0);
    EXPECT_EQ(prompts.count("error"), 0);

    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray all = f.readAll();
    ASSERT_EQ(all.size(), (2 * r.Count + 4) * 164);
    QList<QByteArray> rec;
    // Each record must end in CR LF at offsets 162 and 163, and its 162-byte body may hold only
    // the allowed characters; the failure message names the record by its index.
    for (int i = 0; i < all.size(); i += 164) {
        ASSERT_EQ(all.mid(i + 162, 2), QByteArray("\r\n"));
        const QByteArray body = all.mid(i, 162);
        for (char c : body) // upper case, no lower-case letters, Ñ as A5, nothing below blank
            ASSERT_TRUE((c >= ' ' && c <= 'Z') || c == '\xA5' || c == '_' || c == '\\')
                << "record " << i / 164 << ": " << body.constData();
        rec << body;
    }
    EXPECT_EQ(rec.first().left(4), "5180");
    EXPECT_EQ(rec[1].left(4), "5380");
    qint64 cents = 0;
    // Receipt k's debit sits at record 2 + 2k and its domicile record right after it, so the two
    // header records come first.
    for (int k = 0; k < r.Count; ++k) {
        const QByteArray &debit = rec[2 + 2 * k];
        const QByteArray &domicile = rec[3 + 2 * k];
        EXPECT_EQ(debit.left(4), "5680");
        EXPECT_EQ(domicile.left(4), "5686");
        // The twelve bytes at offset 16 must match, which ties each domicile record to the debit
        // just before it.
        EXPECT_EQ(debit.mid(16, 12), domicile.mid(16, 12));
        EXPECT_TRUE(CheckCCC(QString::fromLatin1(debit.mid(68, 20))));
        // The ten digits at offset 88 are read as cents, and their sum must equal the result's
        // total rounded to cents.
        cents += debit.mid(88, 10).toLongLong();
    }
    EXPECT_EQ(cents, r.Total.roundedCents());
    EXPECT_EQ(rec[rec.size() - 2].left(4), "5880");
    EXPECT_EQ(rec.last().left(4), "5980");
    // In the last record, offset 88 repeats the cents total, offset 104 holds the receipt count
    // and offset 114 the count of every record in the file, itself included.
    EXPECT_EQ(rec.last().mid(88, 10).toLongLong(), cents);
    EXPECT_EQ(rec.last().mid(104, 10).toInt(), r.Count);
    EXPECT_EQ(rec.last().mid(114, 10).toInt(), rec.size());
    EXPECT_TRUE(kv::CheckConsistency(dm.Connection()).ok());
    // Setting KV_KEEP_REMITTANCE to a path keeps a copy of the file for inspection once the
    // temporary folder is gone.
    if (!qEnvironmentVariableIsEmpty("KV_KEEP_REMITTANCE"))
        QFile::copy(out, qEnvironmentVariable("KV_KEEP_REMITTANCE"));
}
