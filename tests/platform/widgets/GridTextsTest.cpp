/*
 * Checks that the column chooser of a DataGrid takes its window title, label and button texts from
 * the shared GridTexts table, and that a text set in that table is what the next dialog shows. The
 * test sets the table to its startup texts, builds a chooser and reads its widgets, then replaces
 * one text twice and builds a new chooser. It ends by going back to the startup texts.
 */
#include "platform/widgets/GridTexts.h"
#include "platform/widgets/ColumnChooser.h"
#include "platform/widgets/DataGrid.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <gtest/gtest.h>

using kv::GridTextId;
namespace GridTexts = kv::GridTexts;

namespace
{

// Collects the text of every QPushButton below the dialog, at any depth, so buttons inside a
// QDialogButtonBox are included.
QStringList buttonTexts(const QDialog &dlg)
{
    QStringList texts;
    for (const QPushButton *b : dlg.findChildren<QPushButton *>())
        texts << b->text();
    return texts;
}

} // namespace

TEST(GridTexts, ColumnChooserShowsTheTextsOfTheTableAndTheLastReplacementWins)
{
    QStandardItemModel model(1, 2);
    kv::DataGrid grid;
    grid.setModel(&model);

    // Sets every text to its startup value first, so a replacement left by another test cannot
    // change what this dialog shows.
    GridTexts::applyStartupTexts();
    {
        kv::ColumnChooser dlg(&grid);
        EXPECT_EQ(dlg.windowTitle(), "Columnas");
        const QStringList buttons = buttonTexts(dlg);
        for (const char *text : {"Subir", "Bajar", "Aceptar", "Cancelar", "&Aplicar", "A&yuda"})
            EXPECT_TRUE(buttons.contains(QString::fromUtf8(text))) << text;
        ASSERT_NE(dlg.findChild<QLabel *>(), nullptr);
        EXPECT_EQ(dlg.findChild<QLabel *>()->text(), "&Columnas visibles");
    }

    // Two replacements of the same text in a row: only the later one may reach a dialog built
    // afterwards.
    GridTexts::setText(GridTextId::Apply, QStringLiteral("Aplicar ya"));
    GridTexts::setText(GridTextId::Apply, QStringLiteral("A&plicar ahora"));
    {
        kv::ColumnChooser dlg(&grid);
        EXPECT_TRUE(buttonTexts(dlg).contains("A&plicar ahora"));
        EXPECT_FALSE(buttonTexts(dlg).contains("&Aplicar"));
    }
    // Puts the startup texts back so later tests see "&Aplicar" again.
    GridTexts::applyStartupTexts();
    EXPECT_EQ(GridTexts::text(GridTextId::Apply), "&Aplicar");
}
