// Templates are written and read back whole; damaged or newer files are refused.
#include "platform/report/RtmFile.h"
#include "tests/support/DiskFull.h"
#include "tests/support/TempDir.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

#include <functional>

using namespace kv::report;

namespace
{

// A 4 by 3 red image encoded in memory as PNG; the round-trip test compares loaded picture bytes
// with a fresh call, so it relies on the same image always encoding to the same bytes.
QByteArray png()
{
    QImage img(4, 3, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

// A template using every kind of element, band and setting.
ReportLayout fullLayout()
{
    // Starts from the empty default and moves settings away from it, with fractional values such
    // as 10.5 and 2.5, so a round trip that rounded numbers or dropped a setting would show.
    ReportLayout l = ReportLayout::emptyDefault();
    l.pageWidth = 148;
    l.pageHeight = 210;
    l.marginLeft = 10.5;
    l.marginBottom = 8;
    l.columns = 3;
    l.columnGap = 2.5;
    l.title.enabled = true;
    l.title.height = 20;
    l.pageFooter.enabled = false;
    // Eleven kinds, each added to the title band 1 lower than the last, so no two elements share a
    // rectangle.
    const ElementKind kinds[] = {
        ElementKind::Text,        ElementKind::Field,      ElementKind::Sum,
        ElementKind::Count,       ElementKind::PageNumber, ElementKind::PageCount,
        ElementKind::PageOfPages, ElementKind::PrintDate,  ElementKind::Line,
        ElementKind::Rectangle,   ElementKind::Picture};
    double y = 0;
    for (ElementKind k : kinds) {
        ReportElement e;
        e.kind = k;
        e.rect = QRectF(1.25, y, 30.5, 4.75);
        // The text holds «», & and <b>, which must be escaped in the XML and come back unchanged;
        // the kind's number makes each text different.
        e.text = QStringLiteral("Año «%1» & <b>").arg(int(k));
        e.field = k == ElementKind::Text ? QString() : QStringLiteral("Importe");
        e.format = DisplayFormat::MoneyNoSymbol;
        e.fontFamily = QStringLiteral("DejaVu Serif");
        e.fontSize = 8.5;
        e.bold = true;
        // Flags vary with the kind's integer value so both states appear; for value 3, italic is 3
        // % 2 = 1 (true), underline is 3 % 3 == 0 (true) and autoHeight is 3 % 2 == 0 (false).
        e.italic = int(k) % 2;
        e.underline = int(k) % 3 == 0;
        e.alignment = Qt::AlignRight | Qt::AlignBottom;
        e.wordWrap = true;
        e.autoHeight = int(k) % 2 == 0;
        e.penWidth = 0.5;
        if (k == ElementKind::Picture)
            e.picture = png();
        l.title.elements.append(e);
        y += 1;
    }
    // A group on "Mes" that starts a new page, with a 7-tall header holding a centred Sum of
    // "Total" and no footer; the band tests later zero this header's height.
    ReportGroup g;
    g.field = QStringLiteral("Mes");
    g.newPage = true;
    g.header.height = 7;
    g.footer.enabled = false;
    ReportElement sum;
    sum.kind = ElementKind::Sum;
    sum.field = QStringLiteral("Total");
    sum.format = DisplayFormat::Money;
    sum.alignment = Qt::AlignHCenter | Qt::AlignVCenter;
    g.header.elements.append(sum);
    // The second group is brace-initialized with a field and false, the remaining members left at
    // their defaults.
    l.groups = {g, ReportGroup{QStringLiteral("Apellidos"), false, {}, {}}};
    return l;
}

} // namespace

class RtmFileTest : public TempDirTest
{
};

// The layout must round-trip three ways: equal by operator==, the picture's bytes identical, and
// the re-serialized XML equal byte for byte.
TEST_F(RtmFileTest, SavedTemplateReadsBackTheSame)
{
    const ReportLayout saved = fullLayout();
    QString error;
    ASSERT_TRUE(
        saveTemplate(path(QStringLiteral("Reports/qryAsociadosDeudores.rtm")), saved, &error))
        << error.toStdString();
    ReportLayout loaded;
    ASSERT_TRUE(
        loadTemplate(path(QStringLiteral("Reports/qryAsociadosDeudores.rtm")), &loaded, &error))
        << error.toStdString();
    EXPECT_TRUE(loaded == saved);
    EXPECT_EQ(loaded.title.elements.last().picture, png());
    EXPECT_EQ(templateToXml(loaded), templateToXml(saved));
}

// A default template is saved first; the larger save then runs out of space after 600 bytes and
// must fail, say so, and leave the first template readable.
TEST_F(RtmFileTest, SavingOnAFullDiskReportsItAndKeepsTheOldTemplate)
{
    const QString file = path(QStringLiteral("plantilla.rtm"));
    QString error;
    ASSERT_TRUE(saveTemplate(file, ReportLayout::emptyDefault(), &error));
    ReportLayout bigger = fullLayout();
    {
        // DiskFullAfter lives only inside this block, so the reload below runs after it is gone.
        const DiskFullAfter full(600);
        EXPECT_FALSE(saveTemplate(file, bigger, &error));
    }
    EXPECT_TRUE(error.contains(QStringLiteral("no queda espacio"))) << error.toStdString();
    ReportLayout loaded;
    ASSERT_TRUE(loadTemplate(file, &loaded, &error)) << error.toStdString();
    EXPECT_TRUE(loaded == ReportLayout::emptyDefault()) << "the old template stays";
}

TEST_F(RtmFileTest, DamagedOrNewerTemplateIsRefusedAndLeavesTheLayoutAlone)
{
    const QByteArray good = templateToXml(fullLayout());
    // Each edit copies the valid XML and replaces one piece; the EXPECT checks the piece exists,
    // so a case never tests the unchanged XML by mistake.
    auto edit = [&](const char *from, const char *to) {
        QByteArray b = good;
        EXPECT_TRUE(b.contains(from)) << from;
        return b.replace(from, to);
    };
    struct Case {
        const char *name;
        QByteArray xml;
        const char *reason;
    };
    // An empty reason only demands that some error is given, since every string contains the empty
    // string; "cut short" is the first half of a valid document and "huge width" is a number that
    // parses but is out of range.
    const Case cases[] = {
        {"empty file", QByteArray(), ""},
        {"not xml", "PK\x03\x04 binary", ""},
        {"cut short", good.left(good.size() / 2), ""},
        {"other xml", "<?xml version=\"1.0\"?><html/>", "no es una plantilla"},
        {"newer version", edit("version=\"1\"", "version=\"2\""), "versión más reciente"},
        {"unknown element", edit("<page ", "<script/><page "), "desconocido"},
        {"unknown kind", edit("kind=\"rectangle\"", "kind=\"sql\""), "desconocido"},
        {"negative height", edit("height=\"20\"", "height=\"-5\""), "no válido"},
        {"huge width", edit("width=\"148\"", "width=\"1e300\""), "no válido"},
        {"bad number", edit("x=\"1.25\"", "x=\"uno\""), "no válido"},
        {"bad picture", edit("<picture>", "<picture>@@@"), "imagen"},
    };
    for (const Case &c : cases) {
        // Each case starts from the empty default and compares against a copy afterwards: a
        // refused template must leave no partly read values behind.
        ReportLayout layout = ReportLayout::emptyDefault();
        const ReportLayout before = layout;
        QString error;
        EXPECT_FALSE(templateFromXml(c.xml, &layout, &error)) << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.reason)))
            << c.name << ": " << error.toStdString();
        EXPECT_TRUE(layout == before) << c.name;
    }
}

