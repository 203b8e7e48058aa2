// The engine lays rows out on pages and paints them; these tests read the PDF back as text.
#include "platform/report/ReportEngine.h"
#include "PdfText.h"
#include "platform/core/Money.h"
#include "platform/report/ListLayout.h"
#include "tests/support/TempDir.h"

#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

using namespace kv;
using namespace kv::report;

namespace
{

// Builds a ReportElement from only the members these tests set, leaving the rest at their
// defaults. Callers pass {} for field when the element shows a fixed label in text rather than a
// row value.
ReportElement el(ElementKind kind, QRectF rect, const QString &field = {}, const QString &text = {})
{
    ReportElement e;
    e.kind = kind;
    e.rect = rect;
    e.field = field;
    e.text = text;
    return e;
}

// Fixture on TempDirTest so every PDF goes into a per-test temporary directory, reached through
// path() and tmp.
class ReportEngineTest : public TempDirTest
{
protected:
    QString render(const ReportLayout &layout, const ReportSource &source, int *pages = nullptr)
    {
        // The date is fixed so date elements print a known value; HiddenFieldsNeverReachThePage
        // looks for "12/12/2026". The page count is taken from the laid-out document, before any
        // PDF exists.
        const ReportDocument doc = layoutReport(layout, source, QDate(2026, 12, 12));
        if (pages)
            *pages = doc.pageCount();
        // Every call writes the same out.pdf, so a second render in one test replaces the first.
        const QString file = path(QStringLiteral("out.pdf"));
        QString error;
        EXPECT_TRUE(exportPdf(doc, file, &error)) << error.toStdString();
        return file;
    }
};

// Three rows in two months, with Money stored as its raw value. The fourth field has an empty
// title and a false flag, and every row carries "SECRETO" in it, so a test can check that this
// column never reaches the page.
ReportRows dueItems()
{
    ReportRows rows({{"Mes", "Mes", FieldType::Text},
                     {"Apellidos", "Apellidos", FieldType::Text},
                     {"Total", "Total", FieldType::Money},
                     {"EsCuota", "", FieldType::Text, false}});
    auto add = [&](const char *mes, const char *who, qint64 cents) {
        rows.addRow({QString::fromUtf8(mes), QString::fromUtf8(who),
                     QVariant::fromValue(Money::fromCents(cents).raw()), "SECRETO"});
    };
    // Amounts in cents: 1000 and 2050 give the January subtotal of 3050 (30,50 €); with 123450 the
    // grand total is 126500 (1.265,00 €).
    add("enero 2026", "Pérez", 1000);
    add("enero 2026", "Ruiz", 2050);
    add("febrero 2026", "Gómez", 123450);
    return rows;
}

} // namespace

TEST_F(ReportEngineTest, GroupsPrintHeaderRowsAndFooterSumsInOrder)
{
    ReportLayout l = ReportLayout::emptyDefault();
    l.pageHeader.elements = {el(ElementKind::Text, {0, 0, 80, 6}, {}, "Vencimientos")};
    l.detail.height = 6;
    l.detail.elements = {el(ElementKind::Field, {5, 0, 60, 5}, "Apellidos"),
                         el(ElementKind::Field, {70, 0, 40, 5}, "Total")};
    ReportGroup g;
    g.field = "Mes";
    g.header.height = 7;
    g.header.elements = {el(ElementKind::Field, {0, 0, 60, 6}, "Mes")};
    g.footer.height = 7;
    // The Sum label is printed before the formatted sum, which gives "Total mes: 30,50 €" in the
    // expected text.
    g.footer.elements = {el(ElementKind::Sum, {70, 0, 60, 6}, "Total", "Total mes: ")};
    l.groups = {g};
    l.summary.enabled = true;
    l.summary.height = 8;
    l.summary.elements = {el(ElementKind::Sum, {70, 0, 60, 6}, "Total", "Total: "),
                          el(ElementKind::Count, {0, 0, 40, 6}, {}, "Recibos: ")};
    const ReportRows rows = dueItems();
    // inOrder only checks that these strings appear in this order. Other text may sit between
    // them, such as the summary count.
    const QString text = pdfText(render(l, rows));
    EXPECT_TRUE(inOrder(text, {"Vencimientos", "enero 2026", "Pérez", "10,00 €", "Ruiz", "20,50 €",
                               "Total mes: 30,50 €", "febrero 2026", "Gómez", "1.234,50 €",
                               "Total mes: 1.234,50 €", "Total: 1.265,00 €"}))
        << text.toStdString();
    EXPECT_TRUE(text.contains("Recibos: 3"));
    // The detail band shows no Mes element, so the month appears only in the group header. Finding
    // it once shows the header prints once per group, not once per row.
    EXPECT_EQ(text.count("enero 2026"), 1);
}

