// The generation dialog and the demo association.

#include "tests/app/data/AssocFixture.h"

#include "Comunes/QNTUtils.h"
#include "app/GenVencFrm.h"

#include "platform/widgets/DateField.h"
#include <QButtonGroup>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <memory>

using kv::Money;

// Fixture for the generation dialog, built on the data helpers inherited from AssocTest. Each test
// inserts its rows before opening a dialog, since the list is already filled when open() returns.
class GenVencFrmTest : public AssocTest
{
protected:
    // One OnSummary call, with its caption, title and text kept as they were passed.
    struct Summary {
        QString caption, title, text;
    };
    // Every summary the dialogs report, in order, so a test can check both how many came and what
    // each said.
    std::vector<Summary> summaries;

    // The dialogs are owned by the test, as a command owns the one it runs.
    std::vector<std::unique_ptr<TfrmGenVenc>> opened;
    // Builds a dialog over the fixture's data module and keeps it in opened until the fixture
    // ends. It also routes the dialog's summary into summaries. The raw pointer returned is not
    // owned by the caller.
    TfrmGenVenc *open()
    {
        auto *f = opened.emplace_back(std::make_unique<TfrmGenVenc>(*dm)).get();
        f->OnSummary = [this](const QString &c, const QString &t, const QString &x) {
            summaries.push_back({c, t, x});
        };
        return f;
    }
    // Ticks every row whose text equals name exactly. A name with no row fails the assertion,
    // which ends only this helper, so the calling test goes on.
    void tick(TfrmGenVenc &f, const QString &name)
    {
        const auto items = f.ListBox->findItems(name, Qt::MatchExactly);
        ASSERT_FALSE(items.isEmpty()) << qPrintable(name);
        for (QListWidgetItem *i : items)
            i->setCheckState(Qt::Checked);
    }
    // Row texts in list order, so comparing the whole list checks both content and order.
    QStringList listed(const TfrmGenVenc &f)
    {
        QStringList out;
        for (int i = 0; i < f.ListBox->count(); ++i)
            out << f.ListBox->item(i)->text();
        return out;
    }
    // Adds a 12 € fee with periodicity id 2, the monthly template in the generation tests,
    // starting at inicio. Returns the new id so members can be subscribed to it.
    int fee(const QString &nombre, const QDate &inicio)
    {
        db().exec(QStringLiteral("INSERT INTO Cuotas (Nombre, Importe, IdPeriodicidad, Inicio) "
                                 "VALUES (?, ?, 2, ?)"),
                  {nombre, QVariant::fromValue(eur(12)), inicio});
        return int(db().lastInsertId());
    }
    // RefreshPending lives on AppObject, outside the fixture, so it is cleared after each test to
    // keep one test's run from showing in the next.
    void TearDown() override { AppObject->RefreshPending = false; }
};

TEST_F(GenVencFrmTest, ListFollowsTheKindAndAcceptNeedsATickedRow)
{
    // Two fees inserted in this order; the list is expected to show them in the same order.
    fee(QStringLiteral("Mensual"), QDate(2026, 1, 1));
    fee(QStringLiteral("Gratuita"), QDate(2026, 1, 1));
    db().exec(QStringLiteral("INSERT INTO Actividades (Nombre) VALUES ('Yoga')"));
    QPointer<TfrmGenVenc> f = open();
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Generar vencimientos"));
    // The charge date starts at today.
    EXPECT_EQ(f->cmbDate->date(), QDate::currentDate());
    EXPECT_EQ(listed(*f), (QStringList{QStringLiteral("Mensual"), QStringLiteral("Gratuita")}));
    // OK stays disabled while no row is ticked and follows the ticks both ways.
    EXPECT_FALSE(f->btnOk->isEnabled());
    tick(*f, QStringLiteral("Mensual"));
    EXPECT_TRUE(f->btnOk->isEnabled());
    f->ListBox->item(0)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(f->btnOk->isEnabled());

    tick(*f, QStringLiteral("Mensual"));
    // Switching the kind to activities reloads the list with Yoga alone and unticked. OK turns off
    // even though Mensual was ticked before.
    f->rdgCuotaAct->button(TfrmGenVenc::Actividades)->click();
    EXPECT_EQ(listed(*f), QStringList{QStringLiteral("Yoga")});
    EXPECT_FALSE(f->btnOk->isEnabled());
    // SpeedButton1 ticks the rows shown, which enables OK.
    f->SpeedButton1->click();
    EXPECT_TRUE(f->btnOk->isEnabled());
    EXPECT_EQ(f->ListBox->item(0)->checkState(), Qt::Checked);

    f->rdgCuotaAct->button(TfrmGenVenc::Material)->click();
    // With no material rows there is nothing to tick, so OK stays off after SpeedButton1.
    f->SpeedButton1->click();
    EXPECT_FALSE(f->btnOk->isEnabled()); // no material at all
    f->reject();
}

