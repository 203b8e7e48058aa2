// A table of a few thousand rows read in pages: the list model over it, conditions and order in
// the file, refresh keeping the row, rows added and deleted while far down the list, lookups by
// key after a row changed elsewhere, and tables read on demand.
#include "DataFixture.h"
#include "platform/data/DatasetModel.h"

#include "platform/core/SpanishFormat.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <limits>
#include <thread>

using namespace kv::data;

namespace
{
constexpr int kRows = 3000;
}

class PagedDatasetTest : public DataFixture
{
protected:
    void SetUp() override
    {
        DataFixture::SetUp();
        conn.execScript(QStringLiteral(
            "CREATE TABLE Recibos (IdRecibo INTEGER PRIMARY KEY AUTOINCREMENT, Numero LONG,"
            " Concepto TEXT(40), Importe CURRENCY DEFAULT 0, IdTipo LONG DEFAULT 0);"));
        Transaction tr(conn);
        Query ins(conn, QStringLiteral("INSERT INTO Recibos (Numero, Concepto, Importe, IdTipo) "
                                       "VALUES (?, ?, ?, ?)"));
        for (int i = 1; i <= kRows; ++i) {
            ins.reset();
            // Numero runs backwards, so the order by Numero differs from the rowid order.
            ins.bindAll(
                {kRows + 1 - i,
                 (i % 3 == 0 ? QStringLiteral("Cuota de José ") : QStringLiteral("Cuota ")) +
                     QString::number(i),
                 qint64(i) * 10000, 1 + i % 2});
            ins.exec();
        }
        tr.commit();
    }
    // Lets the dataset read all its rows while the program is idle.
    static void finish(Dataset &ds)
    {
        while (ds.isReadingRows())
            QCoreApplication::processEvents();
    }
    // The rows the dataset lists once every row came in.
    static std::vector<qint64> listed(Dataset &ds)
    {
        finish(ds);
        std::vector<qint64> out;
        for (int r = 0; r < ds.recordCount(); ++r)
            out.push_back(ds.rowIdAt(r));
        return out;
    }
    QStringList numbers(Dataset &ds, int from, int count)
    {
        QStringList out;
        for (int r = from; r < from + count && r < ds.recordCount(); ++r)
            out << ds.record(r).text(QStringLiteral("Numero"));
        return out;
    }
};

TEST_F(PagedDatasetTest, ListModelPagesThroughThousandsOfRowsHoldingFewOfThem)
{
    Dataset ds(conn);
    ds.setTable(QStringLiteral("Recibos"));
    ds.setOrderBy(QStringLiteral("Numero"));
    ds.open();
    DatasetModel model(&ds);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(model.rowCount(), kRows);
    // Across a page boundary and at the very end, in the order asked for.
    EXPECT_EQ(numbers(ds, 126, 4), (QStringList{"127", "128", "129", "130"}));
    EXPECT_EQ(model.index(kRows - 1, model.columnOf(QStringLiteral("Numero"))).data().toString(),
              QString::number(kRows));
    for (int r = 0; r < kRows; r += 7)
        ASSERT_EQ(ds.record(r).integer(QStringLiteral("Numero")), r + 1) << r;
    EXPECT_LE(ds.loadedRowCount(), 32 * 128);
    EXPECT_EQ(ds.rowIdAt(0), kRows); // the last one added has Numero 1

    model.sort(model.columnOf(QStringLiteral("Numero")), Qt::DescendingOrder);
    EXPECT_EQ(numbers(ds, 0, 2), (QStringList{"3000", "2999"}));
}

// A list read in slices of 250 rowids, or of 250 entries of the index of the column it is
// ordered by, the first part cut short at once: its rows come in while the program is idle, and
// whatever needs them all reads them first.
struct SlicedCase {
    const char *name;
    const char *order;
    qint64 (*rowidOfRow)(int row);
    qint64 firstAbove2500; // the first row listed of those added after the 2500th
};

class SlicedReadingTest : public PagedDatasetTest, public ::testing::WithParamInterface<SlicedCase>
{
protected:
    void SetUp() override
    {
        PagedDatasetTest::SetUp();
        conn.execScript(QStringLiteral("CREATE INDEX ixRecibosNumero ON Recibos (Numero);"
                                       "CREATE INDEX ixRecibosTipo ON Recibos (IdTipo);"));
        // Searches too go along the index in slices, not along an order kept from before.
        Dataset::setReadingPace({0, 250, 100000, std::numeric_limits<qint64>::max()});
    }
    qint64 rowidOfRow(int r) const { return GetParam().rowidOfRow(r); }
    void TearDown() override
    {
        Dataset::setReadingPace({});
        PagedDatasetTest::TearDown();
    }
};

TEST_P(SlicedReadingTest, RowsComeInWhileIdleAndTheModelIsToldOfEach)
{
    Dataset ds(conn);
    ds.setTable(QStringLiteral("Recibos"));
    ds.setOrderBy(QString::fromLatin1(GetParam().order));
    ds.open();
    DatasetModel model(&ds);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ds.addTotalColumns({QStringLiteral("Importe")}); // read again, adding it up
    EXPECT_TRUE(ds.isReadingRows());
    EXPECT_LT(model.rowCount(), kRows);
    QSignalSpy appended(&ds, &Dataset::rowsAppended);
    finish(ds);
    EXPECT_GT(appended.count(), 3);
    ASSERT_EQ(model.rowCount(), kRows);
    for (int r = 0; r < kRows; r += 250)
        ASSERT_EQ(ds.rowIdAt(r), rowidOfRow(r)) << r; // in the list's order
    EXPECT_TRUE(ds.hasTotals());
    EXPECT_EQ(ds.total(QStringLiteral("Importe")),
              ds.aggregate(QStringLiteral("SUM(Importe)")).toLongLong());

    // A search far down the list keeps the row, reading only as far as it.
    ASSERT_TRUE(ds.locate(QStringLiteral("IdRecibo"), 2100));
    ds.setSqlFilter(QStringLiteral("KVSEARCH(Concepto) LIKE ?"), {QStringLiteral("%JOSE%")});
    EXPECT_EQ(ds.rowId(), 2100);
    EXPECT_TRUE(ds.isReadingRows());
    EXPECT_EQ(ds.recordCount(), kRows / 3); // reads the rest, telling the model
    EXPECT_EQ(model.rowCount(), kRows / 3);
    EXPECT_EQ(ds.total(QStringLiteral("Importe")),
              ds.aggregate(QStringLiteral("SUM(Importe)")).toLongLong());

    // The current row no longer listed, and none at once: the first row found becomes current.
    ds.setSqlFilter(QStringLiteral("IdRecibo > ?"), {2500});
    finish(ds);
    EXPECT_EQ(ds.rowId(), GetParam().firstAbove2500);
    EXPECT_EQ(model.rowCount(), 500);
}