TEST_F(ReportEngineTest, NestedGroupsCloseInnerBeforeOuterWithTheirOwnSums)
{
    ReportRows rows({{"Actividad", "", FieldType::Text},
                     {"Tarifa", "", FieldType::Text},
                     {"Cantidad", "", FieldType::Integer}});
    rows.addRow({"Judo", "Infantil", 1});
    rows.addRow({"Judo", "Infantil", 2});
    rows.addRow({"Judo", "Adultos", 4});
    // Yoga is a new outer value, so the outer group breaks, and because that also breaks the inner
    // group, "Adultos" gets a fresh header and its own sum.
    rows.addRow({"Yoga", "Adultos", 8}); // same tariff name, new activity: both groups break
    ReportLayout l = ReportLayout::emptyDefault();
    l.pageHeader.enabled = l.pageFooter.enabled = false;
    l.detail.elements = {el(ElementKind::Field, {0, 0, 20, 5}, "Cantidad")};
    // Groups are appended outer first, so Actividad encloses Tarifa.
    for (const char *field : {"Actividad", "Tarifa"}) {
        ReportGroup g;
        g.field = field;
        // Text on a Field element is a prefix, so a group header prints "+" followed by the value.
        g.header.elements = {el(ElementKind::Field, {0, 0, 40, 5}, field, "+")};
        g.footer.elements = {
            el(ElementKind::Sum, {0, 0, 40, 5}, "Cantidad", QString("-%1 ").arg(field))};
        l.groups.append(g);
    }
    // Called without a date. The test reads the placed texts straight from the document, so no PDF
    // is written.
    const ReportDocument doc = layoutReport(l, rows);
    QStringList all;
    for (int p = 0; p < doc.pageCount(); ++p)
        all += doc.pageTexts(p);
    // Traced: Judo/Infantil rows 1 and 2 close with -Tarifa 3; Judo/Adultos 4 closes with -Tarifa
    // 4; then -Actividad 1+2+4 = 7 closes Judo. Yoga opens both groups and closes each with 8.
    EXPECT_EQ(all.join(' ').toStdString(),
              "+Judo +Infantil 1 2 -Tarifa 3 +Adultos 4 -Tarifa 4 -Actividad 7 "
              "+Yoga +Adultos 8 -Tarifa 8 -Actividad 8");
}

