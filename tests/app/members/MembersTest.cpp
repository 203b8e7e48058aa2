// The member list, the member record screen and the member picker over a real association file.
#include "AssocFixture.h"
#include "Comunes/CustomFields.h"
#include "Comunes/MyApp.h"
#include "Comunes/MyEditTable.h"
#include "Comunes/Options.h"
#include "app/EditAsociadoFrm.h"
#include "app/SelectAsociadoDlg.h"
#include "app/TableAsociadoFrm.h"
#include "platform/core/SpanishFormat.h"
#include "platform/data/DatasetModel.h"
#include "platform/widgets/DataControls.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/MarkColumnModel.h"
#include "tests/support/BannerRecorder.h"

#include <QAbstractButton>
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QToolButton>

using kv::data::Dataset;

namespace
{

// Drives the member list, record screen and picker over a real association file. The fixture
// itself connects nothing to banner, so each test that reads messages first builds a
// BannerRecorder over it.
class Members : public AssocTest
{
protected:
    // The messages gathered by a BannerRecorder in the running test. takeBanner empties the list.
    QStringList banner;
    // The open member list. Tests that use it open it with openList, and TearDown deletes it.
    TTableAsociado *list = nullptr;

    void SetUp() override
    {
        AssocTest::SetUp();
        // The screens reach the data module through the global dtm. It points at the fixture's
        // module until TearDown.
        dtm = dm.get();
        // Error messages are shown without sound.
        AppObject->SetErrorSoundEnabled(false);
        TOptions &o = AppObject->Options();
        // TableActionsPos is defined with 0 only when the options lack it, so an existing value is
        // left alone.
        if (!o.IsDefined("TableActionsPos"))
            o.Define("TableActionsPos", 0);
    }
    void TearDown() override
    {
        // The list is deleted before dtm is cleared and the base fixture closes the file.
        delete list;
        dtm = nullptr;
        AssocTest::TearDown();
    }
    // Every message shown in the banner since the last call.
    QStringList takeBanner()
    {
        QStringList out = banner;
        banner.clear();
        return out;
    }
    void openList()
    {
        list = TMyFrame::Make<TTableAsociado>(nullptr);
        list->Activate();
    }
    // Yields null when no record screen is open, which tests use to tell that Aceptar or Cancelar
    // closed it.
    TEditAsociado *editScreen() { return qobject_cast<TEditAsociado *>(list->Child()); }
    static QStringList names(Dataset &ds)
    {
        QStringList out;
        for (int i = 0; i < ds.recordCount(); ++i)
            out << ds.record(i).text("Nombre") + ds.record(i).text("Empresa");
        return out;
    }
};

TEST_F(Members, NewMemberTakesDefaultsAndConsumesTheCodeOnce)
{
    BannerRecorder rec(banner);
    // Automatic numbering starts from last code 6, so the next code is 7, formatted by "S-%.3d" as
    // "S-007". The empty members' prefix is why SubctaManual comes out true.
    db().exec("UPDATE Config SET AutoNumAso = 1, FmtCodAso = 'S-%.3d', UltCodAso = 6, "
              "Poblacion = 'Lugo', CP = '27001', Provincia = 'Lugo', Pais = 'España', "
              "SubctaAso = ''");
    // The new member is expected to take the payment method of the last row of tblFormaPago.
    dm->tblFormaPago->last();
    const qint64 formaPago = dm->tblFormaPago->value("IdFormaPago").toLongLong();
    openList();
    QAbstractItemModelTester tester(list->Model,
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    list->NewRecord();
    TEditAsociado *edit = editScreen();
    ASSERT_NE(edit, nullptr);
    Dataset &t = *list->Table;
    EXPECT_EQ(t.value("Codigo").toString(), "S-007");
    EXPECT_EQ(t.value("Alta").toDate(), QDate::currentDate());
    // Both birth dates default to 1970-01-01.
    EXPECT_EQ(t.value("Nacimiento").toDate(), QDate(1970, 1, 1));
    EXPECT_EQ(t.value("ConyugeNac").toDate(), QDate(1970, 1, 1));
    for (const char *f : {"Poblacion", "Provincia", "BancoPob", "BancoProv"})
        EXPECT_EQ(t.value(f).toString(), "Lugo") << f;
    EXPECT_EQ(t.value("BancoCP").toString(), "27001");
    EXPECT_EQ(t.value("BancoPais").toString(), "España");
    EXPECT_EQ(t.value("IdFormaPago").toLongLong(), formaPago);
    EXPECT_EQ(t.value("Sexo").toString(), "N");
    EXPECT_EQ(t.value("Hijos").toLongLong(), 0);
    EXPECT_TRUE(t.value("SubctaManual").toBool()); // no members' prefix
    EXPECT_TRUE(t.value("Exportar").toBool());
    // With automatic numbering the code field is locked.
    EXPECT_FALSE(edit->edtCodigo->isEnabled()); // automatic numbering
    // Button id 2 is "NS/NC", stored as "N". Choosing button 1 below stores "M".
    EXPECT_EQ(edit->rgSexo->checkedId(), 2);    // NS/NC

    QTest::keyClicks(edit->edtNombre, "Ana");
    edit->rgSexo->button(1)->click();
    edit->btnOk->click();
    EXPECT_EQ(sql("SELECT Sexo FROM Asociados").toString(), "M");
    EXPECT_EQ(list->Child(), nullptr);
    EXPECT_EQ(sql("SELECT Codigo FROM Asociados WHERE Nombre = 'Ana'").toString(), "S-007");
    EXPECT_EQ(sql("SELECT Exportado FROM Asociados").toInt(), 0);
    // The counter moves from 6 to 7 only when the new member is saved.
    EXPECT_EQ(sql("SELECT UltCodAso FROM Config").toInt(), 7);

    // Editing the member again does not consume another code.
    list->EditCurrent();
    // EditCurrent reopens the saved member. Saving it again leaves UltCodAso at 7.
    QTest::keyClicks(editScreen()->edtApellidos, "Gil");
    editScreen()->btnOk->click();
    EXPECT_EQ(sql("SELECT Apellidos FROM Asociados").toString(), "Gil");
    EXPECT_EQ(sql("SELECT UltCodAso FROM Config").toInt(), 7);

    // A new member abandoned with Cancelar leaves no row and no code used.
    list->NewRecord();
    // The new record already shows the next code, but Cancelar leaves the counter at 7 and inserts
    // no row.
    QTest::keyClicks(editScreen()->edtNombre, "Eva");
    editScreen()->btnCancel->click();
    EXPECT_EQ(list->Child(), nullptr);
    EXPECT_EQ(sql("SELECT COUNT(*) FROM Asociados").toInt(), 1);
    EXPECT_EQ(sql("SELECT UltCodAso FROM Config").toInt(), 7);
    EXPECT_TRUE(banner.isEmpty()) << qPrintable(banner.join('|'));
}

// The new member and the code counter it took land together: a failure of either statement (here
// a trigger of the file refuses it) leaves neither, and the screen stays for the user to retry.
TEST_F(Members, ANewMemberAndItsCodeLandTogetherOrNotAtAll)
{
    BannerRecorder rec(banner);
    // With last code 150 and format "%.5d", every attempt shows code "00151".
    db().exec("UPDATE Config SET AutoNumAso = 1, FmtCodAso = '%.5d', UltCodAso = 150");
    struct Case {
        const char *what, *trigger;
    } cases[] = {
        {"counter refused", "CREATE TEMP TRIGGER kv_refuse BEFORE UPDATE OF UltCodAso ON Config "
                            "BEGIN SELECT RAISE(ABORT, 'contador impedido'); END"},
        {"member refused", "CREATE TEMP TRIGGER kv_refuse BEFORE INSERT ON Asociados "
                           "BEGIN SELECT RAISE(ABORT, 'asociado impedido'); END"},
    };
    openList();
    // Each case adds a temporary trigger that aborts one of the two writes. Whichever fails,
    // neither the member nor the counter may land, and a message is shown.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        db().exec(QString::fromLatin1(c.trigger));
        list->NewRecord();
        TEditAsociado *edit = editScreen();
        ASSERT_NE(edit, nullptr);
        // The code stays "00151" on each try because the failed save returned the counter to 150.
        EXPECT_EQ(list->Table->value("Codigo").toString(), "00151");
        QTest::keyClicks(edit->edtNombre, "Ana");
        edit->btnOk->click();
        EXPECT_EQ(sql("SELECT COUNT(*) FROM Asociados").toInt(), 0);
        EXPECT_EQ(sql("SELECT UltCodAso FROM Config").toInt(), 150);
        EXPECT_FALSE(takeBanner().isEmpty());
        // The trigger is dropped so the next case can create one under the same name, and the
        // final save meets none.
        db().exec("DROP TRIGGER temp.kv_refuse");
        // The failed save keeps the screen open. Cancelar then closes it.
        ASSERT_EQ(editScreen(), edit);
        edit->btnCancel->click();
        ASSERT_EQ(list->Child(), nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the screen goes
    }
    // Without the fault both land.
    list->NewRecord();
    // With no trigger left, the member and counter 151 are written together.
    QTest::keyClicks(editScreen()->edtNombre, "Ana");
    editScreen()->btnOk->click();
    EXPECT_EQ(sql("SELECT Codigo FROM Asociados").toString(), "00151");
    EXPECT_EQ(sql("SELECT UltCodAso FROM Config").toInt(), 151);
}

TEST_F(Members, CancelLeavesTheMemberAsItWas)
{
    addMember("Ana", "Gil");
    openList();
    list->EditCurrent();
    // The typed "XX" is discarded by Cancelar, and the stored name stays "Ana".
    QTest::keyClicks(editScreen()->edtNombre, "XX");
    editScreen()->btnCancel->click();
    EXPECT_EQ(list->Child(), nullptr);
    EXPECT_EQ(sql("SELECT Nombre FROM Asociados").toString(), "Ana");
}

// A note far too long to edit in a form (an import stores any cell whole) opens at once all the
// same, for reading, whole and with a notice; saving the member keeps it as it was. The next
// member's note is edited as ever.
TEST_F(Members, ANoteTooLongToEditOpensForReadingAndIsKeptWhole)
{
    QString note;
    // The note is grown past kMemoEditChars, so the memo shows it read-only.
    while (note.size() <= kv::DataBinder::kMemoEditChars)
        note += QStringLiteral("El socio pagó la cuota con retraso. ");
    note += QStringLiteral("\nÚltima línea.");
    const int ana = addMember("Ana", "Gil");
    addMember("Luis", "Paz");
    db().exec("UPDATE Asociados SET Notas = ? WHERE IdAsociado = ?", {note, ana});
    // Every other member gets a short note, used below to check that the next screen edits
    // normally.
    db().exec("UPDATE Asociados SET Notas = 'Corta' WHERE IdAsociado <> ?", {ana});
    openList();
    ASSERT_TRUE(list->Table->locate("IdAsociado", ana));
    list->EditCurrent();
    QPlainTextEdit *memo = editScreen()->dbmNotas;
    // The long note reaches the memo in parts over later events, so the test pumps events until it
    // is complete.
    while (kv::memoStillComing(memo))
        QApplication::processEvents();
    EXPECT_TRUE(memo->isReadOnly());
    // The notice gives the note's length as formatted by formatCount, followed by a blank line
    // before the text.
    const QString notice = QStringLiteral("[Texto de %1 caracteres: es demasiado largo para "
                                          "modificarlo aquí y se muestra solo para leerlo.]")
                               .arg(kv::formatCount(note.size()));
    const QString shown = memo->toPlainText();
    ASSERT_TRUE(shown.startsWith(notice + "\n\n")) << qPrintable(shown.left(200));
    // Every character is there: only lines were broken after blanks, to show it.
    QString text = shown.mid(notice.size() + 2);
    // Removing every newline from both sides compares the characters alone, because the shown text
    // had lines broken for display.
    EXPECT_EQ(text.remove('\n'), QString(note).remove('\n'));
    QTest::keyClicks(editScreen()->edtNombre, "a");
    // Saving after a name change writes the stored note back whole, not the shown text with its
    // notice.
    editScreen()->btnOk->click();
    EXPECT_EQ(list->Child(), nullptr);
    EXPECT_EQ(sql("SELECT Notas FROM Asociados WHERE IdAsociado = ?", {ana}).toString(), note);
    EXPECT_EQ(sql("SELECT Nombre FROM Asociados WHERE IdAsociado = ?", {ana}).toString(), "Anaa");

    ASSERT_TRUE(list->Table->locate("Nombre", "Luis"));
    list->EditCurrent();
    memo = editScreen()->dbmNotas;
    // A short note opens editable, with no tooltip and no notice.
    EXPECT_FALSE(memo->isReadOnly());
    EXPECT_EQ(memo->toPlainText(), "Corta");
    EXPECT_TRUE(memo->toolTip().isEmpty());
    memo->moveCursor(QTextCursor::End);
    QTest::keyClicks(memo, " y clara");
    editScreen()->btnOk->click();
    EXPECT_EQ(sql("SELECT Notas FROM Asociados WHERE Nombre = 'Luis'").toString(), "Corta y clara");
}

TEST_F(Members, SaveNeedsNameSurnamesOrCompanyAsTyped)
{
    BannerRecorder rec(banner);
    openList();
    struct Case {
        const char *nombre, *apellidos, *empresa;
        bool saved;
    };
    // Empty name, surnames and company are refused. A single blank name counts as typed, and so do
    // company alone or surnames alone. Three of the four cases are saved.
    for (const Case &c : {Case{"", "", "", false}, Case{" ", "", "", true},
                          Case{"", "", "ACME", true}, Case{"", "Gil", "", true}}) {
        Dataset &t = *list->Table;
        t.append();
        t.setValue("Nombre", c.nombre);
        t.setValue("Apellidos", c.apellidos);
        t.setValue("Empresa", c.empresa);
        // Exportado is set true before posting, yet every save stores 0, so any saved member is
        // marked for export again.
        t.setValue("Exportado", true);
        if (c.saved) {
            t.post();
            EXPECT_EQ(
                sql("SELECT Exportado FROM Asociados WHERE IdAsociado = ?", {t.value("IdAsociado")})
                    .toInt(),
                0);
        } else {
            // The refusal throws SilentAbort after showing its own message. cancel drops the
            // appended row before the next case.
            EXPECT_THROW(t.post(), kv::data::SilentAbort);
            EXPECT_EQ(takeBanner(), QStringList{"Como mínimo debe indicar nombre, apellidos o "
                                                "empresa para guardar el asociado"});
            t.cancel();
        }
    }
    EXPECT_EQ(sql("SELECT COUNT(*) FROM Asociados").toInt(), 3);
}

TEST_F(Members, TaxIdWarningKeepsTheValueAndWrongSubaccountIsRefused)
{
    BannerRecorder rec(banner);
    addMember("Ana", "Gil");
    db().exec("UPDATE Asociados SET NIF = '12345678Z', Subcta = '4300000001'");
    db().exec("UPDATE Config SET DigitosSubcta = 10");
    openList();
    Dataset &t = *list->Table;
    t.edit();
    // 11111111H passes the check, so nothing is shown.
    t.setValue("NIF", "11111111H");
    EXPECT_TRUE(takeBanner().isEmpty());
    t.setValue("NIF", "12345678A");
    // A wrong identifier only warns and the value is kept.
    EXPECT_EQ(takeBanner(), QStringList{"NIF/NIE incorrecto"});
    EXPECT_EQ(t.value("NIF").toString(), "12345678A");
    // Clearing the field warns too, yet the empty value is posted.
    t.setValue("NIF", "");
    EXPECT_EQ(takeBanner(), QStringList{"NIF/NIE incorrecto"});

    // With DigitosSubcta 10, a three-digit subaccount is refused by throwing, and the field keeps
    // its old value.
    EXPECT_THROW(t.setValue("Subcta", "430"), kv::data::SilentAbort);
    EXPECT_EQ(takeBanner(), QStringList{"El número de subcuenta debe tener 10 dígitos"});
    EXPECT_EQ(t.value("Subcta").toString(), "4300000001");
    t.setValue("Subcta", "4300000099");
    t.post();
    EXPECT_TRUE(takeBanner().isEmpty());
    EXPECT_TRUE(sql("SELECT NIF FROM Asociados").toString().isEmpty());
    EXPECT_EQ(sql("SELECT Subcta FROM Asociados").toString(), "4300000099");
}

TEST_F(Members, WrongBankAccountIsToldAndTheMemberStaysSaved)
{
    BannerRecorder rec(banner);
    addMember("Ana", "Gil");
    openList();
    Dataset &t = *list->Table;
    struct Case {
        QStringList parts; // Entidad, Oficina, DC, Cuenta
        bool warned;
    };
    // The cases are: all parts empty, no warning; the account number missing, warned; a full
    // account, no warning; the same with another DC, warned. Each one is saved as typed
    // regardless.
    for (const Case &c : {Case{{"", "", "", ""}, false}, Case{{"2100", "0418", "45", ""}, true},
                          Case{{"2100", "0418", "45", "0200051332"}, false},
                          Case{{"2100", "0418", "46", "0200051332"}, true}}) {
        // Each case starts its own edit on the same member and posts all four parts together.
        t.edit();
        const char *fields[] = {"BancoEntidad", "BancoOficina", "BancoDC", "BancoCuenta"};
        for (int i = 0; i < 4; ++i)
            t.setValue(fields[i], c.parts[i]);
        t.post();
        EXPECT_EQ(takeBanner().contains("Número de cuenta bancaria del asociado incorrecto"),
                  c.warned)
            << qPrintable(c.parts.join(' '));
        EXPECT_EQ(sql("SELECT BancoEntidad || BancoOficina || BancoDC || BancoCuenta "
                      "FROM Asociados")
                      .toString(),
                  c.parts.join(""));
    }
}

TEST_F(Members, TabsSplitPrivatePersonsFromCompaniesAndSearchNarrowsThem)
{
    // Three members are made: Ana is a person; Bea has a company of one blank; ACME is a company.
    addMember("Ana", "Pérez");
    addMember("Bea", "Sanz");
    db().exec("UPDATE Asociados SET Empresa = ' ' WHERE Nombre = 'Bea'");
    db().exec("INSERT INTO Asociados (Empresa, Apellidos) VALUES ('ACME', 'Peral')");
    openList();
    QAbstractItemModelTester tester(list->Model,
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    Dataset &t = *list->Table;
    EXPECT_EQ(t.recordCount(), 3);
    list->TabControl->setCurrentIndex(1);
    // Tab 1 holds persons, tab 2 companies. Bea's blank company still files her under persons.
    EXPECT_EQ(names(t), (QStringList{"Ana", "Bea "}));
    list->TabControl->setCurrentIndex(2);
    EXPECT_EQ(names(t), QStringList{"ACME"});

    // Search on the surnames, without regard to accents, within the tab.
    QComboBox *field = list->FBarField ? list->FBarField : list->cmbSearchField;
    // The search field and text come from the filter bar when the list has one, and from the
    // search controls otherwise.
    QLineEdit *text = list->FBarText ? list->FBarText : list->edtSearch;
    field->setCurrentIndex(field->findData("Apellidos"));
    emit field->activated(field->currentIndex());
    // "PER" matches both "Pérez" and "Peral" without regard to case or accents. Tab 2 still
    // narrows the result to ACME.
    text->setText("PER");
    list->ApplyFilter();
    EXPECT_EQ(names(t), QStringList{"ACME"});
    list->TabControl->setCurrentIndex(0);
    // On tab 0 the search alone applies, so Bea drops out. The grid shows the same two rows as the
    // dataset.
    EXPECT_EQ(names(t), (QStringList{"ACME", "Ana"}));
    EXPECT_EQ(list->DBGrid->rowCount(), 2);
}

// A member written by another screen's dataset shows in the open member list once the program
// is idle, and one deleted there leaves it.
TEST_F(Members, TheOpenListFollowsMembersWrittenElsewhere)
{
    addMember("Ana", "Pérez");
    openList();
    ASSERT_EQ(list->DBGrid->rowCount(), 1);
    // A second dataset on the same file writes rows behind the open list.
    Dataset other(db());
    other.setTable("Asociados");
    other.open();
    other.append();
    other.setValue("Nombre", "Luis");
    other.setValue("Apellidos", "Gil");
    other.post();
    // The list rereads its rows in the background once the program is idle. The loop pumps events
    // until that read ends.
    while (list->Table->isReadingRows())
        QCoreApplication::processEvents();
    EXPECT_EQ(list->DBGrid->rowCount(), 2);
    EXPECT_EQ(names(*list->Table), (QStringList{"Luis", "Ana"}));
    // The row other lands on first is Ana's, since after its removal the list holds Luis alone.
    other.first();
    other.remove();
    while (list->Table->isReadingRows())
        QCoreApplication::processEvents();
    EXPECT_EQ(names(*list->Table), QStringList{"Luis"});
}

// Letters typed on the grid's surnames go to the member whose surnames begin with the whole text
// typed, blanks included, compared as the search compares (no accents, no case); a blank typed
// so marks no row.
TEST_F(Members, TypingOnTheGridFindsTheWholeTextTyped)
{
    for (const char *surnames :
         {"Alonso Gutiérrez", "Alonso Rodríguez", "Álvarez Gil", "Álvarez Martín", "Alvear"})
        addMember("Ana", QString::fromUtf8(surnames));
    openList();
    kv::DataGrid *grid = list->DBGrid;
    QTableView *v = grid->view();
    // The view's columns are shifted by the mark column, so the model's column index gets the mark
    // model's offset.
    const int column = list->Model->columnOf("Apellidos") + grid->markModel()->offset();
    const struct {
        const char *typed, *found;
    } cases[] = {{"Alonso Rodr", "Alonso Rodríguez"},
                 {"Alvarez M", "Álvarez Martín"},
                 {"alonso g", "Alonso Gutiérrez"},
                 {"ÁLVAREZ G", "Álvarez Gil"},
                 {"alve", "Alvear"}};
    int row = grid->rowCount() - 1;
    for (const auto &c : cases) {
        // From another row: a new text.
        v->setFocus();
        // Moving to another row before typing makes each typed text a new search rather than an
        // addition to the last one.
        v->setCurrentIndex(v->model()->index((row + 1) % grid->rowCount(), column));
        QTest::keyClicks(v, QString::fromUtf8(c.typed));
        EXPECT_EQ(list->Table->value("Apellidos").toString(), QString::fromUtf8(c.found))
            << c.typed;
        // The blank inside the typed text marks no row.
        EXPECT_EQ(grid->markedCount(), 0) << c.typed;
        // The found row becomes the start for the next case, so the next one begins from the row
        // after it.
        row = list->Table->recNo();
    }
}

TEST_F(Members, GridCaptionsGroupTheColumnsAndTheFooterTotalsTheBalancesShown)
{
    addMember("Ana", "Pérez");
    addMember("Bea", "Sanz");
    // Balances are stored in ten-thousandths: -125000 and 50000 add up to -75000, shown as "-7,50
    // €".
    db().exec("UPDATE Asociados SET Saldo = -125000 WHERE Nombre = 'Ana'");
    db().exec("UPDATE Asociados SET Saldo = 50000 WHERE Nombre = 'Bea'");
    openList();
    kv::DataGrid *g = list->DBGrid;
    QAbstractItemModelTester tester(g->markModel(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(g->visibleBands(),
              (QStringList{"Empresa/Datos personales", "Domicilio", "Asociado", "Contabilidad",
                           "Teléfonos", "Internet", "Familia", "Datos bancarios"}));
    auto col = [&](const char *f) { return list->Model->columnOf(QString::fromLatin1(f)); };
    EXPECT_EQ(g->bandOf(col("TelMovil")), "Teléfonos");
    EXPECT_EQ(g->columnTitle(col("TelPart")), "Particular");
    EXPECT_EQ(g->columnTitle(col("TelMovil")), "Móvil");
    EXPECT_EQ(g->columnTitle(col("TelFax")), "Fax");
    EXPECT_EQ(g->footerText(col("Saldo")), "-7,50 €");

    // The search offers neither the family nor the bank columns; the total follows it.
    QComboBox *field = list->FBarField ? list->FBarField : list->cmbSearchField;
    QLineEdit *text = list->FBarText ? list->FBarText : list->edtSearch;
    // findData gives -1 for a field the search combo does not offer.
    EXPECT_EQ(field->findData("BancoCuenta"), -1);
    EXPECT_EQ(field->findData("Conyuge"), -1);
    field->setCurrentIndex(field->findData("Nombre"));
    emit field->activated(field->currentIndex());
    text->setText("Ana");
    list->ApplyFilter();
    // The total covers only the filtered rows: Ana's -125000 shows as "-12,50 €".
    EXPECT_EQ(g->footerText(col("Saldo")), "-12,50 €");
    EXPECT_EQ(list->property("HelpContext").toInt(), 90);
}

TEST_F(Members, GroupColumnsComposeTheirTexts)
{
    db().exec("INSERT INTO Asociados (Nombre, Apellidos, Empresa, Direccion, Poblacion, "
              "BancoEntidad, BancoOficina, BancoDC, BancoCuenta) VALUES "
              "('Ana', 'Gil', 'ACME', 'Mayor 1', 'Lugo', '2100', '0418', '45', '0200051332'), "
              "('', '', 'ACME', 'Mayor 2', '', '', '', '', ''), "
              "('Ana', 'Gil', '', '', '', '', '', '', '')");
    openList();
    Dataset &t = *list->Table;
    using G = TTableAsociado::ColGroup;
    QStringList personal, domicilio, banco;
    // Ordering by IdAsociado puts the records in insertion order, so each expected list matches
    // the rows above.
    t.setOrderBy("IdAsociado");
    t.requery();
    for (int i = 0; i < t.recordCount(); ++i) {
        // DBGridColGetText is static and reads one record. The person text is name and surnames
        // with the company in brackets; either part alone is shown without brackets.
        personal << TTableAsociado::DBGridColGetText(G::Personal, t.record(i));
        domicilio << TTableAsociado::DBGridColGetText(G::Domicilio, t.record(i));
        banco << TTableAsociado::DBGridColGetText(G::Banco, t.record(i));
    }
    EXPECT_EQ(personal, (QStringList{"Ana Gil (ACME)", "ACME", "Ana Gil"}));
    // The address gets the town in brackets when one is present; with no address the text is
    // empty.
    EXPECT_EQ(domicilio, (QStringList{"Mayor 1 (Lugo)", "Mayor 2", ""}));
    // The bank text joins the four parts with blanks.
    EXPECT_EQ(banco.first(), "2100 0418 45 0200051332");
}

TEST_F(Members, ChildrenAreLimitedToTheCountAndANewMemberIsSavedFirst)
{
    BannerRecorder rec(banner);
    openList();
    list->NewRecord();
    TEditAsociado *edit = editScreen();
    QTest::keyClicks(edit->edtNombre, "Ana");
    // The new member is saved before the count is checked, so the child could take its key. With
    // Hijos 0 the child is refused.
    edit->frmHijos->btnNew->click(); // Hijos is 0
    EXPECT_EQ(takeBanner(),
              QStringList{"Está tratando de añadir más hijos de los 0 que ha indicado"});
    // The member was saved so that a child could take its key.
    EXPECT_EQ(sql("SELECT COUNT(*) FROM Asociados WHERE Nombre = 'Ana'").toInt(), 1);
    EXPECT_EQ(sql("SELECT COUNT(*) FROM Hijos").toInt(), 0);

    edit->edtHijos->selectAll();
    QTest::keyClicks(edit->edtHijos, "2");
    // Three children are tried against a count of 2. The third is refused, and btnNew then leaves
    // tblHijos out of editing, so no name is set for it.
    for (int i = 0; i < 3; ++i) {
        edit->frmHijos->btnNew->click();
        if (edit->tblHijos->isEditing()) {
            edit->tblHijos->setValue("Nombre", QStringLiteral("Hijo %1").arg(i));
            edit->frmHijos->btnPost->click();
        }
    }
    EXPECT_EQ(takeBanner(),
              QStringList{"Está tratando de añadir más hijos de los 2 que ha indicado"});
    EXPECT_EQ(sql("SELECT COUNT(*) FROM Hijos h JOIN Asociados a ON a.IdAsociado = h.IdAsociado "
                  "WHERE a.Nombre = 'Ana'")
                  .toInt(),
              2);
    edit->btnOk->click();
    // Aceptar saves the count 2 typed into the field.
    EXPECT_EQ(sql("SELECT Hijos FROM Asociados").toInt(), 2);
}

TEST_F(Members, ContactButtonsOpenMailWebAndMap)
{
    addMember("Ana", "Gil");
    openList();
    list->EditCurrent();
    TEditAsociado *edit = editScreen();
    QStringList opened;
    // The hooks record addresses instead of launching mail, web or map.
    edit->OpenAddress = [&](const QString &a) { opened << a; };
    edit->ShowMap = [&](const QString &a, const QString &t) { opened << a + '|' + t; };
    EXPECT_FALSE(edit->btnEmail->isEnabled());
    EXPECT_FALSE(edit->btnWeb->isEnabled());
    EXPECT_FALSE(edit->btnLoc->isEnabled());
    QTest::keyClicks(edit->edtEmail, "ana");
    EXPECT_FALSE(edit->btnEmail->isEnabled());
    QTest::keyClicks(edit->edtEmail, "@x.es");
    edit->btnEmail->click();
    QTest::keyClicks(edit->edtWeb, "www.x.es");
    edit->btnWeb->click();
    edit->dbmDireccion->setPlainText("Mayor 1\n2º B");
    QTest::keyClicks(edit->edtPoblacion, "Lugo");
    edit->btnLoc->click();
    EXPECT_TRUE(edit->btnLoc->isEnabled());
    EXPECT_EQ(opened, (QStringList{"mailto:ana@x.es", "http://www.x.es", "Mayor 1|Lugo"}));

    for (const auto &[typed, address] :
         {std::pair{"www.x.es", "http://www.x.es"}, std::pair{"http://x.es", "http://x.es"},
          std::pair{"https://x.es", "https://x.es"}, std::pair{"HTTPS://x.es", "HTTPS://x.es"}})
        EXPECT_EQ(TEditAsociado::WebAddress(typed), address);
}

TEST_F(Members, DueItemsAndPaymentsPagesShowTheMembersRows)
{
    const int ana = addMember("Ana", "Gil");
    const int bea = addMember("Bea", "Sanz");
    dm->CreateDueItem(ana, "Cuota enero", 0, 0, 0, eur(30), QDate(2026, 1, 1));
    dm->CreateDueItem(ana, "Cuota febrero", 0, 0, 0, eur(30), QDate(2026, 2, 1));
    dm->CreateDueItem(bea, "Cuota enero", 0, 0, 0, eur(30), QDate(2026, 1, 1));
    // The lowest IdVencimiento is Ana's January item. Paying it leaves 60 due for her and 30 still
    // pending.
    ASSERT_TRUE(dm->PayDueItem(int(sql("SELECT MIN(IdVencimiento) FROM Vencimientos").toInt())));
    openList();
    list->Table->locate("IdAsociado", ana);
    list->EditCurrent();
    TEditAsociado *edit = editScreen();
    // The due-items query is expected to be active once its page is shown.
    edit->PageControl->setCurrentWidget(edit->tabVencimientos);
    ASSERT_TRUE(edit->qryVencs->isActive());
    QAbstractItemModelTester tester(edit->dbgVencs->model(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(edit->qryVencs->recordCount(), 2);
    auto *model = static_cast<kv::data::DatasetModel *>(edit->dbgVencs->model());
    EXPECT_EQ(edit->dbgVencs->footerText(model->columnOf("Importe")), eur(60).toSpanish());
    EXPECT_EQ(edit->dbgVencs->footerText(model->columnOf("Pendiente")), eur(30).toSpanish());
    edit->PageControl->setCurrentWidget(edit->tabCobros);
    // Only Ana's payment is listed. Its method is expected to be the one whose IdFormaPago is 1.
    EXPECT_EQ(edit->qryCobros->recordCount(), 1);
    EXPECT_EQ(edit->qryCobros->value("Forma de pago").toString(),
              sql("SELECT Nombre FROM FormasPago WHERE IdFormaPago = 1").toString());
}

TEST_F(Members, ARefusedValueKeepsTheScreenOnItsFieldAndSavesNothing)
{
    BannerRecorder rec(banner);
    // The custom field Importe2 is stored in column _Importe2. It appears on the page returned by
    // CustomFields.
    kv::AddCustomField(db(), QStringLiteral("Asociados"), QStringLiteral("Importe2"),
                       kv::CustomFieldType::Double, 0);
    addMember("Ana", "Gil");
    openList();
    // "Aceptar" clicked with the mouse (the click leaves the field first) and chosen while the
    // field still has the focus.
    for (const bool click : {true, false}) {
        // Each pass edits the same member. The surnames and amount read just before are what a
        // refused save must leave untouched.
        SCOPED_TRACE(click ? "click" : "command");
        const QString surnames = sql("SELECT Apellidos FROM Asociados").toString();
        const QVariant amount = sql("SELECT _Importe2 FROM Asociados");
        list->EditCurrent();
        TEditAsociado *edit = editScreen();
        ASSERT_NE(edit, nullptr);
        edit->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(edit));
        QWidget *page = edit->CustomFields();
        ASSERT_NE(page, nullptr);
        auto *importe = page->findChild<QLineEdit *>();
        ASSERT_NE(importe, nullptr);
        edit->edtApellidos->setFocus();
        QTest::keyClick(edit->edtApellidos, Qt::Key_End);
        QTest::keyClicks(edit->edtApellidos, " Ruiz");
        edit->PageControl->setCurrentWidget(page);
        importe->setFocus();
        importe->selectAll();
        // "12,5x" is no number, so saving is refused: the screen stays open, shows the field's
        // page and returns the focus to it.
        QTest::keyClicks(importe, "12,5x");
        if (click)
            QTest::mouseClick(edit->btnOk, Qt::LeftButton);
        else
            edit->actOk->trigger();
        EXPECT_EQ(list->Child(), edit);
        EXPECT_EQ(takeBanner(),
                  QStringList{QStringLiteral("«12,5x» no es un número válido para el campo "
                                             "Importe2.")});
        EXPECT_EQ(edit->PageControl->currentWidget(), page);
        EXPECT_EQ(QApplication::focusWidget(), importe);
        // The text stays as typed and selected, to be corrected.
        EXPECT_EQ(importe->text(), QStringLiteral("12,5x"));
        EXPECT_EQ(importe->selectedText(), QStringLiteral("12,5x"));
        // The surnames typed in the same edit are not saved either.
        EXPECT_EQ(sql("SELECT Apellidos FROM Asociados").toString(), surnames);
        EXPECT_EQ(sql("SELECT _Importe2 FROM Asociados"), amount);

        // The value typed again is saved with the rest.
        QTest::keyClicks(importe, click ? "12,5" : "7");
        // The bad text is still selected, so typing replaces it. The second pass uses "7" so its
        // saved value differs from the first.
        QTest::mouseClick(edit->btnOk, Qt::LeftButton);
        EXPECT_EQ(list->Child(), nullptr);
        EXPECT_EQ(sql("SELECT Apellidos FROM Asociados").toString(), surnames + " Ruiz");
        // "12,5" is read with a decimal comma as 12.5.
        EXPECT_DOUBLE_EQ(sql("SELECT _Importe2 FROM Asociados").toDouble(), click ? 12.5 : 7);
        EXPECT_TRUE(takeBanner().isEmpty());
    }
}

TEST_F(Members, PastedLinesBecomeBlanksInOneLineFieldsAndStayInTheAddressMemo)
{
    BannerRecorder rec(banner);
    openList();
    list->NewRecord();
    TEditAsociado *edit = editScreen();
    ASSERT_NE(edit, nullptr);
    edit->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(edit));
    const struct {
        QLineEdit *edit;
        QString pasted;
    } pastes[] = {{edit->edtNombre, QStringLiteral("Ana\nMaría")},
                  {edit->edtApellidos, QStringLiteral("Ramírez\r\nGil\tPaz")}};
    for (const auto &p : pastes) {
        QApplication::clipboard()->setText(p.pasted);
        p.edit->setFocus();
        QTest::keyClick(p.edit, Qt::Key_V, Qt::ControlModifier);
    }
    edit->dbmDireccion->setFocus();
    QTest::keyClicks(edit->dbmDireccion, "CALLE MAYOR 1");
    QTest::keyClick(edit->dbmDireccion, Qt::Key_Return);
    QTest::keyClicks(edit->dbmDireccion, "2 B");
    QTest::mouseClick(edit->btnOk, Qt::LeftButton);
    EXPECT_EQ(list->Child(), nullptr);
    EXPECT_EQ(sql("SELECT Nombre FROM Asociados").toString(), QStringLiteral("Ana María"));
    EXPECT_EQ(sql("SELECT Apellidos FROM Asociados").toString(), QStringLiteral("Ramírez Gil Paz"));
    // The address memo keeps the line break typed with Return.
    EXPECT_EQ(sql("SELECT Direccion FROM Asociados").toString(),
              QStringLiteral("CALLE MAYOR 1\n2 B"));
    EXPECT_TRUE(takeBanner().isEmpty()) << qPrintable(banner.join('|'));
}

// The picker's "Campo" list names each field as the member form does ("Subcuenta manual"), never
// by its column ("SubctaManual").
TEST_F(Members, PickerOffersTheFieldsUnderTheNamesTheFormShows)
{
    addMember("Ana", "Alonso");
    TdlgSelectAsociado dlg;
    dlg.show();
    QComboBox *fields =
        dlg.TableAso->FBarField ? dlg.TableAso->FBarField : dlg.TableAso->cmbSearchField;
    ASSERT_NE(fields, nullptr);
    ASSERT_GT(fields->count(), 10);
    // A lower-case letter followed by a capital, as in "SubctaManual", marks a raw column name
    // that must not appear among the offered fields.
    const QRegularExpression rawName(QStringLiteral("[a-záéíóúñ][A-Z]"));
    QStringList texts;
    for (int i = 0; i < fields->count(); ++i) {
        texts << fields->itemText(i);
        EXPECT_FALSE(rawName.match(fields->itemText(i)).hasMatch())
            << qPrintable(fields->itemText(i));
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("Subcuenta manual"))) << qPrintable(texts.join(u'|'));
    dlg.reject();
}

TEST_F(Members, PickerWritesTheChosenMemberOrNothing)
{
    const int ana = addMember("Ana", "Alonso");
    const int bea = addMember("Bea", "Blanco");
    db().exec("INSERT INTO Hijos (IdAsociado, Nombre) VALUES (?, 'Luis')", {ana});
    Dataset target(db());
    target.setTable("Hijos");
    // target is open on Hijos, whose only row holds Ana's key. That value is what the picker first
    // lands on.
    target.open();

    // The caller owns the dialog: closing hides it and leaves it to be deleted by its owner.
    auto dlg = std::make_unique<TdlgSelectAsociado>();
    // The picker writes its choice into the field TargetField points at.
    dlg->TargetField = &target.fieldByName("IdAsociado");
    dlg->show();
    Dataset &t = *dlg->TableAso->Table;
    EXPECT_EQ(t.value("IdAsociado").toInt(), ana); // placed on the caller's member
    EXPECT_FALSE(dlg->TableAso->DBGrid->isEditable());
    EXPECT_FALSE(dlg->TableAso->DBGrid->hasMarkColumn());

    // Cancelar writes nothing.
    dlg->TableAso->DBGrid->setCurrentRow(1);
    // Cancelar hides the dialog without touching the target or putting it into editing, even after
    // another row was made current.
    dlg->btnCancel->click();
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(target.value("IdAsociado").toInt(), ana);
    EXPECT_FALSE(target.isEditing());

    // A double click on a row writes that member and closes the dialog.
    dlg = std::make_unique<TdlgSelectAsociado>();
    dlg->TargetField = &target.fieldByName("IdAsociado");
    dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
    QTableView *view = dlg->TableAso->DBGrid->view();
    const QRect cell = view->visualRect(view->model()->index(1, 1));
    // A click first makes row 1 current. The double click on it then writes Bea and closes the
    // dialog.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_FALSE(dlg->isVisible());
    // Writing the chosen member puts target into editing, and the test posts it.
    ASSERT_TRUE(target.isEditing());
    EXPECT_EQ(target.value("IdAsociado").toInt(), bea);
    target.post();
    EXPECT_EQ(sql("SELECT IdAsociado FROM Hijos").toInt(), bea);

    // Aceptar writes the current row.
    dlg = std::make_unique<TdlgSelectAsociado>();
    dlg->TargetField = &target.fieldByName("IdAsociado");
    dlg->show();
    // The new picker opens on the target's current member, now Bea.
    EXPECT_EQ(dlg->TableAso->Table->value("IdAsociado").toInt(), bea);
    dlg->TableAso->DBGrid->setCurrentRow(0);
    dlg->btnOk->click();
    EXPECT_EQ(target.value("IdAsociado").toInt(), ana);
    EXPECT_FALSE(dlg->isVisible());
    target.post();

    // A member the target refuses is told, and the picker stays open for another choice.
    BannerRecorder rec(banner);
    // The validator refuses Bea by throwing DataError. The picker shows its message and stays
    // open.
    target.fieldByName("IdAsociado").onValidate = [bea](kv::data::Field &, const QVariant &v) {
        if (v.toInt() == bea)
            throw kv::data::DataError(QStringLiteral("Ese asociado no puede tener hijos"));
    };
    dlg = std::make_unique<TdlgSelectAsociado>();
    dlg->TargetField = &target.fieldByName("IdAsociado");
    dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
    dlg->TableAso->DBGrid->setCurrentRow(1);
    QTest::mouseClick(dlg->btnOk, Qt::LeftButton);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(takeBanner(), QStringList{QStringLiteral("Ese asociado no puede tener hijos")});
    // The refused choice leaves target's value at Ana.
    EXPECT_EQ(target.value("IdAsociado").toInt(), ana);
    dlg->TableAso->DBGrid->setCurrentRow(0);
    QTest::mouseClick(dlg->btnOk, Qt::LeftButton);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(target.value("IdAsociado").toInt(), ana);
    target.cancel();
}

} // namespace

// "Datos bancarios": the IBAN follows the four parts of a Spanish account, a Spanish IBAN
// fills them, another country's IBAN leaves them empty; a wrong IBAN is refused where it is
// typed, naming the field, and nothing is saved.
TEST_F(Members, TheIbanFollowsTheAccountAndAWrongOneIsRefusedWhereTyped)
{
    BannerRecorder rec(banner);
    addMember("Ana", "Gil");
    openList();
    Dataset &t = *list->Table;
    t.edit();
    const char *parts[] = {"BancoEntidad", "BancoOficina", "BancoDC", "BancoCuenta"};
    const char *values[] = {"2100", "0418", "45", "0200051332"};
    for (int i = 0; i < 4; ++i)
        t.setValue(parts[i], values[i]);
    // A full account of four parts yields its Spanish IBAN.
    EXPECT_EQ(t.value("IBAN").toString(), "ES9121000418450200051332");
    // With DC 46 the parts no longer form an account, so the IBAN is cleared.
    t.setValue("BancoDC", "46"); // no longer an account: no IBAN of it
    EXPECT_TRUE(t.value("IBAN").toString().isEmpty());
    // A typed IBAN is upper-cased and stripped of blanks. Being Spanish, it also fills the four
    // parts.
    t.setValue("IBAN", "es52 0049 1500 0612 3456 7890");
    EXPECT_EQ(t.value("IBAN").toString(), "ES5200491500061234567890");
    EXPECT_EQ(t.value("BancoEntidad").toString() + t.value("BancoOficina").toString() +
                  t.value("BancoDC").toString() + t.value("BancoCuenta").toString(),
              "00491500061234567890");
    // An IBAN of another country empties the four parts.
    t.setValue("IBAN", "DE89370400440532013000");
    EXPECT_TRUE(t.value("BancoCuenta").toString().isEmpty());
    t.post();
    EXPECT_EQ(sql("SELECT IBAN FROM Asociados").toString(), "DE89370400440532013000");

    // Typed in the screen: refused by its label, the text kept to be corrected.
    list->EditCurrent();
    TEditAsociado *edit = editScreen();
    ASSERT_NE(edit, nullptr);
    edit->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(edit));
    edit->PageControl->setCurrentWidget(edit->tabDatosBancarios);
    edit->edtIBAN->setFocus();
    edit->edtIBAN->selectAll();
    // Blanks typed into the IBAN field are dropped as they are typed.
    QTest::keyClicks(edit->edtIBAN, "ES91 2100 0418 4502 0005 1333");
    EXPECT_EQ(edit->edtIBAN->text(), "ES9121000418450200051333");
    // The last digit differs from the valid IBAN, so the check digits fail. Saving is refused,
    // naming the field, and the focus returns to it.
    QTest::mouseClick(edit->btnOk, Qt::LeftButton);
    EXPECT_EQ(list->Child(), edit);
    EXPECT_EQ(takeBanner(), QStringList{QStringLiteral(
                                "El IBAN ES9121000418450200051333 no es correcto: los dígitos de "
                                "control no son correctos. Corríjalo en el campo «IBAN».")});
    EXPECT_EQ(QApplication::focusWidget(), edit->edtIBAN);
    // The refused save leaves the stored German IBAN.
    EXPECT_EQ(sql("SELECT IBAN FROM Asociados").toString(), "DE89370400440532013000");
    edit->edtIBAN->selectAll();
    QTest::keyClicks(edit->edtIBAN, "ES9121000418450200051332");
    QTest::mouseClick(edit->btnOk, Qt::LeftButton);
    EXPECT_EQ(list->Child(), nullptr);
    // The corrected IBAN is saved together with the parts derived from it.
    EXPECT_EQ(sql("SELECT IBAN || BancoEntidad || BancoOficina || BancoDC || BancoCuenta FROM "
                  "Asociados")
                  .toString(),
              "ES912100041845020005133221000418450200051332");
}

// A member paying by direct debit gets a mandate on saving; a reference is unique and, once
// collected, changes only when the user says it starts a new mandate.
TEST_F(Members, AMandateIsGivenUniqueAndACollectedOneChangesOnlyWhenConfirmed)
{
    BannerRecorder rec(banner);
    const int ana = addMember("Ana", "Gil", 2, "aso-7");
    const int bea = addMember("Bea", "Ruiz", 1, "8");
    openList();
    Dataset &t = *list->Table;
    ASSERT_TRUE(t.locate("IdAsociado", ana));
    t.edit();
    t.setValue("Alta", QDate(2024, 5, 2));
    t.post();
    // Saving gives Ana a mandate reference of "ASO7" dated on her Alta, 2024-05-02.
    EXPECT_EQ(
        sql("SELECT MandatoRef || ' ' || MandatoFecha FROM Asociados WHERE IdAsociado = ?", {ana})
            .toString(),
        "ASO7 2024-05-02");
    ASSERT_TRUE(t.locate("IdAsociado", bea));
    t.edit();
    // Ana already holds ASO7, so "aso7" is refused as the same reference, and so is a reference
    // with a blank.
    EXPECT_THROW(t.setValue("MandatoRef", "aso7"), kv::data::DataError);
    EXPECT_THROW(t.setValue("MandatoRef", "CON ESPACIO"), kv::data::DataError);
    t.setValue("MandatoRef", "BEA-1");
    t.post();

    // The mandate is marked as collected under ASO7 behind the list, which is therefore requeried.
    db().exec("UPDATE Asociados SET MandatoCobrado = 1, MandatoRefCobrada = 'ASO7' WHERE "
              "IdAsociado = ?",
              {ana});
    t.requery();
    ASSERT_TRUE(t.locate("IdAsociado", ana));
    t.edit();
    // A collected reference changes only after a confirmation whose text mentions FRST. Answering
    // no throws SilentAbort and keeps ASO7.
    prompts.confirmAnswers = {false};
    EXPECT_THROW(t.setValue("MandatoRef", "ASO7-B"), kv::data::SilentAbort);
    ASSERT_EQ(prompts.count("confirm"), 1);
    EXPECT_TRUE(prompts.messages.back().text.contains("FRST"));
    EXPECT_EQ(t.value("MandatoRef").toString(), "ASO7");
    // Answering yes lets the new reference be set and saved.
    prompts.confirmAnswers = {true};
    t.setValue("MandatoRef", "ASO7-B");
    t.post();
    EXPECT_EQ(sql("SELECT MandatoRef FROM Asociados WHERE IdAsociado = ?", {ana}).toString(),
              "ASO7-B");
}
