// The designer: edits through its model with undo, the mouse on its canvas, and the window.
#include "platform/report/DesignerCanvas.h"
#include "platform/report/ReportDesigner.h"
#include "platform/report/RtmFile.h"
#include "tests/support/TempDir.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace kv::report;

namespace
{

ReportRows sourceWithHiddenField()
{
    return ReportRows({{"Nombre", "Nombre", FieldType::Text},
                       {"Total", "Total", FieldType::Money},
                       {"EsCuota", "", FieldType::Integer, false},
                       {"Tipo", "Tipo", FieldType::Text}});
}

// Shared targets for the tests below: the detail band and the page header, both with -1 as the
// second value.
const BandRef kDetail{BandKind::Detail, -1};
const BandRef kHeader{BandKind::PageHeader, -1};

} // namespace

// Four steps (add, move, bold, delete) are undone in reverse order; the modified flag follows the
// stack, so it is false again once the layout matches the empty one taken before the first edit.
TEST(DesignerModel, EditsAreUndoneAndRedoneStepByStepAndTrackTheModifiedFlag)
{
    DesignerModel m;
    m.setFields(sourceWithHiddenField());
    QSignalSpy modified(&m, &DesignerModel::modifiedChanged);
    const ReportLayout empty = m.layout();
    EXPECT_FALSE(m.isModified());

    // With the last argument true, the test expects a title element in the page header besides the
    // field in the detail band; the new element also becomes the only selection.
    const int id = m.addField(kDetail, "Total", {10, 2}, true);
    ASSERT_NE(id, 0);
    EXPECT_TRUE(m.isModified());
    EXPECT_EQ(modified.count(), 1);
    EXPECT_EQ(m.selection(), QList<int>{id});
    ASSERT_EQ(m.layout().pageHeader.elements.size(), 1) << "the field's title goes above it";
    EXPECT_EQ(m.layout().pageHeader.elements[0].text, "Total");
    EXPECT_TRUE(m.layout().detail.elements[0].alignment & Qt::AlignRight) << "money aligns right";

    // A relative move: (10, 2) plus (5, 1) puts the top left at (15, 3).
    EXPECT_TRUE(m.moveSelection({5, 1}));
    EXPECT_EQ(m.element(id)->rect.topLeft(), QPointF(15, 3));
    EXPECT_TRUE(m.changeSelection([](ReportElement &e) { e.bold = true; }, "Negrita"));
    EXPECT_TRUE(m.deleteSelection());
    EXPECT_EQ(m.element(id), nullptr);
    EXPECT_TRUE(m.selection().isEmpty());

    QUndoStack *undo = m.undoStack();
    undo->undo(); // delete
    // Undoing the delete brings back the element with the same id and the bold set by the step
    // before it.
    ASSERT_NE(m.element(id), nullptr);
    EXPECT_TRUE(m.element(id)->bold);
    undo->undo(); // bold
    undo->undo(); // move
    EXPECT_EQ(m.element(id)->rect.topLeft(), QPointF(10, 2));
    undo->undo(); // add
    // Undoing the add removes both the detail field and its page-header title in one step.
    EXPECT_TRUE(m.layout() == empty);
    EXPECT_FALSE(m.isModified());
    // Redo replays the add only, so the element is back at (10, 2), not (15, 3).
    undo->redo();
    EXPECT_EQ(m.element(id)->rect.topLeft(), QPointF(10, 2));
    EXPECT_TRUE(m.isModified());
    // Clears the flag without touching the stack; the redo step stays available.
    m.setUnmodified();
    EXPECT_FALSE(m.isModified());
}

TEST(DesignerModel, ElementsStayInsideTheirBandAndFieldsMustBeVisible)
{
    DesignerModel m;
    m.setFields(sourceWithHiddenField());
    // Only three of the four columns are offered: the one with an empty title and a false last
    // value is left out.
    EXPECT_EQ(m.fields().size(), 3);
    EXPECT_EQ(m.addField(kDetail, "EsCuota", {0, 0}), 0) << "hidden fields are not offered";
    EXPECT_EQ(m.addField(kDetail, "NoExiste", {0, 0}), 0);

    const int id = m.addElement(kDetail, defaultElement(ElementKind::Text));
    const double width = m.layout().printableWidth();
    // An oversized move is clamped rather than refused: the right edge stops at the printable
    // width and the bottom at the band height.
    m.moveSelection({1000, 1000});
    const QRectF r = m.element(id)->rect;
    EXPECT_DOUBLE_EQ(r.right(), width);
    EXPECT_DOUBLE_EQ(r.bottom(), m.layout().detail.height);
    EXPECT_FALSE(m.moveSelection({5, 5})) << "already in the corner: no step recorded";

    // The band cannot shrink above its lowest element.
    EXPECT_TRUE(m.setBandHeight(kDetail, 20));
    // Asking for 1 is accepted but clamped, so the height ends at the element's bottom, which was
    // the band height before it was raised to 20.
    EXPECT_TRUE(m.setBandHeight(kDetail, 1));
    EXPECT_DOUBLE_EQ(m.layout().detail.height, r.bottom());

    // Moved into another band, the element leaves the first.
    EXPECT_TRUE(m.moveElementTo(id, kHeader, {2, 1}));
    EXPECT_TRUE(m.layout().detail.elements.isEmpty());
    EXPECT_EQ(m.find(id)->band, kHeader);
}