// Futura is never ticked, so only Mensual charges Ana. Start 2026-01-01, monthly, run on
// 2026-03-15 gives charge date 2026-03-01: one due item of 12 € with nothing paid, so total and
// pending both read 12,00 €.
TEST_F(GenVencFrmTest, AcceptReportsTheSummaryOrTheInformationBox)
{
    const int ana = addMember(QStringLiteral("Ana"), QStringLiteral("Pérez"));
    db().exec(QStringLiteral("INSERT INTO AsociadoCuota (IdAsociado, IdCuota) VALUES (?, ?)"),
              {ana, fee(QStringLiteral("Mensual"), QDate(2026, 1, 1))});
    db().exec(QStringLiteral("INSERT INTO AsociadoCuota (IdAsociado, IdCuota) VALUES (?, ?)"),
              {ana, fee(QStringLiteral("Futura"), QDate(2026, 9, 1))});

    QPointer<TfrmGenVenc> f = open();
    f->cmbDate->setDate(QDate(2026, 3, 15));
    tick(*f, QStringLiteral("Mensual"));
    f->btnOk->click();
    // A run that makes items accepts the dialog, sends exactly one summary, sets RefreshPending
    // and leaves the data consistent.
    EXPECT_EQ(f->result(), QDialog::Accepted);
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_EQ(summaries[0].caption, QStringLiteral("Generar vencimientos"));
    EXPECT_EQ(summaries[0].title, QStringLiteral("Se han generado 1 vencimientos"));
    EXPECT_EQ(summaries[0].text,
              QStringLiteral("Por un importe total de 12,00 €  (12,00 € pdte.)"));
    EXPECT_TRUE(AppObject->RefreshPending);
    expectConsistent();

    // The same date again: nothing made.
    AppObject->RefreshPending = false;
    // A new dialog on the same date: charge date 2026-03-01 already has its item. No summary is
    // sent, RefreshPending stays false, and one information box with this caption and text is
    // shown instead.
    f = open();
    f->cmbDate->setDate(QDate(2026, 3, 15));
    tick(*f, QStringLiteral("Mensual"));
    f->btnOk->click();
    EXPECT_EQ(summaries.size(), 1u);
    EXPECT_FALSE(AppObject->RefreshPending);
    ASSERT_EQ(prompts.count("info"), 1);
    EXPECT_EQ(prompts.messages.back().caption, QStringLiteral("Generar vencimientos"));
    EXPECT_EQ(prompts.messages.back().text, QStringLiteral("No se ha generado ningún vencimiento"));
    EXPECT_EQ(prompts.messages.back().detail,
              QStringLiteral("Revise las fechas si cree que se debería haber generado alguno."));
}

// A balance left empty by a file edited elsewhere counts as 0: the member gets the debt and shows
// among the debtors.
TEST_F(GenVencFrmTest, AMemberWithAnEmptyBalanceGetsTheDebt)
{
    const int ana = addMember(QStringLiteral("Ana"), QStringLiteral("Pérez"));
    // Balance set to NULL directly in the file.
    db().exec(QStringLiteral("UPDATE Asociados SET Saldo = NULL WHERE IdAsociado = ?"), {ana});
    db().exec(QStringLiteral("INSERT INTO AsociadoCuota (IdAsociado, IdCuota) VALUES (?, ?)"),
              {ana, fee(QStringLiteral("Mensual"), QDate(2026, 1, 1))});
    QPointer<TfrmGenVenc> f = open();
    f->cmbDate->setDate(QDate(2026, 3, 15));
    tick(*f, QStringLiteral("Mensual"));
    f->btnOk->click();
    ASSERT_EQ(summaries.size(), 1u);
    // The empty balance is taken as 0; minus the 12 € fee gives -12, and Ana then counts among the
    // negative balances.
    EXPECT_EQ(saldo(ana), eur(-12));
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM Asociados WHERE Saldo < 0")).toInt(), 1);
    expectConsistent();
}

