// The association options: the Config row edited in place, "Cancelar" restores it, a refused row
// keeps the dialog open; the custom-field page driven as the user does.
#include "BannerRecorder.h"
#include "ProgramFixture.h"

#include "Comunes/CustomFields.h"
#include "Comunes/FrameMgr.h"
#include "app/OptionsFrm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

namespace
{

// Each test starts with a new file open, its Config row holding a known name and DigitosSubcta 10.
class OptionsTest : public ProgramTest
{
protected:
    // Deleted in TearDown; a test that deletes it itself must set it to nullptr or open a new
    // dialog first, so that it is not deleted twice.
    TfrmOptions *dlg = nullptr;
    void SetUp() override
    {
        ProgramTest::SetUp();
        ASSERT_TRUE(main->OpenDatabase(newFile()));
        db().exec(QStringLiteral("UPDATE Config SET AsoNombre = 'Peña La Unión', "
                                 "DigitosSubcta = 10"));
        // The row was changed by direct SQL, so the data module's Config dataset is read again to
        // show the new values to the dialog.
        dm->tblConfig->requery();
    }
    void TearDown() override
    {
        delete dlg;
        ProgramTest::TearDown();
    }
    void openDialog()
    {
        dlg = new TfrmOptions(main.get());
        dlg->show();
        // The dialog is made the active window and events are processed, so that focus, keys and
        // clicks reach it as they would for the user.
        QApplication::setActiveWindow(dlg);
        QCoreApplication::processEvents();
    }
    void type(QLineEdit *e, const QString &text)
    {
        e->setFocus();
        // Selecting everything first makes the typed text replace the field's old value instead of
        // adding to it.
        e->selectAll();
        QTest::keyClicks(e, text);
    }
    // Reads the file itself, not the data module's dataset, so it shows only what was actually
    // stored.
    QString configName() { return sql(QStringLiteral("SELECT AsoNombre FROM Config")).toString(); }
};

} // namespace

TEST_F(OptionsTest, OkStoresTheRowAndCancelRestoresIt)
{
    openDialog();
    QLineEdit *name = dlg->Edit(QStringLiteral("AsoNombre"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), QStringLiteral("Peña La Unión"));
    type(name, QStringLiteral("Otro nombre"));
    // Cancel after an edit: the file and the data module's dataset must both still hold the name
    // set in SetUp.
    dlg->reject();
    EXPECT_EQ(configName(), QStringLiteral("Peña La Unión"));
    EXPECT_EQ(dm->tblConfig->value(QStringLiteral("AsoNombre")).toString(),
              QStringLiteral("Peña La Unión"));
    delete dlg;

    openDialog();
    type(dlg->Edit(QStringLiteral("AsoNombre")), QStringLiteral("Club Deportivo Albatros"));
    dlg->edtMesesHistorico->setValue(24);
    // The second pass accepts and must store the new name, the MesesHistorico option of 24, and
    // raise RefreshPending.
    dlg->accept();
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(configName(), QStringLiteral("Club Deportivo Albatros"));
    EXPECT_EQ(AppObject->Options().Value(QStringLiteral("MesesHistorico")).toInt(), 24);
    EXPECT_TRUE(AppObject->RefreshPending);
}

TEST_F(OptionsTest, ARefusedRowKeepsTheDialogOpenWithTheReason)
{
    openDialog();
    type(dlg->Edit(QStringLiteral("AsoPob")), QStringLiteral("Teruel"));
    // The hook refuses every statement that begins with UPDATE, so the accept cannot store the
    // row.
    db().setFaultHook([](const QString &sql) { return sql.startsWith(QLatin1String("UPDATE")); });
    dlg->accept();
    // Removed before the second accept, which then succeeds without anything being retyped.
    db().setFaultHook(nullptr);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_GE(prompts.count(QStringLiteral("error")), 1);
    // Corrected (here: the database takes it now), "Aceptar" stores it.
    dlg->accept();
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(sql(QStringLiteral("SELECT AsoPob FROM Config")).toString(),
              QStringLiteral("Teruel"));
}

