// A list printed without a template, as the treasurer prints the demo's member list: the
// columns he sees in the grid, each readable, on landscape paper, under the list's title. With
// KV_SHOTS set to a folder, the PDF is left there to look at.
#include "Comunes/FrameMgr.h"
#include "Comunes/MyFramePrint.h"
#include "PdfText.h"
#include "ProgramFixture.h"
#include "app/TableAsociadoFrm.h"
#include "platform/data/Dataset.h"
#include "platform/widgets/DataGrid.h"

#include <QDir>
#include <QFont>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace
{

// The size of the PDF's first page in points, as pdfinfo reads it.
QSizeF pdfPageSize(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {path});
    p.waitForFinished(30000);
    const QString info = QString::fromUtf8(p.readAllStandardOutput());
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+)")).match(info);
    return m.hasMatch() ? QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()) : QSizeF();
}

class ListPrint : public ProgramTest
{
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        // The list prints in a font with an "fi" ligature, as a fresh machine's default font
        // has: the PDF must still read "Oficina".
        QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("DejaVu Sans"));
    }
    void TearDown() override
    {
        QFont::removeSubstitutions(QStringLiteral("Arial"));
        ProgramTest::TearDown();
    }
    // The demo association open in the main window, its member list on screen.
    TTableAsociado *openDemoMembers()
    {
        if (!showDemo())
            return nullptr;
        main->itmAsociados->trigger();
        return qobject_cast<TTableAsociado *>(main->Frames()->ActiveFrame());
    }
};

} // namespace

TEST_F(ListPrint, MemberListPrintsEveryVisibleColumnReadablyOnLandscapeUnderItsTitle)
{
    TTableAsociado *list = openDemoMembers();
    ASSERT_NE(list, nullptr);
    kv::DataGrid *grid = list->DBGrid;
    // The user hides a column and moves another to the front: the print follows.
    auto column = [grid](const QString &field) {
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            if (grid->columnKey(c) == field)
                return c;
        return -1;
    };
    const int email = column(QStringLiteral("Email"));
    const int city = column(QStringLiteral("Poblacion"));
    ASSERT_TRUE(email >= 0 && city >= 0);
    grid->setColumnVisible(email, false);
    grid->moveColumn(city, 0);
    QStringList titles;
    for (int c : grid->visibleColumns())
        titles << grid->columnTitle(c);
    ASSERT_GE(titles.size(), 15);
    ASSERT_EQ(titles.first(), grid->columnTitle(city));

    list->actPrint->trigger();
    auto *print = qobject_cast<TMyFramePrint *>(list->Child());
    ASSERT_NE(print, nullptr);
    EXPECT_GT(print->Layout().pageWidth, print->Layout().pageHeight);
    const QString pdf = path(QStringLiteral("socios.pdf"));
    QString error;
    ASSERT_TRUE(print->ExportPdf(pdf, &error)) << qPrintable(error);
    if (const QString shots = qEnvironmentVariable("KV_SHOTS"); !shots.isEmpty())
        QFile::copy(pdf, QDir(shots).filePath(QStringLiteral("socios.pdf")));
    const QSizeF page = pdfPageSize(pdf);
    EXPECT_NEAR(page.width(), 842, 1); // A4 turned
    EXPECT_NEAR(page.height(), 595, 1);

    const QString text = pdfText(pdf, 1, true);
    for (const QString &title : std::as_const(titles))
        EXPECT_TRUE(QRegularExpression(
                        QStringLiteral("(^|\\s)%1(\\s|$)").arg(QRegularExpression::escape(title)),
                        QRegularExpression::MultilineOption)
                        .match(text)
                        .hasMatch())
            << "column title " << qPrintable(title) << " missing or cut in:\n"
            << qPrintable(text);
    EXPECT_FALSE(text.contains(grid->columnTitle(email)));
    // The title opens the page, above the column headings; the moved column heads the first.
    const QStringList lines = text.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines.first().trimmed(), QStringLiteral("Asociados"));
    EXPECT_TRUE(inOrder(text, {QStringLiteral("Asociados"), titles.first(), titles.at(1)}));

    // The values of the first row are printed whole, not cut to a few letters.
    const kv::data::Dataset &ds = *list->Table;
    int whole = 0;
    for (int c : grid->visibleColumns()) {
        const kv::data::Field *f = &ds.fieldByName(grid->columnKey(c));
        const QString value = ds.record(0).value(f->name()).toString().simplified();
        if (f->type() != kv::data::FieldType::Text || value.size() < 4 || value.size() > 30)
            continue;
        EXPECT_TRUE(text.contains(value)) << qPrintable(f->name()) << ": " << qPrintable(value);
        ++whole;
    }
    EXPECT_GE(whole, 4);
}