// Wider margins bring the elements at the right edge and the tall bands inside the page: what
// the designer saves opens again.
TEST(DesignerModel, WiderMarginsKeepEveryElementOnThePage)
{
    DesignerModel m;
    m.setFields(sourceWithHiddenField());
    // The element is pushed to the right edge and the header made far too tall, so raising the
    // margins must shrink or move both for the checks below to hold.
    const int id = m.addElement(kDetail, defaultElement(ElementKind::Text));
    m.moveSelection({1000, 0});
    EXPECT_TRUE(m.setBandHeight(kHeader, 1000));
    EXPECT_TRUE(m.setMargins(40, 60, 40, 60));
    // The 1e-9 allows for floating-point rounding in the clamping.
    EXPECT_LE(m.element(id)->rect.right(), m.layout().printableWidth() + 1e-9);
    EXPECT_LE(m.layout().pageHeader.height, m.layout().printableHeight() + 1e-9);
    ReportLayout reopened;
    QString error;
    // The layout is written to XML and read back; a failure would mean the designer saved
    // something it cannot open.
    EXPECT_TRUE(templateFromXml(templateToXml(m.layout()), &reopened, &error)) << qPrintable(error);
}

TEST(DesignerModel, ResizeKeepsASizeAndOnlyRealChangesAreUndoSteps)
{
    DesignerModel m;
    ReportElement text = defaultElement(ElementKind::Text);
    text.rect = QRectF(2, 1, 30, 4);
    const int first = m.addElement(kDetail, text);
    text.rect = QRectF(40, 0, 20, 3);
    const int second = m.addElement(kDetail, text);
    ReportElement line = defaultElement(ElementKind::Line);
    line.rect = QRectF(0, 2, 50, 1);
    const int rule = m.addElement(kDetail, line);
    // Count taken after the three adds, so the checks below measure only resize and align steps.
    const int steps = m.undoStack()->count();

    m.setSelection({first, rule});
    // A shrink of 100 in both directions is clamped per element: text stops at 1 by 1, the line at
    // width 1 and height 0.
    EXPECT_TRUE(m.resizeSelection({-100, -100}));
    EXPECT_EQ(m.element(first)->rect.size(), QSizeF(1, 1)) << "text keeps a size";
    EXPECT_EQ(m.element(rule)->rect.size(), QSizeF(1, 0)) << "a line may have no height";
    EXPECT_EQ(m.undoStack()->count(), steps + 1) << "one step for the whole selection";

    EXPECT_FALSE(m.resizeSelection({-1, -1})) << "already at the least: no step recorded";

    // The second element comes first here, so it is the reference: the first element moves its
    // left edge from x 2 to x 40.
    m.setSelection({second, first});
    EXPECT_TRUE(m.alignSelection(AlignEdge::Left));
    EXPECT_FALSE(m.alignSelection(AlignEdge::Left)) << "nothing moved: no step recorded";
    m.setSelection({first});
    EXPECT_FALSE(m.alignSelection(AlignEdge::Top)) << "aligning needs two elements";
    // Two steps in all: the resize and the first left alignment; the refused calls added none.
    EXPECT_EQ(m.undoStack()->count(), steps + 2);
}

TEST(DesignerModel, NewGroupShowsItsValueAndSumsTheMoneyColumns)
{
    DesignerModel m;
    m.setFields(sourceWithHiddenField());
    m.addField(kDetail, "Nombre", {0, 0});
    m.addField(kDetail, "Total", {60, 0});
    // The group header shows the Tipo field; the footer gets a Sum only for Total, the money
    // column, at the same x of 60 as its detail field, and none for the text column Nombre.
    ASSERT_TRUE(m.addGroup("Tipo"));
    ASSERT_EQ(m.layout().groups.size(), 1);
    const ReportGroup &g = m.layout().groups[0];
    ASSERT_EQ(g.header.elements.size(), 1);
    EXPECT_EQ(g.header.elements[0].field, "Tipo");
    ASSERT_EQ(g.footer.elements.size(), 1);
    EXPECT_EQ(g.footer.elements[0].kind, ElementKind::Sum);
    EXPECT_EQ(g.footer.elements[0].field, "Total");
    EXPECT_DOUBLE_EQ(g.footer.elements[0].rect.x(), 60);
    // One undo removes the whole group, header and footer with it.
    m.undoStack()->undo();
    EXPECT_TRUE(m.layout().groups.isEmpty());
}