TEST_F(OptionsTest, ARefusedValueKeepsTheDialogOnItAsTypedAndStoresNothingOfTheForm)
{
    // page points to the dialog member of the tab that holds the field; the test reaches it with
    // dlg->*c.page.
    const struct Case {
        const char *field, *typed, *message, *corrected, *column;
        QWidget *TfrmOptions::*page;
    } cases[] = {
        {"DigitosSubcta", "1x",
         "«1x» no es un número válido para el campo Longitud de las subcuentas.", "12",
         "DigitosSubcta", &TfrmOptions::tabDatos},
        {"UltCodAso", "abc", "«abc» no es un número válido para el campo Ultimo código.", "40",
         "UltCodAso", &TfrmOptions::tabGeneral},
        {"AsoIBAN", "ES9121000418450200051333",
         "El IBAN ES9121000418450200051333 no es correcto: los dígitos de control no son "
         "correctos. Corríjalo en el campo «IBAN».",
         "ES9121000418450200051332", "AsoIBAN", &TfrmOptions::tabDatos},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field);
        // The row and the options are reset for every case, so values stored by the corrected
        // accept of one case do not carry into the next.
        db().exec(QStringLiteral("UPDATE Config SET AsoNombre = 'Peña La Unión', "
                                 "DigitosSubcta = 10, AutoNumAso = 0, UltCodAso = 7"));
        dm->tblConfig->requery();
        // After this reset ItmRec is 8 and MesesHistorico is 3, the values checked while the value
        // is still refused.
        AppObject->Options().ResetDefaults();
        QStringList banner;
        BannerRecorder recorder(banner);
        openDialog();
        // Other values of the form changed first, on other pages.
        type(dlg->Edit(QStringLiteral("AsoNombre")), QStringLiteral("Nombre Cambiado"));
        // Fields on other pages are changed first, so the checks show that none of them is stored
        // while one value is refused.
        dlg->PageControl->setCurrentWidget(dlg->tabGeneral);
        dlg->edtItmRec->setValue(20);
        dlg->edtMesesHistorico->setValue(24);
        QTest::mouseClick(dlg->chkAutoNumAso, Qt::LeftButton);
        ASSERT_TRUE(dlg->chkAutoNumAso->isChecked());
        dlg->PageControl->setCurrentWidget(dlg->*c.page);
        QLineEdit *edit = dlg->Edit(QString::fromLatin1(c.field));
        type(edit, QString::fromUtf8(c.typed));
        // Another page is shown, so the dialog must turn back to the page of the refused field by
        // itself.
        dlg->PageControl->setCurrentWidget(dlg->tabEmail); // the user looks elsewhere
        QTest::mouseClick(dlg->btnOk, Qt::LeftButton);

        // Open on the field, the text as typed and selected; told once, by its label.
        EXPECT_TRUE(dlg->isVisible());
        // On a refusal the field's own page is shown, the field has the focus and its typed text
        // is selected as a whole.
        EXPECT_EQ(dlg->PageControl->currentWidget(), dlg->*c.page);
        EXPECT_EQ(QApplication::focusWidget(), edit);
        EXPECT_EQ(edit->text(), QString::fromUtf8(c.typed));
        EXPECT_EQ(edit->selectedText(), QString::fromUtf8(c.typed));
        EXPECT_EQ(banner, QStringList{QString::fromUtf8(c.message)});
        // Nothing of the form is stored: neither the row nor the options.
        EXPECT_EQ(configName(), QStringLiteral("Peña La Unión"));
        // The three columns are read in one query: "10/0/7" are exactly the values written at the
        // start of the case, so the checkbox change and the refused field are both left unstored.
        EXPECT_EQ(sql(QStringLiteral("SELECT DigitosSubcta || '/' || AutoNumAso || '/' || "
                                     "UltCodAso FROM Config"))
                      .toString(),
                  QStringLiteral("10/0/7"));
        EXPECT_EQ(AppObject->Options().Value(QStringLiteral("ItmRec")).toInt(), 8);
        EXPECT_EQ(AppObject->Options().Value(QStringLiteral("MesesHistorico")).toInt(), 3);
        EXPECT_FALSE(AppObject->RefreshPending);

        // Corrected, "Aceptar" stores the whole form.
        type(edit, QString::fromLatin1(c.corrected));
        // The second Aceptar stores the corrected field together with every change made before the
        // refusal.
        QTest::mouseClick(dlg->btnOk, Qt::LeftButton);
        EXPECT_FALSE(dlg->isVisible());
        EXPECT_EQ(configName(), QStringLiteral("Nombre Cambiado"));
        EXPECT_EQ(sql(QStringLiteral("SELECT %1 FROM Config").arg(QString::fromLatin1(c.column)))
                      .toString(),
                  QString::fromLatin1(c.corrected));
        EXPECT_EQ(sql(QStringLiteral("SELECT AutoNumAso FROM Config")).toInt(), 1);
        EXPECT_EQ(AppObject->Options().Value(QStringLiteral("ItmRec")).toInt(), 20);
        EXPECT_EQ(AppObject->Options().Value(QStringLiteral("MesesHistorico")).toInt(), 24);
        // Still one message: the accept that succeeds adds none to the banner.
        EXPECT_EQ(banner.size(), 1);
        delete dlg;
        dlg = nullptr;
        // Reset so the next case can expect RefreshPending to be false before its own accept.
        AppObject->RefreshPending = false;
    }
}

