// Lists of the demo association as they first show: every column is as wide as its title and as
// the widest value of the rows first read, so no title or value is cut.
#include "Comunes/Dialog.h"
#include "Comunes/FrameMgr.h"
#include "Comunes/MyApp.h"
#include "Comunes/MyFrameTable.h"
#include "ProgramFixture.h"
#include "app/EditCobroFrm.h"
#include "app/EditorFilterDlg.h"
#include "app/EditorFrm.h"
#include "app/SelectAsociadoDlg.h"
#include "app/TableAsociadoFrm.h"
#include "app/TableVencimientosFrm.h"
#include "platform/data/Dataset.h"
#include "platform/widgets/DataGrid.h"

#include <QAbstractScrollArea>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QRegularExpression>
#include <QStyle>
#include <QTableView>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

namespace
{

// The columns of the grid whose title or a value of its first rows does not fit.
QStringList cutColumns(const kv::DataGrid *grid)
{
    QStringList cut;
    const QTableView *view = grid->view();
    const QHeaderView *header = view->horizontalHeader();
    const QAbstractItemModel *m = view->model();
    const int cellMargin = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
    const int headerMargin = 2 * view->style()->pixelMetric(QStyle::PM_HeaderMargin);
    const int rows = std::min(m->rowCount(), 50);
    for (int c : grid->visibleColumns()) {
        const int vc = c + (grid->hasMarkColumn() ? 1 : 0);
        const int width = header->sectionSize(vc);
        const QString title = m->headerData(vc, Qt::Horizontal).toString();
        if (header->fontMetrics().horizontalAdvance(title) + headerMargin > width)
            cut << title;
        for (int r = 0; r < rows; ++r) {
            const QString text = m->index(r, vc).data().toString();
            if (view->fontMetrics().horizontalAdvance(text) + cellMargin > width) {
                cut << title + QStringLiteral(": ") + text;
                break;
            }
        }
    }
    return cut;
}

class ColumnWidths : public ProgramTest
{
protected:
    QAction *screenItem(const QString &caption)
    {
        for (QAction *a : main->ScreenItems)
            if (a->text() == caption)
                return a;
        return nullptr;
    }
    void openDemo() { ASSERT_TRUE(showDemo()); }
};

TEST_F(ColumnWidths, ListsAndThePickerShowEveryTitleAndValueWholeAtFirstShow)
{
    openDemo();
    for (const QString &screen :
         {QStringLiteral("A&ctividades"), QStringLiteral("Vencimientos"),
          QStringLiteral("&Asociados"), QStringLiteral("&Cobros"), QStringLiteral("&Cuotas")}) {
        QAction *item = screenItem(screen);
        ASSERT_NE(item, nullptr) << qPrintable(screen);
        item->trigger();
        auto *list = qobject_cast<TMyFrameTable *>(main->Frames()->ActiveFrame());
        ASSERT_NE(list, nullptr) << qPrintable(screen);
        QCoreApplication::processEvents();
        EXPECT_EQ(cutColumns(list->DBGrid), QStringList()) << qPrintable(screen);
    }

    TdlgSelectAsociado picker(main.get());
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    EXPECT_EQ(cutColumns(picker.TableAso->DBGrid), QStringList());
}

TEST_F(ColumnWidths, ListsFirstSeenEmptyShowTheirFirstRowsWhole)
{
    // A new association: the lists are looked at while empty, closed, and opened again once
    // the treasurer has entered an activity with its times and its members' due items.
    AppObject->cfgMain().WriteLocal(QStringLiteral("ShowWelcome"), false);
    main->resize(1400, 900);
    main->show();
    ASSERT_TRUE(main->OpenDatabase(newFile()));
    const QStringList screens = {QStringLiteral("A&ctividades"), QStringLiteral("Vencimientos")};
    for (const QString &screen : screens) {
        screenItem(screen)->trigger();
        main->Frames()->ActiveFrame()->Close();
    }
    db().exec("INSERT INTO Actividades (Nombre, Plazas, Inicio, Fin) VALUES "
              "('Taller de cerámica', 12, '2026-12-14 17:30:00', '2027-03-14 19:45:00')");
    db().exec("INSERT INTO Asociados (Nombre, Apellidos, IdFormaPago) VALUES "
              "('Francisco', 'Fernández Domínguez', 1)");
    const qint64 member = db().lastInsertId();
    db().exec("INSERT INTO Vencimientos (IdAsociado, IdFormaPago, IdVencEstado, Fecha, "
              "Descripcion, Importe, Pendiente) VALUES (?, 1, 1, '2026-12-01', "
              "'Cuota de diciembre de 2026', 250000, 250000)",
              {member});
    for (const QString &screen : screens) {
        screenItem(screen)->trigger();
        auto *list = qobject_cast<TMyFrameTable *>(main->Frames()->ActiveFrame());
        ASSERT_NE(list, nullptr) << qPrintable(screen);
        ASSERT_GT(list->DBGrid->rowCount(), 0) << qPrintable(screen);
        EXPECT_EQ(cutColumns(list->DBGrid), QStringList()) << qPrintable(screen);
        // With KV_SHOTS set to a folder, the list is left there to look at.
        if (const QString shots = qEnvironmentVariable("KV_SHOTS"); !shots.isEmpty())
            main->grab().save(QDir(shots).filePath(QString(screen).remove(u'&') + ".png"));
    }
}

// A column is as wide as every value it can hold where that set is small and known (the states
// of a due item, a date), not only as the rows first read; a footer is never cut.
TEST_F(ColumnWidths, ColumnsFitEveryValueTheyCanHoldAndEveryFooter)
{
    openDemo();
    // The due items first read are all paid: "Estado" must still fit "Pendiente".
    db().exec("UPDATE Vencimientos SET IdVencEstado = 2 WHERE IdVencimiento IN (SELECT "
              "IdVencimiento FROM Vencimientos ORDER BY Fecha DESC LIMIT 200)");
    for (const QString &screen : {QStringLiteral("Vencimientos"), QStringLiteral("Diario de caja"),
                                  QStringLiteral("&Cobros"), QStringLiteral("&Asociados")}) {
        screenItem(screen)->trigger();
        auto *list = qobject_cast<TMyFrameTable *>(main->Frames()->ActiveFrame());
        ASSERT_NE(list, nullptr) << qPrintable(screen);
        QCoreApplication::processEvents();
        const kv::DataGrid *grid = list->DBGrid;
        const QHeaderView *header = grid->view()->horizontalHeader();
        const QFontMetrics fm = grid->view()->fontMetrics();
        const int cellMargin =
            2 * (grid->view()->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
        const int offset = grid->hasMarkColumn() ? 1 : 0;
        for (int c : grid->visibleColumns()) {
            const int width = header->sectionSize(c + offset);
            const QString title = grid->model()->headerData(c, Qt::Horizontal).toString();
            const QStringList known =
                grid->model()
                    ->headerData(c, Qt::Horizontal, kv::DataGrid::ColumnValuesRole)
                    .toStringList();
            for (const QString &value : known)
                EXPECT_LE(fm.horizontalAdvance(value) + cellMargin, width)
                    << qPrintable(screen + u' ' + title + u' ' + value);
            const QString footer = grid->footerText(c);
            if (!footer.isEmpty() && !grid->isStretch()) {
                EXPECT_LE(fm.horizontalAdvance(footer) + 6, width)
                    << qPrintable(screen + u' ' + title + u' ' + footer);
            }
            if (title == QStringLiteral("Estado")) {
                EXPECT_TRUE(known.contains(QStringLiteral("Pendiente"))) << qPrintable(screen);
            }
        }
    }
}

// The titles of the grid's columns as its header shows them, from left to right.
QStringList headerTitles(const kv::DataGrid *grid)
{
    QStringList titles;
    const QHeaderView *header = grid->view()->horizontalHeader();
    for (int v = 0; v < header->count(); ++v) {
        const int logical = header->logicalIndex(v);
        if (!header->isSectionHidden(logical) && (!grid->hasMarkColumn() || logical > 0))
            titles << header->model()->headerData(logical, Qt::Horizontal).toString();
    }
    return titles;
}

// A list shows its columns in the order it gives them, looked-up columns among the others; an
// order the user chose in "Columnas" is the one shown the next time.
TEST_F(ColumnWidths, ListsShowTheirColumnsInTheirOwnOrderUnlessTheUserChoseAnother)
{
    openDemo();
    const struct {
        QString screen;
        QStringList titles;
    } lists[] = {
        {QStringLiteral("Vencimientos"),
         {"Asociado", "Fecha", "Descripcion", "Forma de pago", "Importe", "Pendiente", "Estado",
          "Recibo emitido"}},
        {QStringLiteral("&Cobros"),
         {"Fecha", "Asociado", "Importe", "Forma de pago", "Contabilizado"}},
    };
    for (const auto &list : lists) {
        screenItem(list.screen)->trigger();
        auto *screen = qobject_cast<TMyFrameTable *>(main->Frames()->ActiveFrame());
        ASSERT_NE(screen, nullptr) << qPrintable(list.screen);
        EXPECT_EQ(headerTitles(screen->DBGrid), list.titles) << qPrintable(list.screen);

        // "Columnas": the last column first.
        screen->DBGrid->moveColumn(screen->DBGrid->visibleColumns().last(), 0);
        QStringList chosen = list.titles;
        chosen.prepend(chosen.takeLast());
        screen->Close();
        screenItem(list.screen)->trigger();
        screen = qobject_cast<TMyFrameTable *>(main->Frames()->ActiveFrame());
        ASSERT_NE(screen, nullptr) << qPrintable(list.screen);
        EXPECT_EQ(headerTitles(screen->DBGrid), chosen) << qPrintable(list.screen);
        screen->Close();
    }
}

// Where the grid has room, no value is cut beside empty space: the widest text column takes the
// spare width, and a stretched grid (the payment screen's) fits its columns to their contents.
TEST_F(ColumnWidths, GridsWithRoomShowEveryValueWholeAndLeaveNoEmptySpace)
{
    openDemo();
    // Room for every value whatever the machine's fonts: a wide window.
    main->resize(2400, 900);
    screenItem(QStringLiteral("Vencimientos"))->trigger();
    auto *dueItems = qobject_cast<TTableVencimientos *>(main->Frames()->ActiveFrame());
    ASSERT_NE(dueItems, nullptr);
    for (int r = 0; r < dueItems->DBGrid->rowCount() && !dueItems->actCobrar->isEnabled(); ++r)
        dueItems->DBGrid->setCurrentRow(r);
    dueItems->actCobrar->trigger();
    auto *payment = qobject_cast<TEditCobro *>(dueItems->Child());
    ASSERT_NE(payment, nullptr);
    QCoreApplication::processEvents();
    const std::pair<QString, kv::DataGrid *> payments[] = {
        {QStringLiteral("Pendientes"), payment->dbgVenc},
        {QStringLiteral("Asociados a este cobro"), payment->dbgCobroVenc}};
    auto check = [](const QString &name, kv::DataGrid *grid) {
        QCoreApplication::processEvents();
        EXPECT_EQ(cutColumns(grid), QStringList()) << qPrintable(name);
        int used = grid->hasMarkColumn() ? grid->view()->horizontalHeader()->sectionSize(0) : 0;
        for (int c : grid->visibleColumns())
            used += grid->columnWidth(c);
        EXPECT_EQ(used, grid->view()->viewport()->width()) << qPrintable(name);
    };
    for (const auto &[name, grid] : payments)
        check(name, grid);
    payment->actCancel->trigger();

    screenItem(QStringLiteral("&Histórico"))->trigger();
    auto *history = qobject_cast<TMyFrameTable *>(main->Frames()->ActiveFrame());
    ASSERT_NE(history, nullptr);
    check(QStringLiteral("Histórico"), history->DBGrid);
}

// On a new association the member list, first seen with one member, widens as members come.
TEST_F(ColumnWidths, AListThatDoesNotFillItsViewWidensAsItsRowsCome)
{
    AppObject->cfgMain().WriteLocal(QStringLiteral("ShowWelcome"), false);
    main->resize(1400, 900);
    main->show();
    ASSERT_TRUE(main->OpenDatabase(newFile()));
    db().exec("INSERT INTO Asociados (Codigo, Nombre, Apellidos, IdFormaPago) VALUES "
              "('1', 'Ana', 'Gil', 1)");
    screenItem(QStringLiteral("&Asociados"))->trigger();
    auto *list = qobject_cast<TMyFrameTable *>(main->Frames()->ActiveFrame());
    ASSERT_NE(list, nullptr);
    QCoreApplication::processEvents();
    ASSERT_EQ(list->DBGrid->rowCount(), 1);
    db().exec("INSERT INTO Asociados (Codigo, Nombre, Apellidos, IdFormaPago, Poblacion) VALUES "
              "('4000217', 'Francisco Javier', 'Fernández de la Torre Domínguez', 1, "
              "'San Sebastián de los Reyes')");
    list->Table->requery();
    // The rows come in while the program waits, and the columns are fitted to them.
    QTRY_COMPARE_WITH_TIMEOUT(list->DBGrid->rowCount(), 2, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(cutColumns(list->DBGrid), QStringList(), 20000);
}

// The mail merge's filter shows the longest name of each list whole ("Recomendación de un
// socio"), and the file dialog its column titles ("Última modificación").
TEST_F(ColumnWidths, DialogsShowTheirListsAndTitlesWhole)
{
    openDemo();
    TMemberQuery query;
    query.SQL = TfrmEditor::BaseSQL();
    kv::data::Dataset members(db());
    query.Dataset = &members;
    TdlgEditorFilter filter(main.get(), &query, dm.get());
    filter.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&filter));
    bool recommended = false;
    for (QComboBox *combo : filter.findChildren<QComboBox *>()) {
        const QFontMetrics fm = combo->fontMetrics();
        for (int i = 0; i < combo->count(); ++i) {
            recommended = recommended || combo->itemText(i).startsWith("Recomendación");
            EXPECT_LE(fm.horizontalAdvance(combo->itemText(i)) + 20, combo->width())
                << qPrintable(combo->itemText(i));
        }
        EXPECT_TRUE(
            filter.rect().contains(QRect(combo->mapTo(&filter, QPoint(0, 0)), combo->size())));
    }
    EXPECT_TRUE(recommended);
    filter.reject();

    InstallSpanishTranslations();
    QFileDialog files(main.get(), QStringLiteral("Abrir asociación"), tmp.path(),
                      QStringLiteral("Datos de Kovaria (*.kvr)"));
    files.setOption(QFileDialog::DontUseNativeDialog);
    files.setViewMode(QFileDialog::Detail);
    files.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&files));
    // The titles are fitted once the dialog has laid out its list.
    const auto titlesFit = [&files] {
        for (QHeaderView *h : files.findChildren<QHeaderView *>()) {
            if (h->orientation() != Qt::Horizontal || !h->isVisible())
                continue;
            for (int i = 0; i < h->count(); ++i)
                if (!h->isSectionHidden(i) &&
                    std::min(h->sectionSize(i),
                             h->viewport()->width() - h->sectionViewportPosition(i)) <
                        TDialogTitlesFit::TitleWidth(h, i))
                    return false;
        }
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(titlesFit(), 20000);
    int titles = 0;
    for (QHeaderView *h : files.findChildren<QHeaderView *>()) {
        if (h->orientation() != Qt::Horizontal || !h->isVisible())
            continue;
        for (int i = 0; i < h->count(); ++i) {
            if (h->isSectionHidden(i))
                continue;
            ++titles;
            const int shown =
                std::min(h->sectionSize(i), h->viewport()->width() - h->sectionViewportPosition(i));
            EXPECT_GE(shown, TDialogTitlesFit::TitleWidth(h, i))
                << qPrintable(h->model()->headerData(i, Qt::Horizontal).toString());
        }
    }
    EXPECT_GE(titles, 4);

    // The association's file reads whole in its size, type and date, the size in the Spanish
    // format; the places on the left read whole.
    auto *list = files.findChild<QTreeView *>(QStringLiteral("treeView"));
    ASSERT_NE(list, nullptr);
    int row = -1;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (int r = 0; r < list->model()->rowCount(list->rootIndex()) && row < 0; ++r)
                if (list->model()->index(r, 0, list->rootIndex()).data() ==
                    QStringLiteral("demo.kvr"))
                    row = r;
            return row >= 0;
        },
        30000));
    // The columns are fitted once the folder's files came.
    const int cellMargin = 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
    const auto cellsFit = [&] {
        for (int c = 1; c < list->header()->count(); ++c)
            if (list->fontMetrics().horizontalAdvance(
                    list->model()->index(row, c, list->rootIndex()).data().toString()) +
                    cellMargin >
                list->header()->sectionSize(c))
                return false;
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(cellsFit(), 20000);
    for (int c = 1; c < list->header()->count(); ++c) {
        const QString text = list->model()->index(row, c, list->rootIndex()).data().toString();
        EXPECT_LE(list->fontMetrics().horizontalAdvance(text) + cellMargin,
                  list->header()->sectionSize(c))
            << qPrintable(text);
        if (c == 1) {
            EXPECT_TRUE(
                QRegularExpression(QStringLiteral("^[\\d.]+,\\d KB$")).match(text).hasMatch())
                << qPrintable(text);
        }
    }
    auto *places = files.findChild<QListView *>(QStringLiteral("sidebar"));
    ASSERT_NE(places, nullptr);
    EXPECT_GE(places->viewport()->width(), places->sizeHintForColumn(0));
}

} // namespace