TEST_P(SlicedReadingTest, AnotherOrderShowsItsFirstRowsWithoutReadingOnToTheOldRow)
{
    Dataset ds(conn);
    ds.setTable(QStringLiteral("Recibos"));
    ds.setOrderBy(QString::fromLatin1(GetParam().order));
    ds.open();
    finish(ds);
    ds.setRecNo(kRows - 5);
    const qint64 standing = ds.rowId();
    // Read again in the same order, the row stays current, however far down.
    ds.requery();
    EXPECT_EQ(ds.rowId(), standing);
    // In another order, the first rows come at once and the first is current.
    ds.setOrderBy(QStringLiteral("Numero DESC"));
    ds.requery();
    EXPECT_TRUE(ds.isReadingRows());
    EXPECT_FALSE(ds.eof());
    EXPECT_EQ(ds.recNo(), 0);
    EXPECT_EQ(ds.rowId(), 1); // Numero 3000
    finish(ds);
    EXPECT_EQ(ds.recordCount(), kRows);
}

TEST_P(SlicedReadingTest, WalkingEditingAndRefreshingWhileRowsAreStillComingIn)
{
    Dataset ds(conn);
    ds.setTable(QStringLiteral("Recibos"));
    ds.setOrderBy(QString::fromLatin1(GetParam().order));
    ds.addTotalColumns({QStringLiteral("Importe")});
    ds.open();
    DatasetModel model(&ds);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Walking to the end reads as it goes.
    int walked = 0;
    for (ds.first(); !ds.eof(); ds.next())
        ++walked;
    EXPECT_EQ(walked, kRows);
    EXPECT_EQ(model.rowCount(), kRows);

    // A refresh far down the list comes back on the same row.
    ds.setRecNo(2700);
    ds.requery();
    EXPECT_TRUE(ds.isReadingRows());
    EXPECT_EQ(ds.rowId(), rowidOfRow(2700));

    // Changing and deleting known rows while the rest come in; a new row waits for them all.
    ds.setRecNo(10);
    ds.edit();
    ds.setValue(QStringLiteral("Concepto"), QStringLiteral("Cambiado"));
    ds.post();
    const qint64 changed = ds.rowId();
    EXPECT_FALSE(ds.hasTotals()); // the footer asks the file until the next reading
    ds.setRecNo(11);
    ds.remove();
    EXPECT_EQ(ds.rowId(), rowidOfRow(12));
    ds.append();
    EXPECT_FALSE(ds.isReadingRows());
    ds.setValue(QStringLiteral("Concepto"), QStringLiteral("Nuevo"));
    ds.post();
    EXPECT_EQ(model.rowCount(), kRows);
    EXPECT_EQ(ds.recNo(), kRows - 1);
    ds.requery(); // the new row has no Numero: first in the order by Numero
    finish(ds);
    EXPECT_EQ(model.rowCount(), kRows);
    EXPECT_EQ(ds.rowId(), kRows + 1);
    ASSERT_TRUE(ds.locate(QStringLiteral("IdRecibo"), changed));
    EXPECT_EQ(ds.value(QStringLiteral("Concepto")).toString(), QStringLiteral("Cambiado"));
}

INSTANTIATE_TEST_SUITE_P(
    Orders, SlicedReadingTest,
    ::testing::Values(SlicedCase{"AsAdded", "", [](int r) { return qint64(r) + 1; }, 2501},
                      // Numero runs backwards.
                      SlicedCase{"ByAnIndexedColumn", "Numero",
                                 [](int r) { return qint64(kRows - r); }, kRows},
                      // IdTipo is 2 for the odd rowids, 1 for the even ones.
                      SlicedCase{"DescendingWithTies", "IdTipo DESC",
                                 [](int r) {
                                     return r < kRows / 2 ? 2 * qint64(r) + 1
                                                          : 2 * qint64(r - kRows / 2) + 2;
                                 },
                                 2501}),
    [](const auto &param) { return std::string(param.param.name); });

TEST_F(PagedDatasetTest, ConditionsRunInTheFileAndKeepTheCurrentRow)
{
    Dataset ds(conn);
    ds.setTable(QStringLiteral("Recibos"));
    ds.open();
    DatasetModel model(&ds);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_TRUE(ds.locate(QStringLiteral("IdRecibo"), 2100));
    ds.setSqlFilter(QStringLiteral("KVSEARCH(Concepto) LIKE ?"), {QStringLiteral("%JOSE%")});
    EXPECT_EQ(ds.recordCount(), kRows / 3);
    EXPECT_EQ(ds.value(QStringLiteral("IdRecibo")).toLongLong(), 2100);
    EXPECT_EQ(ds.aggregate(QStringLiteral("COUNT(*)")).toLongLong(), kRows / 3);
    EXPECT_TRUE(ds.isFiltered());
    // A filter callback on top reads the rows once and keeps their keys.
    ds.setFilter([](const RecordView &r) { return r.integer(QStringLiteral("IdTipo")) == 1; });
    EXPECT_EQ(ds.recordCount(), kRows / 6);
    ds.setFilter(nullptr);
    ds.setSqlFilter(QString());
    EXPECT_EQ(ds.recordCount(), kRows);
    EXPECT_EQ(ds.value(QStringLiteral("IdRecibo")).toLongLong(), 2100);
}

