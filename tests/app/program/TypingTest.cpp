// What is typed into the program's screens, by keyboard, is what the file stores: dates, grid
// cells, the bank account split in parts and amounts; Escape closes only what is open. Each
// case types into the real control of the real screen of the main window, saves and reads the
// file back.
#include "ScreenFixture.h"

#include "Comunes/FrameMgr.h"
#include "Comunes/MyApp.h"
#include "Comunes/MyEditTable.h"
#include "Comunes/MyFrameTable.h"
#include "app/EditActividadFrm.h"
#include "app/EditAsociadoFrm.h"
#include "app/EditCajaFrm.h"
#include "app/EditCobroFrm.h"
#include "app/EditCuotaFrm.h"
#include "app/OptionsFrm.h"
#include "platform/data/DatasetModel.h"
#include "platform/widgets/DataControls.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/MarkColumnModel.h"
#include "tests/support/BannerRecorder.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

using kv::data::Dataset;

namespace
{

// Drives the program's edit screens with simulated keys and clicks through QTest, then checks both
// what the widgets show and what the fixture's stored and sql helpers read back from the database.
// The Typing fixture adds two input helpers: retype replaces a field's whole content and leaves it
// with Tab, and typeInCell opens a grid cell editor by typing on the selected cell. Each test
// seeds rows through db(), opens a list from a main-window action, opens a record with
// EditCurrent, NewRecord or editRecord, types, and closes with Ok, Close or Cancel. Messages shown
// while typing gather in banner, and confirmations are answered from prompts. Both are cleared or
// preset just before the step they check, and a screen must be closed, with Child() null, before
// the next case reopens it.
class Typing : public ScreenTest
{
protected:
    // As a user retypes a field: End, Shift+Home, Backspace, the text, Tab.
    static void retype(QWidget *w, const QString &text)
    {
        w->setFocus();
        // From the end, Shift+Home selects the whole single-line text, so Backspace clears the
        // field whatever it held; with an empty text the field is left blank.
        QTest::keyClick(w, Qt::Key_End);
        QTest::keyClick(w, Qt::Key_Home, Qt::ShiftModifier);
        QTest::keyClick(w, Qt::Key_Backspace);
        QTest::keyClicks(w, text);
        // Tab moves focus away, so whatever the field does on being left (parsing, formatting,
        // refusing) has run before the caller's checks.
        QTest::keyClick(w, Qt::Key_Tab);
    }
    // Types into the cell at row/column of a grid: the first key on the selected cell opens
    // its editor, the rest go where the focus is, Enter takes the value.
    static void typeInCell(kv::DataGrid *grid, int row, int column, const QString &text)
    {
        QTableView *v = grid->view();
        v->setFocus();
        // The view's columns are shifted by the mark model's offset, so the model column is
        // converted first: column 2 with an offset of 1 becomes view column 3.
        v->setCurrentIndex(grid->markModel()->index(row, column + grid->markModel()->offset()));
        // Only the first character goes to the view; if it opens an editor, focus moves into that
        // editor, which the next line picks up.
        QTest::keyClicks(v, text.left(1));
        QWidget *editor = QApplication::focusWidget();
        // If focus stayed on the view, no editor opened and the rest of the text would have
        // nowhere to go; the assertion ends this helper with a fatal failure.
        ASSERT_NE(editor, v) << "the key opened no editor";
        QTest::keyClicks(editor, text.mid(1));
        // Return goes to whatever holds focus after the typing; processEvents lets the committed
        // value reach the model before the caller saves.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCoreApplication::processEvents();
    }
};

} // namespace