namespace
{

// What is wrong with how a screen lays itself out in its area: a widget that reaches out of the
// screen, a label that touches the widget beside it, a grid with room that cuts the values of
// its first rows.
QStringList layoutFaults(QWidget *screen, const QString &name)
{
    QStringList faults;
    const QRect area = screen->rect();
    for (QWidget *w : screen->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(screen) || w->isWindow())
            continue;
        // What a scrolled area holds may lie beyond its view.
        bool scrolled = false;
        for (QWidget *p = w->parentWidget(); p && p != screen && !scrolled; p = p->parentWidget())
            scrolled = qobject_cast<QAbstractScrollArea *>(p) != nullptr;
        if (scrolled)
            continue;
        const QRect r(w->mapTo(screen, QPoint(0, 0)), w->size());
        if (!area.adjusted(-1, -1, 1, 1).contains(r))
            faults << name + QStringLiteral(": fuera de la pantalla ") +
                          w->metaObject()->className() + u' ' + w->objectName();
        auto *label = qobject_cast<QLabel *>(w);
        if (!label || label->text().isEmpty() || !label->parentWidget())
            continue;
        for (QWidget *other :
             label->parentWidget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (other == label || !other->isVisibleTo(screen) || other->isWindow())
                continue;
            const QRect a = label->geometry(), b = other->geometry();
            const bool sameRow = a.top() < b.bottom() && b.top() < a.bottom();
            const int gap =
                b.left() > a.left() ? b.left() - a.right() - 1 : a.left() - b.right() - 1;
            if (sameRow && gap >= 0 && gap < 3)
                faults << name + QStringLiteral(": \"") + label->text() +
                              QStringLiteral("\" toca ") + other->metaObject()->className();
        }
    }
    for (kv::DataGrid *grid : screen->findChildren<kv::DataGrid *>()) {
        if (!grid->isVisibleTo(screen) || grid->rowCount() == 0)
            continue;
        // The width every column needs for its title and its first rows' values.
        const QTableView *view = grid->view();
        const QAbstractItemModel *m = view->model();
        const int cellMargin = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
        const int headerMargin = 2 * view->style()->pixelMetric(QStyle::PM_HeaderMargin);
        int wanted = grid->hasMarkColumn() ? view->horizontalHeader()->sectionSize(0) : 0;
        for (int c : grid->visibleColumns()) {
            const int vc = c + (grid->hasMarkColumn() ? 1 : 0);
            int need = view->horizontalHeader()->fontMetrics().horizontalAdvance(
                           m->headerData(vc, Qt::Horizontal).toString()) +
                       headerMargin;
            for (int r = 0; r < std::min(m->rowCount(), 50); ++r)
                need = std::max(
                    need, view->fontMetrics().horizontalAdvance(m->index(r, vc).data().toString()) +
                              cellMargin);
            wanted += need;
        }
        if (wanted <= view->viewport()->width()) {
            for (const QString &cut : cutColumns(grid))
                faults << name + QStringLiteral(": corta ") + cut;
            continue;
        }
        // No room for every value whole: the texts give way, and dates and amounts stay whole
        // where they fit beside a little of each text.
        if (m->rowCount() == 0)
            continue;
        int numbers = grid->hasMarkColumn() ? view->horizontalHeader()->sectionSize(0) : 0;
        QList<int> whole;
        int texts = 0;
        for (int c : grid->visibleColumns()) {
            const int vc = c + (grid->hasMarkColumn() ? 1 : 0);
            const QModelIndex first = m->index(0, vc);
            const int type = first.data(Qt::EditRole).metaType().id();
            const bool number = (first.data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight) ||
                                type == QMetaType::QDate || type == QMetaType::QDateTime;
            if (!number) {
                ++texts;
                continue;
            }
            whole << vc;
            numbers += view->fontMetrics().horizontalAdvance(first.data().toString()) + cellMargin;
        }
        if (numbers + texts * 80 > view->viewport()->width())
            continue;
        for (int vc : whole) {
            const QString text = m->index(0, vc).data().toString();
            if (view->fontMetrics().horizontalAdvance(text) + cellMargin >
                view->horizontalHeader()->sectionSize(vc))
                faults << name + QStringLiteral(": corta ") +
                              m->headerData(vc, Qt::Horizontal).toString() + QStringLiteral(": ") +
                              text;
        }
    }
    return faults;
}

} // namespace