// A band that cannot print as drawn is refused naming it: a detail of no height would print
// every row over the last, a band of no height holding elements would print them over the next.
TEST_F(RtmFileTest, ABandOfNoHeightIsRefusedNamingIt)
{
    // Each case changes fullLayout, writes it to XML and loads it, so the check runs on opening a
    // file, not on the layout in memory.
    const struct Case {
        const char *what;
        std::function<void(ReportLayout &)> change;
        const char *reason; // empty: the template is taken
    } cases[] = {
        {"detail of no height", [](ReportLayout &l) { l.detail.height = 0; },
         "la banda «Detalle» no tiene altura"},
        {"detail lower than half a millimetre", [](ReportLayout &l) { l.detail.height = 0.2; },
         "la banda «Detalle» no tiene altura"},
        {"group header of no height with a sum",
         [](ReportLayout &l) { l.groups[0].header.height = 0; },
         "la banda «Cabecera de grupo: Mes» no tiene altura y contiene elementos"},
        {"empty page footer of no height",
         [](ReportLayout &l) {
             // An enabled page footer of height 0 with no elements is accepted: only a band
             // holding elements, or the detail band, needs height.
             l.pageFooter.enabled = true;
             l.pageFooter.height = 0;
         },
         ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ReportLayout broken = fullLayout();
        c.change(broken);
        ReportLayout layout = ReportLayout::emptyDefault();
        QString error;
        const bool taken = templateFromXml(templateToXml(broken), &layout, &error);
        // !*c.reason is true exactly when the reason is the empty string, that is, when the
        // template must be taken.
        EXPECT_EQ(taken, !*c.reason);
        const QString reason = QString::fromUtf8(c.reason);
        // The error must begin with the reason; for an empty reason left(0) is empty, so this line
        // then passes whatever the error holds.
        EXPECT_EQ(error.left(reason.size()), reason);
    }
}

// A template that would print something other than what it shows is refused on opening, naming
// the element and its band; an element that grows with its text may be drawn taller or lower.
TEST_F(RtmFileTest, AnElementOutsideItsBandOrPageIsRefusedNamingIt)
{
    // Builds a field for "Nombre" at the given rectangle; grows sets autoHeight, the one case
    // where a field may be taller than its band.
    const auto nameField = [](double x, double y, double w, double h, bool grows = false) {
        ReportElement e;
        e.kind = ElementKind::Field;
        e.field = QStringLiteral("Nombre");
        e.rect = QRectF(x, y, w, h);
        e.autoHeight = grows;
        return e;
    };
    const struct Case {
        const char *what;
        std::function<void(ReportLayout &)> change;
        const char *reason; // empty: the template is taken
    } cases[] = {
        {"a field 40 mm below its 5 mm band",
         [&](ReportLayout &l) {
             // The field starts at 40 in a 5-tall band, so it begins below the band's bottom edge.
             l.detail.height = 5;
             l.detail.elements = {nameField(0, 40, 30, 4)};
         },
         "el campo «Nombre» está fuera de la banda «Detalle»: empieza a 40,0 mm de su borde "
         "superior y la banda mide 5,0 mm de alto"},
        {"a 60 mm field in a 5 mm band",
         [&](ReportLayout &l) {
             l.detail.height = 5;
             l.detail.elements = {nameField(0, 0, 30, 60)};
         },
         "el campo «Nombre» de la banda «Detalle» mide 60,0 mm de alto y la banda 5,0 mm; no "
         "crece con su texto"},
        {"a field at x = 400 mm",
         [&](ReportLayout &l) {
             // x = 400 is far past fullLayout's 148-wide page.
             l.detail.height = 5;
             l.detail.elements = {nameField(400, 0, 30, 4)};
         },
         "el campo «Nombre» de la banda «Detalle» está fuera de la página"},
        {"a 400 mm page header",
         [](ReportLayout &l) {
             // A 400-tall header cannot fit a page 210 tall.
             l.pageHeader.enabled = true;
             l.pageHeader.height = 400;
         },
         "la banda «Cabecera de página» mide 400,0 mm de alto y no cabe en la página"},
        {"a text past the right edge of its label column",
         [](ReportLayout &l) {
             ReportElement t;
             t.text = QStringLiteral("Saldo");
             // The text ends at 60, outside its column in fullLayout's three-column page, although
             // it would fit the full page width.
             t.rect = QRectF(40, 0, 20, 4);
             l.detail.elements = {t};
         },
         "el texto «Saldo» de la banda «Detalle» está fuera de la página"},
        {"a 60 mm field that grows with its text",
         [&](ReportLayout &l) {
             l.detail.height = 5;
             l.detail.elements = {nameField(0, 0, 30, 60, true)};
         },
         ""},
        {"a field that fills its band",
         [&](ReportLayout &l) {
             l.detail.height = 5;
             // Top 0 plus height 5 ends exactly at the band's 5: an element reaching the bottom
             // edge is accepted.
             l.detail.elements = {nameField(0, 0, 30, 5)};
         },
         ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ReportLayout broken = fullLayout();
        c.change(broken);
        ReportLayout layout = ReportLayout::emptyDefault();
        const ReportLayout before = layout;
        QString error;
        const bool taken = templateFromXml(templateToXml(broken), &layout, &error);
        EXPECT_EQ(taken, !*c.reason) << qPrintable(error);
        const QString reason = QString::fromUtf8(c.reason);
        EXPECT_EQ(error.left(reason.size()), reason);
        // Only a refused template has to leave the layout as it was; a taken one replaces it.
        if (!taken) {
            EXPECT_TRUE(layout == before);
        }
    }
}

TEST_F(RtmFileTest, LoadAndSaveFailuresExplainThemselves)
{
    ReportLayout layout;
    QString error;
    // A missing file fails with a message that starts with the shared read-error prefix.
    EXPECT_FALSE(loadTemplate(path(QStringLiteral("missing.rtm")), &layout, &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("No se puede leer la plantilla de informe")));

    // A report prints from the empty layout without a file (silently) or with a refused one.
    EXPECT_TRUE(loadTemplateOrEmpty(path(QStringLiteral("missing.rtm")), &error) ==
                ReportLayout::emptyDefault());
    EXPECT_TRUE(error.isEmpty());
    QFile newer(path(QStringLiteral("newer.rtm")));
    ASSERT_TRUE(newer.open(QIODevice::WriteOnly));
    // Version 9 is newer than the reader supports, so the template is refused and
    // loadTemplateOrEmpty falls back to the empty layout, this time with an error.
    newer.write(templateToXml(fullLayout()).replace("version=\"1\"", "version=\"9\""));
    newer.close();
    EXPECT_TRUE(loadTemplateOrEmpty(path(QStringLiteral("newer.rtm")), &error) ==
                ReportLayout::emptyDefault());
    EXPECT_TRUE(error.contains(QStringLiteral("versión más reciente")));

    // A folder where the file should go: the save fails and the folder is left alone.
    QFile blocker(path(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.write("x");
    blocker.close();
    EXPECT_FALSE(saveTemplate(path(QStringLiteral("file/sub.rtm")), layout, &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("No se puede guardar la plantilla de informe")));
    ASSERT_TRUE(blocker.open(QIODevice::ReadOnly));
    EXPECT_EQ(blocker.readAll(), "x");
}