TEST_F(PagedDatasetTest, LocateFindsRowsThatAreNotHeldInTheListsOrder)
{
    Dataset ds(conn);
    ds.setTable(QStringLiteral("Recibos"));
    ds.setOrderBy(QStringLiteral("Numero"));
    ds.open();
    EXPECT_TRUE(ds.locate(QStringLiteral("Numero"), 2500));
    EXPECT_EQ(ds.recNo(), 2499);
    EXPECT_TRUE(ds.locate(QStringLiteral("Concepto"), QStringLiteral("cuota de josé 2"),
                          LocateCaseInsensitive | LocatePartialKey));
    // The first in the list's order: Numero 4, "Cuota de José 2997".
    EXPECT_EQ(ds.value(QStringLiteral("IdRecibo")).toLongLong(), 2997);
    EXPECT_FALSE(ds.locate(QStringLiteral("Concepto"), QStringLiteral("Nada")));
    EXPECT_EQ(ds.value(QStringLiteral("IdRecibo")).toLongLong(), 2997);
    EXPECT_TRUE(ds.locate(QStringLiteral("IdRecibo"), 5));
    EXPECT_EQ(ds.value(QStringLiteral("Numero")).toLongLong(), kRows - 4);
}

TEST_F(PagedDatasetTest, RowsAddedChangedAndDeletedFarDownTheList)
{
    Dataset ds(conn);
    ds.setTable(QStringLiteral("Recibos"));
    ds.open();
    DatasetModel model(&ds);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ds.setRecNo(2800);
    ds.edit();
    ds.setValue(QStringLiteral("Concepto"), QStringLiteral("Cambiado"));
    ds.post();
    EXPECT_EQ(column(QStringLiteral("SELECT Concepto FROM Recibos WHERE IdRecibo = 2801")),
              QStringList{"Cambiado"});
    // Far away pages are read and let go; the change is still there when read again.
    for (int r = 0; r < 2000; r += 50)
        ds.record(r);
    EXPECT_EQ(ds.record(2800).text(QStringLiteral("Concepto")), QStringLiteral("Cambiado"));

    ds.remove();
    EXPECT_EQ(model.rowCount(), kRows - 1);
    EXPECT_EQ(ds.value(QStringLiteral("IdRecibo")).toLongLong(), 2802);
    ds.append();
    ds.setValue(QStringLiteral("Concepto"), QStringLiteral("Nuevo"));
    ds.post();
    EXPECT_EQ(model.rowCount(), kRows);
    EXPECT_EQ(ds.recNo(), kRows - 1);
    EXPECT_EQ(ds.value(QStringLiteral("Concepto")).toString(), QStringLiteral("Nuevo"));

    // A requery keeps the row; a row deleted behind the list's back goes at the next reading.
    ds.setRecNo(1500);
    const qint64 id = ds.rowId();
    conn.exec(QStringLiteral("DELETE FROM Recibos WHERE IdRecibo = 10"));
    ds.requery();
    EXPECT_EQ(ds.rowId(), id);
    EXPECT_EQ(ds.recordCount(), kRows - 1);
}

TEST_F(PagedDatasetTest, LookupsReadByKeyAndSeeRowsChangedElsewhere)
{
    Dataset tipos(conn);
    tipos.setTable(QStringLiteral("Tipos"));
    tipos.setReadOnDemand(true);
    tipos.open();
    EXPECT_TRUE(tipos.rowsPending());
    Dataset ds(conn);
    ds.setTable(QStringLiteral("Recibos"));
    ds.addLookupField(QStringLiteral("Tipo"), QStringLiteral("IdTipo"), &tipos,
                      QStringLiteral("IdTipo"), QStringLiteral("Nombre"));
    ds.open();
    EXPECT_EQ(ds.record(0).text(QStringLiteral("Tipo")), QStringLiteral("Honorario"));
    EXPECT_EQ(ds.record(1).text(QStringLiteral("Tipo")), QStringLiteral("Numerario"));
    EXPECT_TRUE(tipos.rowsPending()); // asked by key, never read whole

    // Changed through another dataset, and straight in the file.
    Dataset other(conn);
    other.setTable(QStringLiteral("Tipos"));
    other.open();
    ASSERT_TRUE(other.locate(QStringLiteral("IdTipo"), 2));
    other.edit();
    other.setValue(QStringLiteral("Nombre"), QStringLiteral("De honor"));
    other.post();
    EXPECT_EQ(ds.record(0).text(QStringLiteral("Tipo")), QStringLiteral("De honor"));
    conn.exec(QStringLiteral("UPDATE Tipos SET Nombre = 'Fundador' WHERE IdTipo = 1"));
    EXPECT_EQ(ds.record(1).text(QStringLiteral("Tipo")), QStringLiteral("Fundador"));

    // The table read on demand reads its rows at the first walk.
    EXPECT_EQ(tipos.recordCount(), 2);
    EXPECT_FALSE(tipos.rowsPending());
    EXPECT_EQ(tipos.value(QStringLiteral("Nombre")).toString(), QStringLiteral("Fundador"));
}

TEST_F(PagedDatasetTest, DetailReadOnDemandFollowsItsMaster)
{
    Dataset socios(conn);
    socios.setTable(QStringLiteral("Socios"));
    socios.setReadOnDemand(true);
    socios.open();
    Dataset cuotas(conn);
    cuotas.setTable(QStringLiteral("Cuotas"));
    cuotas.setMaster(&socios, QStringLiteral("IdSocio"), QStringLiteral("IdSocio"));
    cuotas.setReadOnDemand(true);
    cuotas.open();
    EXPECT_TRUE(socios.rowsPending());
    EXPECT_EQ(cuotas.recordCount(), 2); // socio 1
    socios.next();
    EXPECT_EQ(cuotas.recordCount(), 1);
}