// Every screen the main window registers, and the record screen of its first row, at 1024×768
// and at 1600×1000: every widget inside the screen, no label touching what stands beside it,
// every grid with room showing its first rows' values whole. A new screen is walked by itself.
TEST_F(ColumnWidths, EveryScreenFitsItsAreaAtBothSizes)
{
    openDemo();
    main->activateWindow();
    QStringList faults, walked;
    for (const QSize size : {QSize(1024, 768), QSize(1600, 1000)}) {
        main->resize(size);
        const QString at = QStringLiteral("%1x%2 ").arg(size.width()).arg(size.height());
        for (QAction *item : std::as_const(main->ScreenItems)) {
            if (!item->isEnabled())
                continue;
            item->trigger();
            QCoreApplication::processEvents();
            TMyFrame *frame = main->Frames()->ActiveFrame();
            if (!frame)
                continue;
            const QString name = at + item->text().remove(u'&');
            walked << name;
            faults << layoutFaults(frame, name);
            const QString shots = qEnvironmentVariable("KV_SHOTS");
            if (!shots.isEmpty())
                main->grab().save(QDir(shots).filePath(QString(name).replace(u' ', u'_') + ".png"));
            auto *list = qobject_cast<TMyFrameTable *>(frame);
            if (!list || !list->DBGrid || list->DBGrid->rowCount() == 0 ||
                !list->actEdit->isEnabled() || !list->actEdit->isVisible())
                continue;
            list->DBGrid->setCurrentRow(0);
            list->EditCurrent();
            QCoreApplication::processEvents();
            if (TMyFrame *record = list->Child()) {
                faults << layoutFaults(record, name + QStringLiteral(" > ficha"));
                if (!shots.isEmpty())
                    main->grab().save(
                        QDir(shots).filePath(QString(name).replace(u' ', u'_') + "_ficha.png"));
                record->Close();
                if (list->Child())
                    list->Child()->Close();
            }
        }
    }
    EXPECT_EQ(faults, QStringList());
    EXPECT_GE(walked.size(), 30);
}
