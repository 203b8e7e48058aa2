// Every typed value through one taking: each registered screen of the main window is opened on a
// record of the demo association, and into every date, time, amount and lookup of its record
// screen, and every date, time and amount cell of the grids in it, the malformed texts are typed
// and left by each way a user leaves (Tab, a click elsewhere, "Aceptar" or the grid's own accept,
// closing the file with Ctrl+F4). The file must keep what it held, read back with SQL, the text
// stays where it was typed and the message names the field. A valid value typed and left by
// closing the file is the value kept. The screens come from the main window's own list, so a new
// screen is walked without a new test; each screen is a test of its own.
#include "ProgramFixture.h"
#include "tests/support/BannerRecorder.h"

#include "Comunes/FrameMgr.h"
#include "Comunes/MyApp.h"
#include "Comunes/MyEditTable.h"
#include "Comunes/MyFrameEdit.h"
#include "Comunes/MyFrameTable.h"
#include "app/OptionsFrm.h"
#include "app/ProgramMain.h"
#include "platform/data/DatasetModel.h"
#include "platform/widgets/DataControls.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DateField.h"
#include "platform/widgets/LookupCombo.h"
#include "platform/widgets/MarkColumnModel.h"
#include "platform/widgets/TimeField.h"

#include <QCryptographicHash>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <iostream>

namespace
{

using kv::TypedKind;

// What is typed: the malformed table, and one valid value of each kind.
struct Typed {
    TypedKind kind;
    const char *text;
    bool valid;
};
const Typed kTyped[] = {
    {TypedKind::Date, "31/02/2026", false}, {TypedKind::Date, "13/13/2026", false},
    {TypedKind::Time, "25:00", false},      {TypedKind::Amount, "1.2.3", false},
    {TypedKind::Amount, "1..5", false},     {TypedKind::Amount, "12,345", false},
    {TypedKind::Amount, "1e9999", false},   {TypedKind::Lookup, "zzqxj nada", false},
    {TypedKind::Lookup, "", false}, // emptied: refused where a value is required
    {TypedKind::Date, "15/02/2026", true},  {TypedKind::Time, "10:35", true},
    {TypedKind::Amount, "12,34", true},
};

enum class Way { Tab, Click, Accept, CloseFile };
const Way kWays[] = {Way::Tab, Way::Click, Way::Accept, Way::CloseFile};
const char *wayName(Way w)
{
    switch (w) {
    case Way::Tab:
        return "Tab";
    case Way::Click:
        return "clic fuera";
    case Way::Accept:
        return "Aceptar";
    case Way::CloseFile:
        return "Ctrl+F4";
    }
    return "";
}

// The captions of the main window's screens, read from a main window made for the purpose.
std::vector<std::string> screenNames()
{
    std::vector<std::string> names;
    TfrmMain probe;
    for (QAction *a : std::as_const(probe.ScreenItems))
        names.push_back(a->text().toStdString());
    return names;
}

std::string testName(const testing::TestParamInfo<std::string> &info)
{
    std::string out;
    for (char c : info.param)
        if (std::isalnum(static_cast<unsigned char>(c)))
            out += c;
        else if (c != '&')
            out += '_';
    return std::to_string(info.index) + '_' + out;
}

class TypedWalk : public ProgramTest, public testing::WithParamInterface<std::string>
{
protected:
    QStringList banner;
    std::unique_ptr<BannerRecorder> recorder;
    QString file;
    QStringList faults;

    void SetUp() override
    {
        ProgramTest::SetUp();
        file = demoCopy();
        AppObject->SetErrorSoundEnabled(false);
        recorder = std::make_unique<BannerRecorder>(banner);
        showMain();
        ASSERT_TRUE(main->OpenDatabase(file));
        main->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    }
    void TearDown() override
    {
        recorder.reset();
        ProgramTest::TearDown();
    }