// The date fields of the record screens, retyped as a user does.
TEST_F(Typing, DateFieldsStoreTheDateTyped)
{
    // Dates are built from today, so the two-digit year cases still hold as years pass.
    const QDate today = QDate::currentDate();
    // Two-digit years 75 years before and 5 years after today, whatever today is.
    const QDate past(today.year() - 75, 3, 15), soon(today.year() + 5, 3, 15);
    // Formats a date as 15/03/yy with the year's last two digits zero-padded; a past year of 1951
    // gives "15/03/51".
    const auto yy = [](const QDate &d) {
        return QStringLiteral("15/03/%1").arg(d.year() % 100, 2, 10, QLatin1Char('0'));
    };
    // Refused cases expect the reset value 2010-01-05 to remain stored; the cleared case expects
    // the stored helper's "<null>" text.
    struct Case {
        QString what, typed, stored, message;
    } cases[] = {
        {"full", "01/06/2020", "2020-06-01", {}},
        {"without leading noughts", "1/6/2020", "2020-06-01", {}},
        {"without separators", "01062020", "2020-06-01", {}},
        {"two-digit year, past", yy(past), past.toString(Qt::ISODate), {}},
        {"two-digit year, soon", yy(soon), soon.toString(Qt::ISODate), {}},
        {"not a date", "31/02/2020", "2010-01-05", "«31/02/2020» no es una fecha válida"},
        {"garbage", "ayer", "2010-01-05", "«ayer» no es una fecha válida"},
        {"cleared", "", "<null>", {}},
    };
    // Ana and the "Anual" fee are the two records whose date columns the cases overwrite; the
    // fee's Inicio starts at the same reset value.
    const int ana = addMember("Ana");
    db().exec("INSERT INTO Cuotas (Nombre, Importe, IdPeriodicidad, Inicio, Manual) "
              "VALUES ('Anual', 250000, 2, '2010-01-05', 0)");
    const qint64 fee = db().lastInsertId();
    // One date field: the action opening its list, an accessor for the field in the open edit
    // frame, the key column used to find the row, the query reading the stored value and a
    // statement resetting it.
    struct Screen {
        QString what;
        QAction *item;
        std::function<QLineEdit *(TMyFrame *)> field;
        QString key, query, reset;
    } screens[] = {
        {"Fecha de alta", main->itmAsociados,
         [](TMyFrame *f) { return qobject_cast<TEditAsociado *>(f)->dtpAlta; }, "IdAsociado",
         "SELECT Alta FROM Asociados WHERE IdAsociado = ?",
         "UPDATE Asociados SET Alta = '2010-01-05' WHERE IdAsociado = ?"},
        {"Fecha de inicio", main->itmCuotas,
         [](TMyFrame *f) { return qobject_cast<TEditCuota *>(f)->cmbInicio; }, "IdCuota",
         "SELECT Inicio FROM Cuotas WHERE IdCuota = ?",
         "UPDATE Cuotas SET Inicio = '2010-01-05' WHERE IdCuota = ?"},
    };
    for (const Screen &s : screens) {
        // The screens are told apart by their action: the member list edits Ana, the other edits
        // the fee.
        const qint64 key = s.item == main->itmAsociados ? ana : fee;
        TMyFrameTable *list = openList(s.item);
        ASSERT_NE(list, nullptr);
        for (const Case &c : cases) {
            SCOPED_TRACE((s.what + ": " + c.what).toStdString());
            // Resetting and requerying before each case gives refused cases a known value to
            // compare with, and shows the list the row as just written.
            db().exec(s.reset, {key});
            list->Table->requery();
            // locate puts the list's table on the row whose key column holds the key, so
            // EditCurrent opens that record.
            ASSERT_TRUE(list->Table->locate(s.key, key));
            list->EditCurrent();
            TMyFrame *edit = list->Child();
            ASSERT_NE(edit, nullptr);
            // Cleared just before typing, so only messages raised by this retype are compared.
            banner.clear();
            retype(s.field(edit), c.typed);
            // A refusal names the field; the text stays, and "Aceptar" saves nothing.
            EXPECT_EQ(banner, c.message.isEmpty()
                                  ? QStringList()
                                  : QStringList{c.message + " para el campo " + s.what + "."});
            // Ok saves when the screen allows it, otherwise Close; after a refused date the screen
            // must stay open, which the block below checks.
            auto *frame = qobject_cast<TMyFrameEdit *>(edit);
            if (frame->actOk->isEnabled())
                frame->btnOk->click();
            else
                frame->btnClose->click();
            // After a refusal the typed text is kept on the still open screen; Cancel closes it so
            // the stored value can be compared with the reset one.
            if (!c.message.isEmpty()) {
                EXPECT_EQ(list->Child(), edit);
                EXPECT_EQ(s.field(edit)->text(), c.typed);
                frame->btnCancel->click();
            }
            // The banner is joined into the failure text, so a message left behind explains why
            // the screen did not close.
            ASSERT_EQ(list->Child(), nullptr) << banner.join('\n').toStdString();
            EXPECT_EQ(stored(s.query, {key}), c.stored);
        }
    }
}

