// The screen framework against a small association-like file: manager stack and closing, list
// screen search, rights and deletion, record screen states, cancel of a posted new row with its
// details, recent items, and a whole session driven through the main window.
#include "Comunes/Config.h"
#include "Comunes/FrameMgr.h"
#include "Comunes/MyApp.h"
#include "Comunes/MyFrameEdit.h"
#include "Comunes/MyFrameTable.h"
#include "Comunes/MyMainFrm.h"
#include "Comunes/Options.h"
#include "platform/data/Connection.h"
#include "platform/widgets/DataControls.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/MarkColumnModel.h"
#include "platform/widgets/NavPane.h"
#include "tests/support/RecordingPrompts.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using kv::data::Connection;
using kv::data::Dataset;

namespace
{

// A plain screen that counts its lifecycle calls and may refuse to close.
class CountingFrame : public TMyFrame
{
    Q_OBJECT
public:
    // Builds one line edit and adds one navigation-bar action through AddFrameAction. The tests
    // read that action's visibility to tell which screen the manager is showing.
    explicit CountingFrame(TMyFrameMgr *mgr) : TMyFrame(mgr)
    {
        auto *lay = new QVBoxLayout(this);
        edit = new QLineEdit(this);
        lay->addWidget(edit);
        nav = AddFrameAction("Acción", kCatNavBar);
    }
    // Counts each call, so a test can tell a first opening (Initialize) from a return to a screen
    // that is already open (RefreshData).
    void Initialize() override { ++inits; }
    void RefreshData() override { ++refreshes; }
    // A false allowClose is enough to refuse; otherwise the base decides.
    // ChildScreenTakesThePlaceOfItsOpener shows that the base answer is also false while an open
    // child refuses.
    bool CanClose() override { return allowClose && TMyFrame::CanClose(); }
    QLineEdit *edit;
    QAction *nav;
    int inits = 0, refreshes = 0;
    // A test sets this to false to make the screen refuse CloseAll or its parent's CanClose.
    bool allowClose = true;
};

// The record screen of the members' table: the name in a line edit; the children rows are owned.
class MemberEdit : public TMyFrameEdit
{
    Q_OBJECT
public:
    // The controls go on pnlClient, the panel that the base record screen provides for them.
    explicit MemberEdit(TMyFrameMgr *mgr) : TMyFrameEdit(mgr)
    {
        auto *lay = new QVBoxLayout(pnlClient);
        edtNombre = new QLineEdit(pnlClient);
        lay->addWidget(edtNombre);
    }
    void Initialize() override
    {
        // The base Initialize runs first; DataSource and GetDataSet() are used by the lines after
        // it.
        TMyFrameEdit::Initialize();
        DataSource->bindLineEdit(edtNombre, "Nombre");
        // The detail dataset shares the master's connection and is owned by this screen, so it
        // goes when the screen is deleted. setMaster ties its IdAsociado to the current member's
        // IdAsociado, which is why CancelOfAPostedNewRow posts the member before appending a
        // child.
        hijos = new Dataset(GetDataSet()->connection(), this);
        hijos->setTable("Hijos");
        hijos->setMaster(GetDataSet(), "IdAsociado", "IdAsociado");
        hijos->open();
    }
    // Counts the calls the base makes after a new member is posted. RecordScreenButtons expects
    // zero after an edit, and CancelOfAPostedNewRow expects exactly one however the row got
    // posted.
    void AfterInsertPost() override { ++afterInsert; }
    QLineEdit *edtNombre = nullptr;
    Dataset *hijos = nullptr;
    // Static, so the count outlives the screen, which is deleted on accept or cancel; SetUp sets
    // it back to zero for each test.
    static inline int afterInsert = 0;
};

// A record screen whose controls sit on a page control.
class PagedEdit : public TMyFrameEdit
{
    Q_OBJECT
public:
    // Starts with one tab, "General". CustomFieldsGetControlsOnATabOrInADialog expects the
    // custom-field page to be added after it, as the last tab.
    explicit PagedEdit(TMyFrameMgr *mgr) : TMyFrameEdit(mgr)
    {
        auto *lay = new QVBoxLayout(pnlClient);
        pages = new QTabWidget(pnlClient);
        pages->addTab(new QWidget, "General");
        lay->addWidget(pages);
    }
    QTabWidget *pages;
};

// A list screen over Asociados whose record screen is MemberEdit; actNew, actEdit, EditCurrent and
// the recent items all open that screen.
class MemberList : public TMyFrameTable
{
    Q_OBJECT
public:
    explicit MemberList(TMyFrameMgr *mgr) : TMyFrameTable(mgr)
    {
        // Dereferences the static conn, so SetUp must set it before any MemberList or ChildList is
        // built.
        Table = new Dataset(*conn, this);
        Table->setTable("Asociados");
        FEditFrameClass = FrameClass<MemberEdit>();
    }
    // Points at the fixture's connection. SetUp sets it, and both list classes share it.
    static inline Connection *conn = nullptr;
};

// The members' children, with the parent shown by a lookup whose text the program works out.
class ChildList : public TMyFrameTable
{
    Q_OBJECT
public:
    // A list of children whose Padre column comes from a lookup into a second members dataset. The
    // lookup text is the calculated Etiqueta, for example "José Pérez de Lugo" for the first
    // member.
    explicit ChildList(TMyFrameMgr *mgr) : TMyFrameTable(mgr)
    {
        members = new Dataset(*MemberList::conn, this);
        members->setTable("Asociados");
        members->addCalculatedField("Etiqueta", kv::data::FieldType::Text, 80,
                                    [](const kv::data::RecordView &r) -> QVariant {
                                        return r.text("Nombre") + " de " + r.text("Ciudad");
                                    });
        // Parents are read on demand; SearchInALookedUpField adds 3200 of them so that its first
        // searches run before all of them have been read.
        members->setReadOnDemand(true);
        members->open();
        Table = new Dataset(*MemberList::conn, this);
        Table->setTable("Hijos");
        // Padre shows the Etiqueta of the member whose IdAsociado equals the child's IdAsociado.
        Table->addLookupField("Padre", "IdAsociado", members, "IdAsociado", "Etiqueta");
    }
    Dataset *members = nullptr;
};

// Each test gets a new file in a temporary folder with Asociados and Hijos, five members in Lugo,
// the shared options set back, and a manager list placed in a shown host widget with its own task
// toolbar, navigation groups and back widget.
class Screens : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Creates a fresh file; an ASSERT in SetUp stops the test before any screen works on a
        // file that was not created.
        ASSERT_TRUE(conn.create(tmp.filePath("asoc.kvr")));
        conn.exec("CREATE TABLE Asociados (IdAsociado INTEGER PRIMARY KEY AUTOINCREMENT, "
                  "Nombre TEXT(40), Ciudad TEXT(30))");
        conn.exec("CREATE TABLE Hijos (IdHijo INTEGER PRIMARY KEY AUTOINCREMENT, IdAsociado LONG, "
                  "Nombre TEXT(40))");
        // The five names pair case and accent variants. "jos" finds two (José Pérez, JOSÉ LUIS)
        // and "pena" finds two (PEÑA MARTA, Pena Rosa), which are the counts the search tests
        // expect.
        for (const char *n : {"José Pérez", "JOSÉ LUIS", "PEÑA MARTA", "Pena Rosa", "Ana Úbeda"})
            conn.exec("INSERT INTO Asociados (Nombre, Ciudad) VALUES (?, 'Lugo')",
                      {QString::fromUtf8(n)});
        MemberList::conn = &conn;
        // AppObject lives across tests, so each value is set again after it is defined.
        // AcceptLeavesRecentItems lowers ItmRec to 3, and the session test changes
        // TableActionsPos.
        AppObject->Options().Define("ItmRec", 8);
        AppObject->Options().Define("TableActionsPos", 1);
        AppObject->Options().Define("DimMainForm", false);
        AppObject->Options().SetValue("ItmRec", 8);
        AppObject->Options().SetValue("TableActionsPos", 1);
        // Frames are placed in host, and Qt reports a widget visible only when its window is
        // shown, so host is shown before any visibility check.
        host.resize(800, 600);
        // Recent items and the active screen's actions each get their own group in the navigation
        // pane; the first test reads the caption of the actions group.
        recent = pane.addGroup("Items recientes");
        actions = pane.addGroup("Navegación");
        // back is hidden while any screen is open and shown again once the stack is empty, as the
        // first test checks.
        mgrs = std::make_unique<TMyFrameMgrList>(&host, &taskBar, &back);
        mgrs->SetActionsGroup(actions);
        mgrs->SetRecentGroup(recent);
        host.show();
        MemberEdit::afterInsert = 0;
        AppObject->SetErrorSoundEnabled(false);
    }
    void TearDown() override
    {
        // The managers go first, and then the posted deferred deletes are delivered. This destroys
        // screens closed with deleteLater while the connection and host still exist, not during a
        // later test.
        mgrs.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    int count(const QString &table)
    {
        // Counts rows straight from the file, past any dataset and its filter, so it shows what
        // was really stored or deleted.
        kv::data::Query q(conn, "SELECT COUNT(*) FROM " + table);
        q.next();
        return int(q.toInt64(0));
    }
    MemberList *openList(quint8 rights)
    {
        // Each call registers one more table screen on btnList with the given rights and opens it.
        auto *m = mgrs->RegisterTableFrame(&btnList, FrameClass<MemberList>(), rights);
        mgrs->ShowFrame(m->Index());
        auto *list = qobject_cast<MemberList *>(m->Frame());
        // In Fatal mode the tester aborts on any breach of the model rules while the grid's mark
        // model changes. Tests that close the list reset tester first, because the model goes with
        // the screen.
        tester = std::make_unique<QAbstractItemModelTester>(
            list->DBGrid->markModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        return list;
    }
    // Members are destroyed in reverse order, so the temporary folder outlives the connection and
    // the manager list goes before the widgets it uses.
    QTemporaryDir tmp;
    Connection conn;
    QWidget host, back;
    QToolBar taskBar;
    kv::NavPane pane;
    kv::NavGroup *recent = nullptr, *actions = nullptr;
    QAction btnA{"Pantalla &A"}, btnB{"Pantalla &B"}, btnList{"&Socios"};
    std::unique_ptr<TMyFrameMgrList> mgrs;
    std::unique_ptr<QAbstractItemModelTester> tester;
    // Records each message shown. A confirmation takes the next value of confirmAnswers, and with
    // none queued the action goes ahead, as the delete tests show.
    RecordingPrompts prompts;
};

TEST_F(Screens, StackOrderRefreshOnReactivationAndTaskButtons)
{
    // Registration numbers the screens in order, keeps the index in the button's data and leaves
    // the buttons disabled. btnA is enabled by hand so that its trigger opens screen 0.
    auto *a = mgrs->RegisterFrame(&btnA, FrameClass<CountingFrame>());
    auto *b = mgrs->RegisterFrame(&btnB, FrameClass<CountingFrame>());
    EXPECT_EQ(btnA.data().toInt(), 0);
    EXPECT_FALSE(btnB.isEnabled());
    btnA.setEnabled(true);
    btnA.trigger();
    // Opens B, then brings A back. The stack lists screens from the bottom up, so {1, 0} means A
    // is active.
    mgrs->ShowFrame(1);
    mgrs->ShowFrame(0);
    EXPECT_EQ(mgrs->Stack(), QList<int>({1, 0}));
    auto *fa = qobject_cast<CountingFrame *>(a->Frame());
    // A was opened once and reactivated once: one Initialize, and one refresh that came only from
    // the return, not from the first opening.
    EXPECT_EQ(fa->inits, 1);
    EXPECT_EQ(fa->refreshes, 1);
    EXPECT_TRUE(fa->isVisible());
    EXPECT_FALSE(b->Frame()->isVisible());
    EXPECT_TRUE(fa->nav->isVisible());
    // The actions group takes the active screen's button text without its & marker, while the task
    // buttons keep the text as given.
    EXPECT_EQ(actions->caption(), "Pantalla A");
    QStringList bar;
    for (QAction *t : taskBar.actions())
        bar << t->text();
    EXPECT_EQ(bar, QStringList({"Pantalla &A", "Pantalla &B"}));
    EXPECT_TRUE(back.isHidden());

    mgrs->ShowFrame(0); // the active screen again: refreshed, nothing deactivated
    EXPECT_EQ(fa->refreshes, 2);
    // Closing the active screen activates the one below it and removes the closed screen's task
    // button.
    fa->Close();
    EXPECT_EQ(mgrs->Stack(), QList<int>({1}));
    EXPECT_TRUE(b->Frame()->isVisible());
    EXPECT_EQ(taskBar.actions().size(), 1);
    b->Frame()->Close();
    EXPECT_TRUE(mgrs->Stack().isEmpty());
    EXPECT_FALSE(back.isHidden());
}

TEST_F(Screens, CloseAllStopsAtTheScreenThatRefuses)
{
    // With nothing open, CloseAll succeeds and leaves the bar at zero.
    QProgressBar progress;
    EXPECT_TRUE(mgrs->CloseAll(&progress));
    EXPECT_EQ(progress.value(), 0);
    auto *a = mgrs->RegisterFrame(&btnA, FrameClass<CountingFrame>());
    mgrs->RegisterFrame(&btnB, FrameClass<CountingFrame>());
    // A is opened first and B on top. CloseAll works from the top: it closes B, then stops at A,
    // which stays open and active, and the bar reads zero afterwards.
    mgrs->ShowFrame(0);
    mgrs->ShowFrame(1);
    qobject_cast<CountingFrame *>(a->Frame())->allowClose = false;
    EXPECT_FALSE(mgrs->CloseAll(&progress));
    EXPECT_EQ(mgrs->Stack(), QList<int>({0})); // B closed, A refused and is active
    EXPECT_TRUE(a->Frame()->isVisible());
    EXPECT_EQ(progress.value(), 0);
    qobject_cast<CountingFrame *>(a->Frame())->allowClose = true;
    EXPECT_TRUE(mgrs->CloseAll(&progress));
}

TEST_F(Screens, ChildScreenTakesThePlaceOfItsOpener)
{
    auto *a = mgrs->RegisterFrame(&btnA, FrameClass<CountingFrame>());
    mgrs->ShowFrame(0);
    auto *main = qobject_cast<CountingFrame *>(a->Frame());
    // OpenChild hides the opener and its navigation action in favour of the child's. The child
    // gets an object name different from the opener's.
    auto *child = qobject_cast<CountingFrame *>(main->OpenChild(FrameClass<CountingFrame>()));
    EXPECT_FALSE(main->isVisible());
    EXPECT_FALSE(main->nav->isVisible());
    EXPECT_TRUE(child->nav->isVisible());
    EXPECT_NE(main->objectName(), child->objectName());
    child->allowClose = false;
    // The opener cannot close while its child refuses.
    EXPECT_FALSE(main->CanClose());
    child->allowClose = true;
    // Closing the child shows the opener again with a single refresh, its first, and clears
    // Child().
    child->Close();
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(main->refreshes, 1);
    EXPECT_EQ(main->Child(), nullptr);
}

TEST(SearchKey, FoldsCaseAndAccentsOfEverySpanishLetter)
{
    // Each pair maps a text to its key: upper case, acute accents removed, and ü and ñ folded. So
    // "peña" and "PEÑA" both give "PENA".
    const std::pair<const char *, const char *> cases[] = {
        {"jose", "JOSE"},   {"JOSÉ", "JOSE"},         {"peña", "PENA"},    {"PEÑA", "PENA"},
        {"Úbeda", "UBEDA"}, {"pingüino", "PINGUINO"}, {"ÁÉÍÓÚÜ", "AEIOUU"}};
    for (const auto &[in, out] : cases)
        EXPECT_EQ(SearchKey(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

TEST_F(Screens, SearchModesIgnoreCaseAndAccents)
{
    MemberList *list = openList(RightAll);
    // Qt emits activated only on user interaction, not on setCurrentIndex, so the test emits it
    // itself to run the screen's handler for the chosen field.
    list->cmbSearchField->setCurrentIndex(1); // Nombre
    emit list->cmbSearchField->activated(1);
    EXPECT_EQ(list->cmbSearchField->currentData().toString(), "Nombre");
    ASSERT_TRUE(list->edtSearch->isEnabled());
    QTest::keyClicks(list->edtSearch, "jos");
    // Right after typing nothing is filtered yet; the QTRY waits up to 20 seconds for the two
    // rows.
    EXPECT_EQ(list->Table->recordCount(), 5);
    // Applied once the typing pauses (500 ms after the last keystroke).
    QTRY_COMPARE_WITH_TIMEOUT(list->Table->recordCount(), 2, 20000);
    // Mode 0 finds texts that contain the key, mode 1 texts that start with it and mode 2 texts
    // equal to it. For example, "jose luis" in mode 2 matches only JOSÉ LUIS, and no name starts
    // with "ana úbeda y más", giving 0.
    struct Case {
        int mode;
        const char *text;
        int rows;
    } cases[] = {{0, "jose", 2}, {1, "jose", 2}, {2, "jose luis", 1},
                 {0, "pena", 2}, {0, "peña", 2}, {1, "ana úbeda y más", 0},
                 {0, "", 5}};
    for (const Case &c : cases) {
        // Starting from the last row proves that the search itself moves the cursor back to the
        // first.
        list->Table->last();
        list->cmbSearchType->setCurrentIndex(c.mode);
        list->edtSearch->setText(QString::fromUtf8(c.text));
        // Stopping the timer keeps a pending timeout from filtering again after the direct call to
        // ApplyFilter.
        list->TimerFilter.stop();
        list->ApplyFilter();
        EXPECT_EQ(list->Table->recordCount(), c.rows) << c.mode << " " << c.text;
        // Like a requery, a search leaves the first row current.
        EXPECT_EQ(list->Table->recNo(), c.rows > 0 ? 0 : -1) << c.mode << " " << c.text;
        // The footer of the first visible column counts the rows shown after the search.
        EXPECT_EQ(list->DBGrid->footerText(list->DBGrid->firstVisibleColumn()),
                  QStringLiteral("Total: %1").arg(c.rows));
    }
}

TEST_F(Screens, SearchInTheFileFindsWhatTheRowByRowSearchFinds)
{
    // The extra names hold %, _, ü, ñ and mixed case. The expected rows come from plain text
    // matching, so these characters must match as themselves; "%" alone in mode 0 must find only
    // "50% dto_a".
    for (const char *n : {"Güell Núria", "50% dto_a", "MÜLLER", "ñandú", "Ñandú Íñigo"})
        conn.exec("INSERT INTO Asociados (Nombre, Ciudad) VALUES (?, 'Vigo')",
                  {QString::fromUtf8(n)});
    MemberList *list = openList(RightAll);
    list->cmbSearchField->setCurrentIndex(1); // Nombre
    emit list->cmbSearchField->activated(1);
    QStringList all;
    // Reading in rowid order gives the order the list is expected to show.
    kv::data::Query q(conn, "SELECT Nombre FROM Asociados ORDER BY rowid");
    while (q.next())
        all << q.toText(0);
    for (int mode = 0; mode < 3; ++mode)
        for (const char *text :
             {"u", "ü", "nu", "50%", "_a", "o_", "N", "ñan", "josé pérez", "mUller", "%"}) {
            list->cmbSearchType->setCurrentIndex(mode);
            list->edtSearch->setText(QString::fromUtf8(text));
            list->TimerFilter.stop();
            list->ApplyFilter();
            const QString key = SearchKey(QString::fromUtf8(text));
            QStringList expected, shown;
            for (const QString &name : all) {
                const QString v = SearchKey(name);
                // The same three modes are applied to the SearchKey of both the typed text and
                // each name.
                if (mode == 0 ? v.contains(key) : mode == 1 ? v.startsWith(key) : v == key)
                    expected << name;
            }
            for (int r = 0; r < list->Table->recordCount(); ++r)
                shown << list->Table->record(r).text("Nombre");
            EXPECT_EQ(shown, expected) << mode << " " << text;
        }
}

// Amounts and yes/no fields are searched in the file as the list shows them ("1.234,50 €", "Sí"),
// so that the rows come in slices like any search; what they find is what the row-by-row search
// of the texts shown finds.
TEST_F(Screens, SearchOnAnAmountOrAYesNoFieldRunsInTheFileAndFindsTheTextsShown)
{
    // Adds an amount column and a yes/no column to the existing members.
    conn.exec("ALTER TABLE Asociados ADD COLUMN Saldo CURRENCY");
    conn.exec("ALTER TABLE Asociados ADD COLUMN Activo YESNO");
    // José Pérez ... Ana Úbeda, then amounts with thousands, negative, a fraction of a cent, one
    // stored as a real and none.
    const QVariantList saldos{qint64(12345000), qint64(-500000), qint64(5), 1234.5, QVariant()};
    // Yes, no, none, yes and no for members one to five, matched by IdAsociado i + 1.
    const QVariantList activos{1, 0, QVariant(), 1, 0};
    for (int i = 0; i < saldos.size(); ++i)
        conn.exec("UPDATE Asociados SET Saldo = ?, Activo = ? WHERE IdAsociado = ?",
                  {saldos[i], activos[i], i + 1});
    MemberList *list = openList(RightAll);
    // A separate dataset over the same table gives each field's text as the list shows it; that
    // text is the reference for the expected rows.
    Dataset all(conn);
    all.setTable("Asociados");
    all.open();
    for (const char *field : {"Saldo", "Activo"}) {
        const int index = list->cmbSearchField->findData(field);
        ASSERT_GE(index, 0) << field;
        list->cmbSearchField->setCurrentIndex(index);
        emit list->cmbSearchField->activated(index);
        for (int mode = 0; mode < 3; ++mode)
            for (const char *text : {"1.234", "234,5", "-50,00 €", "0,00", "€", "si", "sí", "no",
                                     "1.234,50 €", "1234"}) {
                list->cmbSearchType->setCurrentIndex(mode);
                list->edtSearch->setText(QString::fromUtf8(text));
                list->TimerFilter.stop();
                list->ApplyFilter();
                // With no filter callback, the rows were not picked one by one in memory.
                EXPECT_FALSE(list->Table->hasFilterCallback()) << field << " searched in the file";
                const QString key = SearchKey(QString::fromUtf8(text));
                QStringList expected, shown;
                for (int r = 0; r < all.recordCount(); ++r) {
                    const QString v = SearchKey(all.record(r).text(field));
                    if (mode == 0 ? v.contains(key) : mode == 1 ? v.startsWith(key) : v == key)
                        expected << all.record(r).text("Nombre");
                }
                for (int r = 0; r < list->Table->recordCount(); ++r)
                    shown << list->Table->record(r).text("Nombre");
                EXPECT_EQ(shown, expected) << field << " " << mode << " " << text;
            }
    }
}

TEST_F(Screens, SearchInALookedUpFieldFindsWhatTheRowByRowSearchFinds)
{
    {
        // More parents than the program reads at one turn while the field is chosen: the first
        // search comes before it has read them all.
        kv::data::Transaction tr(conn);
        // Inserted inside one transaction and committed once; the new members get IdAsociado 6 to
        // 3205.
        for (int i = 0; i < 3200; ++i)
            conn.exec("INSERT INTO Asociados (Nombre, Ciudad) VALUES (?, 'Vigo')",
                      {"Socio " + QString::number(i)});
        tr.commit();
    }
    // For i % 7 from 1 to 5 the child points at members 1 to 5, and 6 gives no parent. i = 0 gives
    // 99999, which does not exist. i = 7, 14, 21, 28 and 35 give 659, 1219, 1779, 2339 and 2899,
    // members in Vigo; those five are the rows "vigo" finds at the end.
    for (int i = 0; i < 40; ++i) // parents 1 to 5, none, one that is not there, and later ones
        conn.exec("INSERT INTO Hijos (IdAsociado, Nombre) VALUES (?, ?)",
                  {i % 7 == 6 ? QVariant() : QVariant(i % 7 != 0 ? i % 7 : i == 0 ? 99999 : 99 + i * 80),
                   "Hijo " + QString::number(i)});
    auto *m = mgrs->RegisterTableFrame(&btnList, FrameClass<ChildList>(), RightAll);
    mgrs->ShowFrame(m->Index());
    auto *list = qobject_cast<ChildList *>(m->Frame());
    ASSERT_TRUE(list);
    const int field = list->cmbSearchField->findData("Padre");
    ASSERT_GE(field, 0);
    list->cmbSearchField->setCurrentIndex(field);
    emit list->cmbSearchField->activated(field);
    // Runs one search and compares the rows shown with a join computed in the file; returns how
    // many rows the list shows.
    const auto search = [&](int mode, const QString &text) {
        list->cmbSearchType->setCurrentIndex(mode);
        list->edtSearch->setText(text);
        list->TimerFilter.stop();
        list->ApplyFilter();
        // A filter carrying KVINSET is how the test tells a search done in the file from one done
        // row by row.
        EXPECT_TRUE(list->Table->sqlFilter().contains("KVINSET")) << "searched in the file";
        QStringList expected, shown;
        // The LEFT JOIN keeps children with no parent or a missing one; they get an empty label.
        kv::data::Query q(conn, "SELECT h.Nombre, a.Nombre, a.Ciudad FROM Hijos h LEFT JOIN "
                                "Asociados a ON a.IdAsociado = h.IdAsociado ORDER BY h.rowid");
        const QString key = SearchKey(text);
        while (q.next()) {
            const QString label =
                q.isNull(1) ? QString() : SearchKey(q.toText(1) + " de " + q.toText(2));
            if (mode == 0 ? label.contains(key) : mode == 1 ? label.startsWith(key) : label == key)
                expected << q.toText(0);
        }
        for (int r = 0; r < list->Table->recordCount(); ++r)
            shown << list->Table->record(r).text("Nombre");
        EXPECT_EQ(shown, expected) << mode << " " << qPrintable(text);
        return shown.size();
    };
    for (int mode = 0; mode < 3; ++mode)
        for (const char *text :
             {"jos", "pe", "lugo", "ana úbeda de lugo", "é", "de", "socio 3119 de vigo"})
            search(mode, QString::fromUtf8(text));
    // And once the program has read them at its pace.
    while (list->FPrimeTimer.isActive())
        QCoreApplication::processEvents();
    EXPECT_EQ(search(0, "vigo"), 5);
    // A parent renamed elsewhere is found under the new name at once.
    conn.exec("UPDATE Asociados SET Nombre = 'Zacarías' WHERE IdAsociado = 2");
    EXPECT_EQ(search(0, "zacarias"), 6);
}

TEST_F(Screens, CustomFieldsGetControlsOnATabOrInADialog)
{
    // Columns whose names start with an underscore become custom fields; their captions drop it,
    // giving "Talla" and "Socio".
    conn.exec("ALTER TABLE Asociados ADD COLUMN _Talla TEXT(10)");
    conn.exec("ALTER TABLE Asociados ADD COLUMN _Socio YESNO");
    MemberList *list = openList(RightAll);
    for (const bool paged : {true, false}) {
        // The same checks run on a record screen with a page control and on one without.
        auto *edit = qobject_cast<TMyFrameEdit *>(
            paged ? list->OpenEditFrame(FrameClass<PagedEdit>(), list->Table)
                  : list->OpenEditFrame(FrameClass<MemberEdit>(), list->Table));
        QWidget *box = edit->CustomFields();
        ASSERT_TRUE(box);
        auto *label = box->findChild<QLabel *>();
        auto *line = box->findChild<QLineEdit *>();
        auto *check = box->findChild<QCheckBox *>();
        ASSERT_TRUE(label && line && check);
        EXPECT_EQ(label->text(), "Talla");
        // In both kinds of screen the label sits at 5, its line edit at 25 and the check box at
        // 65.
        EXPECT_EQ(label->y(), 5);
        EXPECT_EQ(line->y(), 25);
        EXPECT_EQ(check->text(), "Socio");
        EXPECT_EQ(check->y(), 65);
        // With pages, the fields get a last tab and the button is hidden. Without pages, the
        // button stays and the box is 300 by 135, with a close button 5 from the right edge.
        if (paged) {
            auto *pages = qobject_cast<PagedEdit *>(edit)->pages;
            EXPECT_EQ(pages->tabText(pages->count() - 1), "Campos personalizados");
            EXPECT_TRUE(edit->btnPersFields->isHidden());
        } else {
            EXPECT_FALSE(edit->btnPersFields->isHidden());
            auto *close = box->findChild<QPushButton *>();
            ASSERT_TRUE(close);
            EXPECT_EQ(box->size(), QSize(300, 135));
            EXPECT_EQ(close->geometry().topLeft(), QPoint(300 - close->width() - 5, 105));
        }
        QTest::keyClicks(line, "XL"); // the control edits the row like any other
        // keyClicks does not emit editingFinished, which Qt sends only on Return or loss of focus,
        // so it is emitted here to pass the text to the row.
        line->editingFinished();
        edit->Accept();
        // Accept closes the record screen; delivering the deferred deletes removes it before the
        // list is read.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(list->Table->value("_Talla").toString(), "XL");
        // Clears _Talla again, so the second pass types "XL" into an empty field instead of making
        // "XLXL".
        list->Table->edit();
        list->Table->setValue("_Talla", QVariant());
        list->Table->post();
    }
}

TEST_F(Screens, ChosenSearchFieldIsRememberedForTheNextScreen)
{
    MemberList *list = openList(RightAll);
    list->cmbSearchField->setCurrentIndex(2);
    // The tester watches the list's mark model, which is destroyed with the screen, so it goes
    // first.
    tester.reset();
    ASSERT_TRUE(mgrs->CloseAll(nullptr));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Screen 0 is the list registered by openList, built anew; it comes back with field index 2
    // chosen and the search box enabled.
    mgrs->ShowFrame(0);
    list = qobject_cast<MemberList *>(mgrs->ActiveFrame());
    EXPECT_EQ(list->cmbSearchField->currentIndex(), 2);
    EXPECT_TRUE(list->edtSearch->isEnabled());
}

TEST_F(Screens, LookupTableInTheGenericListScreen)
{
    // A lookup table with no screen class of its own, shown through the generic list that
    // RegisterTable builds.
    conn.exec("CREATE TABLE FormasPago (IdFormaPago INTEGER PRIMARY KEY AUTOINCREMENT, "
              "Descripcion TEXT(40) DEFAULT 'Nueva')");
    conn.exec("INSERT INTO FormasPago (Descripcion) VALUES ('Efectivo'), ('Domiciliación')");
    Dataset source(conn);
    source.setTable("FormasPago");
    source.open();
    // The display label and visibility set on the dataset reach the grid: one column, headed
    // "Descripción".
    source.fieldByName("Descripcion").setDisplayLabel("Descripción");
    source.fieldByName("IdFormaPago").setVisible(false);
    // The dataset's own rule blocks the delete of IdFormaPago 1, Efectivo, by throwing.
    source.beforeDelete = [](Dataset &ds) {
        if (ds.value("IdFormaPago").toInt() == 1)
            throw kv::data::DataError("La forma de pago en efectivo no se puede eliminar");
    };
    auto *mgr = mgrs->RegisterTable(&btnA, &source);
    EXPECT_EQ(mgr->Rights(), RightAll & ~RightCharts); // no chart definitions for the table
    mgrs->ShowFrame(mgr->Index());
    auto *list = qobject_cast<TMyFrameTable *>(mgr->Frame());
    ASSERT_TRUE(list);
    QAbstractItemModelTester t(list->DBGrid->markModel(),
                               QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(list->DesignName(), "MyFrameTable");
    EXPECT_FALSE(list->actEdit->isVisible()); // rows are edited in the grid
    EXPECT_EQ(list->DBGrid->model()->headerData(0, Qt::Horizontal).toString(), "Descripción");
    EXPECT_EQ(list->DBGrid->model()->columnCount(), 1);

    // Nuevo appends a third row in the grid and makes it current at index 2.
    list->actNew->trigger();
    EXPECT_EQ(list->DBGrid->rowCount(), 3);
    EXPECT_EQ(list->DBGrid->currentRow(), 2);
    QAbstractItemModel *m = list->DBGrid->markModel();
    // The only visible field is written through the mark model at column offset(); posting stores
    // the row.
    EXPECT_TRUE(m->setData(m->index(2, list->DBGrid->markModel()->offset()), "Tarjeta"));
    list->Table->post();
    EXPECT_EQ(count("FormasPago"), 3);

    // Errors reach the user through errorShown; the spy catches the message.
    QSignalSpy banner(AppObject, &TMyApp::errorShown);
    // Row 0 is Efectivo. The delete fails, nothing is removed, and one message carries the rule's
    // text after a fixed prefix.
    list->Table->setRecNo(0);
    list->actDelete->trigger(); // the data module's rule applies here too
    EXPECT_EQ(count("FormasPago"), 3);
    ASSERT_EQ(banner.count(), 1);
    EXPECT_EQ(
        banner[0][0].toString(),
        "No se ha podido eliminar el registro: La forma de pago en efectivo no se puede eliminar");
}

TEST_F(Screens, CommandsFollowRightsRowsAndMarks)
{
    // For each set of rights and number of marked rows, the expected state of New, Edit, Delete
    // and Print, and the caption of Edit.
    struct Case {
        quint8 rights;
        int marked;
        bool nw, ed, del, prn;
        const char *editCaption;
    } cases[] = {{RightAll, 0, true, true, true, true, "&Modificar"},
                 {RightAll, 2, false, false, true, false, "&Modificar"},
                 {RightPrint, 0, false, true, false, true, "&Ver"}};
    for (const Case &c : cases) {
        MemberList *list = openList(c.rights);
        for (int r = 0; r < c.marked; ++r)
            list->DBGrid->setMarked(r, true);
        EXPECT_EQ(list->actNew->isEnabled(), c.nw) << int(c.rights);
        EXPECT_EQ(list->actEdit->isEnabled(), c.ed) << int(c.rights);
        EXPECT_EQ(list->actDelete->isEnabled(), c.del) << int(c.rights);
        EXPECT_EQ(list->actPrint->isEnabled(), c.prn) << int(c.rights);
        EXPECT_FALSE(list->actChart->isEnabled() && !(c.rights & RightCharts));
        EXPECT_EQ(list->actEdit->text(), c.editCaption);
        // Resets tester before closing, then closes everything so the next case starts with no
        // screen open.
        tester.reset();
        ASSERT_TRUE(mgrs->CloseAll(nullptr));
    }
}

TEST_F(Screens, DeleteAsksAndRemovesTheMarkedRows)
{
    MemberList *list = openList(RightAll);
    // Row 3 is Pena Rosa. It is marked while row 0 is current, and it is the row that goes, so the
    // marks decide what is deleted.
    list->DBGrid->setMarked(3, true);
    list->Table->setRecNo(0);
    list->actDelete->trigger(); // one marked row: that row goes, and the question says so
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, "¿Está seguro de querer eliminar la fila seleccionada?");
    EXPECT_EQ(count("Asociados"), 4);
    kv::data::Query q(conn, "SELECT COUNT(*) FROM Asociados WHERE Nombre = 'Pena Rosa'");
    q.next();
    EXPECT_EQ(q.toInt64(0), 0);

    for (int r : {0, 1, 2})
        list->DBGrid->setMarked(r, true);
    // The first answer is No. The next trigger has no queued answer and deletes all three marked
    // rows, leaving Ana Úbeda, no marks and one row in the list.
    prompts.confirmAnswers = {false};
    list->actDelete->trigger();
    EXPECT_EQ(prompts.messages.back().text,
              "¿Está seguro de querer eliminar las 3 filas seleccionadas?");
    EXPECT_EQ(count("Asociados"), 4); // No keeps them
    list->actDelete->trigger();
    EXPECT_EQ(count("Asociados"), 1);
    EXPECT_EQ(list->DBGrid->markedCount(), 0);
    EXPECT_EQ(list->Table->recordCount(), 1);
}

TEST_F(Screens, RecordScreenButtonsFollowTheDatasetState)
{
    MemberList *list = openList(RightAll);
    // Row 2 is PEÑA MARTA.
    list->Table->setRecNo(2);
    list->actEdit->trigger();
    auto *edit = qobject_cast<MemberEdit *>(list->Child());
    ASSERT_TRUE(edit);
    // Mode 1 is an existing record opened for editing and 0 a new one, as the next test shows.
    EXPECT_EQ(edit->Mode(), 1);
    // Before any change only Close is enabled; typing switches to Ok and Cancel, with Close
    // disabled.
    EXPECT_TRUE(edit->actClose->isEnabled());
    EXPECT_FALSE(edit->actOk->isEnabled());
    EXPECT_EQ(edit->edtNombre->text(), "PEÑA MARTA");
    QTest::keyClicks(edit->edtNombre, "X");
    EXPECT_TRUE(edit->actOk->isEnabled());
    EXPECT_TRUE(edit->actCancel->isEnabled());
    EXPECT_FALSE(edit->actClose->isEnabled());
    // Ok saves and closes the record screen, shows the list again and keeps its cursor on the
    // edited row. An edit does not count as an insert.
    edit->actOk->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(list->Child(), nullptr);
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(list->Table->value("Nombre").toString(), "PEÑA MARTAX"); // same row kept
    EXPECT_EQ(MemberEdit::afterInsert, 0);
}

TEST_F(Screens, CancelOfAPostedNewRowRemovesItAndItsDetails)
{
    MemberList *list = openList(RightAll);
    list->actNew->trigger();
    auto *edit = qobject_cast<MemberEdit *>(list->Child());
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->Mode(), 0);
    QTest::keyClicks(edit->edtNombre, "Nuevo Socio");
    // Moves the typed name from the control into the row before the early post.
    edit->DataSource->flush();
    list->Table->post();                   // a detail needs the row: it is posted early
    EXPECT_EQ(MemberEdit::afterInsert, 1); // whatever path posts it first
    edit->hijos->append();
    edit->hijos->setValue("Nombre", "Hija");
    edit->hijos->post();
    EXPECT_EQ(count("Hijos"), 1);
    // Puts the posted row back in edit so that Cancel applies to it. Cancel then removes both the
    // member and the child row that points at it.
    list->Table->edit();
    edit->actCancel->trigger();
    EXPECT_EQ(count("Asociados"), 5);
    EXPECT_EQ(count("Hijos"), 0); // no orphans
    EXPECT_EQ(MemberEdit::afterInsert, 1);
}

TEST_F(Screens, CancelOfANewRowRemovesOnlyThatRowAfterARefreshUnderASearch)
{
    MemberList *list = openList(RightAll);
    // A child of member 1. It must survive every cancel below, so only the new member's rows may
    // go.
    conn.exec("INSERT INTO Hijos (IdAsociado, Nombre) VALUES (1, 'Hija de José')");
    list->cmbSearchField->setCurrentIndex(1); // Nombre
    emit list->cmbSearchField->activated(1);
    list->edtSearch->setText("jos");
    list->TimerFilter.stop();
    list->ApplyFilter();
    ASSERT_EQ(list->Table->recordCount(), 2);

    list->actNew->trigger();
    auto *edit = qobject_cast<MemberEdit *>(list->Child());
    ASSERT_TRUE(edit);
    QTest::keyClicks(edit->edtNombre, "Zoe");
    edit->DataSource->flush();
    // A dialog that changed data closes: the main window refreshes the screens.
    list->RefreshData();
    edit->actCancel->trigger();
    EXPECT_EQ(count("Asociados"), 5) << "the new row and only it is gone";
    EXPECT_EQ(count("Hijos"), 1) << "another member's detail rows stay";

    // Posted early under the search (a detail needed it) and then cancelled: the same.
    list->actNew->trigger();
    edit = qobject_cast<MemberEdit *>(list->Child());
    ASSERT_TRUE(edit);
    QTest::keyClicks(edit->edtNombre, "Zoe");
    edit->DataSource->flush();
    list->Table->post();
    // The requery under "jos" drops Zoe from the rows and leaves the cursor on another member, yet
    // Cancel must remove Zoe and only Zoe.
    list->Table->requery(); // the search hides "Zoe"; the cursor lands on another member
    list->Table->edit();
    edit->actCancel->trigger();
    EXPECT_EQ(count("Asociados"), 5);
    EXPECT_EQ(count("Hijos"), 1);
    kv::data::Query q(conn, "SELECT COUNT(*) FROM Asociados WHERE Nombre = 'Zoe'");
    q.next();
    EXPECT_EQ(q.toInt64(0), 0);
}

TEST_F(Screens, ANewLookupRowLeftEmptyIsNotStored)
{
    conn.exec("CREATE TABLE Ciudades (IdCiudad INTEGER PRIMARY KEY AUTOINCREMENT, "
              "Nombre TEXT(40))");
    conn.exec("INSERT INTO Ciudades (Nombre) VALUES ('Lugo'), ('Vigo')");
    Dataset source(conn);
    source.setTable("Ciudades");
    source.open();
    // Registers the generic list over Ciudades.
    auto *mgr = mgrs->RegisterTable(&btnA, &source);
    mgrs->ShowFrame(mgr->Index());
    auto *list = qobject_cast<TMyFrameTable *>(mgr->Frame());
    ASSERT_TRUE(list);

    // Nuevo, then the user goes on to work on another row: the empty row goes.
    list->actNew->trigger();
    // Nuevo stores a row at once, so the file holds three. Moving to row 0 and processing events
    // removes it again because it was left empty.
    EXPECT_EQ(count("Ciudades"), 3);
    list->Table->setRecNo(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(count("Ciudades"), 2);

    // Nuevo, typed and accepted: it stays.
    list->actNew->trigger();
    // Given a name and posted, the new row stays.
    list->Table->setValue("Nombre", "Ourense");
    list->Table->post();
    QCoreApplication::processEvents();
    EXPECT_EQ(count("Ciudades"), 3);

    // Nuevo, then the screen closes: nothing stored.
    list->actNew->trigger();
    // Closing the screen with an empty new row stores nothing: the count stays at three.
    list->Close();
    QCoreApplication::processEvents();
    EXPECT_EQ(count("Ciudades"), 3);
}

TEST_F(Screens, AcceptLeavesRecentItemsMovedUpAndLimited)
{
    // Allows at most three recent items.
    AppObject->Options().SetValue("ItmRec", 3);
    MemberList *list = openList(RightAll);
    // Opens the record at the given row, accepts it unchanged and deletes the screen; each accept
    // puts that record at the top of the recent group.
    auto accept = [&](int row) {
        list->Table->setRecNo(row);
        list->EditCurrent();
        auto *edit = qobject_cast<MemberEdit *>(list->Child());
        edit->Accept();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    accept(0);
    accept(1);
    accept(0); // the same record again: one item, moved to the top
    // Accepting 0, 1, 0 leaves [José Pérez, JOSÉ LUIS]. The tooltip is the screen's button text
    // without its &.
    ASSERT_EQ(recent->count(), 2);
    EXPECT_EQ(recent->item(0)->text(), "José Pérez");
    EXPECT_EQ(recent->item(0)->toolTip(), "Socios");
    // Accepting 2 gives [PEÑA MARTA, José Pérez, JOSÉ LUIS], and accepting 3 gives [Pena Rosa,
    // PEÑA MARTA, José Pérez]: JOSÉ LUIS is the oldest and goes.
    accept(2);
    accept(3);
    EXPECT_EQ(recent->count(), 3); // the oldest went
    EXPECT_EQ(recent->item(2)->text(), "José Pérez");

    list->Table->setRecNo(4); // a record being edited: no other opens until it is done
    list->EditCurrent();
    auto *editing = qobject_cast<MemberEdit *>(list->Child());
    QTest::keyClicks(editing->edtNombre, "Z");
    QSignalSpy banner(AppObject, &TMyApp::errorShown);
    // Clicking a recent item while row 4 has an unsaved change shows an error and leaves the
    // editing screen in place.
    recent->item(0)->click();
    ASSERT_EQ(banner.count(), 1);
    EXPECT_TRUE(banner[0][0].toString().startsWith("Ya está modificando este registro"));
    EXPECT_EQ(list->Child(), editing);
    editing->CancelRecord();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    recent->item(1)->click(); // opens the record of the item
    auto *edit = qobject_cast<MemberEdit *>(list->Child());
    ASSERT_TRUE(edit);
    // Item 1 is PEÑA MARTA, and her name is what the opened screen shows.
    EXPECT_EQ(edit->edtNombre->text(), recent->item(1)->text());
}

// The main window of a small program with one list screen.
class DemoMain : public TfrmMyMain
{
public:
    // Adds two toolbar buttons and a recent group, and registers the members' screen and the
    // generic list over ciudades.
    void RegisterFrames() override
    {
        actSocios = tbMain->addAction("&Socios");
        actCiudades = tbMain->addAction("&Ciudades");
        Frames()->SetRecentGroup(dxNavBar->addGroup("Items recientes"));
        Frames()->RegisterTableFrame(actSocios, FrameClass<MemberList>(), RightAll);
        Frames()->RegisterTable(actCiudades, ciudades);
        EnableFrames(true);
    }
    QAction *actSocios = nullptr;
    QAction *actCiudades = nullptr;
    // The test assigns this after construction and before the window is shown.
    Dataset *ciudades = nullptr;
};

TEST_F(Screens, SessionThroughTheMainWindow)
{
    conn.exec(
        "CREATE TABLE Ciudades (IdCiudad INTEGER PRIMARY KEY AUTOINCREMENT, Nombre TEXT(30))");
    conn.exec("INSERT INTO Ciudades (Nombre) VALUES ('Lugo'), ('Ourense')");
    Dataset ciudades(conn);
    ciudades.setTable("Ciudades");
    ciudades.open();
    // An older stored version makes construction treat this run as an update.
    AppObject->cfgMain().WriteLocal("Version", QString("0.9"));
    auto *w = new DemoMain;
    w->ciudades = &ciudades;
    // After an update the designed bar layout is used and the new version is written.
    EXPECT_EQ(AppObject->cfgMain().ReadLocalStr("Version"), AppObject->ExeVersion());
    w->resize(1000, 700);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    AppObject->Options().SetValue("TableActionsPos", 0); // toolbar mode
    w->actSocios->trigger();
    // The trigger opens the member list as the active screen.
    auto *list = qobject_cast<MemberList *>(w->Frames()->ActiveFrame());
    ASSERT_TRUE(list);
    ASSERT_TRUE(list->FBarText);
    EXPECT_TRUE(list->Toolbar()->isVisible());
    EXPECT_TRUE(list->actNew->isVisible()); // in the navigation pane
    // Chooses the first search field in the toolbar and emits activated by hand, as in the list
    // tests.
    list->FBarField->setCurrentIndex(1);
    emit list->FBarField->activated(1);
    QTest::keyClicks(list->FBarText, "pena");
    EXPECT_EQ(list->Table->recordCount(), 2);
    // Clearing the search brings back all five rows.
    list->actSearchClear->trigger();
    EXPECT_EQ(list->Table->recordCount(), 5);

    // The centre of row 0, column 1 of the mark model; a click and then a double click there open
    // the record screen of that row.
    const QPoint cell =
        list->DBGrid->view()->visualRect(list->DBGrid->markModel()->index(0, 1)).center();
    QTest::mousePress(list->DBGrid->view()->viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseRelease(list->DBGrid->view()->viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseDClick(list->DBGrid->view()->viewport(), Qt::LeftButton, {}, cell);
    auto *edit = qobject_cast<MemberEdit *>(list->Child());
    ASSERT_TRUE(edit);
    EXPECT_EQ(QApplication::focusWidget(), edit->edtNombre); // the first data control
    QTest::keyClicks(edit->edtNombre, "!");
    // Keeps the default locale, sets Spanish while the keypad key is sent, then restores it; with
    // Spanish set, the keypad decimal key types a comma.
    const QLocale locale;
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
    QTest::keyClick(edit->edtNombre, Qt::Key_Period, Qt::KeypadModifier); // the keypad's comma
    QLocale::setDefault(locale);
    EXPECT_EQ(edit->edtNombre->text(), "José Pérez!,");
    // Backspace removes the comma, so Ok stores "José Pérez!".
    QTest::keyClick(edit->edtNombre, Qt::Key_Backspace);
    edit->btnOk->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(list->Table->value("Nombre").toString(), "José Pérez!");

    // Errors and progress are shown in the main window's own text areas.
    AppObject->ShowError("Falta el nombre");
    EXPECT_EQ(w->ErrorText(), "Falta el nombre");
    AppObject->BeginProgress("Trabajando...", 4);
    EXPECT_EQ(w->StatusText(), "Trabajando...");
    AppObject->EndProgress();

    AppObject->RefreshPending = true; // a modal process changed data
    // This row is written past the list's dataset, so only a refresh can bring it into the list.
    conn.exec("INSERT INTO Asociados (Nombre) VALUES ('Nuevo')");
    AppObject->Options().SetValue("DimMainForm", true);
    {
        QDialog dlg(w);
        bool dimmed = false;
        // The single shot runs inside the dialog's event loop; it records whether the window is
        // dimmed while the dialog is up, then accepts the dialog.
        QTimer::singleShot(0, &dlg, [&] {
            dimmed = w->IsDimmed();
            dlg.accept();
        });
        dlg.exec();
        EXPECT_TRUE(dimmed); // the main window is darkened while the dialog is up
    }
    EXPECT_FALSE(w->IsDimmed());
    AppObject->Options().SetValue("DimMainForm", false);
    // After the modal dialog, the pending refresh ran on the active screen and cleared the flag:
    // six rows, and the same current row.
    EXPECT_FALSE(AppObject->RefreshPending);
    EXPECT_EQ(list->Table->recordCount(), 6); // the active screen read its rows again
    EXPECT_EQ(list->Table->value("Nombre").toString(), "José Pérez!"); // on the same row

    // Mark two rows and delete them; open a record, change it and cancel.
    list->DBGrid->setMarked(1, true);
    list->DBGrid->setMarked(2, true);
    // Rows 1 and 2 are deleted after the confirmation, taking six members down to four.
    list->actDelete->trigger();
    EXPECT_EQ(prompts.messages.back().text,
              "¿Está seguro de querer eliminar las 2 filas seleccionadas?");
    EXPECT_EQ(count("Asociados"), 4);
    list->Table->setRecNo(0);
    list->actEdit->trigger();
    edit = qobject_cast<MemberEdit *>(list->Child());
    ASSERT_TRUE(edit);
    w->activateWindow(); // shortcuts need the active window
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    edit->edtNombre->setFocus();
    QTest::keyClicks(edit->edtNombre, "???");
    QTest::keyClick(edit->edtNombre, Qt::Key_Escape); // Esc means Cancelar while editing
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Cancel closes the record screen and leaves the stored name unchanged.
    EXPECT_EQ(list->Child(), nullptr);
    EXPECT_EQ(list->Table->value("Nombre").toString(), "José Pérez!");

    // The lookup table opens beside it; both have their button in the open-screens bar.
    w->actCiudades->trigger();
    auto *lookup = qobject_cast<TMyFrameTable *>(w->Frames()->ActiveFrame());
    // The lookup is a separate screen showing both Ciudades rows. The list's toolbar hides while
    // the lookup is active, and closing the lookup makes the list active again.
    ASSERT_TRUE(lookup && lookup != list);
    EXPECT_EQ(lookup->Table->recordCount(), 2);
    EXPECT_EQ(w->TaskBar->actions().size(), 2);
    EXPECT_FALSE(list->Toolbar()->isVisible());
    lookup->actClose->trigger();
    EXPECT_EQ(w->Frames()->ActiveFrame(), list);

    // A width of 0 unchecks the navigation-pane action. Closing the window stores 0 as
    // MainSplitter and closes every screen.
    w->SetNavPaneWidth(0);
    EXPECT_FALSE(w->actNavBar->isChecked());
    EXPECT_TRUE(w->close());
    EXPECT_EQ(AppObject->cfgMain().ReadLocalInt("MainSplitter", -1), 0);
    EXPECT_TRUE(w->Frames()->Stack().isEmpty());
    delete w;
    // Sets back the value that SetUp uses, since AppObject outlives this test.
    AppObject->Options().SetValue("TableActionsPos", 1);
}

} // namespace

#include "ScreensTest.moc"
