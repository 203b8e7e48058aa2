// The open screens show the file as it is now: a lookup row added in its own screen is offered
// at once in an open member form and named in the member list; the lists open during a
// remittance or an accounting export show what the process wrote.
#include "ProgramFixture.h"

#include "Comunes/FrameMgr.h"
#include "Comunes/MyFrameTable.h"
#include "app/EditAsociadoFrm.h"
#include "app/TableAsociadoFrm.h"
#include "app/TableCajaFrm.h"
#include "app/TableVencimientosFrm.h"
#include "bank/CSB19Dlg.h"
#include "bank/ExportContaDlg.h"
#include "bank/ImportDevolucionesCmd.h"
#include "bank/Remittance.h"
#include "bank/TargetDays.h"
#include "platform/data/DatasetModel.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DateField.h"
#include "platform/widgets/MarkColumnModel.h"
#include "platform/widgets/NavPane.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QEventLoop>
#include <QHash>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

namespace
{

// With KV_SHOTS set to a folder, a picture of the window at each step is left there.
void snap(QWidget *w, const QString &name)
{
    // Pictures are taken only when asked for. With the variable unset or empty, the function
    // returns before touching the widget or the disk.
    const QString dir = qEnvironmentVariable("KV_SHOTS");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    // Pending events run first, so the grab shows the window as the last step left it.
    QApplication::processEvents();
    // The name becomes the file name: "familia-elegida" is saved as <dir>/familia-elegida.png. A
    // later snap with the same name writes over the earlier picture.
    w->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Types text as the keyboard does, letters outside ASCII included.
void typeText(QWidget *w, const QString &text)
{
    // Each character is sent on its own. In "Peña", P and e go through keyClicks, ñ goes as a raw
    // press and release pair, and a goes through keyClicks again.
    for (const QChar c : text) {
        // keyClicks is used only for characters below 128. Any other character is sent as a key
        // event with Key_unknown whose text carries the character, so the widget gets it from the
        // event's text.
        if (c.unicode() < 128) {
            QTest::keyClicks(w, QString(c));
        } else {
            QTest::sendKeyEvent(QTest::Press, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }
}

// Indexes of the screen items (registration order).
constexpr int kFamilias = 5;
constexpr int kAsociados = 11;
constexpr int kVencimientos = 16;
constexpr int kCobros = 17;
constexpr int kCaja = 19;

// Each test here types and clicks into real widgets, so the fixture shows the main window at a
// fixed size and waits for it before the test body starts.
class FollowTheFile : public ProgramTest
{
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        // The setting is written before show(), so it is already in place when the window first
        // appears.
        AppObject->cfgMain().WriteLocal(QStringLiteral("ShowWelcome"), false);
        main->resize(1200, 800);
        main->show();
        // Both waits are assertions. A window that never becomes exposed or active fails the
        // setup, and gtest then skips the test body instead of sending keys to a hidden window.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
        main->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    }
    void openDemo() { ASSERT_TRUE(main->OpenDatabase(demoCopy())); }
    // The screen item is triggered and the frame that is active afterwards is returned, cast to T.
    // The result is null when that frame is not a T, and callers check this with ASSERT_NE.
    template <class T> T *open(int item)
    {
        main->ScreenItems.at(item)->trigger();
        return qobject_cast<T *>(main->Frames()->ActiveFrame());
    }
    // Types text into the cell of the list's current row under the field, and Enter.
    static void typeInCell(TMyFrameTable *list, const QString &field, const QString &text)
    {
        QTableView *v = list->DBGrid->view();
        int column = -1;
        // The column is matched by header text; if two headers match, the last one wins. Its index
        // is moved right by the grid's mark offset, because the view's model puts those columns
        // first. For example, a field at model column 2 with offset 1 is view column 3.
        for (int c = 0; c < list->Model->columnCount(); ++c)
            if (list->Model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString() == field)
                column = c + list->DBGrid->markModel()->offset();
        // The column is still -1 only when no header matched.
        ASSERT_GE(column, 0) << qPrintable(field);
        const QModelIndex cell = v->model()->index(list->DBGrid->currentRow(), column);
        v->setCurrentIndex(cell);
        v->window()->activateWindow();
        v->setFocus();
        // Typing the first character opens the cell's editor, which is then found as a QLineEdit
        // inside the viewport. The rest of the text is typed into that editor, and for a
        // one-letter text only Enter follows.
        QTest::keyClicks(v, text.left(1)); // the first key opens the cell's editor
        auto *editor = v->viewport()->findChild<QLineEdit *>();
        ASSERT_NE(editor, nullptr);
        typeText(editor, text.mid(1));
        // Enter commits the editor's text to the cell.
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents(); // the editor hands its text over once back in the loop
    }
    // The text shown in a list's cell of the row whose key is id.
    static QString shown(TMyFrameTable *list, const QString &keyField, qint64 id,
                         const QString &field)
    {
        // The row is looked up in the list's own dataset, not in the file. Its record number is
        // then used directly as the model's row. The two placeholder answers tell a missing row
        // apart from a missing column.
        kv::data::Dataset &t = *list->Table;
        if (!t.locate(keyField, id))
            return QStringLiteral("<no row>");
        for (int c = 0; c < list->Model->columnCount(); ++c)
            if (list->Model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString() == field)
                return list->Model->index(t.recNo(), c).data().toString();
        return QStringLiteral("<no column>");
    }
};

// The form's combo count is taken before the family exists. Afterwards exactly one more item is
// expected, and it must carry the new row's key.
TEST_F(FollowTheFile, ALookupAddedInItsScreenIsOfferedAtOnceInAnOpenMemberForm)
{
    ASSERT_TRUE(main->OpenDatabase(newFile()));
    // A member being typed in.
    auto *members = open<TTableAsociado>(kAsociados);
    ASSERT_NE(members, nullptr);
    members->actNew->trigger();
    auto *form = qobject_cast<TEditAsociado *>(members->Child());
    ASSERT_NE(form, nullptr);
    QTest::keyClicks(form->edtNombre, QStringLiteral("Ana"));
    QTest::keyClicks(form->edtApellidos, QStringLiteral("Gil"));
    const int before = form->cmbFamilia->count();

    // "Familias": a new row typed in the list.
    auto *families = open<TMyFrameTable>(kFamilias);
    ASSERT_NE(families, nullptr);
    families->actNew->trigger();
    typeInCell(families, QStringLiteral("Nombre"), QStringLiteral("Familia Peña"));

    // Back to the member (the row typed is written as the list is left): the family is there,
    // named, and can be picked.
    main->ScreenItems.at(kAsociados)->trigger();
    const qint64 id =
        sql("SELECT IdFamilia FROM Familias WHERE Nombre = 'Familia Peña'").toLongLong();
    ASSERT_GT(id, 0);
    EXPECT_EQ(sql("SELECT COUNT(*) FROM Familias").toInt(), before + 1);
    ASSERT_EQ(members->Child(), form) << "the form stayed open";
    ASSERT_EQ(form->cmbFamilia->count(), before + 1);
    const int item = form->cmbFamilia->findText(QStringLiteral("Familia Peña"));
    ASSERT_GE(item, 0);
    EXPECT_EQ(form->cmbFamilia->itemData(item).toLongLong(), id);
    form->cmbFamilia->setFocus();
    // Typing a prefix of the name must complete it to the whole name. The ñ of the full name comes
    // from the list, not from the keys typed.
    typeText(form->cmbFamilia, QStringLiteral("Familia Pe"));
    EXPECT_EQ(form->cmbFamilia->currentText(), QStringLiteral("Familia Peña"));
    snap(main.get(), QStringLiteral("familia-elegida"));
    QTest::mouseClick(form->btnOk, Qt::LeftButton);
    // Posted deletions are flushed so the closed form is really gone before the file and the list
    // are read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const qint64 ana =
        sql("SELECT IdAsociado FROM Asociados WHERE Nombre = 'Ana' AND Apellidos = 'Gil'")
            .toLongLong();
    ASSERT_GT(ana, 0);
    EXPECT_EQ(sql("SELECT IdFamilia FROM Asociados WHERE IdAsociado = ?", {ana}).toLongLong(), id);
    EXPECT_EQ(shown(members, QStringLiteral("IdAsociado"), ana, QStringLiteral("Familia")),
              QStringLiteral("Familia Peña"));

    // Renamed in its screen: the member list's column names it anew, the form offers it so.
    members->actEdit->trigger();
    // The edit form is kept open while the family is renamed in its own screen.
    form = qobject_cast<TEditAsociado *>(members->Child());
    ASSERT_NE(form, nullptr);
    families = open<TMyFrameTable>(kFamilias);
    ASSERT_TRUE(families->Table->locate(QStringLiteral("IdFamilia"), id));
    // The grid's current row is moved to the located family, so typeInCell edits that family's
    // cell rather than the row that happened to be current.
    families->DBGrid->setCurrentRow(families->Table->recNo());
    typeInCell(families, QStringLiteral("Nombre"), QStringLiteral("Familia Peña Ruiz"));
    EXPECT_EQ(sql("SELECT Nombre FROM Familias WHERE IdFamilia = ?", {id}).toString(),
              QStringLiteral("Familia Peña Ruiz"));
    // The open edit form must already show the new name before its screen is brought back.
    EXPECT_EQ(form->cmbFamilia->currentText(), QStringLiteral("Familia Peña Ruiz"));
    main->ScreenItems.at(kAsociados)->trigger();
    // Cancelling leaves the member as stored. The list's Familia column must still show the
    // family's new name.
    form->actCancel->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(shown(members, QStringLiteral("IdAsociado"), ana, QStringLiteral("Familia")),
              QStringLiteral("Familia Peña Ruiz"));
}

// Each row of a list as the file has it now: key -> the fields' stored values.
using Rows = QHash<qint64, QStringList>;

// The key is selected as column 0 and the fields follow from column 1, so value(i + 1) is field i.
// The table and field names are pasted into the SQL text as they are. If a key repeats, the later
// row replaces the earlier one.
Rows fileRows(kv::data::Connection &db, const QString &table, const QString &key,
              const QStringList &fields)
{
    Rows out;
    kv::data::Query q(
        db,
        QStringLiteral("SELECT %1, %2 FROM %3").arg(key, fields.join(QStringLiteral(", ")), table));
    while (q.next()) {
        QStringList values;
        for (int i = 0; i < fields.size(); ++i)
            values << q.value(i + 1).toString();
        out.insert(q.toInt64(0), values);
    }
    return out;
}

// This builds the same shape as fileRows, but from the rows the list has loaded, using their raw
// stored values. Two Rows compare equal exactly when the list holds the file's keys with the same
// values, whatever their order.
Rows listRows(TMyFrameTable *list, const QString &key, const QStringList &fields)
{
    Rows out;
    kv::data::Dataset &t = *list->Table;
    for (int r = 0; r < t.recordCount(); ++r) {
        const kv::data::RecordView row = t.record(r);
        QStringList values;
        for (const QString &f : fields)
            values << row.raw(t.fieldByName(f).index()).toString();
        out.insert(row.integer(key), values);
    }
    return out;
}

// Whether the process ran with the list in front or behind another screen.
enum class ListPlace { Front, Behind };

// Each process test runs twice: once with its list in front, and once with the member list opened
// over it while the process runs.
class ListsAfterProcesses : public FollowTheFile, public testing::WithParamInterface<ListPlace>
{
protected:
    // Puts the list behind the member list when asked.
    void place()
    {
        // When Behind, the member list is opened, which pushes the list under test out of the
        // front.
        if (GetParam() == ListPlace::Behind) {
            ASSERT_NE(open<TTableAsociado>(kAsociados), nullptr);
        }
    }
    // When Behind, the list is seen again by reopening it through its screen item. When Front, the
    // active frame is used as it is, without any new opening.
    template <class T> T *comeBack(int item)
    {
        if (GetParam() == ListPlace::Behind)
            return open<T>(item);
        return qobject_cast<T *>(main->Frames()->ActiveFrame());
    }
};

// The list is first checked against the file, so any later difference comes from the process and
// not from a stale start.
TEST_P(ListsAfterProcesses, TheDueItemListShowsWhatARemittanceMarked)
{
    openDemo();
    const QStringList fields{QStringLiteral("Pendiente"), QStringLiteral("CSB19")};
    auto *list = open<TTableVencimientos>(kVencimientos);
    ASSERT_NE(list, nullptr);
    const Rows before =
        fileRows(db(), QStringLiteral("Vencimientos"), QStringLiteral("IdVencimiento"), fields);
    EXPECT_EQ(listRows(list, QStringLiteral("IdVencimiento"), fields), before);
    snap(main.get(), QStringLiteral("vencimientos-antes"));
    place();

    // "Generar recibos", as the program runs it: the dialog over the whole program.
    main->OnCSB19 = [this] {
        TdlgCSB19 dlg(*dm, nullptr);
        dlg.cmbFormato->setCurrentIndex(TdlgCSB19::FormatoCSB19);
        dlg.OnSummary = [this](const QString &c, const QString &t, const QString &x) {
            main->ShowSummary(c, t, x);
        };
        // A zero-delay timer fires only once exec() has started the dialog's own event loop. The
        // dates, file name and OK click therefore happen inside the running modal dialog.
        QTimer::singleShot(0, &dlg, [this, &dlg] {
            dlg.dtpFrom->setDate(QDate(2000, 1, 1));
            dlg.dtpTo->setDate(QDate::currentDate().addYears(2));
            dlg.dtpCargo->setDate(QDate::currentDate().addDays(5));
            dlg.edtFilename->setText(path(QStringLiteral("remesa.txt")));
            QTest::mouseClick(dlg.btnOk, Qt::LeftButton);
        });
        // exec() returns after the OK click has run the remittance and closed the dialog.
        dlg.exec();
    };
    main->actCSB19->trigger();
    ASSERT_TRUE(QFile::exists(path(QStringLiteral("remesa.txt"))));
    // A zero wait lets queued events run before the file and the list are compared.
    QTest::qWait(0);

    const Rows after =
        fileRows(db(), QStringLiteral("Vencimientos"), QStringLiteral("IdVencimiento"), fields);
    int remitted = 0;
    // Only keys present after the process are walked. A key missing from before gives an empty
    // list, so a new row counts as changed, while a row that disappeared is not counted.
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        remitted += before.value(it.key()) != it.value();
    ASSERT_GT(remitted, 0);
    list = comeBack<TTableVencimientos>(kVencimientos);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(listRows(list, QStringLiteral("IdVencimiento"), fields), after);
    snap(main.get(), QStringLiteral("vencimientos-despues-") +
                         (GetParam() == ListPlace::Front ? "delante" : "detras"));
}

TEST_P(ListsAfterProcesses, TheDueItemListShowsWhatTheBanksReturnsBroughtBack)
{
    openDemo();
    const QDate today = QDate::currentDate();
    TRemittance remittance(*dm);
    remittance.Format = RemittanceFormat::Sepa;
    // A generation error ends the test with the remittance's own message. FAIL returns from the
    // test body.
    try {
        remittance.GenerateReceipts(QDate(2000, 1, 1), today.addYears(2),
                                    path(QStringLiteral("remesa.xml")),
                                    kv::sepa::FirstCollectionDate(today), today);
    } catch (const ERemittanceError &e) {
        FAIL() << qPrintable(e.Mensaje);
    }
    const QStringList sent = [this] {
        QStringList ids;
        kv::data::Query q(db(), QStringLiteral("SELECT EndToEndId FROM AdeudosSEPA ORDER BY "
                                               "IdAdeudoSEPA LIMIT 2"));
        while (q.next())
            ids << q.toText(0);
        return ids;
    }();
    // The report is built from exactly these two identifiers, so exactly two due items are
    // expected to change later.
    ASSERT_EQ(sent.size(), 2);
    const QStringList fields{QStringLiteral("Pendiente"), QStringLiteral("IdVencEstado")};
    auto *list = open<TTableVencimientos>(kVencimientos);
    ASSERT_NE(list, nullptr);
    const Rows before =
        fileRows(db(), QStringLiteral("Vencimientos"), QStringLiteral("IdVencimiento"), fields);
    EXPECT_EQ(listRows(list, QStringLiteral("IdVencimiento"), fields), before);
    place();

    // "Importar devoluciones...", as the program runs it, on the bank's report rejecting both.
    const QString report = path(QStringLiteral("devoluciones.xml"));
    QFile f(report);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The report lists each sent identifier with TxSts RJCT, so both transactions are rejected.
    QByteArray xml = "<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:pain.002.001.03\">"
                     "<CstmrPmtStsRpt><OrgnlPmtInfAndSts>";
    for (const QString &id : sent)
        xml += "<TxInfAndSts><OrgnlEndToEndId>" + id.toUtf8() +
               "</OrgnlEndToEndId><TxSts>RJCT</TxSts><StsRsnInf><Rsn><Cd>AM04</Cd></Rsn>"
               "</StsRsnInf></TxInfAndSts>";
    xml += "</OrgnlPmtInfAndSts></CstmrPmtStsRpt></Document>";
    f.write(xml);
    f.close();
    main->OnImportDevoluciones = [this, report] {
        TImportDevoluciones cmd(*dm, nullptr);
        cmd.AskFileName = [report] { return report; };
        cmd.OnSummary = [this](const QString &c, const QString &t, const QString &x) {
            main->ShowSummary(c, t, x);
        };
        cmd.Execute();
    };
    main->actImportDevoluciones->trigger();
    QTest::qWait(0);

    const Rows after =
        fileRows(db(), QStringLiteral("Vencimientos"), QStringLiteral("IdVencimiento"), fields);
    int returned = 0;
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        returned += before.value(it.key()) != it.value();
    // On failure, the summary the import showed is printed next to the count.
    ASSERT_EQ(returned, 2) << qPrintable(main->SummaryText());
    list = comeBack<TTableVencimientos>(kVencimientos);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(listRows(list, QStringLiteral("IdVencimiento"), fields), after);
}

TEST_P(ListsAfterProcesses, TheCashBookTicksWhatAnExportWrote)
{
    openDemo();
    // The subaccounts are set through the configuration dataset, and every cash entry is reset to
    // not exported. Any entry the export ticks then shows up as a change from before.
    kv::data::Dataset &cfg = *dm->tblConfig;
    cfg.edit();
    cfg.setValue("SubctaAso", "430");
    cfg.setValue("SubctaIngreso", "70000000");
    cfg.setValue("SubctaGasto", "62900000");
    cfg.post();
    db().exec("UPDATE Caja SET Exportado = 0");
    const QStringList fields{QStringLiteral("Exportado")};
    auto *list = open<TTableCaja>(kCaja);
    ASSERT_NE(list, nullptr);
    const Rows before = fileRows(db(), QStringLiteral("Caja"), QStringLiteral("IdCaja"), fields);
    EXPECT_EQ(listRows(list, QStringLiteral("IdCaja"), fields), before);
    place();

    const QString folder = path(QStringLiteral("conta"));
    ASSERT_TRUE(QDir().mkpath(folder));
    main->OnExportConta = [this, folder] {
        TdlgExportConta dlg(*dm, nullptr);
        dlg.OnSummary = [this](const QString &c, const QString &t, const QString &x) {
            main->ShowSummary(c, t, x);
        };
        // The dialog is captured by reference. That is fine here because exec() keeps it alive
        // until the click has closed it.
        QTimer::singleShot(0, &dlg, [&dlg, folder] {
            dlg.dtpFrom->setDate(QDate(2000, 1, 1));
            dlg.dtpTo->setDate(QDate::currentDate().addYears(2));
            dlg.chkCaja->setChecked(true);
            dlg.edtFolder->setText(folder);
            QTest::mouseClick(dlg.btnOk, Qt::LeftButton);
        });
        dlg.exec();
    };
    main->actExportConta->trigger();
    QTest::qWait(0);

    const Rows after = fileRows(db(), QStringLiteral("Caja"), QStringLiteral("IdCaja"), fields);
    int exported = 0;
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        exported += before.value(it.key()) != it.value();
    // On failure, the text of the last message box (if any) is printed, since the export may have
    // refused with a message.
    ASSERT_GT(exported, 0) << (prompts.messages.empty()
                                   ? std::string()
                                   : prompts.messages.back().text.toStdString());
    list = comeBack<TTableCaja>(kCaja);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(listRows(list, QStringLiteral("IdCaja"), fields), after);
    snap(main.get(),
         QStringLiteral("caja-despues-") + (GetParam() == ListPlace::Front ? "delante" : "detras"));
}

// A return from the due-item list takes the payment and its cash entry away: the cash book
// open behind it shows so when it is seen again.
TEST_F(FollowTheFile, TheCashBookBehindLosesThePaymentAReturnTookAway)
{
    openDemo();
    // The due item of the most recent payment that has a cash entry is picked, so the return is
    // sure to take at least one cash row away.
    const qint64 venc = sql("SELECT cv.IdVencimiento FROM CobroVencs cv "
                            "JOIN Caja c ON c.IdCobro = cv.IdCobro "
                            "ORDER BY cv.IdCobroVenc DESC LIMIT 1")
                            .toLongLong();
    ASSERT_GT(venc, 0);
    const QStringList fields{QStringLiteral("Concepto")};
    auto *cash = open<TTableCaja>(kCaja);
    ASSERT_NE(cash, nullptr);
    const Rows before = fileRows(db(), QStringLiteral("Caja"), QStringLiteral("IdCaja"), fields);
    EXPECT_EQ(listRows(cash, QStringLiteral("IdCaja"), fields), before);

    auto *dues = open<TTableVencimientos>(kVencimientos);
    ASSERT_NE(dues, nullptr);
    ASSERT_TRUE(dues->Table->locate(QStringLiteral("IdVencimiento"), venc));
    dues->actDevolver->trigger(); // every question answered yes
    QTest::qWait(0);
    const Rows after = fileRows(db(), QStringLiteral("Caja"), QStringLiteral("IdCaja"), fields);
    // The file must have lost cash rows before the list's view of it is checked.
    ASSERT_LT(after.size(), before.size());

    // Reopening the cash book is the moment it is seen again, and then it must match the file.
    cash = open<TTableCaja>(kCaja);
    ASSERT_NE(cash, nullptr);
    EXPECT_EQ(listRows(cash, QStringLiteral("IdCaja"), fields), after);
}

// "Items recientes" follow the file: one item per record, renamed or not, and none for a record
// that is gone, whichever screen or operation took it away.
TEST_F(FollowTheFile, RecentItemsKeepOnePerRecordAndLoseTheRecordsThatGo)
{
    openDemo();
    kv::NavGroup *recent = main->Frames()->RecentGroup();
    ASSERT_NE(recent, nullptr);
    // The program waits for the user, as it does between two clicks.
    auto idle = [] {
        QEventLoop loop;
        QTimer::singleShot(30, &loop, &QEventLoop::quit);
        loop.exec();
    };
    auto captions = [recent] {
        QStringList s;
        for (kv::NavItem *it : recent->items())
            s << it->text();
        return s;
    };

    // A member accepted, then renamed and accepted again: one item, under the new name.
    auto *members = open<TTableAsociado>(kAsociados);
    ASSERT_NE(members, nullptr);
    const qint64 member = members->Table->value(QStringLiteral("IdAsociado")).toLongLong();
    // selectAll followed by typing replaces the whole surname. OK must be enabled, and accepting
    // must close the form.
    auto rename = [&](const QString &surnames) {
        ASSERT_TRUE(members->Table->locate(QStringLiteral("IdAsociado"), member));
        members->actEdit->trigger();
        auto *form = qobject_cast<TEditAsociado *>(members->Child());
        ASSERT_NE(form, nullptr);
        form->edtApellidos->setFocus();
        form->edtApellidos->selectAll();
        typeText(form->edtApellidos, surnames);
        ASSERT_TRUE(form->actOk->isEnabled());
        form->actOk->trigger();
        ASSERT_EQ(members->Child(), nullptr);
    };
    // The two surnames differ only in the case of their first letter. The list must still keep one
    // item, and its caption must follow the latest accept.
    rename(QStringLiteral("álvarez Castro"));
    ASSERT_EQ(recent->count(), 1) << qPrintable(captions().join(u'|'));
    EXPECT_TRUE(captions().at(0).contains(QStringLiteral("álvarez Castro")));
    rename(QStringLiteral("Álvarez Castro"));
    ASSERT_EQ(recent->count(), 1) << qPrintable(captions().join(u'|'));
    EXPECT_TRUE(captions().at(0).contains(QStringLiteral("Álvarez Castro")))
        << qPrintable(captions().at(0));

    // A payment that a return takes away, and a cash entry deleted in its list.
    const qint64 venc = sql("SELECT cv.IdVencimiento FROM CobroVencs cv "
                            "JOIN Caja c ON c.IdCobro = cv.IdCobro "
                            "ORDER BY cv.IdCobroVenc DESC LIMIT 1")
                            .toLongLong();
    const qint64 cobro =
        sql("SELECT IdCobro FROM CobroVencs WHERE IdVencimiento = ? ORDER BY IdCobroVenc DESC "
            "LIMIT 1",
            {venc})
            .toLongLong();
    const qint64 entry = sql("SELECT IdCaja FROM Caja WHERE COALESCE(IdCobro, 0) = 0 "
                             "ORDER BY IdCaja DESC LIMIT 1")
                             .toLongLong();
    ASSERT_GT(cobro, 0);
    ASSERT_GT(entry, 0);
    auto *cash = open<TTableCaja>(kCaja);
    ASSERT_NE(cash, nullptr);
    // The entries are added directly with the captions "Apunte" and "Cobro", so they can be found
    // by exact caption. Together with the member, that makes three items.
    main->Frames()->AddRecentItem(qobject_cast<TMyTableMgr *>(cash->Mgr()), entry,
                                  QStringLiteral("Apunte"));
    auto *dues = open<TTableVencimientos>(kVencimientos);
    ASSERT_NE(dues, nullptr);
    // The payments screen is opened to reach its manager for the "Cobro" item.
    auto *payments = open<TMyFrameTable>(kCobros);
    ASSERT_NE(payments, nullptr);
    main->Frames()->AddRecentItem(qobject_cast<TMyTableMgr *>(payments->Mgr()), cobro,
                                  QStringLiteral("Cobro"));
    dues = open<TTableVencimientos>(kVencimientos);
    ASSERT_EQ(recent->count(), 3);

    ASSERT_TRUE(dues->Table->locate(QStringLiteral("IdVencimiento"), venc));
    // The return deletes the payment, checked in the file just below. Only the payment's item
    // should go; the cash entry's item stays.
    dues->actDevolver->trigger(); // every question answered yes
    idle();
    ASSERT_EQ(sql("SELECT COUNT(*) FROM Cobros WHERE IdCobro = ?", {cobro}).toInt(), 0);
    EXPECT_FALSE(captions().contains(QStringLiteral("Cobro"))) << qPrintable(captions().join(u'|'));
    EXPECT_TRUE(captions().contains(QStringLiteral("Apunte")));

    cash = open<TTableCaja>(kCaja);
    ASSERT_TRUE(cash->Table->locate(QStringLiteral("IdCaja"), entry));
    cash->actDelete->trigger();
    idle();
    ASSERT_EQ(sql("SELECT COUNT(*) FROM Caja WHERE IdCaja = ?", {entry}).toInt(), 0);
    // Deleting the entry in its own list leaves a single item: the member's, under its latest
    // surname.
    EXPECT_EQ(recent->count(), 1) << qPrintable(captions().join(u'|'));
    EXPECT_TRUE(captions().value(0).contains(QStringLiteral("Álvarez Castro")));
}

// The prefix is empty, and the two instances are named InFront and Behind instead of 0 and 1.
INSTANTIATE_TEST_SUITE_P(, ListsAfterProcesses,
                         testing::Values(ListPlace::Front, ListPlace::Behind),
                         [](const testing::TestParamInfo<ListPlace> &i) {
                             return i.param == ListPlace::Front ? std::string("InFront")
                                                                : std::string("Behind");
                         });

} // namespace
