/*
 * Checks that texts set through ReportTexts reach the designer's window title, its action captions
 * and the band titles, that a later setText for the same id replaces the earlier one, and that
 * applyStartupTexts brings back the defaults. The designer is built only after the replacements,
 * which is the order this test relies on.
 */
#include "platform/report/ReportTexts.h"
#include "platform/report/DesignerModel.h"
#include "platform/report/ReportDesigner.h"

#include <QAction>
#include <gtest/gtest.h>

using namespace kv::report;

TEST(ReportTexts, DesignerAndBandsShowTheTextsOfTheTableAndTheLastReplacementWins)
{
    // The texts are global, so the test starts from the startup texts to avoid inheriting
    // replacements made elsewhere.
    ReportTexts::applyStartupTexts();
    const ReportLayout layout = ReportLayout::emptyDefault();
    EXPECT_EQ(bandTitle(layout, {BandKind::Detail, -1}), "Detalle");
    EXPECT_EQ(defaultElement(ElementKind::Text).text, "Texto");

    ReportTexts::setText(ReportTextId::DesignerTitle, QStringLiteral("Diseño"));
    ReportTexts::setText(ReportTextId::DesignerTitle, QStringLiteral("Diseño de listados"));
    ReportTexts::setText(ReportTextId::DetailBand, QStringLiteral("Filas"));
    ReportTexts::setText(ReportTextId::Undo, QStringLiteral("Volver atrás"));
    {
        ReportDesigner d;
        EXPECT_EQ(d.windowTitle(), "Diseño de listados");
        QStringList captions;
        for (const QAction *a : d.findChildren<QAction *>())
            captions << a->text();
        EXPECT_TRUE(captions.contains("Volver atrás"));
        EXPECT_FALSE(captions.contains("Deshacer"));
    }
    // The band title still shows the replacement after the designer is gone: the text belongs to
    // ReportTexts, not to the window.
    EXPECT_EQ(bandTitle(layout, {BandKind::Detail, -1}), "Filas");

    ReportTexts::applyStartupTexts();
    EXPECT_EQ(ReportTexts::text(ReportTextId::DesignerTitle), "Diseñador de informes");
    EXPECT_EQ(bandTitle(layout, {BandKind::Detail, -1}), "Detalle");
}
