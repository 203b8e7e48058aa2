// "Procesos" / "Importar devoluciones..." through the main window's menu, on a copy of the demo
// association whose debits the real SEPA remittance sent: the bank's status report rejecting two
// of them brings their due items back as "Devolver" does, with the reasons in the history; a
// debit never sent is only named; the same file twice changes nothing; a rejected first
// collection goes FRST again; a failure or a bad file leaves the association as it was.
#include "ProgramFixture.h"

#include "app/Consistency.h"
#include "app/Schema.h"
#include "bank/ImportDevolucionesCmd.h"
#include "bank/Remittance.h"
#include "bank/TargetDays.h"
#include "tests/support/FileDump.h"

#include <QMenuBar>
#include <QProcess>
#include <QStandardPaths>

namespace
{

struct Debit {
    QString id;
    int venc = 0, member = 0;
    QString sequence;
    kv::Money amount;
};

// A status report of the bank on a remittance: the rejected debits with their reasons, the
// accepted ones with no reason.
QByteArray statusReport(const QList<std::pair<QString, QString>> &rejected,
                        const QStringList &accepted = {})
{
    QByteArray x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                   "<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:pain.002.001.03\">\n"
                   "<CstmrPmtStsRpt>\n"
                   "<GrpHdr><MsgId>STS-1</MsgId><CreDtTm>2026-12-18T10:00:00</CreDtTm></GrpHdr>\n"
                   "<OrgnlGrpInfAndSts><OrgnlMsgId>REMESA</OrgnlMsgId>"
                   "<OrgnlMsgNmId>pain.008.001.02</OrgnlMsgNmId><GrpSts>PART</GrpSts>"
                   "</OrgnlGrpInfAndSts>\n<OrgnlPmtInfAndSts><OrgnlPmtInfId>LOTE</OrgnlPmtInfId>\n";
    for (const auto &[id, reason] : rejected)
        x += "<TxInfAndSts><OrgnlEndToEndId>" + id.toUtf8() +
             "</OrgnlEndToEndId><TxSts>RJCT</TxSts><StsRsnInf><Rsn><Cd>" + reason.toUtf8() +
             "</Cd></Rsn></StsRsnInf></TxInfAndSts>\n";
    for (const QString &id : accepted)
        x += "<TxInfAndSts><OrgnlEndToEndId>" + id.toUtf8() +
             "</OrgnlEndToEndId><TxSts>ACCP</TxSts></TxInfAndSts>\n";
    x += "</OrgnlPmtInfAndSts>\n</CstmrPmtStsRpt>\n</Document>\n";
    return x;
}

// The EndToEndIds of a remittance file as another program reads them (xmllint); empty when
// there is no xmllint.
QStringList endToEndIdsOutside(const QString &file)
{
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    if (xmllint.isEmpty())
        return {};
    QProcess p;
    p.start(xmllint, {QStringLiteral("--xpath"),
                      QStringLiteral("//*[local-name()='DrctDbtTxInf']/*[local-name()='PmtId']/"
                                     "*[local-name()='EndToEndId']/text()"),
                      file});
    if (!p.waitForFinished(20000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

class ReturnsImport : public ProgramTest
{
protected:
    QString chosen; // the file the open dialog answers
    int summaries = 0;

    void SetUp() override
    {
        ProgramTest::SetUp();
        // As the program's start-up wires the command, with the file dialog answered.
        main->OnImportDevoluciones = [this] {
            TImportDevoluciones cmd(*dm, main.get());
            cmd.AskFileName = [this] { return chosen; };
            cmd.OnSummary = [this](const QString &c, const QString &t, const QString &x) {
                ++summaries;
                main->ShowSummary(c, t, x);
            };
            cmd.Execute();
        };
        ASSERT_TRUE(main->OpenDatabase(demoCopy()));
    }

    // The command as the user finds it: "&Procesos", "Importar &devoluciones...".
    QAction *menuCommand()
    {
        for (QAction *m : main->menuBar()->actions())
            if (m->menu() && m->text() == QStringLiteral("&Procesos"))
                for (QAction *a : m->menu()->actions())
                    if (a->text() == QStringLiteral("Importar &devoluciones..."))
                        return a;
        return nullptr;
    }

    // The bank's file written into the test's folder and imported through the menu.
    void import(const QByteArray &xml, const QString &name = QStringLiteral("devoluciones.xml"))
    {
        chosen = path(name);
        QFile f(chosen);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(xml);
        f.close();
        QAction *a = menuCommand();
        ASSERT_NE(a, nullptr);
        ASSERT_TRUE(a->isEnabled());
        prompts.messages.clear();
        a->trigger();
    }

    // A SEPA remittance of the due items of from..to made by the real writer on `today`; the
    // debits it recorded.
    QList<Debit> send(const QDate &from, const QDate &to, const QDate &today)
    {
        const qint64 last =
            sql("SELECT COALESCE(MAX(IdAdeudoSEPA), 0) FROM AdeudosSEPA").toLongLong();
        TRemittance r(*dm);
        r.Format = RemittanceFormat::Sepa;
        try {
            const RemittanceResult res = r.GenerateReceipts(
                from, to, path(QStringLiteral("remesa-%1.xml").arg(from.month())),
                kv::sepa::FirstCollectionDate(today), today);
            EXPECT_GT(res.Count, 0);
        } catch (const ERemittanceError &e) {
            ADD_FAILURE() << qPrintable(e.Mensaje);
        }
        QList<Debit> out;
        kv::data::Query q(db(),
                          QStringLiteral("SELECT EndToEndId, IdVencimiento, IdAsociado, Secuencia, "
                                         "Importe FROM AdeudosSEPA WHERE IdAdeudoSEPA > ? "
                                         "ORDER BY IdAdeudoSEPA"),
                          {last});
        while (q.next())
            out << Debit{q.toText(0), int(q.toInt64(1)), int(q.toInt64(2)), q.toText(3),
                         q.toMoney(4)};
        return out;
    }

    kv::Money pendiente(int venc)
    {
        return kv::Money::fromRaw(
            sql("SELECT Pendiente FROM Vencimientos WHERE IdVencimiento = ?", {venc}).toLongLong());
    }
    int estado(int venc)
    {
        return sql("SELECT IdVencEstado FROM Vencimientos WHERE IdVencimiento = ?", {venc}).toInt();
    }
    int history(int member, const QString &accion)
    {
        return sql("SELECT COUNT(*) FROM Historico WHERE IdAsociado = ? AND Accion = ?",
                   {member, accion})
            .toInt();
    }
    int mandateCollected(int member)
    {
        return sql("SELECT COALESCE(MandatoCobrado, 0) FROM Asociados WHERE IdAsociado = ?",
                   {member})
            .toInt();
    }
    // Two debits of different members.
    static std::pair<Debit, Debit> twoMembers(const QList<Debit> &debits)
    {
        for (const Debit &d : debits)
            if (d.member != debits.first().member)
                return {debits.first(), d};
        return {};
    }
    const RecordingPrompts::Message *lastInfo() const
    {
        for (auto it = prompts.messages.rbegin(); it != prompts.messages.rend(); ++it)
            if (it->kind == QStringLiteral("info"))
                return &*it;
        return nullptr;
    }
};

TEST_F(ReturnsImport, TwoRejectedDebitsComeBackPendingWithTheirReasonsInTheHistory)
{
    const QList<Debit> sent = send(QDate(2026, 12, 1), QDate(2026, 12, 31), QDate(2026, 12, 1));
    ASSERT_GE(sent.size(), 3);
    const auto [a, b] = twoMembers(sent);
    ASSERT_NE(b.venc, 0);
    const Debit &kept = sent.last();
    ASSERT_NE(kept.member, b.member);
    // The bank knows the debits by the ids the file carries.
    if (!QStandardPaths::findExecutable(QStringLiteral("xmllint")).isEmpty()) {
        const QStringList inFile = endToEndIdsOutside(path(QStringLiteral("remesa-12.xml")));
        EXPECT_EQ(inFile.size(), sent.size());
        for (const Debit &d : sent)
            EXPECT_TRUE(inFile.contains(d.id)) << qPrintable(d.id);
    }
    const kv::Money keptPending = pendiente(kept.venc);
    const int keptState = estado(kept.venc);

    import(statusReport({{a.id, "AM04"},
                         {b.id, "MD01"},
                         { "KV-NUNCA-ENVIADO",
                           "MS02" }},
                        {kept.id}));

    for (const auto &[d, reason, text] :
         {std::tuple{a, "AM04", "Devuelto AM04 Fondos insuficientes"},
          std::tuple{b, "MD01", "Devuelto MD01 Sin mandato"}}) {
        SCOPED_TRACE(qPrintable(d.id));
        // As "Devolver" leaves it: all of it pending again, returned.
        EXPECT_EQ(pendiente(d.venc), d.amount);
        EXPECT_EQ(estado(d.venc), 3);
        EXPECT_EQ(sql("SELECT COUNT(*) FROM CobroVencs WHERE IdVencimiento = ?", {d.venc}).toInt(),
                  0);
        EXPECT_EQ(sql("SELECT Devuelto || '|' || Motivo || '|' || FechaDevolucion FROM "
                      "AdeudosSEPA WHERE EndToEndId = ?",
                      {d.id})
                      .toString(),
                  QStringLiteral("1|%1|2026-12-18").arg(QString::fromLatin1(reason)));
        EXPECT_EQ(history(d.member, QString::fromUtf8(text)), 1);
    }
    // The accepted debit and the one never sent change nothing.
    EXPECT_EQ(pendiente(kept.venc), keptPending);
    EXPECT_EQ(estado(kept.venc), keptState);
    EXPECT_EQ(sql("SELECT COUNT(*) FROM AdeudosSEPA WHERE COALESCE(Devuelto, 0) <> 0").toInt(), 2);
    EXPECT_TRUE(kv::CheckConsistency(db()).ok());

    // The summary lists the returns with their reasons and names the unknown debit.
    EXPECT_EQ(summaries, 1);
    const RecordingPrompts::Message *m = lastInfo();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->caption, "Importar devoluciones");
    EXPECT_EQ(m->text, "2 adeudos devueltos");
    EXPECT_TRUE(m->detail.contains("Fondos insuficientes")) << qPrintable(m->detail);
    EXPECT_TRUE(m->detail.contains("MD01 Sin mandato")) << qPrintable(m->detail);
    EXPECT_TRUE(m->detail.contains("KV-NUNCA-ENVIADO: MS02 Rechazado por el deudor"))
        << qPrintable(m->detail);
    EXPECT_TRUE(m->detail.contains("1 adeudo aceptado o cobrado")) << qPrintable(m->detail);
    EXPECT_EQ(main->SummaryTitle(), "2 adeudos devueltos");
    // The window with the summary in its pane, for a look (KV_SHOTS names a folder).
    if (const QString shots = qEnvironmentVariable("KV_SHOTS"); !shots.isEmpty()) {
        showMain();
        QApplication::processEvents();
        QDir().mkpath(shots);
        main->grab().save(shots + QStringLiteral("/importar-devoluciones.png"));
    }
}

TEST_F(ReturnsImport, TheSameFileTwiceAndADebitNeverSentChangeNothing)
{
    const QList<Debit> sent = send(QDate(2026, 12, 1), QDate(2026, 12, 31), QDate(2026, 12, 1));
    ASSERT_FALSE(sent.isEmpty());
    const QByteArray report = statusReport({{sent.first().id, "AC04"}});
    import(report);
    ASSERT_EQ(estado(sent.first().venc), 3);
    const QString once = dumpFile(db());

    import(report);
    EXPECT_EQ(dumpFile(db()), once);
    const RecordingPrompts::Message *m = lastInfo();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->text, "0 adeudos devueltos");
    EXPECT_TRUE(m->detail.contains("Ya importados antes")) << qPrintable(m->detail);
    EXPECT_TRUE(m->detail.contains("AC04 Cuenta cancelada")) << qPrintable(m->detail);

    // A file naming only debits no remittance sent: named, and nothing else.
    import(statusReport({{"KV-OTRA-ASOCIACION-1", "AM04"}, { "KV-OTRA-ASOCIACION-2", "XX77" }}));
    EXPECT_EQ(dumpFile(db()), once);
    m = lastInfo();
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->detail.contains("KV-OTRA-ASOCIACION-1: AM04 Fondos insuficientes"))
        << qPrintable(m->detail);
    EXPECT_TRUE(m->detail.contains("KV-OTRA-ASOCIACION-2: XX77 Motivo no reconocido"))
        << qPrintable(m->detail);
}

// A due item partly paid by transfer before the remittance: the bank's return undoes the
// collection the remittance made, and the transfer stays.
TEST_F(ReturnsImport, TheReturnUndoesTheRemittancesCollectionNotAnEarlierPayment)
{
    const qint64 venc =
        sql("SELECT MIN(V.IdVencimiento) FROM Vencimientos V INNER JOIN Asociados A ON "
            "A.IdAsociado = V.IdAsociado WHERE V.Fecha >= '2026-12-01' AND V.Pendiente > 0 AND "
            "V.IdFormaPago = 2 AND COALESCE(A.MandatoRef, '') <> ''")
            .toLongLong();
    ASSERT_GT(venc, 0);
    const int member =
        sql("SELECT IdAsociado FROM Vencimientos WHERE IdVencimiento = ?", {venc}).toInt();
    const kv::Money part = kv::Money::fromUnits(10);
    // A transfer of part of it, as the payment screen records one.
    db().exec("INSERT INTO Cobros (IdAsociado, Fecha, Importe, IdFormaPago) "
              "VALUES (?, '2026-11-30', ?, 3)",
              {member, QVariant::fromValue(part.raw())});
    const qint64 transfer = db().lastInsertId();
    db().exec("INSERT INTO CobroVencs (IdCobro, IdVencimiento, Importe) VALUES (?, ?, ?)",
              {transfer, venc, QVariant::fromValue(part.raw())});
    db().exec("UPDATE Vencimientos SET Pendiente = Pendiente - ? WHERE IdVencimiento = ?",
              {QVariant::fromValue(part.raw()), venc});
    db().exec("UPDATE Asociados SET Saldo = Saldo + ? WHERE IdAsociado = ?",
              {QVariant::fromValue(part.raw()), member});
    ASSERT_TRUE(kv::CheckConsistency(db()).ok());
    const kv::Money rest = pendiente(int(venc));

    Debit debit;
    for (const Debit &d : send(QDate(2026, 12, 1), QDate(2026, 12, 31), QDate(2026, 12, 1)))
        if (d.venc == venc)
            debit = d;
    ASSERT_EQ(debit.amount, rest);
    ASSERT_EQ(pendiente(int(venc)), kv::Money());

    import(statusReport({{ debit.id, "AM04" }}));
    EXPECT_EQ(pendiente(int(venc)), rest);
    EXPECT_EQ(estado(int(venc)), 3);
    EXPECT_EQ(sql("SELECT COUNT(*) FROM Cobros WHERE IdCobro = ?", {transfer}).toInt(), 1);
    EXPECT_EQ(sql("SELECT COUNT(*) FROM CobroVencs WHERE IdVencimiento = ?", {venc}).toInt(), 1);
    EXPECT_TRUE(kv::CheckConsistency(db()).ok());
}

// A due item deleted after its debit was sent: the return is recorded and named, nothing else.
TEST_F(ReturnsImport, TheReturnOfADeletedDueItemIsRecordedAndNamed)
{
    const QList<Debit> sent = send(QDate(2026, 12, 1), QDate(2026, 12, 31), QDate(2026, 12, 1));
    ASSERT_FALSE(sent.isEmpty());
    const Debit &d = sent.first();
    const int payment =
        sql("SELECT IdCobro FROM CobroVencs WHERE IdVencimiento = ?", {d.venc}).toInt();
    if (payment != 0) {
        ASSERT_TRUE(dm->DeletePayment(payment, false));
    }
    ASSERT_TRUE(dm->DeleteDueItem(d.venc));
    const int dueItems = sql("SELECT COUNT(*) FROM Vencimientos").toInt();

    import(statusReport({{ d.id, "AM04" }}));
    EXPECT_EQ(sql("SELECT COUNT(*) FROM Vencimientos").toInt(), dueItems);
    EXPECT_EQ(sql("SELECT Devuelto FROM AdeudosSEPA WHERE EndToEndId = ?", {d.id}).toInt(), 1);
    const RecordingPrompts::Message *m = lastInfo();
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->detail.contains("el vencimiento ya no existe")) << qPrintable(m->detail);
    EXPECT_TRUE(kv::CheckConsistency(db()).ok());
}