TEST_F(PagedDatasetTest, TextIsOrderedTheSpanishWayAsTheCollationOrdersIt)
{
    const QStringList words{"Benítez", "Álvarez", "Ñúñez",  "Núñez", "Nuño",     "nuño", "Ñu",
                            "árbol",   "Arbol",   "Zapata", "zoco",  "Llorente", "Luz",  "Chávez",
                            "Cuesta",  "ÍÑIGO",   "Iñigo",  "",      "50%",      "Ü"};
    conn.exec("DELETE FROM Socios");
    for (const QString &w : words)
        conn.exec("INSERT INTO Socios (Nombre) VALUES (?)", {w});
    Dataset ds(conn);
    ds.setTable(QStringLiteral("Socios"));
    ds.setOrderBy(QStringLiteral("Nombre"));
    ds.open();
    QStringList shown;
    for (int r = 0; r < ds.recordCount(); ++r)
        shown << ds.record(r).text(QStringLiteral("Nombre"));
    QStringList expected = words;
    std::stable_sort(expected.begin(), expected.end(), [](const QString &a, const QString &b) {
        return kv::compareSpanish(a, b) < 0;
    });
    EXPECT_EQ(shown, expected);
}

// A list in an order no index serves (text), searched keystroke after keystroke: each search
// goes along the order kept from the list's reading without it, and must list exactly the rows,
// in the order, and with the totals, that reading every row again gives.
struct TextOrderCase {
    const char *name;
    const char *order;
    const char *where; // the source's own condition, or none
    const char *index; // an index made for the case, or none
};

class TextOrderedSearchTest : public PagedDatasetTest,
                              public ::testing::WithParamInterface<TextOrderCase>
{
protected:
    static constexpr qint64 kNever = std::numeric_limits<qint64>::max();
    void SetUp() override
    {
        PagedDatasetTest::SetUp();
        if (*GetParam().index)
            conn.exec(QString::fromLatin1(GetParam().index));
    }
    void TearDown() override
    {
        Dataset::setReadingPace({});
        PagedDatasetTest::TearDown();
    }
    struct Listed {
        std::vector<qint64> rowids;
        qint64 total = 0;
    };
    // What the dataset lists once every row came in.
    static Listed listed(Dataset &ds)
    {
        return {PagedDatasetTest::listed(ds), ds.total(QStringLiteral("Importe"))};
    }
    void prepare(Dataset &ds)
    {
        ds.setTable(QStringLiteral("Recibos"));
        if (*GetParam().where)
            ds.setWhere(QString::fromLatin1(GetParam().where));
        ds.setOrderBy(QString::fromLatin1(GetParam().order));
        ds.addTotalColumns({QStringLiteral("Importe")});
        ds.open();
    }
    // The same search on a list that the engine orders whole, as small lists are.
    Listed wholeRead(const QString &condition, const QVariantList &params)
    {
        const Dataset::ReadingPace way = pace;
        Dataset::setReadingPace({0, 0, kNever, kNever, kNever});
        Dataset whole(conn);
        prepare(whole);
        whole.setSqlFilter(condition, params, Dataset::AfterFilter::FirstRow);
        Listed out = listed(whole);
        Dataset::setReadingPace(way);
        return out;
    }
    Dataset::ReadingPace pace;
    void searchAsTyped();
};

TEST_P(TextOrderedSearchTest, EachKeystrokeListsWhatTheWholeReadLists)
{
    // Ties in the order: many rows share their text, some differ in case only, some have none
    // or an empty one.
    conn.exec(QStringLiteral("UPDATE Recibos SET Concepto = 'Cuota ' || (IdRecibo % 7) "
                             "WHERE IdRecibo % 5 = 0"));
    conn.exec(QStringLiteral("UPDATE Recibos SET Concepto = 'cuota ' || (IdRecibo % 7) "
                             "WHERE IdRecibo % 10 = 0"));
    conn.exec(QStringLiteral("UPDATE Recibos SET Concepto = NULL WHERE IdRecibo % 97 = 0"));
    conn.exec(QStringLiteral("UPDATE Recibos SET Concepto = '' WHERE IdRecibo % 89 = 0"));
    conn.exec(QStringLiteral("UPDATE Recibos SET Concepto = 'Ñandú ' || (IdRecibo % 3) "
                             "WHERE IdRecibo % 83 = 0"));
    struct Way {
        const char *name;
        Dataset::ReadingPace pace;
        bool textIndex; // an index on the text, read along text by text
    };
    for (const Way &way :
         {Way{"along the kept order, then swept", {0, 0, 100, 100, kNever}, false},
          Way{"along the kept order in slices", {60000, 0, 100, 100, kNever}, false},
          Way{"along the kept order at once", {0, 0, kNever, 100, kNever}, false},
          Way{"by groups of texts", {0, 0, 100, 100, 0}, false},
          Way{"along the text's index in slices", {0, 40, 100, 100, 0}, true}}) {
        SCOPED_TRACE(way.name);
        pace = way.pace;
        if (way.textIndex)
            conn.exec(QStringLiteral("CREATE INDEX ixRecibosConcepto ON Recibos (Concepto)"));
        searchAsTyped();
        if (way.textIndex)
            conn.exec(QStringLiteral("DROP INDEX ixRecibosConcepto"));
    }
}