TEST(DesignerModel, AlignsTheSelectionToItsFirstElement)
{
    DesignerModel m;
    ReportElement a = defaultElement(ElementKind::Text);
    // The default text element stays at its own place; the expected rects show it as 30 by 5 at
    // the origin.
    const int first = m.addElement(kDetail, a);
    a.rect.moveTopLeft({40, 3});
    a.rect.setWidth(20);
    const int second = m.addElement(kDetail, a);
    m.setSelection({first, second});
    // The first selected element is the reference: the second keeps x 40 but takes y 0 and then
    // width 30, giving (40, 0, 30, 5).
    EXPECT_TRUE(m.alignSelection(AlignEdge::Top));
    EXPECT_TRUE(m.alignSelection(AlignEdge::SameWidth));
    EXPECT_EQ(m.element(second)->rect, QRectF(40, 0, 30, 5));
    EXPECT_EQ(m.element(first)->rect, QRectF(0, 0, 30, 5));
}

TEST(DesignerCanvas, DraggingAnElementMovesItByTheDistanceOnPaper)
{
    DesignerModel m;
    const int id = m.addElement(kDetail, defaultElement(ElementKind::Text));
    m.clearSelection();
    DesignerCanvas canvas(&m);
    canvas.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&canvas));
    // Pixels per millimetre on screen; the drag of 20 mm is converted to pixels with it, so the
    // model moves by 20 in its own units.
    const double k = canvas.pxPerMm();
    const QPoint start = canvas.elementRect(id).center();
    const QPoint end = start + QPoint(int(std::lround(20 * k)), 0);
    QTest::mousePress(&canvas, Qt::LeftButton, {}, start);
    QTest::mouseMove(&canvas, start + QPoint(10, 0));
    QTest::mouseMove(&canvas, end);
    QTest::mouseRelease(&canvas, Qt::LeftButton, {}, end);
    EXPECT_EQ(m.element(id)->rect.topLeft(), QPointF(20, 0));
    // Two steps: the add and the drag, although the mouse moved twice during it.
    EXPECT_EQ(m.undoStack()->count(), 2) << "one step for the whole drag";

    // The keyboard moves and deletes the selection.
    QTest::keyClick(&canvas, Qt::Key_Right);
    // One arrow press moves the selection by 1, from x 20 to 21.
    EXPECT_EQ(m.element(id)->rect.topLeft(), QPointF(21, 0));
    QTest::keyClick(&canvas, Qt::Key_Delete);
    EXPECT_EQ(m.element(id), nullptr);

    // An insert tool places a new element where the band is clicked.
    QSignalSpy inserted(&canvas, &DesignerCanvas::elementInserted);
    canvas.setInsertKind(ElementKind::Line);
    const QRect band = canvas.bandRect(kHeader);
    // Click 10 mm right of the header's left edge; int() truncates the pixel value, hence the 0.5
    // tolerance on x.
    QTest::mouseClick(&canvas, Qt::LeftButton, {}, band.topLeft() + QPoint(int(10 * k), 2));
    ASSERT_EQ(inserted.count(), 1);
    const int line = inserted.first().first().toInt();
    EXPECT_EQ(m.find(line)->band, kHeader);
    EXPECT_NEAR(m.element(line)->rect.x(), 10, 0.5);
    // The insert tool is used once and then cleared.
    EXPECT_FALSE(canvas.insertKind().has_value());

    // Dragging a band's lower edge changes its height.
    const double before = m.layout().detail.height;
    // One pixel below the detail band's rect, where the canvas takes a press as grabbing the
    // band's lower edge.
    const QPoint edge(canvas.bandRect(kDetail).center().x(), canvas.bandRect(kDetail).bottom() + 1);
    const QPoint lower = edge + QPoint(0, int(std::lround(10 * k)));
    QTest::mousePress(&canvas, Qt::LeftButton, {}, edge);
    QTest::mouseMove(&canvas, lower);
    QTest::mouseRelease(&canvas, Qt::LeftButton, {}, lower);
    // Ten millimetres of drag add about 10 to the height; 0.6 covers pixel rounding.
    EXPECT_NEAR(m.layout().detail.height, before + 10, 0.6);
}

// Gives each test a temporary directory through path().
class ReportDesignerTest : public TempDirTest
{
};