// The payment's and the cash entry's "Fecha": a click into the field and the date typed.
TEST_F(Typing, AClickIntoADateFieldAndTheDateTypedReplaceIt)
{
    // Ana is only needed for the payment part at the end.
    const int ana = addMember("Ana");
    TMyFrameTable *cash = openList(item("Diario de caja"));
    ASSERT_NE(cash, nullptr);
    cash->NewRecord();
    auto *entry = qobject_cast<TEditCaja *>(cash->Child());
    ASSERT_NE(entry, nullptr);
    // A click near the left of the field, then the whole date typed; the text check shows the
    // typing replaced what the field showed instead of mixing with it.
    QTest::mouseClick(entry->dtpFecha, Qt::LeftButton, {}, QPoint(12, 8));
    QTest::keyClicks(entry->dtpFecha, "05/11/2026");
    EXPECT_EQ(entry->dtpFecha->text(), "05/11/2026");
    // The date value is checked only after Tab, once the field has been left.
    QTest::keyClick(entry->dtpFecha, Qt::Key_Tab);
    EXPECT_EQ(entry->dtpFecha->nullableDate(), QDate(2026, 11, 5));
    // "Sellos" is the concept the query below uses to find the saved row.
    retype(entry->edtConcepto, "Sellos");
    retype(entry->edtIngreso, "5");
    entry->btnOk->click();
    EXPECT_EQ(stored("SELECT Fecha FROM Caja WHERE Concepto = 'Sellos'"), "2026-11-05");

    // A date that must be there is not emptied.
    banner.clear();
    // A second new cash entry, used only to empty its date.
    cash->NewRecord();
    entry = qobject_cast<TEditCaja *>(cash->Child());
    ASSERT_NE(entry, nullptr);
    // Emptying this required date is refused: the banner names the field, the text stays blank,
    // and the date value kept is still today's.
    retype(entry->dtpFecha, "");
    EXPECT_EQ(banner, QStringList{"Debe indicar una fecha en el campo Fecha."});
    EXPECT_EQ(entry->dtpFecha->nullableDate(), QDate::currentDate());
    EXPECT_EQ(entry->dtpFecha->text(), QString());
    // Cancel drops the unsaved entry.
    entry->btnCancel->click();

    TMyFrameTable *payments = openList(item("&Cobros"));
    ASSERT_NE(payments, nullptr);
    payments->NewRecord();
    auto *payment = qobject_cast<TEditCobro *>(payments->Child());
    ASSERT_NE(payment, nullptr);
    // The member is set directly on the list's table, so the payment row can be found by
    // IdAsociado below.
    payments->Table->setValue("IdAsociado", ana);
    QTest::mouseClick(payment->dtpFecha, Qt::LeftButton, {}, QPoint(12, 8));
    QTest::keyClicks(payment->dtpFecha, "05/11/2026");
    QTest::keyClick(payment->dtpFecha, Qt::Key_Tab);
    retype(payment->edtImporte, "20");
    payment->btnOk->click();
    EXPECT_EQ(stored("SELECT Fecha FROM Cobros WHERE IdAsociado = ?", {ana}), "2026-11-05");
}