void TextOrderedSearchTest::searchAsTyped()
{
    Dataset::setReadingPace(pace);
    // The list opened without a search is ordered as the engine orders it.
    Dataset ds(conn);
    prepare(ds);
    DatasetModel model(&ds);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    {
        const Listed opened = listed(ds);
        const Listed want = wholeRead(QStringLiteral("1"), {});
        EXPECT_EQ(opened.rowids, want.rowids);
        EXPECT_EQ(opened.total, want.total);
    }
    const QString search = QStringLiteral("KVSEARCH(Concepto) LIKE ?");
    // A search on the text alone (holds, begins with, is) may be answered from the search keys
    // the list keeps rather than by the file: it must list what the condition lists.
    struct Keystroke {
        QString condition;
        QVariantList params;
        std::optional<Dataset::TextMatch> match = std::nullopt;
    };
    const auto text = [](const char *wanted, int how) {
        const QString matching = QStringLiteral("KVMATCH(Concepto, ?, %1)").arg(how);
        return Keystroke{matching, {QString::fromUtf8(wanted)},
                         Dataset::TextMatch{QStringLiteral("Concepto"), QString::fromUtf8(wanted),
                                            how}};
    };
    const auto apply = [&](const Keystroke &k) {
        if (k.match)
            ds.setTextSearch(*k.match, Dataset::AfterFilter::FirstRow);
        else
            ds.setSqlFilter(k.condition, k.params, Dataset::AfterFilter::FirstRow);
    };
    const std::vector<Keystroke> keystrokes{
        {search, {QStringLiteral("%J%")}},      {search, {QStringLiteral("%JO%")}},
        {search, {QStringLiteral("%JOSE 1%")}}, {search, {QStringLiteral("%1%")}},
        {search, {QStringLiteral("%12%")}},     {search, {QStringLiteral("%NADA%")}},
        {QStringLiteral("IdTipo = ?"), {2}},    text("J", 0),
        text("JOSE 1", 0),                      text("NANDU", 0),
        text("CUOTA 3", 1),                     text("CUOTA 3", 2),
        text("", 2),                            text("NADA", 0),
    };
    for (const Keystroke &k : keystrokes) {
        apply(k);
        const Listed got = listed(ds);
        const Listed want = wholeRead(k.condition, k.params);
        EXPECT_EQ(got.rowids, want.rowids) << qPrintable(k.condition + k.params.first().toString());
        EXPECT_EQ(got.total, want.total) << qPrintable(k.condition + k.params.first().toString());
        EXPECT_EQ(model.rowCount(), int(want.rowids.size()));
    }

    // A row written since the order was kept moves in the order: the next keystroke sees it,
    // whether the file or the kept search keys answer it.
    const qint64 moved = 3000;
    conn.exec(QStringLiteral("UPDATE Recibos SET Concepto = 'Zzz de José', Importe = 7 "
                             "WHERE IdRecibo = ?"),
              {moved});
    for (const Keystroke &k : {Keystroke{search, {QStringLiteral("%JOSE%")}, std::nullopt},
                               text("JOSE", 0), text("ZZZ DE", 1)}) {
        apply(k);
        const Listed got = listed(ds);
        const Listed want = wholeRead(k.condition, k.params);
        EXPECT_EQ(got.rowids, want.rowids) << qPrintable(k.condition);
        EXPECT_EQ(got.total, want.total) << qPrintable(k.condition);
        EXPECT_NE(std::find(got.rowids.begin(), got.rowids.end(), moved), got.rowids.end());
    }

    // Search keys whose reading failed are not kept: the next keystroke reads them again.
    conn.exec(QStringLiteral("UPDATE Recibos SET Concepto = 'José otra vez' WHERE IdRecibo = 7"));
    ds.setSqlFilter(QString());
    listed(ds);
    bool failed = false;
    conn.setFaultHook([&](const QString &sql) {
        return !failed && sql.contains(QLatin1String("KVSEARCH(")) && (failed = true);
    });
    const Keystroke retried = text("JOSE", 0);
    try {
        apply(retried);
    } catch (const DataError &) {
        EXPECT_TRUE(failed);
    }
    conn.setFaultHook(nullptr);
    apply(retried);
    const Listed after = listed(ds);
    EXPECT_EQ(after.rowids, wholeRead(retried.condition, retried.params).rowids);

    // Without the search, the whole list again, in its order.
    ds.setSqlFilter(QString());
    const Listed all = listed(ds);
    const Listed wantAll = wholeRead(QStringLiteral("1"), {});
    EXPECT_EQ(all.rowids, wantAll.rowids);
    EXPECT_EQ(all.total, wantAll.total);
    // Searched and emptied again with nothing written: the same list.
    ds.setSqlFilter(search, {QStringLiteral("%2%")}, Dataset::AfterFilter::FirstRow);
    ds.setSqlFilter(QString());
    const Listed again = listed(ds);
    EXPECT_EQ(again.rowids, wantAll.rowids);
    EXPECT_EQ(again.total, wantAll.total);
}

INSTANTIATE_TEST_SUITE_P(
    Orders, TextOrderedSearchTest,
    ::testing::Values(
        TextOrderCase{"ByText", "Concepto", "", ""},
        TextOrderCase{"ByTextDescending", "Concepto DESC", "", ""},
        TextOrderCase{"ByTextThenNumber", "Concepto, Numero DESC", "", ""},
        TextOrderCase{"ByTextUnderACondition", "Concepto", "IdTipo = 1", ""},
        // Rows of a condition served by an index come by type, not in the order they were added.
        TextOrderCase{"ByTextDescendingUnderAnIndexedCondition", "Concepto DESC",
                      "IdTipo IN (2, 1)", "CREATE INDEX ixRecibosTipo ON Recibos (IdTipo)"},
        TextOrderCase{"ByAnIndexedNumber", "IdTipo DESC", "",
                      "CREATE INDEX ixRecibosTipo ON Recibos (IdTipo)"},
        // The index orders the rows that tie by another column first.
        TextOrderCase{"ByANumberLeadingAWiderIndex", "IdTipo DESC", "",
                      "CREATE INDEX ixRecibosTipoImporte ON Recibos (IdTipo, Importe DESC)"}),
    [](const auto &param) { return std::string(param.param.name); });