TEST_F(ReportDesignerTest, WindowOffersVisibleFieldsAndSavesWhatWasDesigned)
{
    ReportDesigner d;
    EXPECT_EQ(d.windowTitle(), "Diseñador de informes");
    EXPECT_TRUE(d.isModal());
    EXPECT_TRUE(d.windowState() & Qt::WindowMaximized);
    // The window opens maximized, and this is the size and place it returns to when restored.
    EXPECT_EQ(d.normalGeometry(), QRect(100, 50, 600, 400));
    d.setFields(sourceWithHiddenField());
    QStringList offered;
    for (int i = 0; i < d.fieldList()->count(); ++i)
        offered << d.fieldList()->item(i)->data(Qt::UserRole).toString();
    EXPECT_EQ(offered, (QStringList{"Nombre", "Total", "Tipo"}));

    d.setReport(ReportLayout::emptyDefault());
    EXPECT_FALSE(d.isModified());
    // Double-clicking the second item, Total, adds that field to the detail band and marks the
    // design modified.
    emit d.fieldList()->itemDoubleClicked(d.fieldList()->item(1));
    EXPECT_TRUE(d.isModified());
    ASSERT_EQ(d.report().detail.elements.size(), 1);
    EXPECT_EQ(d.report().detail.elements[0].field, "Total");

    QString error;
    const QString file = path("plantilla.rtm");
    ASSERT_TRUE(d.saveFile(file, &error)) << error.toStdString();
    ReportDesigner other;
    ASSERT_TRUE(other.openFile(file, &error)) << error.toStdString();
    // Saving and opening in a second designer must give an equal layout.
    EXPECT_TRUE(other.report() == d.report());

    // A damaged file is refused and the design stays as it was.
    QFile damaged(path("damaged.rtm"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // The file stops in the middle of an attribute, so it cannot be parsed.
    damaged.write("<report format=\"kovaria-report\" version=\"1\"><band type=");
    damaged.close();
    EXPECT_FALSE(other.openFile(path("damaged.rtm"), &error));
    EXPECT_FALSE(error.isEmpty());
    // The failed open leaves the design loaded earlier untouched.
    EXPECT_TRUE(other.report() == d.report());
}

TEST_F(ReportDesignerTest, EnterInAFieldTakesTheValueAndKeepsTheDesignerOpen)
{
    ReportDesigner d;
    d.setFields(sourceWithHiddenField());
    d.setReport(makeDefaultLayout(sourceWithHiddenField()));
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    const int id = d.report().pageHeader.elements.first().id;
    d.model()->select(id);
    QLineEdit *text = nullptr; // the element's text, not the font box's editor
    // Combo boxes and spin boxes hold line edits of their own; those are skipped so the one left
    // is the element's text box.
    for (QLineEdit *e : d.findChildren<QLineEdit *>())
        if (!qobject_cast<QComboBox *>(e->parent()) &&
            !qobject_cast<QAbstractSpinBox *>(e->parent()))
            text = e;
    ASSERT_NE(text, nullptr);
    ASSERT_TRUE(text->isEnabled());
    text->setFocus();
    text->selectAll();
    QTest::keyClicks(text, "Socio");
    // Return applies the typed text to the selected header element without closing the dialog.
    QTest::keyClick(text, Qt::Key_Return);
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(d.report().pageHeader.elements.first().text, "Socio");
    // A number field and the keypad's Enter likewise.
    auto *number = d.findChild<QDoubleSpinBox *>();
    ASSERT_NE(number, nullptr);
    number->setFocus();
    QTest::keyClick(number, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(number, Qt::Key_Return);
    EXPECT_TRUE(d.isVisible());
    // Neither Enter key closed or accepted the dialog: it is still shown and its result stays 0.
    EXPECT_EQ(d.result(), 0);
}

// The designer fits a 1024×768 screen, taskbar and frame aside: its smallest size leaves "Cerrar"
// and every part of it on the screen, the properties scrolled when they do not fit.
TEST_F(ReportDesignerTest, TheDesignerFitsA1024By768Screen)
{
    ReportDesigner d;
    d.setFields(sourceWithHiddenField());
    d.setReport(makeDefaultLayout(sourceWithHiddenField()));
    // The least size the layout allows, from the hint or an explicit minimum, whichever is larger.
    const QSize least = d.minimumSizeHint().expandedTo(d.minimumSize());
    EXPECT_LE(least.width(), 1000);
    EXPECT_LE(least.height(), 680);
    d.setWindowState(Qt::WindowNoState);
    // A window of 1000 by 680 at (10, 30), left on a 1024 by 768 screen once taskbar and frame are
    // counted.
    d.setGeometry(10, 30, 1000, 680);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    QPushButton *close = nullptr;
    for (QPushButton *b : d.findChildren<QPushButton *>())
        if (b->text().remove(u'&') == QStringLiteral("Cerrar"))
            close = b;
    ASSERT_NE(close, nullptr);
    EXPECT_TRUE(close->isVisible());
    // The button's rect, mapped into the dialog, must lie wholly inside it.
    EXPECT_TRUE(d.rect().contains(QRect(close->mapTo(&d, QPoint(0, 0)), close->size())));
}