    QAction *screenItem()
    {
        for (QAction *a : std::as_const(main->ScreenItems))
            if (a->text().toStdString() == GetParam())
                return a;
        return nullptr;
    }
    // Every row of every table of the file, as one hash.
    QByteArray snapshot()
    {
        QCryptographicHash hash(QCryptographicHash::Sha1);
        QStringList tables;
        {
            kv::data::Query q(db(), QStringLiteral("SELECT name FROM sqlite_master WHERE type = "
                                                   "'table' AND name NOT LIKE 'sqlite%' ORDER BY "
                                                   "name"));
            while (q.next())
                tables << q.toText(0);
        }
        for (const QString &t : std::as_const(tables)) {
            kv::data::Query q(db(), QStringLiteral("SELECT * FROM \"%1\"").arg(t));
            while (q.next())
                for (int c = 0; c < q.columnCount(); ++c)
                    hash.addData((q.toText(c) + u'\x1f').toUtf8());
        }
        return hash.result();
    }
    bool ensureOpen()
    {
        if (dm->Connected())
            return true;
        return main->OpenDatabase(file);
    }
    // The screen opened and the record screen over its current row (a new one when the list is
    // empty); null when the screen has no record screen.
    bool m_new = false; // the record screen opened is that of a new row
    TMyFrameEdit *openRecord(QPointer<TMyFrameTable> &list)
    {
        list = nullptr;
        QAction *item = screenItem();
        if (!item || !item->isEnabled())
            return nullptr;
        item->trigger();
        list = qobject_cast<TMyFrameTable *>(main->Frames()->ActiveFrame());
        if (!list || !list->Table)
            return nullptr;
        list->RefreshData();
        QAction *open =
            !m_new && !list->Table->isEmpty() && list->actEdit && list->actEdit->isEnabled()
                ? list->actEdit
                : list->actNew;
        if (!open || !open->isEnabled())
            return nullptr;
        open->trigger();
        auto *record = qobject_cast<TMyFrameEdit *>(list->Child());
        return record && record->isVisible() ? record : nullptr;
    }
    void closeRecord(QPointer<TMyFrameTable> list)
    {
        if (!dm->Connected() || !list)
            return;
        if (auto *record = qobject_cast<TMyFrameEdit *>(list->Child())) {
            for (kv::DataGrid *g : record->findChildren<kv::DataGrid *>())
                g->discardCellEdit();
            for (TMyEditTable *t : record->findChildren<TMyEditTable *>())
                t->Cancel();
            if (record->actCancel->isEnabled())
                record->actCancel->trigger();
            else
                record->actClose->trigger();
        }
        list->actClose->trigger();
    }
    // The typed-value controls of a form, on every page of its tabs, in a fixed order.
    static QList<QWidget *> typedControls(QWidget *record)
    {
        QList<QWidget *> out;
        const auto collect = [&] {
            for (QWidget *w : record->findChildren<QWidget *>()) {
                if (out.contains(w) || kv::typedKindOf(w) == TypedKind::None || !w->isEnabled())
                    continue;
                if (auto *e = qobject_cast<QLineEdit *>(w); e && e->isReadOnly())
                    continue;
                bool elsewhere = false; // in a grid's cell, or in another window
                for (QWidget *p = w->parentWidget(); p && p != record; p = p->parentWidget())
                    if (qobject_cast<kv::DataGrid *>(p) || p->isWindow())
                        elsewhere = true;
                if (!elsewhere && w->isVisibleTo(record))
                    out << w;
            }
        };
        collect();
        for (QTabWidget *tabs : record->findChildren<QTabWidget *>()) {
            const int shown = tabs->currentIndex();
            for (int i = 0; i < tabs->count(); ++i) {
                tabs->setCurrentIndex(i);
                collect();
            }
            tabs->setCurrentIndex(shown);
        }
        return out;
    }
    static QLineEdit *textOf(QWidget *w)
    {
        if (auto *e = qobject_cast<QLineEdit *>(w))
            return e;
        if (auto *c = qobject_cast<QComboBox *>(w))
            return c->lineEdit();
        return nullptr;
    }
    static QString valueText(const QString &text, const QString &shown)
    {
        // A valid date already shown is typed as the next day.
        if (text == shown || shown.startsWith(text))
            return text == QLatin1String("15/02/2026") ? QStringLiteral("16/02/2026")
                   : text == QLatin1String("10:35")    ? QStringLiteral("11:45")
                                                       : QStringLiteral("23,45");
        return text;
    }
    QString told(qsizetype from) const { return banner.mid(from).join(QStringLiteral(" | ")); }