TEST_F(ReportEngineTest, LongListBreaksPagesKeepingEveryRowOnceWithPageNumbersAndPageSums)
{
    ReportRows rows({{"Nombre", "", FieldType::Text}, {"Cuota", "", FieldType::Integer}});
    // A 10 mm detail band over 120 rows is enough to force several pages; ASSERT_GT below confirms
    // it.
    const int n = 120;
    for (int i = 1; i <= n; ++i)
        rows.addRow({QStringLiteral("Fila%1").arg(i, 3, 10, QChar('0')), 1});
    ReportLayout l = ReportLayout::emptyDefault();
    l.detail.height = 10;
    l.detail.elements = {el(ElementKind::Field, {0, 0, 50, 5}, "Nombre")};
    l.pageHeader.elements = {el(ElementKind::Text, {0, 0, 50, 5}, {}, "Cabecera")};
    // Every Cuota is 1, so the footer's page sum equals the number of rows printed on that page.
    l.pageFooter.elements = {el(ElementKind::PageOfPages, {150, 0, 45, 5}),
                             el(ElementKind::Sum, {0, 0, 60, 5}, "Cuota", "En esta página: ")};
    int pages = 0;
    const QString file = render(l, rows, &pages);
    ASSERT_GT(pages, 1);
    // The engine's count and the count of form feeds in the PDF must agree.
    EXPECT_EQ(pdfPageCount(file), pages);

    int seen = 0;
    const QRegularExpression rowRe(QStringLiteral("Fila(\\d{3})"));
    for (int p = 1; p <= pages; ++p) {
        const QString text = pdfText(file, p);
        EXPECT_TRUE(text.contains("Cabecera"));
        EXPECT_TRUE(text.contains(QStringLiteral("Página %1 de %2").arg(p).arg(pages)));
        int onPage = 0;
        // Each match must be exactly the next number, so a row that is repeated, skipped or moved
        // to the wrong page fails here.
        for (auto it = rowRe.globalMatch(text); it.hasNext(); ++onPage)
            EXPECT_EQ(it.next().captured(1).toInt(), ++seen) << "page " << p;
        // onPage counts the rows found on this page, so the footer sum has to match the rows
        // actually placed there.
        EXPECT_TRUE(text.contains(QStringLiteral("En esta página: %1").arg(onPage)))
            << text.toStdString();
    }
    EXPECT_EQ(seen, n);
}

TEST_F(ReportEngineTest, TitleOpensTheFirstPageAboveTheColumnHeadingsOfEveryPage)
{
    ReportRows rows({{"Nombre", "", FieldType::Text}});
    for (int i = 1; i <= 80; ++i)
        rows.addRow({QStringLiteral("Fila%1").arg(i)});
    ReportLayout l = ReportLayout::emptyDefault();
    l.title.enabled = true;
    l.title.height = 12;
    l.title.elements = {el(ElementKind::Text, {0, 0, 80, 8}, {}, "Listado de socios")};
    l.pageHeader.elements = {el(ElementKind::Text, {0, 0, 50, 5}, {}, "Nombre")};
    l.detail.height = 6;
    l.detail.elements = {el(ElementKind::Field, {0, 0, 50, 5}, "Nombre")};
    const ReportDocument doc = layoutReport(l, rows);
    ASSERT_GE(doc.pageCount(), 2);
    // top() returns -1 when no item on the page has that exact text, which lets a negative result
    // show that the item is absent.
    auto top = [&doc](int page, const QString &text) {
        for (const PlacedItem &item : doc.pages[page].items)
            if (item.text == text)
                return item.rect.top();
        return -1.0;
    };
    EXPECT_GE(top(0, "Listado de socios"), 0);
    // The title band is 12 mm tall, so the page header must start at least that far below the
    // title's top; 1e-6 allows for rounding.
    EXPECT_GE(top(0, "Nombre"), top(0, "Listado de socios") + 12 - 1e-6);
    EXPECT_GT(top(0, "Fila1"), top(0, "Nombre"));
    // Later pages repeat the column headings at the top, without the title.
    EXPECT_LT(top(1, "Listado de socios"), 0);
    // Without the title, the repeated heading starts right at the top margin.
    EXPECT_NEAR(top(1, "Nombre"), l.marginTop, 1e-6);
    const QString text = pdfText(render(l, rows), 1);
    EXPECT_TRUE(inOrder(text, {"Listado de socios", "Nombre", "Fila1"})) << text.toStdString();
}