// The bank's debit notification after the collection: a debit the debtor had refunded is
// returned; the credits of the collection itself are left alone.
TEST_F(ReturnsImport, ADebitNotificationReturnsTheRefundedDebit)
{
    const QList<Debit> sent = send(QDate(2026, 12, 1), QDate(2026, 12, 31), QDate(2026, 12, 1));
    ASSERT_GE(sent.size(), 2);
    const Debit &refunded = sent[0], &collected = sent[1];
    const int collectedState = estado(collected.venc);
    const QByteArray camt =
        "<?xml version=\"1.0\"?>\n"
        "<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.054.001.02\">"
        "<BkToCstmrDbtCdtNtfctn><GrpHdr><MsgId>N1</MsgId>"
        "<CreDtTm>2027-01-20T08:00:00</CreDtTm></GrpHdr><Ntfctn><Id>N1</Id>"
        "<Ntry><Amt Ccy=\"EUR\">35.00</Amt><CdtDbtInd>CRDT</CdtDbtInd><Sts>BOOK</Sts>"
        "<BookgDt><Dt>2026-12-04</Dt></BookgDt><NtryDtls><TxDtls><Refs><EndToEndId>" +
        collected.id.toUtf8() +
        "</EndToEndId></Refs></TxDtls></NtryDtls></Ntry>"
        "<Ntry><Amt Ccy=\"EUR\">35.00</Amt><CdtDbtInd>DBIT</CdtDbtInd><Sts>BOOK</Sts>"
        "<BookgDt><Dt>2027-01-19</Dt></BookgDt><NtryDtls><TxDtls><Refs><EndToEndId>" +
        refunded.id.toUtf8() +
        "</EndToEndId></Refs><RtrInf><Rsn><Cd>MD06</Cd></Rsn></RtrInf></TxDtls></NtryDtls>"
        "</Ntry></Ntfctn></BkToCstmrDbtCdtNtfctn></Document>\n";
    import(camt);
    EXPECT_EQ(estado(refunded.venc), 3);
    EXPECT_EQ(pendiente(refunded.venc), refunded.amount);
    EXPECT_EQ(history(refunded.member, "Devuelto MD06 Devolución solicitada por el deudor"), 1);
    EXPECT_EQ(sql("SELECT FechaDevolucion FROM AdeudosSEPA WHERE EndToEndId = ?", {refunded.id})
                  .toString(),
              "2027-01-19");
    EXPECT_EQ(estado(collected.venc), collectedState);
    EXPECT_TRUE(kv::CheckConsistency(db()).ok());
}