TEST_F(GenVencFrmTest, OnlyTheTickedMaterialsAreCharged)
{
    const int ana = addMember(QStringLiteral("Ana"), QStringLiteral("Pérez"));
    // Nine materials renting for 1 € to 9 €, each reserved by Ana three days ago with mark 0, so
    // every one of them could be charged.
    for (int i = 1; i <= 9; ++i) {
        db().exec(QStringLiteral("INSERT INTO Material (Nombre, Alquiler) VALUES (?, ?)"),
                  {QStringLiteral("Material %1").arg(i), QVariant::fromValue(eur(i))});
        db().exec(QStringLiteral("INSERT INTO Reservas (IdMaterial, IdAsociado, Fecha, "
                                 "IdVencimiento) VALUES (?, ?, ?, 0)"),
                  {i, ana, QDate::currentDate().addDays(-3)});
    }
    QPointer<TfrmGenVenc> f = open();
    // setKind switches the list to materials as the radio button does.
    f->setKind(TfrmGenVenc::Material);
    tick(*f, QStringLiteral("Material 4"));
    tick(*f, QStringLiteral("Material 9"));
    f->btnOk->click();
    // Only materials 4 and 9 appear in due items, sorted by material id and joined.
    EXPECT_EQ(sql(QStringLiteral("SELECT GROUP_CONCAT(IdMaterial) FROM (SELECT IdMaterial FROM "
                                 "Vencimientos ORDER BY IdMaterial)"))
                  .toString(),
              QStringLiteral("4,9"));
    // 4 € + 9 € = 13 € charged, so Ana's balance is -13.
    EXPECT_EQ(saldo(ana), -eur(13));
    expectConsistent();
}

// A file that cannot grow (a full disk) stops the run where the engine ended its transaction:
// the file holds none of it, and the message says so without a line for every member.
TEST_F(GenVencFrmTest, ARunOnAFullFileKeepsNothingAndSaysSoOnce)
{
    const int mensual = fee(QStringLiteral("Mensual"), QDate(2026, 1, 1));
    // 150 subscribed members, so the run writes more pages than the cap leaves free.
    for (int i = 0; i < 150; ++i)
        db().exec(
            QStringLiteral("INSERT INTO AsociadoCuota (IdAsociado, IdCuota) VALUES (?, ?)"),
            {addMember(QStringLiteral("Socio %1").arg(i), QStringLiteral("Prueba")), mensual});
    // Dump and page count taken before any run; every capped run must leave the dump exactly as it
    // is here.
    const QString before = dumpFile(db());
    const int pages = sql(QStringLiteral("PRAGMA page_count")).toInt();
    for (const int room : {0, 2, 4}) { // of the 5 pages the whole run needs
        SCOPED_TRACE(room);
        // max_page_count caps the file at its current size plus room pages, so the run hits the
        // cap part way through.
        db().exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages + room));
        // Cleared so each pass counts only its own prompts.
        prompts.messages.clear();
        QPointer<TfrmGenVenc> f = open();
        f->cmbDate->setDate(QDate(2026, 3, 15));
        tick(*f, QStringLiteral("Mensual"));
        f->btnOk->click();
        // No transaction left open, and the dump matches the one taken before: none of the run
        // stays in the file.
        EXPECT_EQ(db().transactionDepth(), 0);
        EXPECT_EQ(dumpFile(db()), before);
        EXPECT_TRUE(summaries.empty());
        ASSERT_EQ(prompts.count("error"), 1);
        // The error detail has at most two lines, and the first one names the full disk, instead
        // of one line per member.
        const QStringList lines = prompts.messages.front().detail.split(u'\n');
        EXPECT_LE(lines.size(), 2) << qPrintable(lines.join(u'\n'));
        EXPECT_TRUE(lines.front().contains(QStringLiteral("No queda espacio en el disco")))
            << qPrintable(lines.front());
        // The information box saying nothing was made also shows, once per run.
        EXPECT_EQ(prompts.count("info"), 1); // nothing was made
    }
    // With room again the same run is whole.
    db().exec(QStringLiteral("PRAGMA max_page_count = 1073741823"));
    // The limit is raised again, and the same run then makes all 150 items.
    QPointer<TfrmGenVenc> f = open();
    f->cmbDate->setDate(QDate(2026, 3, 15));
    tick(*f, QStringLiteral("Mensual"));
    f->btnOk->click();
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM Vencimientos")).toInt(), 150);
    expectConsistent();
}