TEST(ListLayout, PlainListTurnsToLandscapeThenWrapsRowsWithoutSqueezingColumns)
{
    struct Case {
        int columns; // of 20 mm each
        bool landscape;
        int lines; // per row
    };
    // At 20 mm each, 3 and 9 columns (60 and 180 mm) fit portrait, 14 (280 mm) needs landscape,
    // and 40 (800 mm) does not fit even across landscape, so rows wrap onto 3 lines.
    for (const Case &c :
         {Case{3, false, 1}, Case{9, false, 1}, Case{14, true, 1}, Case{40, true, 3}}) {
        QVector<SourceField> fields;
        QVector<ListColumn> columns;
        for (int i = 0; i < c.columns; ++i) {
            fields.append({QStringLiteral("C%1").arg(i), QStringLiteral("Col %1").arg(i)});
            columns.append({QStringLiteral("C%1").arg(i), {}, 20, {}});
        }
        const ReportLayout l = makeListLayout(ReportRows(fields), columns, QStringLiteral("Lista"));
        SCOPED_TRACE(c.columns);
        EXPECT_EQ(l.pageWidth > l.pageHeight, c.landscape);
        // A wrapped layout holds exactly one element more than its columns. That element is not a
        // Field, so the loop below skips it.
        ASSERT_EQ(l.detail.elements.count(), c.columns + (c.lines > 1 ? 1 : 0));
        QSet<double> tops;
        for (const ReportElement &e : l.detail.elements) {
            if (e.kind != ElementKind::Field)
                continue;
            tops.insert(e.rect.top());
            // Columns may shrink, but none below 15 mm, and none may pass the printable width.
            EXPECT_GE(e.rect.width(), 15 - 1e-6) << e.field.toStdString();
            EXPECT_LE(e.rect.right(), l.printableWidth() + 1e-6) << e.field.toStdString();
        }
        // Distinct tops among the Field elements equal the lines per row: one when the row fits,
        // three for 40 columns.
        EXPECT_EQ(tops.size(), c.lines);
        EXPECT_TRUE(l.title.enabled);
    }
}

TEST_F(ReportEngineTest, AddressLabelsFillColumnsAcrossThenDown)
{
    ReportRows rows({{"Nombre", "", FieldType::Text}, {"Poblacion", "", FieldType::Text}});
    const QStringList names = {"Ana", "Benito", "Carla", "David", "Elena", "Fermín", "Gloria"};
    for (const QString &name : names)
        rows.addRow({name, "Sevilla"});
    ReportLayout l = ReportLayout::emptyDefault();
    l.pageHeader.enabled = l.pageFooter.enabled = false;
    l.columns = 3;
    l.columnGap = 3;
    // A 36 mm band per label, in three columns 3 mm apart; the test expects seven labels to fill
    // rows of three.
    l.detail.height = 36;
    l.detail.elements = {el(ElementKind::Field, {2, 2, 60, 5}, "Nombre"),
                         el(ElementKind::Field, {2, 8, 60, 5}, "Poblacion")};
    // The -layout mode keeps labels that share a row on one text line, which makes the
    // across-then-down order visible.
    const QStringList lines = pdfText(render(l, rows), 1, true).split('\n', Qt::SkipEmptyParts);
    QStringList nameLines;
    for (const QString &line : lines)
        if (!line.contains("Sevilla") && !line.simplified().isEmpty())
            nameLines.append(line.simplified());
    // Lines naming Sevilla are dropped, so only the name lines remain: seven names give rows of 3,
    // 3 and 1.
    EXPECT_EQ(nameLines.join('|').toStdString(), "Ana Benito Carla|David Elena Fermín|Gloria");
}

TEST_F(ReportEngineTest, HiddenFieldsNeverReachThePage)
{
    const ReportRows rows = dueItems();
    // The default layout never shows the hidden field, so the element appended next is the only
    // way it could reach the page.
    ReportLayout l = makeDefaultLayout(rows);
    // A template made elsewhere may still name the hidden field.
    l.detail.elements.append(el(ElementKind::Field, {150, 0, 40, 5}, "EsCuota"));
    const QString text = pdfText(render(l, rows), 1, true);
    EXPECT_FALSE(text.contains("SECRETO"));
    EXPECT_FALSE(text.contains("EsCuota"));
    EXPECT_TRUE(inOrder(text, {"Mes", "Apellidos", "Total", "enero 2026", "Pérez", "10,00 €"}))
        << text.toStdString();
    // 1000 + 2050 + 123450 cents shows that the default layout sums the Money column.
    EXPECT_TRUE(text.contains("1.265,00 €")) << "default layout sums money columns";
    EXPECT_TRUE(text.contains("12/12/2026"));
    EXPECT_TRUE(text.contains("Página 1 de 1"));
}