TEST_F(ListPrint, NewAssociationsMemberListPrintsEveryValueWhole)
{
    // Five members typed into a new association, printed with the columns as they first show.
    AppObject->cfgMain().WriteLocal(QStringLiteral("ShowWelcome"), false);
    main->resize(1400, 900);
    main->show();
    ASSERT_TRUE(main->OpenDatabase(newFile()));
    const struct {
        const char *nif, *nombre, *apellidos, *direccion, *alta;
    } members[] = {
        {"56789012B", "Francisco", "Fernández Domínguez", "Calle del Doctor Fleming, 125",
         "2026-12-13"},
        {"12345678Z", "María José", "Rodríguez Villanueva", "Avenida de la Constitución, 48",
         "2026-12-01"},
        {"X1234567L", "Ana", "Gil", "Plaza Mayor, 1", "2025-01-31"},
        {"87654321X", "Luis", "Martínez de la Fuente", "Camino de los Almendros, 7", "2024-06-15"},
        {"23456789D", "Eva", "Ruiz", "Calle Real, 3", "2026-02-28"},
    };
    for (const auto &m : members)
        db().exec("INSERT INTO Asociados (NIF, Nombre, Apellidos, Direccion, Alta, IdFormaPago) "
                  "VALUES (?, ?, ?, ?, ?, 1)",
                  {QString::fromUtf8(m.nif), QString::fromUtf8(m.nombre),
                   QString::fromUtf8(m.apellidos), QString::fromUtf8(m.direccion),
                   QString::fromUtf8(m.alta)});
    main->itmAsociados->trigger();
    auto *list = qobject_cast<TTableAsociado *>(main->Frames()->ActiveFrame());
    ASSERT_NE(list, nullptr);
    // Columns narrowed on screen still print their values whole.
    kv::DataGrid *grid = list->DBGrid;
    grid->setStretch(false);
    for (int c : grid->visibleColumns())
        if (QStringList{"NIF", "Apellidos", "Direccion", "Alta"}.contains(grid->columnKey(c)))
            grid->setColumnWidth(c, 30);
    list->actPrint->trigger();
    auto *print = qobject_cast<TMyFramePrint *>(list->Child());
    ASSERT_NE(print, nullptr);
    const QString pdf = path(QStringLiteral("socios.pdf"));
    QString error;
    ASSERT_TRUE(print->ExportPdf(pdf, &error)) << qPrintable(error);
    if (const QString shots = qEnvironmentVariable("KV_SHOTS"); !shots.isEmpty())
        QFile::copy(pdf, QDir(shots).filePath(QStringLiteral("socios-nuevos.pdf")));
    EXPECT_GT(print->Layout().pageWidth, print->Layout().pageHeight);
    const QString text = pdfText(pdf, 1, false).simplified();
    for (const auto &m : members) {
        const QString alta =
            QDate::fromString(QString::fromUtf8(m.alta), Qt::ISODate).toString("dd/MM/yyyy");
        for (const QString &value : {QString::fromUtf8(m.nif), QString::fromUtf8(m.apellidos),
                                     QString::fromUtf8(m.direccion), alta})
            EXPECT_TRUE(text.contains(value)) << qPrintable(value) << " cut in:\n"
                                              << qPrintable(text);
    }
}