TEST_F(OptionsTest, AccountPartsPassTheFocusOnWhenFullAndThePasswordIsMasked)
{
    openDialog();
    QLineEdit *entidad = dlg->Edit(QStringLiteral("AsoEntidad"));
    entidad->setFocus();
    // Each account part passes the focus on once full: 4 digits for the entity, 4 for the office,
    // 2 for the control digits.
    QTest::keyClicks(entidad, QStringLiteral("2100"));
    EXPECT_EQ(QApplication::focusWidget(), dlg->Edit(QStringLiteral("AsoOficina")));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("0418"));
    EXPECT_EQ(QApplication::focusWidget(), dlg->Edit(QStringLiteral("AsoDC")));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("45"));
    EXPECT_EQ(QApplication::focusWidget(), dlg->Edit(QStringLiteral("AsoCuenta")));
    EXPECT_EQ(dlg->edtSMTPPassword->echoMode(), QLineEdit::Password);
}

// The SEPA creditor identifier is shown, not typed: it follows the NIF and the suffix. The
// association's IBAN follows its four parts as they are typed.
TEST_F(OptionsTest, TheCreditorIdentifierFollowsTheNifAndTheIbanTheAccount)
{
    // An empty NIF at open leaves the read-only identifier empty.
    openDialog();
    ASSERT_NE(dlg->edtIdAcreedor, nullptr);
    EXPECT_TRUE(dlg->edtIdAcreedor->isReadOnly());
    EXPECT_TRUE(dlg->edtIdAcreedor->text().isEmpty());
    // Typed in lower case, the NIF appears in upper case in the identifier; the suffix part reads
    // 000 until a suffix is typed.
    type(dlg->Edit(QStringLiteral("AsoNIF")), QStringLiteral("g12345674"));
    EXPECT_EQ(dlg->edtIdAcreedor->text(), QStringLiteral("ES37000G12345674"));
    type(dlg->Edit(QStringLiteral("AsoSufijo")), QStringLiteral("001"));
    EXPECT_EQ(dlg->edtIdAcreedor->text(), QStringLiteral("ES37001G12345674"));

    // Twenty digits typed into the first part spread over all four as each one fills: 2100, 0418,
    // 45 and 0200051332. Tab then leaves the last part, and the IBAN is filled in from them.
    type(dlg->Edit(QStringLiteral("AsoEntidad")), QStringLiteral("21000418450200051332"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(dlg->Edit(QStringLiteral("AsoIBAN"))->text(),
              QStringLiteral("ES9121000418450200051332"));
    QTest::mouseClick(dlg->btnOk, Qt::LeftButton);
    EXPECT_FALSE(dlg->isVisible());
    // The concatenation shows the stored IBAN, the NIF in upper case and the suffix.
    EXPECT_EQ(sql(QStringLiteral("SELECT AsoIBAN || AsoNIF || AsoSufijo FROM Config")).toString(),
              QStringLiteral("ES9121000418450200051332G12345674001"));
}

TEST_F(OptionsTest, NumberingEditsFollowTheirBoxAndTheNoteFollowsTheDigits)
{
    openDialog();
    // Unchecking disables the numbering edits and checking enables them again.
    dlg->chkAutoNumAso->setChecked(false);
    EXPECT_FALSE(dlg->edtFmtCodAso->isEnabled());
    dlg->chkAutoNumAso->setChecked(true);
    EXPECT_TRUE(dlg->edtUltCodAso->isEnabled());
    dlg->PageControl->setCurrentWidget(dlg->tabGeneral);
    // With DigitosSubcta 10 the note asks for 7 digits, and an empty value gives -3; both are the
    // digits less three when the empty value reads as 0.
    EXPECT_EQ(dlg->lblNote->text(),
              QStringLiteral("Para exportar a contabilidad debe ser de 7 dígitos"));
    EXPECT_EQ(TfrmOptions::SubaccountNote(QVariant()),
              QStringLiteral("Para exportar a contabilidad debe ser de -3 dígitos"));
}

TEST_F(OptionsTest, CustomFieldPageAddsAndDeletesTheChosenField)
{
    openDialog();
    dlg->PageControl->setCurrentWidget(dlg->tabPersFields);
    ASSERT_TRUE(dlg->lbxTables->isEnabled());
    auto chooseTable = [&](const QString &t) {
        const auto items = dlg->lbxTables->findItems(t, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1);
        dlg->lbxTables->setCurrentItem(items[0]);
        // The click handler is called by hand after the current item is set.
        dlg->lbxTablesClick();
    };
    chooseTable(QStringLiteral("Asociados"));
    EXPECT_EQ(dlg->lbxFields->count(), 0);
    EXPECT_TRUE(dlg->btnAddField->isEnabled());

    // A new field starts at size 40; the size is editable only for type 0; the field is saved only
    // when the button allows it.
    auto add = [&](const QString &name, int type) {
        dlg->btnAddFieldClick();
        EXPECT_EQ(dlg->edtFieldSize->value(), 40);
        dlg->edtFieldName->setText(name);
        dlg->cmbFieldType->setCurrentIndex(type);
        EXPECT_EQ(dlg->edtFieldSize->isEnabled(), type == 0);
        if (dlg->btnSaveField->isEnabled())
            dlg->btnSaveField->click();
    };
    add(QStringLiteral("Notas"), 0);
    add(QStringLiteral("Importe2"), 2);
    ASSERT_EQ(dlg->lbxFields->count(), 2);
    EXPECT_EQ(dlg->lbxFields->item(0)->text(), QStringLiteral("Notas"));
    // A name in the list, in any case, cannot be saved again.
    dlg->btnAddFieldClick();
    // The duplicate check ignores case: "notas" clashes with the saved "Notas".
    dlg->edtFieldName->setText(QStringLiteral("notas"));
    EXPECT_FALSE(dlg->btnSaveField->isEnabled());
    // Grey, it says why, on it and beside it.
    EXPECT_EQ(dlg->btnSaveField->toolTip(),
              QStringLiteral("Ya existe el campo \"Notas\" (las mayúsculas no cuentan)"));
    // The label beside the button repeats its tooltip and is emptied once saving is allowed again.
    EXPECT_EQ(dlg->lblWhyNoSave->text(), dlg->btnSaveField->toolTip());
    dlg->edtFieldName->clear();
    EXPECT_FALSE(dlg->btnSaveField->isEnabled());
    EXPECT_EQ(dlg->btnSaveField->toolTip(), QStringLiteral("Escriba el nombre del campo"));
    dlg->edtFieldName->setText(QStringLiteral("Nuevo"));
    EXPECT_TRUE(dlg->btnSaveField->isEnabled());
    EXPECT_EQ(dlg->lblWhyNoSave->text(), QString());
    // A name the file refuses: told in a box, the editor stays for a correction.
    dlg->edtFieldName->setText(QStringLiteral("Con espacio"));
    // The file refuses a name with a space: one error prompt, and the name editor stays enabled so
    // the name can be corrected.
    dlg->btnSaveField->click();
    EXPECT_EQ(prompts.count(QStringLiteral("error")), 1);
    EXPECT_TRUE(dlg->edtFieldName->isEnabled());
    dlg->edtFieldName->setText(QStringLiteral("Sin_espacio"));
    dlg->btnSaveField->click();
    ASSERT_EQ(dlg->lbxFields->count(), 3);

    // The field deleted is the one chosen in the list, whatever the name editor says.
    dlg->lbxFields->setCurrentRow(1);
    // Choosing a row loads its name and type into the editor; the delete then acts on that row
    // even after the name is changed to "Notas".
    dlg->lbxFieldsClick();
    EXPECT_EQ(dlg->edtFieldName->text(), QStringLiteral("Importe2"));
    EXPECT_EQ(dlg->cmbFieldType->currentIndex(), 2);
    dlg->edtFieldName->setText(QStringLiteral("Notas"));
    // The confirmation answer is set before the delete asks for it.
    prompts.confirmAnswers = {true};
    dlg->btnDelFieldClick();
    EXPECT_EQ(prompts.messages.back().caption, QStringLiteral("Eliminar campo"));
    EXPECT_EQ(prompts.messages.back().text,
              QStringLiteral("¿Está seguro de querer eliminar el campo Importe2?"));
    QStringList names;
    // Read back from the file: only Notas and Sin_espacio are left, in that order.
    for (const kv::CustomField &f : kv::CustomFieldsOf(db(), QStringLiteral("Asociados")))
        names << f.name;
    EXPECT_EQ(names, (QStringList{QStringLiteral("Notas"), QStringLiteral("Sin_espacio")}));
    // The data module's members read the new columns: a member can be written with them.
    kv::data::Dataset &members = *dm->tblAsociado;
    // Custom columns carry a leading underscore in the dataset; the deleted column is gone from
    // the data module's members, and a new member can be written to the column that remains.
    ASSERT_TRUE(members.isActive());
    EXPECT_NE(members.findField(QStringLiteral("_Notas")), nullptr);
    EXPECT_EQ(members.findField(QStringLiteral("_Importe2")), nullptr);
    members.append();
    members.setValue(QStringLiteral("Nombre"), QStringLiteral("Lucía"));
    members.setValue(QStringLiteral("_Notas"), QStringLiteral("nota"));
    members.post();
    EXPECT_EQ(sql(QStringLiteral("SELECT _Notas FROM Asociados WHERE Nombre = 'Lucía'")).toString(),
              QStringLiteral("nota"));
    // With the chosen field gone, nothing is left to delete.
    EXPECT_FALSE(dlg->btnDelField->isEnabled());
}

TEST_F(OptionsTest, CustomFieldPageStaysDisabledWhileScreensStayOpen)
{
    main->itmAsociados->trigger();
    main->ScreenItems[2]->trigger();
    // Two screens opened, plus the summary panel shown at the open, make three on the stack.
    ASSERT_EQ(main->Frames()->StackCount(), 3); // with the summary panel shown at the open
    openDialog();
    // Declining the prompt to close every screen leaves the stack as it was and the table list
    // filled but disabled.
    prompts.confirmAnswers = {false};
    dlg->PageControl->setCurrentWidget(dlg->tabPersFields);
    EXPECT_EQ(prompts.messages.back().text, QStringLiteral("¿Cerrar todas las pantallas?"));
    EXPECT_FALSE(dlg->lbxTables->isEnabled());
    EXPECT_GT(dlg->lbxTables->count(), 0);
    EXPECT_EQ(main->Frames()->StackCount(), 3);

    // Leaving the page and coming back asks again; agreeing closes every screen and enables the
    // list.
    dlg->PageControl->setCurrentWidget(dlg->tabGeneral);
    prompts.confirmAnswers = {true};
    dlg->PageControl->setCurrentWidget(dlg->tabPersFields);
    EXPECT_EQ(main->Frames()->StackCount(), 0);
    EXPECT_TRUE(dlg->lbxTables->isEnabled());
}

TEST_F(OptionsTest, DefaultsAreKeptAfterCancel)
{
    AppObject->Options().SetValue(QStringLiteral("ItmRec"), 20);
    openDialog();
    EXPECT_EQ(dlg->edtItmRec->value(), 20);
    dlg->btnDefault->click();
    // Defaults reset ItmRec to 8, and the reject that follows does not bring back the 20.
    EXPECT_EQ(dlg->edtItmRec->value(), 8);
    dlg->reject();
    EXPECT_EQ(AppObject->Options().Value(QStringLiteral("ItmRec")).toInt(), 8);
}

TEST_F(ProgramTest, OptionsWithoutAFileStoreOnlyTheProgramOptions)
{
    TfrmOptions dlg(main.get());
    dlg.show();
    // With no file open, the association fields are empty and the custom-field page has no tables.
    EXPECT_TRUE(dlg.Edit(QStringLiteral("AsoNombre"))->text().isEmpty());
    dlg.PageControl->setCurrentWidget(dlg.tabPersFields);
    EXPECT_EQ(dlg.lbxTables->count(), 0);
    EXPECT_FALSE(dlg.lbxTables->isEnabled());
    dlg.edtMesesReservas->setValue(6);
    dlg.accept();
    EXPECT_FALSE(dlg.isVisible());
    // Only the program option is stored, and no prompt is shown.
    EXPECT_EQ(AppObject->Options().Value(QStringLiteral("MesesReservas")).toInt(), 6);
    EXPECT_TRUE(prompts.messages.empty());
}

// A click on the tabs, then Right and Left, turn the pages: the click gives the tabs the focus.
TEST_F(OptionsTest, AClickOnTheTabsThenTheArrowsTurnThePages)
{
    openDialog();
    dlg->PageControl->setCurrentWidget(dlg->tabGeneral);
    dlg->edtItmRec->setFocus();
    QTabBar *bar = dlg->PageControl->tabBar();
    const int first = dlg->PageControl->currentIndex();
    // The click on the current tab's centre gives the tab bar the focus, away from edtItmRec.
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(first).center());
    EXPECT_TRUE(bar->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    EXPECT_EQ(dlg->PageControl->currentIndex(), first + 1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    EXPECT_EQ(dlg->PageControl->currentIndex(), first);
}

// Ctrl+Tab and Ctrl+PageDown show the next page, Ctrl+Shift+Tab and Ctrl+PageUp the one before,
// from a field of the page and from the buttons below the pages alike.
TEST_F(OptionsTest, CtrlTabAndCtrlPageDownTurnThePagesWhereverTheFocusIs)
{
    openDialog();
    // Every case starts on tabGeneral, so the cases that step back need a page before it.
    const struct {
        QWidget *focus;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int step;
    } cases[] = {
        {dlg->btnOk, Qt::Key_Tab, Qt::ControlModifier, 1},
        {dlg->btnOk, Qt::Key_PageDown, Qt::ControlModifier, 1},
        {dlg->btnOk, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, -1},
        {dlg->btnOk, Qt::Key_PageUp, Qt::ControlModifier, -1},
        {dlg->btnCancel, Qt::Key_Tab, Qt::ControlModifier, 1},
        {dlg->edtItmRec, Qt::Key_Tab, Qt::ControlModifier, 1},
        {dlg->edtItmRec, Qt::Key_PageUp, Qt::ControlModifier, -1},
    };
    for (const auto &c : cases) {
        dlg->PageControl->setCurrentWidget(dlg->tabGeneral);
        c.focus->setFocus();
        const int before = dlg->PageControl->currentIndex();
        QTest::keyClick(QApplication::focusWidget(), c.key, c.modifiers);
        // On a failure the message names the widget that had the focus, the key and the modifiers.
        EXPECT_EQ(dlg->PageControl->currentIndex(), before + c.step)
            << qPrintable(c.focus->objectName()) << " key " << c.key << " modifiers "
            << c.modifiers.toInt();
    }
}