// A list that shows a lookup first finds a row by its key, and letters typed on it find the
// next row whose text begins so, through the file: neither reads nor looks up the rows between.
TEST_F(PagedDatasetTest, RowsAreFoundByKeyAndByTextWithoutReadingTheRowsBetween)
{
    Dataset tipos(conn);
    tipos.setTable(QStringLiteral("Tipos"));
    tipos.open();
    Dataset ds(conn);
    ds.setTable(QStringLiteral("Recibos"));
    ds.addLookupField(QStringLiteral("Tipo"), QStringLiteral("IdTipo"), &tipos,
                      QStringLiteral("IdTipo"), QStringLiteral("Nombre"));
    ds.setFieldOrder({QStringLiteral("Tipo"), QStringLiteral("Concepto")});
    ds.setOrderBy(QStringLiteral("Numero"));
    ds.open();
    // Type-to-find looks among the rows listed so far: the list is read whole first, as it is
    // once the program has waited a moment, however long its first part took on this machine.
    ds.readAllRows();
    ASSERT_EQ(ds.fieldAt(0)->name(), QStringLiteral("Tipo"));

    // Rowid 5 is Numero 2996, far down the list.
    ASSERT_TRUE(ds.locateKey(5));
    EXPECT_EQ(ds.recNo(), kRows - 5);
    EXPECT_EQ(ds.currentKey(), 5);
    EXPECT_LE(ds.loadedRowCount(), 2 * 128);
    EXPECT_FALSE(ds.locateKey(kRows + 1));
    EXPECT_EQ(ds.currentKey(), 5);

    struct Typed {
        const char *field, *text;
        int from, row; // the row found, -1 none
    };
    const Typed typed[] = {
        // Row r is rowid 3000 - r; odd rowids are "Honorario": row 10 is not, row 11 is.
        {"Tipo", "hon", 10, 11},
        {"Tipo", "NUM", 10, 10},
        {"Tipo", "x", 0, -1},
        // "Cuota de José 2997" is rowid 2997, row 3; from row 5 on it is found after wrapping.
        {"Concepto", "cuota de jose 2997", 5, 3},
        {"Concepto", "Cuota 2998", 0, 2},
        {"Concepto", "nada", 0, -1},
        {"Numero", "2999", 0, 2999 - 1},
    };
    for (const Typed &t : typed) {
        const std::optional<int> row =
            ds.findTextFrom(QString::fromLatin1(t.field), QString::fromUtf8(t.text), t.from);
        ASSERT_TRUE(row.has_value()) << t.field << " " << t.text;
        EXPECT_EQ(*row, t.row) << t.field << " " << t.text;
    }
    EXPECT_LE(ds.loadedRowCount(), 2 * 128);
    // An amount is not asked of the file: the grid compares the texts it shows.
    EXPECT_FALSE(ds.findTextFrom(QStringLiteral("Importe"), QStringLiteral("1"), 0));

    // A list in the order its rows were added (row r is rowid r + 1), from a row on and then
    // from the top; the looked-up texts as the file has them after a write.
    Dataset added(conn);
    added.setTable(QStringLiteral("Recibos"));
    added.addLookupField(QStringLiteral("Tipo"), QStringLiteral("IdTipo"), &tipos,
                         QStringLiteral("IdTipo"), QStringLiteral("Nombre"));
    added.open();
    added.readAllRows();
    const auto find = [&](const char *field, const char *text, int from) {
        return added.findTextFrom(QString::fromLatin1(field), QString::fromUtf8(text), from)
            .value_or(-2);
    };
    EXPECT_EQ(find("Tipo", "hon", 11), 12);
    EXPECT_EQ(find("Tipo", "num", 11), 11);
    EXPECT_EQ(find("Concepto", "cuota de josé 6", 2990), 5);
    EXPECT_EQ(find("Concepto", "cuota 2999", 10), 2998);
    EXPECT_EQ(find("Tipo", "socio", 0), -1);
    conn.exec(QStringLiteral("UPDATE Tipos SET Nombre = 'Socio de honor' WHERE IdTipo = 2"));
    tipos.requery();
    // Read again while the program waits, as when the cursor enters the column.
    added.primeTextFind(QStringLiteral("Tipo"));
    QCoreApplication::processEvents();
    EXPECT_EQ(find("Tipo", "socio", 0), 0);
    EXPECT_EQ(find("Tipo", "hon", 0), -1);
    EXPECT_LE(added.loadedRowCount(), 2 * 128);
}

// What a list keeps between readings (the order of a text-ordered list, the rows a lookup read by
// key) belongs to the file as it was when kept: a rollback or another file opened on the same
// connection leaves it behind, and the next search or lookup reads the file as it is.
class KeptReadingsTest : public PagedDatasetTest
{
protected:
    void TearDown() override
    {
        Dataset::setReadingPace({});
        PagedDatasetTest::TearDown();
    }
    // The rows the search lists when the whole table is read again in the order.
    std::vector<qint64> wholeRead(const QString &pattern)
    {
        std::vector<qint64> out;
        Query q(conn,
                QStringLiteral("SELECT rowid FROM Recibos WHERE KVSEARCH(Concepto) LIKE ? "
                               "ORDER BY KVSORTKEY(Concepto), rowid"),
                {pattern});
        while (q.next())
            out.push_back(q.toInt64(0));
        return out;
    }
    const QString search = QStringLiteral("KVSEARCH(Concepto) LIKE ?");
};

TEST_F(KeptReadingsTest, ASearchAfterARollbackListsTheRowsAsTheFileHasThem)
{
    Dataset::setReadingPace({0, 0, 100});
    Dataset ds(conn);
    ds.setTable(QStringLiteral("Recibos"));
    ds.setOrderBy(QStringLiteral("Concepto"));
    ds.open();
    {
        Transaction tr(conn);
        // Row 3 goes last in the order while the transaction lasts, and the list reads it so.
        conn.exec(QStringLiteral("UPDATE Recibos SET Concepto = 'Zzz de José' WHERE rowid = 3"));
        ds.requery();
        ds.setSqlFilter(search, {QStringLiteral("%JOSE%")}, Dataset::AfterFilter::FirstRow);
        ASSERT_EQ(listed(ds).back(), 3);
        tr.rollback();
    }
    ASSERT_EQ(conn.scalar(QStringLiteral("SELECT Concepto FROM Recibos WHERE rowid = 3")),
              QStringLiteral("Cuota de José 3"));
    EXPECT_EQ(listed(ds), wholeRead(QStringLiteral("%JOSE%")));
    for (const char *pattern : {"%JOSE 3%", "%3%"}) {
        ds.setSqlFilter(search, {QString::fromLatin1(pattern)}, Dataset::AfterFilter::FirstRow);
        EXPECT_EQ(listed(ds), wholeRead(QString::fromLatin1(pattern))) << pattern;
    }
}