    // One text typed into the index-th typed control of the record screen and left one way.
    void walkControl(int index, const Typed &typed, Way way)
    {
        ASSERT_TRUE(ensureOpen());
        QPointer<TMyFrameTable> list;
        TMyFrameEdit *record = openRecord(list);
        if (!record) {
            faults << QString::fromStdString(GetParam() + ": no se abrió la pantalla de registro");
            closeRecord(list);
            return;
        }
        const QList<QWidget *> controls = typedControls(record);
        if (index >= controls.size()) {
            closeRecord(list);
            return;
        }
        QWidget *control = controls[index];
        QLineEdit *edit = textOf(control);
        const TypedKind kind = kv::typedKindOf(control);
        const bool emptied = typed.kind == TypedKind::Lookup && !*typed.text;
        if (kind != typed.kind || !edit ||
            (emptied && !(qobject_cast<kv::LookupCombo *>(control) &&
                          qobject_cast<kv::LookupCombo *>(control)->isRequired())) ||
            (typed.valid && (way == Way::Tab || way == Way::Click))) {
            closeRecord(list);
            return;
        }
        const QString label = kv::controlLabel(control);
        const std::string where = GetParam() + (m_new ? " (nuevo)" : "") + " / " +
                                  label.toStdString() + " / \"" + typed.text + "\" / " +
                                  wayName(way);
        const QByteArray before = snapshot();
        const qsizetype fromMessage = banner.size();
        // A list the screen opened on coming up (the member's, on a new payment) is closed
        // first, as a click into the field would close it.
        while (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
        for (kv::LookupCombo *l : record->findChildren<kv::LookupCombo *>())
            l->hidePopup();
        QApplication::setActiveWindow(main.get());
        kv::showControl(control, record);
        const QString text = typed.valid ? valueText(QString::fromUtf8(typed.text), edit->text())
                                         : QString::fromUtf8(typed.text);
        edit->selectAll();
        if (text.isEmpty())
            QTest::keyClick(edit, Qt::Key_Delete);
        else
            QTest::keyClicks(edit, text);
        bool refusedClose = true;
        switch (way) {
        case Way::Tab:
            // Where the keys go: the field, or the list a lookup opened on what is typed.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            break;
        case Way::Click: {
            // A click outside a lookup's open list closes it first.
            for (kv::LookupCombo *l : record->findChildren<kv::LookupCombo *>())
                l->hidePopup();
            QWidget *other = nullptr;
            for (QLineEdit *e : record->findChildren<QLineEdit *>())
                if (e != edit && e->isVisible() && e->isEnabled() && e->parentWidget() &&
                    !qobject_cast<QComboBox *>(e->parentWidget()) && !control->isAncestorOf(e) &&
                    e->focusPolicy() & Qt::ClickFocus) {
                    other = e;
                    break;
                }
            if (other)
                QTest::mouseClick(other, Qt::LeftButton, {}, QPoint(4, 4));
            else
                record->setFocus(Qt::MouseFocusReason);
            break;
        }
        case Way::Accept:
            if (record->actOk->isEnabled())
                record->actOk->trigger();
            else
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            break;
        case Way::CloseFile:
            refusedClose = !main->CloseDatabase();
            break;
        }
        if (typed.valid) {
            // Taken and kept, or refused with a reason told: never closed on the value before.
            // A new record closed without "Aceptar" may be dropped whole, by design: nothing
            // of it is kept, the value typed with the rest.
            if (!refusedClose) {
                ASSERT_TRUE(ensureOpen());
                if (snapshot() == before && !m_new)
                    faults << QString::fromStdString(where + ": se cerró sin guardar lo escrito");
            } else if (way == Way::Accept && list->Child() == record &&
                       told(fromMessage).isEmpty()) {
                faults << QString::fromStdString(where + ": no se guardó y no dijo por qué");
            }
            if (!refusedClose)
                return;
            closeRecord(list);
            return;
        }
        // Refused: the record screen open, the text where it was typed, the field named.
        const bool open = dm->Connected() && list && list->Child() == record;
        // Closed, it may only have dropped a new record whole (the file is read below).
        const bool droppedNew = way == Way::CloseFile && !open && m_new;
        if ((way == Way::Accept || way == Way::CloseFile) && !open && !droppedNew)
            faults << QString::fromStdString(where + ": se cerró la pantalla");
        if (open && !text.isEmpty() && edit->text().trimmed() != text)
            faults << QString::fromStdString(where + ": el campo muestra \"" +
                                             edit->text().toStdString() + '"');
        const QString messages = told(fromMessage);
        if (!droppedNew && !messages.contains(label.isEmpty() ? QStringLiteral(" ") : label))
            faults << QString::fromStdString(where + ": mensaje \"" + messages.toStdString() + '"');
        // And "Aceptar" after leaving by Tab or a click saves nothing either.
        if (open && (way == Way::Tab || way == Way::Click) && record->actOk->isEnabled()) {
            record->actOk->trigger();
            if (list->Child() != record)
                faults << QString::fromStdString(where + ", luego Aceptar: se cerró la pantalla");
        }
        ASSERT_TRUE(ensureOpen());
        if (snapshot() != before)
            faults << QString::fromStdString(where + ": el archivo cambió");
        closeRecord(list);
    }

    struct Cell {
        int grid;        // index among the record's grids
        int column;      // the model's column
        TypedKind kind;  // of its field
        QString caption; // its header
    };
    // The editable grids of a form, on every page of its tabs, in a fixed order.
    static QList<kv::DataGrid *> grids(QWidget *record)
    {
        QList<kv::DataGrid *> out;
        const auto collect = [&] {
            for (kv::DataGrid *g : record->findChildren<kv::DataGrid *>())
                if (!out.contains(g) && g->isVisibleTo(record) && !g->isReadOnly())
                    out << g;
        };
        collect();
        for (QTabWidget *tabs : record->findChildren<QTabWidget *>()) {
            const int shown = tabs->currentIndex();
            for (int i = 0; i < tabs->count(); ++i) {
                tabs->setCurrentIndex(i);
                collect();
            }
            tabs->setCurrentIndex(shown);
        }
        return out;
    }
    static QList<Cell> cells(QWidget *record)
    {
        QList<Cell> out;
        const QList<kv::DataGrid *> gs = grids(record);
        for (int gi = 0; gi < gs.size(); ++gi) {
            auto *model = qobject_cast<kv::data::DatasetModel *>(gs[gi]->model());
            if (!model || model->rowCount() == 0)
                continue;
            for (int c = 0; c < model->columnCount(); ++c) {
                kv::data::Field *f = model->fieldAt(c);
                if (!f || !(model->flags(model->index(0, c)) & Qt::ItemIsEditable) ||
                    gs[gi]->view()->isColumnHidden(c + gs[gi]->markModel()->offset()))
                    continue;
                TypedKind kind = TypedKind::None;
                if (f->type() == kv::data::FieldType::Money)
                    kind = TypedKind::Amount;
                else if (f->type() == kv::data::FieldType::DateTime)
                    kind = model->data(model->index(0, c), Qt::EditRole).metaType().id() ==
                                   QMetaType::QTime
                               ? TypedKind::Time
                               : TypedKind::Date;
                if (kind != TypedKind::None)
                    out.push_back({gi, c, kind, model->headerData(c, Qt::Horizontal).toString()});
            }
        }
        return out;
    }

    // One text typed into a cell of the first row of a grid of the record screen, left one way.
    void walkCell(int index, const Typed &typed, Way way)
    {
        ASSERT_TRUE(ensureOpen());
        QPointer<TMyFrameTable> list;
        TMyFrameEdit *record = openRecord(list);
        if (!record) {
            faults << QString::fromStdString(GetParam() + ": no se abrió la pantalla de registro");
            closeRecord(list);
            return;
        }
        const QList<Cell> cs = cells(record);
        if (index >= cs.size() || cs[index].kind != typed.kind || typed.valid ||
            typed.kind == TypedKind::Lookup) {
            closeRecord(list);
            return;
        }
        const Cell cell = cs[index];
        kv::DataGrid *grid = grids(record)[cell.grid];
        auto *editTable = qobject_cast<TMyEditTable *>(grid->parentWidget());
        for (QWidget *p = grid->parentWidget(); p && !editTable; p = p->parentWidget())
            editTable = qobject_cast<TMyEditTable *>(p);
        const std::string where = GetParam() + (m_new ? " (nuevo)" : "") + " / rejilla " +
                                  cell.caption.toStdString() + " / \"" + typed.text + "\" / " +
                                  wayName(way);
        kv::showControl(grid, record);
        const QByteArray before = snapshot();
        const qsizetype fromMessage = banner.size();
        QTableView *v = grid->view();
        v->setFocus();
        v->setCurrentIndex(grid->markModel()->index(0, cell.column + grid->markModel()->offset()));
        const QString text = QString::fromUtf8(typed.text);
        QTest::keyClicks(v, text.left(1));
        QWidget *editor = QApplication::focusWidget();
        if (editor == v || !editor) {
            faults << QString::fromStdString(where + ": no se abrió el editor de la celda");
            closeRecord(list);
            return;
        }
        QTest::keyClicks(editor, text.mid(1));
        bool refusedClose = true;
        switch (way) {
        case Way::Tab:
            QTest::keyClick(editor, Qt::Key_Tab);
            break;
        case Way::Click: {
            const QModelIndex other =
                grid->markModel()->index(0, cell.column + grid->markModel()->offset() == 0 ? 1 : 0);
            QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(other).center());
            break;
        }
        case Way::Accept:
            if (editTable && editTable->btnPost->isEnabled())
                editTable->btnPost->click();
            else if (record->actOk->isEnabled())
                record->actOk->trigger();
            break;
        case Way::CloseFile:
            refusedClose = !main->CloseDatabase();
            break;
        }
        const bool open = dm->Connected() && list->Child() == record;
        if (way == Way::CloseFile && !refusedClose)
            faults << QString::fromStdString(where + ": se cerró el archivo");
        if (open && (!grid->hasOpenEditor() || !textOf(QApplication::focusWidget()) ||
                     textOf(QApplication::focusWidget())->text() != text))
            faults << QString::fromStdString(where + ": la celda no guarda lo escrito");
        const QString messages = told(fromMessage);
        if (!messages.contains(cell.caption))
            faults << QString::fromStdString(where + ": mensaje \"" + messages.toStdString() + '"');
        // And the record's "Aceptar" after it saves nothing either.
        if (open && record->actOk->isEnabled()) {
            record->actOk->trigger();
            if (list->Child() != record)
                faults << QString::fromStdString(where + ", luego Aceptar: se cerró la pantalla");
        }
        ASSERT_TRUE(ensureOpen());
        if (snapshot() != before)
            faults << QString::fromStdString(where + ": el archivo cambió");
        closeRecord(list);
    }
};

TEST_P(TypedWalk, EveryTypedValueIsTakenOrRefusedWhicheverWayItIsLeft)
{
    QAction *item = screenItem();
    ASSERT_NE(item, nullptr);
    // The record screen of an existing row and that of a new one.
    bool walked = false;
    for (bool fresh : {false, true}) {
        m_new = fresh;
        // What the record screen holds, seen once: the kind of each control and of each cell.
        QList<TypedKind> controls, gridCells;
        {
            QPointer<TMyFrameTable> list;
            TMyFrameEdit *record = openRecord(list);
            if (!record) {
                closeRecord(list);
                continue;
            }
            walked = true;
            for (QWidget *w : typedControls(record))
                controls << kv::typedKindOf(w);
            for (const Cell &c : cells(record))
                gridCells << c.kind;
            closeRecord(list);
        }
        std::cout << GetParam() << (fresh ? " (nuevo)" : "") << ": " << controls.size()
                  << " campos, " << gridCells.size() << " celdas\n";
        for (int i = 0; i < controls.size(); ++i)
            for (const Typed &t : kTyped)
                for (Way w : kWays) {
                    if (t.kind != controls[i])
                        continue;
                    walkControl(i, t, w);
                    if (HasFatalFailure())
                        return;
                }
        for (int i = 0; i < gridCells.size(); ++i)
            for (const Typed &t : kTyped)
                for (Way w : kWays) {
                    if (t.kind != gridCells[i])
                        continue;
                    walkCell(i, t, w);
                    if (HasFatalFailure())
                        return;
                }
    }
    if (!walked)
        GTEST_SKIP() << GetParam() << ": sin pantalla de registro";
    EXPECT_TRUE(faults.isEmpty()) << faults.size() << " fallos:\n"
                                  << faults.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Screens, TypedWalk, testing::ValuesIn(screenNames()), testName);

// The menus' commands, each as "Menu > Command", but for those that open or close the file and
// the screens (walked above). Each dialog a command opens is walked as the record screens are:
// its dates, times, amounts and lookups typed wrong and left by Tab, a click or "Aceptar".
void listCommands(QMenu *menu, const QString &path, const TfrmMain &probe,
                  std::vector<std::string> &out)
{
    for (QAction *a : menu->actions()) {
        const QString text = QString(a->text()).remove(u'&');
        if (a->menu()) {
            listCommands(a->menu(), path + text + QStringLiteral(" > "), probe, out);
            continue;
        }
        if (a->isSeparator() || text.isEmpty() || probe.ScreenItems.contains(a) ||
            a == probe.actNew || a == probe.actOpen || a == probe.actClose || a == probe.actSalir)
            continue;
        out.push_back((path + text).toStdString());
    }
}
std::vector<std::string> commandNames()
{
    std::vector<std::string> names;
    TfrmMain probe;
    // The help menu opens pages, the web and the update check, none of which takes a value.
    for (QAction *top : probe.menuBar()->actions())
        if (top->menu() && top->menu() != probe.mnuAyuda)
            listCommands(top->menu(), QString(top->text()).remove(u'&') + QStringLiteral(" > "),
                         probe, names);
    return names;
}

class DialogWalk : public TypedWalk
{
protected:
    void SetUp() override
    {
        TypedWalk::SetUp();
        main->OpenHelpPage = [](const QString &) { return true; };
        main->OpenWebPage = main->OpenHelpPage;
        AppObject->SetOptionsFormClass([](QWidget *p) -> QDialog * { return new TfrmOptions(p); });
        WireProcessDialogs(main.get(), *dm);
    }
    QAction *command()
    {
        std::vector<std::string> names;
        QAction *found = nullptr;
        std::function<void(QMenu *, const QString &)> look = [&](QMenu *menu, const QString &path) {
            for (QAction *a : menu->actions()) {
                const QString text = QString(a->text()).remove(u'&');
                if (a->menu())
                    look(a->menu(), path + text + QStringLiteral(" > "));
                else if ((path + text).toStdString() == GetParam())
                    found = a;
            }
        };
        for (QAction *top : main->menuBar()->actions())
            if (top->menu())
                look(top->menu(), QString(top->text()).remove(u'&') + QStringLiteral(" > "));
        return found;
    }
    // Runs the command; the first dialog it opens is handed to walk, and every dialog still open
    // after it is closed. False when no dialog opened.
    bool inDialog(QAction *a, const std::function<void(QDialog *)> &walk)
    {
        bool seen = false;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!d || !d->isVisible())
                return;
            if (!seen) {
                seen = true;
                poll.stop();
                walk(d);
                poll.start();
            }
            if (auto *open = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                open->reject();
        });
        poll.start();
        a->trigger();
        // A dialog shown without a loop of its own.
        for (int i = 0; i < 5 && !seen; ++i)
            QTest::qWait(20);
        poll.stop();
        return seen;
    }
    static QAbstractButton *acceptButton(QDialog *d)
    {
        for (QPushButton *b : d->findChildren<QPushButton *>())
            if (b->isVisible() && QString(b->text()).remove(u'&') == QLatin1String("Aceptar"))
                return b;
        for (QPushButton *b : d->findChildren<QPushButton *>())
            if (b->isVisible() && b->isDefault())
                return b;
        return nullptr;
    }
};

