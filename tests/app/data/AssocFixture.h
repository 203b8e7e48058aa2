/*
 * Gives each test its own writable copy of the empty association file, opened with its tables open
 * through a Tdtm, before the test body runs. The helpers write plain SQL on the same connection
 * the Tdtm uses, so rows they add are what the Tdtm operations read next. The read helpers look at
 * the file itself, not at any dataset. Money columns are read back as raw stored integers through
 * kv::Money::fromRaw.
 */
#pragma once
// An association file copied from the template into a temporary folder and opened by a Tdtm,
// with recorded prompts, helpers to add rows as the screens would, a dump of every table and
// the consistency check.

#include "RecordingPrompts.h"
#include "TempDir.h"
#include "tests/support/FileDump.h"
#include "app/Consistency.h"
#include "app/DtmFrm.h"
#include "app/Schema.h"
#include "platform/data/Dataset.h"

#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>

inline QString templatePath()
{
    return qEnvironmentVariable("KV_BINARY_DIR") + QStringLiteral("/app/empty.dat");
}

// Rounds to whole cents, so eur(12.5) is 1250 cents, and 0.29, whose product with 100 falls just
// under 29, still gives 29.
inline kv::Money eur(double units)
{
    return kv::Money::fromCents(qRound64(units * 100));
}

class AssocTest : public TempDirTest
{
protected:
    RecordingPrompts prompts;
    std::unique_ptr<Tdtm> dm;

    void SetUp() override
    {
        const QString file = path(QStringLiteral("asoc.kvr"));
        ASSERT_TRUE(QFile::copy(templatePath(), file)) << qPrintable(templatePath());
        // Owner read and write are set on the copy so it can be written whatever permissions came
        // with the template.
        QFile(file).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        dm = std::make_unique<Tdtm>();
        ASSERT_TRUE(dm->OpenFile(file));
        dm->OpenTables();
        // Problems while opening come out as error prompts, so the count must start at zero; later
        // tests compare it against exact numbers.
        ASSERT_EQ(prompts.count("error"), 0);
    }

    kv::data::Connection &db() { return dm->Connection(); }
    QVariant sql(const QString &s, const QVariantList &a = {}) { return db().scalar(s, a); }
    kv::Money money(const QString &s, const QVariantList &a = {})
    {
        return kv::Money::fromRaw(sql(s, a).toLongLong());
    }

    int addMember(const QString &nombre, const QString &apellidos, int idFormaPago = 1,
                  const QString &codigo = {})
    {
        db().exec(QStringLiteral("INSERT INTO Asociados (Nombre, Apellidos, IdFormaPago, Codigo) "
                                 "VALUES (?, ?, ?, ?)"),
                  {nombre, apellidos, idFormaPago, codigo});
        return int(db().lastInsertId());
    }
    // A payment as the payment screen enters it: the balance rises by its amount. By transfer,
    // which has no cash-book entry.
    int addPayment(int member, kv::Money importe, int idFormaPago = 3)
    {
        // The fixed date 2026-01-10 is the one later history lines show. No CobroVencs link is
        // made, so the whole amount stays unlinked until a caller links it.
        db().exec(QStringLiteral("INSERT INTO Cobros (IdAsociado, Fecha, Importe, IdFormaPago) "
                                 "VALUES (?, ?, ?, ?)"),
                  {member, QDate(2026, 1, 10), QVariant::fromValue(importe), idFormaPago});
        const int id = int(db().lastInsertId());
        db().exec(QStringLiteral("UPDATE Asociados SET Saldo = Saldo + ? WHERE IdAsociado = ?"),
                  {QVariant::fromValue(importe), member});
        return id;
    }
    kv::Money saldo(int member)
    {
        return money(QStringLiteral("SELECT Saldo FROM Asociados WHERE IdAsociado = ?"), {member});
    }
    kv::Money pendiente(int venc)
    {
        return money(QStringLiteral("SELECT Pendiente FROM Vencimientos WHERE IdVencimiento = ?"),
                     {venc});
    }
    int estado(int venc)
    {
        return sql(QStringLiteral("SELECT IdVencEstado FROM Vencimientos WHERE IdVencimiento = ?"),
                   {venc})
            .toInt();
    }
    void expectConsistent()
    {
        const kv::ConsistencyReport r = kv::CheckConsistency(db());
        EXPECT_TRUE(r.ok()) << qPrintable(r.problems.join(u'\n'));
    }
    QString lastHistory()
    {
        return sql(QStringLiteral("SELECT Accion FROM Historico ORDER BY IdHistorico DESC LIMIT 1"))
            .toString();
    }
};
