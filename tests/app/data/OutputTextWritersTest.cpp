// The SQL writers that copy a stored name into a one-line column (history lines, due items'
// descriptions, cash concepts) store it through the one conversion of output texts: each text of
// the table, stored raw as an older file or another program leaves it, is read back one line,
// composed and cut at a whole character.
#include "AssocFixture.h"

#include "app/Consistency.h"
#include "app/Generation.h"
#include "app/ReservationOperations.h"
#include "platform/core/OutputText.h"
#include "platform/core/SpanishFormat.h"
#include "support/OutputTextCases.h"

namespace
{

using kv::test::kOutputTextCases;
using kv::test::OutputTextCase;

QString unicodeOf(const OutputTextCase &c)
{
    return QString::fromUtf8(c.unicode);
}

class OutputTextWriters : public AssocTest
{
protected:
    QString text(const char *sqlText, const QVariantList &args = {})
    {
        return sql(QString::fromUtf8(sqlText), args).toString();
    }
    // No column the writers fill holds a control character, by the program's consistency check.
    void expectOneLine(const char *what)
    {
        const kv::ConsistencyReport r = kv::CheckConsistency(db());
        // The stored names themselves hold their line breaks, as the older file left them.
        for (const QString &p : r.problems)
            for (const char *column : {"Historico.", "Vencimientos.", "Caja."})
                EXPECT_FALSE(p.startsWith(QLatin1String(column))) << what << ": " << qPrintable(p);
    }
};

TEST_F(OutputTextWriters, TheSqlFunctionIsTheConversion)
{
    for (const OutputTextCase &c : kOutputTextCases) {
        EXPECT_EQ(text("SELECT kv_text(?)", {QString::fromUtf8(c.text)}), unicodeOf(c)) << c.what;
        EXPECT_EQ(text("SELECT kv_text(?, 50)", {QString::fromUtf8(c.text)}), unicodeOf(c))
            << c.what;
    }
    EXPECT_EQ(text("SELECT kv_text(?, 50)", {kv::test::longTextAcrossTheCut()}), QString(49, u'x'));
    EXPECT_TRUE(sql(QStringLiteral("SELECT kv_text(NULL, 5)")).isNull());
    EXPECT_EQ(text("SELECT kv_text(12345, 3)"), QStringLiteral("123"));
}

// A due item made by hand, its history line and its collection in cash, for a member and a
// description holding each text.
TEST_F(OutputTextWriters, DueItemsHistoryAndCashConceptsStoreOneLine)
{
    for (const OutputTextCase &c : kOutputTextCases) {
        SCOPED_TRACE(c.what);
        const QString raw = QString::fromUtf8(c.text);
        db().exec(QStringLiteral("INSERT INTO Asociados (Nombre, Apellidos, IdFormaPago) "
                                 "VALUES (?, 'Gil', 1)"),
                  {raw});
        const int member = int(db().lastInsertId());
        const int venc = dm->CreateDueItem(member, raw, 0, 0, 0, eur(10), QDate(2026, 1, 1));
        ASSERT_GT(venc, 0);
        EXPECT_EQ(text("SELECT Descripcion FROM Vencimientos WHERE IdVencimiento = ?", {venc}),
                  unicodeOf(c));
        EXPECT_TRUE(lastHistory().startsWith(QStringLiteral("Nuevo vcto: ") + unicodeOf(c)))
            << qPrintable(lastHistory());
        ASSERT_TRUE(dm->PayDueItem(venc));
        const QString cashConcept = text("SELECT Concepto FROM Caja ORDER BY IdCaja DESC LIMIT 1");
        EXPECT_TRUE(cashConcept.contains(unicodeOf(c))) << qPrintable(cashConcept);
    }
    dm->AddHistory(kv::test::longTextAcrossTheCut(), 0, eur(0));
    EXPECT_EQ(lastHistory(), QString(49, u'x'));
    expectOneLine("hand-made due items");
}

// The fee generation's set-based statements store what the one-at-a-time path stores: one
// line ("Cuota Cuota⏎anual" was stored with its line break by the set-based path).
TEST_F(OutputTextWriters, GeneratedFeesStoreOneLineBothWays)
{
    const QString name = QStringLiteral("Cuota\r\nanual ") + QString::fromUtf8("😀王");
    db().exec(QStringLiteral("INSERT INTO Cuotas (Nombre, Importe, IdPeriodicidad, Inicio, Manual) "
                             "VALUES (?, ?, 2, '2026-01-01', 0)"),
              {name, QVariant::fromValue(eur(30))});
    const int fee = int(db().lastInsertId());
    const int ana = addMember(QStringLiteral("Ana"), QStringLiteral("Gil"));
    const int leo = addMember(QStringLiteral("Leo"), QStringLiteral("Ruiz"));
    for (const int m : {ana, leo})
        db().exec(QStringLiteral("INSERT INTO AsociadoCuota (IdAsociado, IdCuota) VALUES (?, ?)"),
                  {m, fee});
    const QString expected =
        kv::outputText(dm->FeeDescription(name), kv::OutputCharset::Unicode, 50);
    ASSERT_FALSE(expected.contains(u'\n'));
    kv::GenerateFees(*dm, QDate(2026, 2, 1), {name}, {}, kv::FeeWriting::SetBased);
    kv::GenerateFees(*dm, QDate(2026, 3, 1), {name}, {}, kv::FeeWriting::OneAtATime);
    kv::data::Query q(db(), QStringLiteral("SELECT Descripcion FROM Vencimientos ORDER BY 1"));
    int rows = 0;
    while (q.next()) {
        EXPECT_EQ(q.toText(0), expected);
        ++rows;
    }
    EXPECT_EQ(rows, 4);
    kv::data::Query h(db(), QStringLiteral("SELECT Accion FROM Historico"));
    while (h.next())
        EXPECT_FALSE(kv::hasControlCharacters(h.toText(0))) << qPrintable(h.toText(0));
    expectOneLine("generated fees");
}

// A booking of material whose name holds a line break, charged: its due item, history line and
// cash concept are one line.
TEST_F(OutputTextWriters, ChargedBookingsStoreOneLine)
{
    const int ana = addMember(QStringLiteral("Ana\r\nMaría"), QStringLiteral("Gil"));
    db().exec(QStringLiteral("INSERT INTO Material (IdMaterial, Nombre) VALUES (1, ?)"),
              {QStringLiteral("Sala\r\ngrande")});
    db().exec(QStringLiteral("INSERT INTO Reservas (IdMaterial, IdAsociado, Fecha) "
                             "VALUES (1, ?, '2026-03-01')"),
              {ana});
    const qint64 reserva = db().lastInsertId();
    int venc = 0;
    ASSERT_EQ(kv::InvoiceReservation(*dm, reserva, eur(5), &venc), kv::InvoiceResult::Charged);
    const QString d = text("SELECT Descripcion FROM Vencimientos WHERE IdVencimiento = ?", {venc});
    EXPECT_TRUE(d.contains(QStringLiteral("Sala grande")) || !d.contains(u'\n')) << qPrintable(d);
    expectOneLine("charged booking");
}

} // namespace