TEST_P(DialogWalk, EveryTypedValueOfTheDialogIsTakenOrRefused)
{
    QAction *a = command();
    ASSERT_NE(a, nullptr);
    if (!a->isEnabled())
        GTEST_SKIP() << GetParam() << ": no disponible";
    QList<TypedKind> kinds;
    const bool dialog = inDialog(a, [&](QDialog *d) {
        for (QWidget *w : typedControls(d))
            kinds << kv::typedKindOf(w);
    });
    if (!dialog)
        GTEST_SKIP() << GetParam() << ": no abre un diálogo";
    std::cout << GetParam() << ": " << kinds.size() << " campos\n";
    for (int i = 0; i < kinds.size(); ++i)
        for (const Typed &t : kTyped)
            for (Way way : {Way::Tab, Way::Click, Way::Accept}) {
                if (t.kind != kinds[i] || t.valid)
                    continue;
                ASSERT_TRUE(ensureOpen());
                const QByteArray before = snapshot();
                inDialog(a, [&](QDialog *d) {
                    const QList<QWidget *> controls = typedControls(d);
                    if (i >= controls.size())
                        return;
                    QWidget *control = controls[i];
                    QLineEdit *edit = textOf(control);
                    const bool emptied = !*t.text;
                    if (!edit ||
                        (emptied && !(qobject_cast<kv::LookupCombo *>(control) &&
                                      qobject_cast<kv::LookupCombo *>(control)->isRequired())))
                        return;
                    const QString label = kv::controlLabel(control);
                    const std::string where = GetParam() + " / " + label.toStdString() + " / \"" +
                                              t.text + "\" / " + wayName(way);
                    const qsizetype fromMessage = banner.size();
                    kv::showControl(control, d);
                    edit->selectAll();
                    if (emptied)
                        QTest::keyClick(edit, Qt::Key_Delete);
                    else
                        QTest::keyClicks(edit, QString::fromUtf8(t.text));
                    switch (way) {
                    case Way::Tab:
                        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                        break;
                    case Way::Click: {
                        QWidget *other = nullptr;
                        for (QLineEdit *e : d->findChildren<QLineEdit *>())
                            if (e != edit && e->isVisible() && e->isEnabled() &&
                                !control->isAncestorOf(e) && (e->focusPolicy() & Qt::ClickFocus)) {
                                other = e;
                                break;
                            }
                        if (other)
                            QTest::mouseClick(other, Qt::LeftButton, {}, QPoint(4, 4));
                        else
                            d->setFocus(Qt::MouseFocusReason);
                        break;
                    }
                    default:
                        // "Aceptar", or Enter where it cannot be pressed yet.
                        if (QAbstractButton *ok = acceptButton(d); ok && ok->isEnabled())
                            ok->click();
                        else
                            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                        break;
                    }
                    if (way == Way::Accept && !d->isVisible())
                        faults << QString::fromStdString(where + ": se cerró el diálogo");
                    if (d->isVisible() && !emptied &&
                        edit->text().trimmed() != QString::fromUtf8(t.text))
                        faults << QString::fromStdString(where + ": el campo muestra \"" +
                                                         edit->text().toStdString() + '"');
                    const QString messages = told(fromMessage);
                    if (!messages.contains(label.isEmpty() ? QStringLiteral(" ") : label))
                        faults << QString::fromStdString(where + ": mensaje \"" +
                                                         messages.toStdString() + '"');
                });
                ASSERT_TRUE(ensureOpen());
                if (snapshot() != before)
                    faults << QString::fromStdString(GetParam() + ": el archivo cambió");
            }
    EXPECT_TRUE(faults.isEmpty()) << faults.size() << " fallos:\n"
                                  << faults.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Commands, DialogWalk, testing::ValuesIn(commandNames()), testName);

} // namespace