// An empty date's calendar opens on today's month; Escape closes only the calendar.
TEST_F(Typing, CalendarOfAnEmptyDateOpensOnTodayAndEscapeClosesOnlyIt)
{
    addMember("Ana");
    TMyFrameTable *list = openList(main->itmAsociados);
    list->EditCurrent();
    auto *edit = qobject_cast<TEditAsociado *>(list->Child());
    ASSERT_NE(edit, nullptr);
    // The date is emptied first, so the calendar has no date of its own to open on.
    retype(edit->dtpAlta, "");
    edit->dtpAlta->setFocus();
    // Alt+Down opens the calendar; calendar() returns it while open and null once closed, which
    // the check after Escape relies on.
    QTest::keyClick(edit->dtpAlta, Qt::Key_Down, Qt::AltModifier);
    QCalendarWidget *cal = edit->dtpAlta->calendar();
    ASSERT_NE(cal, nullptr);
    EXPECT_EQ(cal->selectedDate(), QDate::currentDate());
    // Escape goes to the calendar itself; processEvents lets the closing finish before the checks.
    QTest::keyClick(cal, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_EQ(edit->dtpAlta->calendar(), nullptr);
    EXPECT_EQ(list->Child(), edit); // the screen is still open
    EXPECT_TRUE(prompts.messages.empty());

    // A text that is no date still opens the calendar, on the date kept; the day picked takes
    // the text's place.
    const QDate kept = edit->dtpAlta->nullableDate();
    // The date kept is read once the field is empty; the impossible 31/02 text is then retyped and
    // stays shown as typed.
    retype(edit->dtpAlta, "31/02/2026");
    EXPECT_EQ(edit->dtpAlta->text(), "31/02/2026");
    edit->dtpAlta->setFocus();
    // F4 opens the same calendar that Alt+Down did.
    QTest::keyClick(edit->dtpAlta, Qt::Key_F4);
    cal = edit->dtpAlta->calendar();
    ASSERT_NE(cal, nullptr);
    // A kept date that is not valid means the calendar is expected on today.
    EXPECT_EQ(cal->selectedDate(), kept.isValid() ? kept : QDate::currentDate());
    // The day is selected on the calendar, then Return on its day table picks it, closing the
    // calendar and writing the day as dd/MM/yyyy text.
    cal->setSelectedDate(QDate(2026, 2, 28));
    auto *days = cal->findChild<QTableView *>();
    ASSERT_NE(days, nullptr);
    QTest::keyClick(days, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(edit->dtpAlta->calendar(), nullptr);
    EXPECT_EQ(edit->dtpAlta->text(), "28/02/2026");
    // Ok saves the picked day; the refused text is gone.
    edit->btnOk->click();
    EXPECT_EQ(list->Child(), nullptr);
    EXPECT_EQ(stored("SELECT Alta FROM Asociados"), "2026-02-28");
}

// A key typed on a selected cell replaces its content; F2 edits it in place.
TEST_F(Typing, GridCellsAreReplacedByTyping)
{
    // Ana gets one activity and one child, so each grid below has a row 0 to type into.
    const int ana = addMember("Ana");
    db().exec("INSERT INTO Actividades (Nombre, Plazas) VALUES ('Yoga', 20)");
    const qint64 yoga = db().lastInsertId();
    db().exec("INSERT INTO TarifasAct (IdActividad, Nombre, Importe) VALUES (?, 'Adultos', 60000)",
              {yoga});
    const qint64 tarifa = db().lastInsertId();
    db().exec("INSERT INTO AsociadoAct (IdAsociado, IdTarifaAct, IdVencimiento, Cantidad) "
              "VALUES (?, ?, 0, 1)",
              {ana, tarifa});
    db().exec("UPDATE Asociados SET Hijos = 1 WHERE IdAsociado = ?", {ana});
    db().exec("INSERT INTO Hijos (IdAsociado, Nombre, Nacimiento) VALUES (?, 'Leo', '2012-05-04')",
              {ana});

    // Each case names the list to open, the object name of the grid frame on the screen, the
    // column, the typed text, and the query with its expected text. "12" checks that the key
    // opening the editor is kept and the second one is appended; money is stored times 10000, so
    // 7,5 becomes 75000.
    struct Case {
        const char *what;
        bool activity; // else the member's children
        const char *grid, *column, *typed, *query, *stored;
    } cases[] = {
        {"integer (pick list)", true, "Asociados", "Cantidad", "2",
         "SELECT Cantidad FROM AsociadoAct", "2"},
        {"integer, two keys", true, "Asociados", "Cantidad", "12",
         "SELECT Cantidad FROM AsociadoAct", "12"},
        {"money", true, "Tarifas", "Importe", "7,5", "SELECT Importe FROM TarifasAct", "75000"},
        {"text", false, "frmHijos", "Nombre", "Eva", "SELECT Nombre FROM Hijos", "Eva"},
        {"date", false, "frmHijos", "Nacimiento", "01062015", "SELECT Nacimiento FROM Hijos",
         "2015-06-01"},
        {"date with separators", false, "frmHijos", "Nacimiento", "3/4/2016",
         "SELECT Nacimiento FROM Hijos", "2016-04-03"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case opens its list afresh and edits the current record.
        TMyFrameTable *list = openList(c.activity ? main->itmActividades : main->itmAsociados);
        ASSERT_NE(list, nullptr);
        TMyFrameEdit *edit = editRecord<TMyFrameEdit>(list);
        ASSERT_NE(edit, nullptr);
        // On the member screen the tab holding the children grid is made current before typing
        // into it.
        if (auto *member = qobject_cast<TEditAsociado *>(edit))
            member->PageControl->setCurrentWidget(member->tabAdicionales);
        // The grid frame is found by the object name given in the case.
        auto *frame = edit->findChild<TMyEditTable *>(QString::fromLatin1(c.grid));
        ASSERT_NE(frame, nullptr);
        typeInCell(frame->DBGrid, 0, frame->Model->columnOf(QString::fromLatin1(c.column)),
                   QString::fromLatin1(c.typed));
        // Ok when the screen allows it, otherwise Close, as in the date test.
        if (edit->actOk->isEnabled())
            edit->btnOk->click();
        else
            edit->btnClose->click();
        ASSERT_EQ(list->Child(), nullptr);
        EXPECT_EQ(stored(QString::fromLatin1(c.query)), QString::fromLatin1(c.stored));
        // No case is expected to raise any message.
        EXPECT_TRUE(banner.isEmpty()) << banner.join('\n').toStdString();
    }

    // F2 edits in place: the cell keeps its content and the typing goes after it.
    TMyFrameTable *list = openList(main->itmActividades);
    // The activity is Yoga, whose Tarifas row is still named "Adultos"; the cases above changed
    // only its Importe.
    list->EditCurrent();
    auto *edit = qobject_cast<TEditActividad *>(list->Child());
    ASSERT_NE(edit, nullptr);
    QTableView *v = edit->Tarifas->DBGrid->view();
    v->setFocus();
    v->setCurrentIndex(edit->Tarifas->DBGrid->markModel()->index(
        0,
        edit->Tarifas->Model->columnOf("Nombre") + edit->Tarifas->DBGrid->markModel()->offset()));
    // F2 opens the editor on the current text with the cursor after it and nothing selected, so
    // typing appends.
    QTest::keyClick(v, Qt::Key_F2);
    auto *inPlace = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_NE(inPlace, nullptr);
    EXPECT_EQ(inPlace->text(), "Adultos");
    EXPECT_FALSE(inPlace->hasSelectedText());
    QTest::keyClicks(inPlace, " y mayores");
    EXPECT_EQ(inPlace->text(), "Adultos y mayores");
    // Return commits the edit; processEvents lets it reach the model before saving.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCoreApplication::processEvents();
    if (edit->actOk->isEnabled())
        edit->btnOk->click();
    else
        edit->btnClose->click();
    // The banner is attached so any refusal shows up in the failure.
    EXPECT_EQ(stored("SELECT Nombre FROM TarifasAct"), "Adultos y mayores")
        << banner.join('\n').toStdString();
}

// The bank account: the 20 digits pasted or typed at once fill the four parts, in the member's
// "Datos bancarios" and in "Opciones".
TEST_F(Typing, WholeBankAccountTypedOrPastedFillsItsParts)
{
    const int ana = addMember("Ana");
    struct Case {
        const char *what;
        bool paste;
        const char *text;
    } cases[] = {
        {"pasted", true, "21000418450200051332"},
        {"pasted with blanks", true, "2100 0418 45 0200051332"},
        {"pasted with dashes", true, "2100-0418-45-0200051332"},
        {"typed", false, "21000418450200051332"},
        {"typed with blanks", false, "2100 0418 45 0200051332"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with the first part at 0049 and the rest null, in both the member and
        // Config, so a correct fill must overwrite the first part rather than add to it.
        db().exec("UPDATE Asociados SET BancoEntidad = '0049', BancoOficina = NULL, "
                  "BancoDC = NULL, BancoCuenta = NULL");
        db().exec("UPDATE Config SET AsoEntidad = '0049', AsoOficina = NULL, AsoDC = NULL, "
                  "AsoCuenta = NULL");
        // The options dialog reads Config through this table, so it is requeried after the direct
        // update.
        dm->tblConfig->requery();

        TMyFrameTable *list = openList(main->itmAsociados);
        TEditAsociado *edit = editMember(list);
        ASSERT_NE(edit, nullptr);
        const QList<QLineEdit *> parts = accountParts(edit);
        // The checks below expect exactly four account fields.
        ASSERT_EQ(parts.size(), 4);

        // Selects all of the first part, then either pastes through the clipboard with Ctrl+V or
        // types every character. The 20 digits are expected to split 4, 4, 2 and 10 into 2100,
        // 0418, 45 and 0200051332, with blanks and dashes dropped.
        const auto enter = [&](QLineEdit *first) {
            first->setFocus();
            first->selectAll();
            if (c.paste) {
                QApplication::clipboard()->setText(QString::fromLatin1(c.text));
                QTest::keyClick(first, Qt::Key_V, Qt::ControlModifier);
            } else {
                QTest::keyClicks(first, QString::fromLatin1(c.text));
            }
        };
        enter(parts[0]);
        QStringList texts;
        for (QLineEdit *p : parts)
            texts << p->text();
        EXPECT_EQ(texts.join('|'), "2100|0418|45|0200051332");
        // Ok must close the screen and store the four parts in the member's columns.
        edit->btnOk->click();
        ASSERT_EQ(list->Child(), nullptr);
        EXPECT_EQ(stored("SELECT BancoEntidad || '|' || BancoOficina || '|' || BancoDC || '|' || "
                         "BancoCuenta FROM Asociados WHERE IdAsociado = ?",
                         {ana}),
                  "2100|0418|45|0200051332");

        // The options dialog is shown and made active so the key events reach it; its data tab
        // holds the account fields, and accept is expected to write them to Config.
        TfrmOptions options(main.get());
        options.show();
        QApplication::setActiveWindow(&options);
        options.PageControl->setCurrentWidget(options.tabDatos);
        enter(options.Edit("AsoEntidad"));
        options.accept();
        EXPECT_EQ(stored("SELECT AsoEntidad || '|' || AsoOficina || '|' || AsoDC || '|' || "
                         "AsoCuenta FROM Config"),
                  "2100|0418|45|0200051332");
        // The main window is made active again so the next case's screens receive focus.
        main->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    }
}

// An amount typed is shown in the money format as soon as the field is left, and stored so.
TEST_F(Typing, AmountsAreShownAsMoneyWhenLeft)
{
    // One fee with amount 0, edited by every case below.
    db().exec("INSERT INTO Cuotas (Nombre, Importe, IdPeriodicidad, Inicio, Manual) "
              "VALUES ('Anual', 0, 2, '2010-01-05', 0)");
    // Stored amounts are the typed value times 10000, with a comma for decimals and dots for
    // thousands: 1.234,56 gives 12345600.
    struct Case {
        const char *typed, *shown;
        qint64 stored;
    } cases[] = {
        {"20", "20,00 €", 200000},
        {"12,5", "12,50 €", 125000},
        {"1.234,56", "1.234,56 €", 12345600},
    };
    TMyFrameTable *list = openList(main->itmCuotas);
    // Every case edits the same fee, so the last stored 12345600 is the value the refused cases
    // below expect to remain.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        auto *edit = editRecord<TEditCuota>(list);
        ASSERT_NE(edit, nullptr);
        retype(edit->edtImporte, QString::fromUtf8(c.typed));
        EXPECT_EQ(edit->edtImporte->text(), QString::fromUtf8(c.shown));
        edit->btnOk->click();
        ASSERT_EQ(list->Child(), nullptr);
        EXPECT_EQ(sql("SELECT Importe FROM Cuotas").toLongLong(), c.stored);
        // Opened again, the amount shows what is stored.
        edit = editRecord<TEditCuota>(list);
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->edtImporte->text(), QString::fromUtf8(c.shown));
        edit->btnClose->click();
        ASSERT_EQ(list->Child(), nullptr);
    }
    // An amount typed with more than two decimals is refused where it is typed, the text left
    // to be mended and nothing stored; one stored so by an older file is shown, while it is
    // edited, with every decimal it holds, as it will be charged.
    for (const char *subCent : {"60,0049", "0,125"}) {
        // Both texts carry more than two decimals: four in one, three in the other.
        SCOPED_TRACE(subCent);
        auto *edit = editRecord<TEditCuota>(list);
        ASSERT_NE(edit, nullptr);
        banner.clear();
        retype(edit->edtImporte, QString::fromUtf8(subCent));
        EXPECT_EQ(edit->edtImporte->text(), QString::fromUtf8(subCent));
        EXPECT_EQ(banner, QStringList{"Los importes llevan como mucho dos decimales en el campo "
                                      "Importe."});
        // Ok on a refused amount leaves the screen open and stores nothing; Cancel then closes it.
        edit->btnOk->click();
        EXPECT_EQ(list->Child(), edit);
        EXPECT_EQ(sql("SELECT Importe FROM Cuotas").toLongLong(), 12345600);
        edit->btnCancel->click();
        ASSERT_EQ(list->Child(), nullptr);
    }
    // 600049 is 60,0049 times 10000, written straight to the table, and is shown with all four
    // decimals.
    db().exec("UPDATE Cuotas SET Importe = 600049");
    auto *edit = editRecord<TEditCuota>(list);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->edtImporte->text(), QStringLiteral("60,0049 €"));
    edit->btnClose->click();
}

// Escape on an open drop-down closes only the drop-down; on a screen with changes it asks.
TEST_F(Typing, EscapeClosesOnlyWhatIsOpenAndAsksBeforeChangesGo)
{
    TMyFrameTable *list = openList(main->itmAsociados);
    // A new member with a typed name, so the screen has changes.
    list->NewRecord();
    auto *edit = qobject_cast<TEditAsociado *>(list->Child());
    ASSERT_NE(edit, nullptr);
    QTest::keyClicks(edit->edtNombre, "Ana");

    // The list of "Forma de pago" open: Escape closes it, and only it.
    edit->cmbFormaPago->setFocus();
    // Alt+Down opens the list of the combo box; view() is its popup.
    QTest::keyClick(edit->cmbFormaPago, Qt::Key_Down, Qt::AltModifier);
    QAbstractItemView *popup = edit->cmbFormaPago->view();
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(popup->isVisible());
    // Escape goes to the popup only; the screen must stay open and ask nothing.
    QTest::keyClick(popup, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(list->Child(), edit);
    EXPECT_TRUE(prompts.messages.empty());

    // With changes, Escape asks; "No" keeps the screen and what was typed.
    prompts.confirmAnswers = {false};
    // confirmAnswers holds the replies given to coming confirmations; false answers "No".
    QTest::keyClick(edit->edtNombre, Qt::Key_Escape);
    ASSERT_EQ(prompts.count("confirm"), 1);
    EXPECT_EQ(prompts.messages.back().text, "¿Desea descartar los cambios?");
    EXPECT_EQ(list->Child(), edit);
    EXPECT_EQ(edit->edtNombre->text(), "Ana");
    // "Sí" discards them: nothing is saved.
    prompts.confirmAnswers = {true};
    QTest::keyClick(edit->edtNombre, Qt::Key_Escape);
    // Posted deferred deletions are sent before Child() is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(list->Child(), nullptr);
    EXPECT_EQ(sql("SELECT COUNT(*) FROM Asociados").toInt(), 0);

    // An open cell editor takes Escape for itself.
    main->activateWindow();
    // With the screen closed, the main window is made active again before the member is added and
    // edited.
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    const int ana = addMember("Ana");
    db().exec("UPDATE Asociados SET Hijos = 1 WHERE IdAsociado = ?", {ana});
    edit = editMember(list);
    ASSERT_NE(edit, nullptr);
    edit->PageControl->setCurrentWidget(edit->tabAdicionales);
    QTableView *v = edit->frmHijos->DBGrid->view();
    // The member has no child rows yet, so Add makes the new row row 0.
    edit->frmHijos->Add();
    QCoreApplication::processEvents();
    v->setFocus();
    v->setCurrentIndex(edit->frmHijos->DBGrid->markModel()->index(
        0,
        edit->frmHijos->Model->columnOf("Nombre") + edit->frmHijos->DBGrid->markModel()->offset()));
    // "L" opens the cell editor, and focus moves into it.
    QTest::keyClicks(v, "L");
    QWidget *cell = QApplication::focusWidget();
    ASSERT_NE(cell, nullptr);
    ASSERT_NE(cell, v);
    // The confirmations so far are counted, so any new one raised by Escape shows up.
    const int asked = prompts.count("confirm");
    // Escape inside the cell editor neither closes the screen nor asks.
    QTest::keyClick(cell, Qt::Key_Escape);
    EXPECT_EQ(list->Child(), edit);
    EXPECT_EQ(prompts.count("confirm"), asked);

    // Nothing changed: Escape closes without asking.
    edit->btnCancel->click();
    // Reopened after Cancel with nothing changed, the screen closes on Escape with no
    // confirmation.
    list->EditCurrent();
    edit = qobject_cast<TEditAsociado *>(list->Child());
    ASSERT_NE(edit, nullptr);
    edit->edtNombre->setFocus();
    QTest::keyClick(edit->edtNombre, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(list->Child(), nullptr);
    EXPECT_EQ(prompts.count("confirm"), asked);
}

// The payment screen asks as well once due items are linked.
TEST_F(Typing, EscapeOnAPaymentWithLinkedDueItemsAsks)
{
    const int ana = addMember("Ana");
    // Ana gets one due item of 30 units; btnAdd below links it, giving a linked total of 30.
    dm->CreateDueItem(ana, "Cuota", 0, 0, 1, kv::Money::fromUnits(30), QDate(2026, 1, 1));
    TMyFrameTable *payments = openList(item("&Cobros"));
    payments->NewRecord();
    auto *payment = qobject_cast<TEditCobro *>(payments->Child());
    ASSERT_NE(payment, nullptr);
    payments->Table->setValue("IdAsociado", ana);
    // processEvents lets the screen take up the member set on the table before the due item is
    // added.
    QCoreApplication::processEvents();
    payment->btnAdd->click();
    ASSERT_EQ(payment->LinkedTotal(), kv::Money::fromUnits(30));
    // "No" is preset, so the payment screen must stay open after it asks.
    prompts.confirmAnswers = {false};
    payment->dtpFecha->setFocus();
    QTest::keyClick(payment->dtpFecha, Qt::Key_Escape);
    ASSERT_EQ(prompts.count("confirm"), 1);
    EXPECT_EQ(prompts.messages.back().text, "¿Desea descartar los cambios?");
    EXPECT_EQ(payments->Child(), payment);
}