// Opens the demo association found under KV_BINARY_DIR and checks that it is consistent and holds
// data of every kind.
TEST(DemoAssociation, OpensAndIsConsistent)
{
    const QString demo =
        qEnvironmentVariable("KV_BINARY_DIR") + QStringLiteral("/app/Comunidad Las Palmeras.kvr");
    ASSERT_TRUE(QFile::exists(demo)) << qPrintable(demo);
    // Works on a copy in a temporary directory, made readable and writable for the owner, so
    // opening and checking never touch the demo file itself.
    QTemporaryDir tmp;
    const QString file = tmp.filePath(QStringLiteral("demo.kvr"));
    ASSERT_TRUE(QFile::copy(demo, file));
    QFile(file).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    RecordingPrompts prompts;
    Tdtm dm;
    // OpenFile must succeed, and OpenTables must show no error prompt, before consistency is
    // checked.
    ASSERT_TRUE(dm.OpenFile(file));
    dm.OpenTables();
    EXPECT_EQ(prompts.count("error"), 0);
    const kv::ConsistencyReport r = kv::CheckConsistency(dm.Connection());
    EXPECT_TRUE(r.ok()) << qPrintable(r.problems.join(u'\n'));

    // Runs a scalar query on the demo's connection and reads it as int.
    auto count = [&](const char *sql) {
        return dm.Connection().scalar(QString::fromUtf8(sql)).toInt();
    };
    // At least 140 members, plus rows of each kind checked below, so screens opened on the demo
    // have something to show.
    EXPECT_GE(count("SELECT COUNT(*) FROM Asociados"), 140);
    EXPECT_GT(count("SELECT COUNT(*) FROM Hijos"), 0);
    // Members whose family id is shared with at least one other member.
    EXPECT_GT(count("SELECT COUNT(*) FROM Asociados WHERE IdFamilia IN "
                    "(SELECT IdFamilia FROM Asociados GROUP BY IdFamilia HAVING COUNT(*) > 1)"),
              0);
    EXPECT_GT(count("SELECT COUNT(*) FROM Asociados WHERE IdFormaPago = 2"), 0);
    EXPECT_GT(count("SELECT COUNT(*) FROM AsociadoAct WHERE IdVencimiento > 0"), 0);
    EXPECT_GT(count("SELECT COUNT(*) FROM Reservas WHERE IdVencimiento > 0"), 0);
    EXPECT_GT(count("SELECT COUNT(*) FROM Caja WHERE Gasto > 0"), 0);
    // substr(Fecha, 1, 7) keeps the year and month of a date such as 2026-03-15, so due items must
    // span at least 12 different months.
    EXPECT_GE(count("SELECT COUNT(DISTINCT substr(Fecha, 1, 7)) FROM Vencimientos"), 12);

    // Every bank account stored passes its check; so do the association's.
    kv::data::Query q(dm.Connection(),
                      QStringLiteral("SELECT BancoEntidad || BancoOficina || BancoDC || "
                                     "BancoCuenta FROM Asociados WHERE BancoCuenta IS NOT NULL "
                                     "UNION ALL SELECT AsoEntidad || AsoOficina || AsoDC || "
                                     "AsoCuenta FROM Config"));
    // Counts every account row: the members' four concatenated parts plus Config's. Each must pass
    // CheckCCC, and more than 50 must be seen so the loop is not passing on an empty result.
    int accounts = 0;
    while (q.next()) {
        ++accounts;
        EXPECT_TRUE(CheckCCC(q.toText(0))) << qPrintable(q.toText(0));
    }
    EXPECT_GT(accounts, 50);
    // The association's NIF in Config must pass CheckNIF.
    EXPECT_TRUE(
        CheckNIF(dm.Connection().scalar(QStringLiteral("SELECT AsoNIF FROM Config")).toString()));
}