// A mandate whose first collection is rejected has not been collected: the next remittance sends
// it FRST again. One with a later collection standing stays collected; a rejected recurrent
// collection leaves its mandate collected.
TEST_F(ReturnsImport, ARejectedFirstCollectionGoesFirstAgain)
{
    const QList<Debit> december = send(QDate(2026, 12, 1), QDate(2026, 12, 31), QDate(2026, 12, 1));
    ASSERT_FALSE(december.isEmpty());
    QList<Debit> firsts;
    for (const Debit &d : december)
        if (d.sequence == QStringLiteral("FRST") &&
            std::none_of(firsts.cbegin(), firsts.cend(),
                         [&](const Debit &f) { return f.member == d.member; }))
            firsts << d;
    ASSERT_GE(firsts.size(), 3);
    const Debit alone = firsts[0], later = firsts[1], recurrent = firsts[2];
    // January: the second and third members are charged again, and sent RCUR.
    for (const Debit &d : {later, recurrent})
        ASSERT_NE(dm->CreateDueItem(d.member, QStringLiteral("Cuota enero"), 0, 0, 0,
                                    kv::Money::fromUnits(20), QDate(2027, 1, 4)),
                  0);
    const QList<Debit> january = send(QDate(2027, 1, 1), QDate(2027, 1, 31), QDate(2027, 1, 2));
    Debit recurrentDebit;
    for (const Debit &d : january)
        if (d.member == recurrent.member)
            recurrentDebit = d;
    ASSERT_EQ(recurrentDebit.sequence, "RCUR");
    for (const Debit &d : {alone, later, recurrent})
        ASSERT_EQ(mandateCollected(d.member), 1);

    import(statusReport({{alone.id, "AC01"}, {later.id, "MD01"}, { recurrentDebit.id, "AM04" }}));

    EXPECT_EQ(mandateCollected(alone.member), 0);
    EXPECT_EQ(mandateCollected(later.member), 1);     // January's collection stands
    EXPECT_EQ(mandateCollected(recurrent.member), 1); // only a recurrent one came back
    const RecordingPrompts::Message *m = lastInfo();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->detail.count("el mandato vuelve a enviarse como FRST"), 1)
        << qPrintable(m->detail);

    // The next remittance sends the first member's mandate as a first collection again.
    ASSERT_NE(dm->CreateDueItem(alone.member, QStringLiteral("Cuota febrero"), 0, 0, 0,
                                kv::Money::fromUnits(20), QDate(2027, 2, 3)),
              0);
    const QList<Debit> february = send(QDate(2027, 2, 1), QDate(2027, 2, 28), QDate(2027, 2, 1));
    bool seen = false;
    for (const Debit &d : february)
        if (d.member == alone.member) {
            seen = true;
            EXPECT_EQ(d.sequence, "FRST");
        }
    EXPECT_TRUE(seen);
}