TEST_F(KeptReadingsTest, ASearchInAnotherFileOpenedOnTheSameConnectionListsThatFilesRows)
{
    // A second file, like the first but with more rows and other texts, made apart.
    const QString other = path(QStringLiteral("otro.kvr"));
    {
        Connection maker;
        ASSERT_TRUE(maker.create(other));
        maker.execScript(QStringLiteral(
            "CREATE TABLE Recibos (IdRecibo INTEGER PRIMARY KEY AUTOINCREMENT, Numero LONG,"
            " Concepto TEXT(40), Importe CURRENCY DEFAULT 0, IdTipo LONG DEFAULT 0);"));
        Transaction tr(maker);
        for (int i = 1; i <= kRows + 500; ++i)
            maker.exec(QStringLiteral("INSERT INTO Recibos (Numero, Concepto) VALUES (?, ?)"),
                       {i, QStringLiteral("Recibo de José %1").arg((i * 7919) % 10007)});
        tr.commit();
    }
    // Each file opened afresh, so that the connection's counts start alike for both.
    conn.close();
    ASSERT_EQ(conn.open(file), OpenResult::Ok);
    Dataset::setReadingPace({0, 0, 100});
    Dataset ds(conn);
    ds.setTable(QStringLiteral("Recibos"));
    ds.setOrderBy(QStringLiteral("Concepto"));
    ds.open();
    ds.setSqlFilter(search, {QStringLiteral("%JOSE%")}, Dataset::AfterFilter::FirstRow);
    ASSERT_EQ(listed(ds), wholeRead(QStringLiteral("%JOSE%")));

    conn.close();
    ASSERT_FALSE(ds.isActive());
    ASSERT_EQ(conn.open(other), OpenResult::Ok);
    ds.open(); // with the search still in force
    const std::vector<qint64> want = wholeRead(QStringLiteral("%JOSE%"));
    ASSERT_EQ(want.size(), std::size_t(kRows + 500));
    EXPECT_EQ(listed(ds), want);
    ds.setSqlFilter(search, {QStringLiteral("%JOSE 1%")}, Dataset::AfterFilter::FirstRow);
    EXPECT_EQ(listed(ds), wholeRead(QStringLiteral("%JOSE 1%")));
}

// A lookup by key that read its row inside a transaction gives the row as the file has it once
// the transaction rolled back, and the other file's row once another file is opened.
TEST_F(KeptReadingsTest, ALookupReadsItsRowAgainAfterARollbackAndInAnotherFile)
{
    Dataset tipos(conn);
    tipos.setTable(QStringLiteral("Tipos"));
    tipos.setReadOnDemand(true);
    tipos.open();
    const auto nombre = [&] {
        return tipos.lookup(QStringLiteral("IdTipo"), 1, QStringLiteral("Nombre")).toString();
    };
    ASSERT_EQ(nombre(), QStringLiteral("Numerario"));
    {
        Transaction tr(conn);
        conn.exec(QStringLiteral("UPDATE Tipos SET Nombre = 'Provisional' WHERE IdTipo = 1"));
        ASSERT_EQ(nombre(), QStringLiteral("Provisional"));
        tr.rollback();
    }
    EXPECT_EQ(nombre(), QStringLiteral("Numerario"));

    const QString other = path(QStringLiteral("otro.kvr"));
    {
        Connection maker;
        ASSERT_TRUE(maker.create(other));
        maker.execScript(QStringLiteral(
            "CREATE TABLE Tipos (IdTipo INTEGER PRIMARY KEY AUTOINCREMENT, Nombre TEXT(20));"
            "INSERT INTO Tipos (Nombre) VALUES ('Fundador');"));
    }
    conn.close();
    ASSERT_EQ(conn.open(other), OpenResult::Ok);
    tipos.open();
    EXPECT_EQ(nombre(), QStringLiteral("Fundador"));
}

// A list read in slices shows the file as it is whatever happens around the reading: a row added
// behind the reading or moved on in its order between two slices, a text that is not valid UTF-8
// (written by another program), an empty text ordered first in a thread that ordered nothing
// before. Each list is compared with the whole reading of the file in its order, then a search
// and a plain refresh after it, and its footer total with the file's.
struct FileAsItIsCase {
    const char *name;
    const char *index;  // made before the list opens
    const char *before; // written before the list opens
    const char *order;  // the list's order
    const char *sorted; // the same order in SQL
    const char *write;  // written between two slices
    bool ownThread;     // the list read in a thread of its own, in one statement
};

class FileAsItIsTest : public PagedDatasetTest, public ::testing::WithParamInterface<FileAsItIsCase>
{
protected:
    void TearDown() override
    {
        Dataset::setReadingPace({});
        PagedDatasetTest::TearDown();
    }
    std::vector<qint64> wholeRead(const QString &where = {}, const QVariantList &params = {})
    {
        std::vector<qint64> out;
        Query q(conn,
                QStringLiteral("SELECT rowid FROM Recibos %1 ORDER BY %2, rowid")
                    .arg(where, QString::fromLatin1(GetParam().sorted)),
                params);
        while (q.next())
            out.push_back(q.toInt64(0));
        return out;
    }
};