TEST_F(ReportEngineTest, EmptySourcePrintsOnePageWithItsBands)
{
    ReportRows rows({{"Nombre", "Nombre", FieldType::Text}});
    int pages = 0;
    // Even with no rows the default layout prints its bands, including the record count of 0 and
    // the page number.
    const QString text = pdfText(render(makeDefaultLayout(rows), rows, &pages));
    EXPECT_EQ(pages, 1);
    EXPECT_TRUE(inOrder(text, {"Nombre", "Registros: 0", "Página 1 de 1"})) << text.toStdString();
}

TEST_F(ReportEngineTest, MemoTallerThanThePageStillEndsAndGrowsItsRow)
{
    ReportRows rows({{"Nota", "", FieldType::Memo}, {"Nombre", "", FieldType::Text}});
    QString memo;
    // 300 lines make a note taller than a whole page; the test checks that layout still finishes.
    for (int i = 0; i < 300; ++i)
        memo += QStringLiteral("línea %1 de una nota muy larga\n").arg(i);
    rows.addRow({"corta", "Primero"});
    rows.addRow({memo, "Segundo"});
    rows.addRow({"corta", "Tercero"});
    ReportLayout l = ReportLayout::emptyDefault();
    l.detail.height = 6;
    ReportElement note = el(ElementKind::Field, {40, 0, 100, 5}, "Nota");
    // autoHeight lets this element, and with it the row, grow to fit its text.
    note.autoHeight = true;
    l.detail.elements = {el(ElementKind::Field, {0, 0, 35, 5}, "Nombre"), note};
    const ReportDocument doc = layoutReport(l, rows);
    ASSERT_GE(doc.pageCount(), 2);
    // The long note moves to a page of its own; the next row follows it.
    EXPECT_TRUE(doc.pageTexts(0).contains("Primero"));
    EXPECT_FALSE(doc.pageTexts(0).contains("Segundo"));
    EXPECT_TRUE(doc.pageTexts(doc.pageCount() - 1).contains("Tercero"));
    // A short memo grows nothing.
    const ReportPage &first = doc.pages[0];
    double noteHeight = 0;
    for (const PlacedItem &item : first.items)
        if (item.text == "corta")
            noteHeight = item.rect.height();
    // The short note's placed rect is 6 mm tall, the band height, not the element's 5 mm and not
    // grown.
    EXPECT_NEAR(noteHeight, 6, 0.01);
}