// Whatever goes wrong, the whole file is left undone and the user told why in Spanish, the
// engine's or the reader's own text in the details.
TEST_F(ReturnsImport, AFailureOrABadFileLeavesTheAssociationAsItWas)
{
    const QList<Debit> sent = send(QDate(2026, 12, 1), QDate(2026, 12, 31), QDate(2026, 12, 1));
    ASSERT_GE(sent.size(), 2);
    const QByteArray good = statusReport({{sent[0].id, "AM04"}, {sent[1].id, "MS02"}});
    QByteArray cut = good.left(good.lastIndexOf("<TxInfAndSts>"));
    const QString before = dumpFile(db());

    const struct {
        const char *name;
        QByteArray xml;
        QString fault; // a statement the engine refuses
        const char *text, *detail;
    } cases[] = {
        {"the second debit's mark fails", good, QStringLiteral("UPDATE AdeudosSEPA"),
         "No se han podido importar las devoluciones: no se ha cambiado nada.", ""},
        {"the history fails", good, QStringLiteral("INSERT INTO Historico"),
         "No se han podido importar las devoluciones: no se ha cambiado nada.", ""},
        {"cut short",
         cut,
         {},
         "El archivo no es un XML bien formado: error en la línea 8, columna 0.",
         ""},
        {"not from the bank",
         "<?xml version=\"1.0\"?><Document><CstmrDrctDbtInitn/></Document>",
         {},
         "El archivo no es un informe de estado de pagos (pain.002) ni una notificación de "
         "adeudos (camt.054) del banco.",
         ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        int seen = 0;
        if (!c.fault.isEmpty())
            db().setFaultHook([&](const QString &s) {
                // The second time: the first debit is dealt with already.
                return s.startsWith(c.fault) && ++seen == 2;
            });
        summaries = 0;
        import(c.xml);
        db().setFaultHook({});
        EXPECT_EQ(summaries, 0);
        ASSERT_EQ(prompts.count("error"), 1);
        EXPECT_EQ(prompts.messages.back().text, QString::fromUtf8(c.text));
        EXPECT_FALSE(prompts.messages.back().detail.isEmpty());
        EXPECT_EQ(dumpFile(db()), before);
    }
    // The file is whole again afterwards, and imports.
    import(good);
    EXPECT_EQ(estado(sent[0].venc), 3);
    EXPECT_EQ(estado(sent[1].venc), 3);
}

} // namespace