TEST_P(FileAsItIsTest, AListReadInSlicesListsWhatTheWholeReadLists)
{
    const FileAsItIsCase &c = GetParam();
    if (*c.index)
        conn.execScript(QString::fromLatin1(c.index));
    if (*c.before)
        conn.execScript(QString::fromLatin1(c.before));
    if (c.ownThread) {
        // In one statement, its first text ordered in that thread.
        std::vector<qint64> got;
        std::thread([&] {
            Dataset ds(conn);
            ds.setTable(QStringLiteral("Recibos"));
            ds.setOrderBy(QString::fromLatin1(c.order));
            ds.open();
            for (int r = 0; r < ds.recordCount(); ++r)
                got.push_back(ds.rowIdAt(r));
        }).join();
        EXPECT_EQ(got, wholeRead());
        return;
    }
    // Slices of 250 index entries or of one value's rows, the first part cut short at once.
    Dataset::setReadingPace({0, 250, 100000, 1000, 1000});
    Dataset ds(conn);
    ds.setTable(QStringLiteral("Recibos"));
    ds.setOrderBy(QString::fromLatin1(c.order));
    ds.addTotalColumns({QStringLiteral("Importe")});
    ds.open();
    // Part way down the list, its reading still in course.
    ds.first();
    for (int i = 0; i < 300 && !ds.eof(); ++i)
        ds.next();
    ASSERT_TRUE(ds.isReadingRows());
    if (*c.write)
        conn.execScript(QString::fromLatin1(c.write));
    EXPECT_EQ(listed(ds), wholeRead());
    EXPECT_TRUE(ds.hasTotals());
    EXPECT_EQ(ds.total(QStringLiteral("Importe")),
              conn.scalar(QStringLiteral("SELECT SUM(Importe) FROM Recibos")).toLongLong());

    const QString search = QStringLiteral("KVSEARCH(Concepto) LIKE ?");
    for (const char *pattern : {"%CUOTA 1%", "%JOSE%"}) {
        ds.setSqlFilter(search, {QString::fromLatin1(pattern)}, Dataset::AfterFilter::FirstRow);
        EXPECT_EQ(listed(ds),
                  wholeRead(QStringLiteral("WHERE ") + search, {QString::fromLatin1(pattern)}))
            << pattern;
        EXPECT_EQ(ds.total(QStringLiteral("Importe")),
                  ds.aggregate(QStringLiteral("SUM(Importe)")).toLongLong())
            << pattern;
    }
    ds.setSqlFilter(QString());
    ds.requery();
    EXPECT_EQ(listed(ds), wholeRead());
}

INSTANTIATE_TEST_SUITE_P(
    Readings, FileAsItIsTest,
    ::testing::Values(
        FileAsItIsCase{"RowAddedBehindATextIndex", "CREATE INDEX ixConcepto ON Recibos (Concepto);",
                       "", "Concepto", "KVSORTKEY(Concepto)",
                       "INSERT INTO Recibos (Numero, Concepto, Importe, IdTipo) "
                       "VALUES (0, 'Cuota 1 bis', 70000, 1);",
                       false},
        FileAsItIsCase{"RowAddedBehindAWiderIndex",
                       "CREATE INDEX ixTipoNumero ON Recibos (IdTipo, Numero);", "", "IdTipo",
                       "IdTipo",
                       "INSERT INTO Recibos (Numero, Concepto, Importe, IdTipo) "
                       "VALUES (0, 'Cuota 1 bis', 70000, 1);",
                       false},
        // The first row listed goes last.
        FileAsItIsCase{"RowMovedOnAlongAnIndex", "CREATE INDEX ixNumero ON Recibos (Numero);", "",
                       "Numero", "Numero", "UPDATE Recibos SET Numero = 5000 WHERE rowid = 3000;",
                       false},
        FileAsItIsCase{"TextNotValidUtf8AlongItsIndex",
                       "CREATE INDEX ixConcepto ON Recibos (Concepto);",
                       "UPDATE Recibos SET Concepto = CAST(X'43756F7461203780' AS TEXT) "
                       "WHERE rowid = 5;",
                       "Concepto", "KVSORTKEY(Concepto)", "", false},
        FileAsItIsCase{"EmptyTextFirstOrderedInAThread", "",
                       "UPDATE Recibos SET Concepto = '' WHERE rowid IN (1, 3);", "Concepto DESC",
                       "KVSORTKEY(Concepto) DESC", "", true}),
    [](const auto &param) { return std::string(param.param.name); });

// The texts of a list by key, as a lookup or a search reads them, read only the columns the text
// needs: the texts are those its rows show, also for a calculated text that reads another column
// on some rows only, read in parts or whole.
TEST_F(PagedDatasetTest, TextsByKeyAreTheTextsTheRowsShow)
{
    Dataset ds(conn);
    ds.setTable(QStringLiteral("Recibos"));
    ds.addCalculatedField(QStringLiteral("Etiqueta"), FieldType::Text, 80,
                          [](const RecordView &r) -> QVariant {
                              if (r.integer(QStringLiteral("IdTipo")) == 2)
                                  return r.text(QStringLiteral("Concepto")) +
                                         QStringLiteral(" nº ") + r.text(QStringLiteral("Numero"));
                              return r.text(QStringLiteral("Concepto"));
                          });
    ds.open();
    for (const char *field : {"Etiqueta", "Concepto", "Importe"}) {
        std::vector<std::pair<qint64, QString>> shown, whole, parts;
        for (int r = 0; r < ds.recordCount(); ++r)
            shown.emplace_back(ds.record(r).integer(QStringLiteral("IdRecibo")),
                               ds.record(r).text(QString::fromLatin1(field)));
        const auto add = [&](std::vector<std::pair<qint64, QString>> &to) {
            return [&to](const QVariant &key, const QString &text) {
                to.emplace_back(key.toLongLong(), text);
            };
        };
        ds.scanTexts(QStringLiteral("IdRecibo"), QString::fromLatin1(field), 0, 0, add(whole));
        for (qint64 after = 0;
             (after = ds.scanTexts(QStringLiteral("IdRecibo"), QString::fromLatin1(field), after,
                                   700, add(parts))) != 0;) {
        }
        EXPECT_EQ(whole, shown) << field;
        EXPECT_EQ(parts, shown) << field;
    }
}