TEST(FormatValue, ShowsValuesInSpanishFormats)
{
    struct Case {
        QVariant value;
        FieldType type;
        DisplayFormat format;
        const char *expected;
    };
    // Money prints with "." thousands and "," decimals; a DateTime at midnight shows only the
    // date; Integer prints no thousands separator under Auto but gets one under the Integer
    // format; a null QVariant prints as empty.
    const Case cases[] = {
        {qlonglong(Money::fromCents(123450).raw()), FieldType::Money, DisplayFormat::Auto,
         "1.234,50 €"},
        {qlonglong(Money::fromCents(-1).raw()), FieldType::Money, DisplayFormat::Auto, "-0,01 €"},
        {qlonglong(Money::fromCents(123450).raw()), FieldType::Money, DisplayFormat::MoneyNoSymbol,
         "1.234,50"},
        {1234.5, FieldType::Number, DisplayFormat::Money, "1.234,50 €"},
        {QDate(2010, 1, 5), FieldType::Date, DisplayFormat::Auto, "05/01/2010"},
        {QDateTime(QDate(2010, 1, 5), QTime(0, 0)), FieldType::DateTime, DisplayFormat::Auto,
         "05/01/2010"},
        {QDateTime(QDate(2010, 1, 5), QTime(17, 42)), FieldType::DateTime, DisplayFormat::Auto,
         "05/01/2010 17:42"},
        {QDateTime(QDate(2010, 1, 5), QTime(17, 42)), FieldType::DateTime, DisplayFormat::Date,
         "05/01/2010"},
        {QTime(9, 5), FieldType::Time, DisplayFormat::Auto, "09:05"},
        {true, FieldType::Boolean, DisplayFormat::Auto, "Sí"},
        {qlonglong(12345), FieldType::Integer, DisplayFormat::Auto, "12345"},
        {qlonglong(12345), FieldType::Integer, DisplayFormat::Integer, "12.345"},
        {QVariant(), FieldType::Money, DisplayFormat::Auto, ""},
        {QString("abc"), FieldType::Text, DisplayFormat::Auto, "abc"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(formatValue(c.value, c.type, c.format).toStdString(), c.expected)
            << c.value.toString().toStdString();
}

namespace
{

// Rows in groups of 7 by month with a money amount; a layout that uses every running sum: a
// title counting the rows, group headers summing ahead, group footers, page sums and numbers,
// a running report sum on each row and a summary.
struct StreamFixture {
    // Row i has Importe i cents and the month index (i-1)/7, padded to four digits: rows 1–7 fall
    // in "Mes 0000", rows 8–14 in "Mes 0001", and so on.
    explicit StreamFixture(int n)
    {
        for (int i = 1; i <= n; ++i)
            rows.addRow({QStringLiteral("Mes %1").arg((i - 1) / 7, 4, 10, QChar('0')),
                         QStringLiteral("Fila%1").arg(i, 5, 10, QChar('0')),
                         QVariant::fromValue(Money::fromCents(i).raw())});
        layout = ReportLayout::emptyDefault();
        layout.title.enabled = true;
        layout.summary.enabled = true;
        // A Count in the title prints the total on the first page, before any later row is laid
        // out.
        layout.title.elements = {el(ElementKind::Count, {0, 0, 60, 5}, {}, "Filas: ")};
        layout.pageHeader.elements = {el(ElementKind::Text, {0, 0, 50, 5}, {}, "Cabecera")};
        layout.detail.height = 6;
        layout.detail.elements = {el(ElementKind::Field, {0, 0, 50, 5}, "Nombre"),
                                  el(ElementKind::Sum, {60, 0, 50, 5}, "Importe", "Acumulado ")};
        ReportGroup g;
        g.field = "Mes";
        g.header.height = 7;
        // A Sum in the group header needs the group's total before its rows are printed.
        g.header.elements = {el(ElementKind::Field, {0, 0, 50, 5}, "Mes"),
                             el(ElementKind::Sum, {60, 0, 50, 5}, "Importe", "Grupo ")};
        g.footer.height = 7;
        g.footer.elements = {el(ElementKind::Count, {0, 0, 50, 5}, {}, "Filas del grupo ")};
        layout.groups = {g};
        layout.pageFooter.elements = {el(ElementKind::PageOfPages, {150, 0, 45, 5}),
                                      el(ElementKind::Sum, {0, 0, 60, 5}, "Importe", "Página: ")};
        layout.summary.elements = {el(ElementKind::Sum, {0, 0, 60, 5}, "Importe", "Total: ")};
    }
    // Fields are in the same order as the values passed to addRow above.
    ReportRows rows{{{"Mes", "", FieldType::Text},
                     {"Nombre", "", FieldType::Text},
                     {"Importe", "", FieldType::Money}}};
    ReportLayout layout;
};

} // namespace

TEST_F(ReportEngineTest, StreamedPagesAreTheWholeLayoutsPagesInAnyOrderCountedOrNot)
{
    const StreamFixture f(600);
    const ReportDocument whole = layoutReport(f.layout, f.rows, QDate(2026, 12, 12));
    ASSERT_GT(whole.pageCount(), 10);

    // Before the count has gone far, pages are the same but for the count, not known yet.
    PagedReport partial(f.layout, f.rows, QDate(2026, 12, 12));
    // count(100) returns false while counting has not reached the end, and until then pageCount()
    // reports -1.
    EXPECT_FALSE(partial.count(100));
    EXPECT_EQ(partial.pageCount(), -1);
    EXPECT_LT(partial.knownPages(), whole.pageCount());
    const int known = partial.knownPages();
    // Pages are read backwards to show that a page can be laid out without reading its
    // predecessors in order.
    for (int p = known - 1; p >= 0; --p) {
        QStringList expected = whole.pageTexts(p);
        // Until the total is known, "Página p de N" prints "…" in place of N; all other text must
        // already match the whole layout.
        expected.replaceInStrings(QStringLiteral(" de %1").arg(whole.pageCount()),
                                  QStringLiteral(" de …"));
        EXPECT_EQ(partial.pageTexts(p), expected) << "page " << p;
    }

    PagedReport report(f.layout, f.rows, QDate(2026, 12, 12));
    // Once countAll() succeeds, the page count and each page's texts equal the whole document's.
    ASSERT_TRUE(report.countAll());
    EXPECT_EQ(report.pageCount(), whole.pageCount());
    // Every third page, taken from the end backwards.
    for (int p = report.pageCount() - 1; p >= 0; p -= 3)
        EXPECT_EQ(report.pageTexts(p), whole.pageTexts(p)) << "page " << p;
    // Asking for the page just past the last gives an empty page rather than content.
    EXPECT_TRUE(report.page(report.pageCount()).items.isEmpty());
}

TEST_F(ReportEngineTest, StreamedPdfOfThousandsOfRowsHoldsEachRowOnceWithRightPageNumbers)
{
    const int n = 3000;
    const StreamFixture f(n);
    PagedReport report(f.layout, f.rows);
    const QString file = path(QStringLiteral("largo.pdf"));
    QString error;
    int calls = 0;
    // The progress callback gets 1-based pages in order, and the total is already known. Returning
    // true keeps the export going.
    ASSERT_TRUE(exportPdf(report, file, &error, [&](int done, int total) {
        EXPECT_EQ(done, ++calls);
        EXPECT_EQ(total, report.pageCount());
        return true;
    })) << qPrintable(error);
    const int pages = report.pageCount();
    EXPECT_EQ(calls, pages);

    const QStringList sheets = pdfText(file).split(QChar('\f'));
    // A form feed follows every page, so splitting leaves one empty piece after the last page.
    ASSERT_EQ(sheets.size(), pages + 1); // a form feed ends every page
    const QRegularExpression rowRe(QStringLiteral("Fila(\\d{5})"));
    int seen = 0;
    for (int p = 0; p < pages; ++p) {
        EXPECT_TRUE(sheets[p].contains(QStringLiteral("Página %1 de %2").arg(p + 1).arg(pages)))
            << "page " << p + 1;
        for (auto it = rowRe.globalMatch(sheets[p]); it.hasNext();)
            ASSERT_EQ(it.next().captured(1).toInt(), ++seen) << "page " << p + 1;
    }
    EXPECT_EQ(seen, n);
    // The title on page 1 must already count all 3000 rows.
    EXPECT_TRUE(sheets[0].contains(QStringLiteral("Filas: %1").arg(n)));
    // Amounts run 1..n cents, so the total is n(n+1)/2: for n = 3000, 3000·3001/2 = 4,501,500
    // cents.
    const qint64 total = qint64(n) * (n + 1) / 2;
    EXPECT_TRUE(sheets[pages - 1].contains("Total: " + Money::fromCents(total).toSpanish()))
        << qPrintable(sheets[pages - 1]);
}

TEST_F(ReportEngineTest, StoppedPdfLeavesNoNewFileAndTheOldOneAsItWas)
{
    const StreamFixture f(1000);
    PagedReport report(f.layout, f.rows);
    const QString fresh = path(QStringLiteral("nuevo.pdf"));
    const QString old = path(QStringLiteral("viejo.pdf"));
    {
        QFile before(old);
        ASSERT_TRUE(before.open(QIODevice::WriteOnly));
        before.write("contenido anterior");
    }
    for (const QString &file : {fresh, old}) {
        QString error;
        bool cancelled = false;
        EXPECT_FALSE(exportPdf(
            report, file, &error, [](int done, int) { return done < 3; }, &cancelled));
        EXPECT_TRUE(cancelled);
        EXPECT_TRUE(error.contains("cancelado")) << qPrintable(error);
        // After each stopped export, only the old file is left in the directory: no new file and
        // nothing else.
        EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files), QStringList{"viejo.pdf"});
    }
    EXPECT_FALSE(QFile::exists(fresh));
    QFile after(old);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    // The stopped export left the old file's bytes unchanged.
    EXPECT_EQ(after.readAll(), "contenido anterior");
}
