// What comes in through the controls is taken whole or refused with a message, never cut or
// put where it does not belong: a bank account pasted, Tab in a memo, the dates as stored,
// times typed in the booking dialog, a value typed into a grid's cell. Each case goes through
// the real control of the real screen of the main window and reads the file back.
#include "ProgramFixture.h"

#include "Comunes/FrameMgr.h"
#include "Comunes/MyApp.h"
#include "Comunes/MyFrameTable.h"
#include "Comunes/MyEditTable.h"
#include "app/EditAsociadoFrm.h"
#include "app/EditCuotaFrm.h"
#include "app/EditMaterialFrm.h"
#include "app/OptionsFrm.h"
#include "platform/data/DatasetModel.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/MarkColumnModel.h"
#include "tests/support/BannerRecorder.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QTest>
#include <QTimer>

namespace
{

class WholeInput : public ProgramTest
{
protected:
    QStringList banner;
    std::unique_ptr<BannerRecorder> recorder;

    void SetUp() override
    {
        ProgramTest::SetUp();
        ASSERT_TRUE(main->OpenDatabase(newFile()));
        AppObject->SetErrorSoundEnabled(false);
        recorder = std::make_unique<BannerRecorder>(banner);
        AppObject->cfgMain().WriteLocal(QStringLiteral("ShowWelcome"), false);
        main->resize(1000, 700);
        main->show();
        main->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    }
    void TearDown() override
    {
        recorder.reset();
        ProgramTest::TearDown();
    }
    TMyFrameTable *openList(QAction *a)
    {
        a->trigger();
        return qobject_cast<TMyFrameTable *>(main->Frames()->ActiveFrame());
    }
    QString stored(const QString &query, const QVariantList &args = {})
    {
        const QVariant v = sql(query, args);
        return v.isNull() ? QStringLiteral("<null>") : v.toString();
    }
    int addMember(const QString &nombre)
    {
        db().exec("INSERT INTO Asociados (Nombre, Apellidos, IdFormaPago, Alta) "
                  "VALUES (?, 'Gil', 1, '2010-01-05')",
                  {nombre});
        dm->tblAsociado->requery();
        return int(db().lastInsertId());
    }
    TEditAsociado *editMember(TMyFrameTable *list)
    {
        list->RefreshData();
        list->EditCurrent();
        return qobject_cast<TEditAsociado *>(list->Child());
    }
    QAction *item(const QString &caption)
    {
        for (QAction *a : std::as_const(main->ScreenItems))
            if (a->text() == caption)
                return a;
        ADD_FAILURE() << caption.toStdString();
        return nullptr;
    }
    // Types into the cell of a grid frame as a user does: the first key on the selected cell
    // opens its editor, the rest go where the focus is; the editor is left open.
    static QWidget *typeInCell(TMyEditTable *frame, int row, const QString &field,
                               const QString &text)
    {
        QTableView *v = frame->DBGrid->view();
        v->setFocus();
        v->setCurrentIndex(frame->DBGrid->markModel()->index(
            row, frame->Model->columnOf(field) + frame->DBGrid->markModel()->offset()));
        QTest::keyClicks(v, text.left(1));
        QWidget *editor = QApplication::focusWidget();
        if (editor == v)
            return nullptr;
        QTest::keyClicks(editor, text.mid(1));
        return editor;
    }
    static QStringList texts(const QList<QLineEdit *> &parts)
    {
        QStringList t;
        for (QLineEdit *p : parts)
            t << p->text();
        return t;
    }
};

} // namespace

// A bank account pasted into the first part of the member's "Datos bancarios" and of the
// association's "Opciones": a Spanish IBAN gives its 20 account digits; whatever does not fit
// is refused with a message and the parts keep what they held.
TEST_F(WholeInput, AnAccountPastedIsTakenWholeOrRefused)
{
    const int ana = addMember("Ana");
    const QString kept = "0049|1500|05|1234567890";
    struct Case {
        const char *what, *pasted, *parts, *message;
    } cases[] = {
        {"Spanish IBAN", "ES91 2100 0418 4502 0005 1332", "2100|0418|45|0200051332", ""},
        {"Spanish IBAN, lower case, dashes", "es91-2100-0418-4502-0005-1332",
         "2100|0418|45|0200051332", ""},
        {"IBAN with wrong check digits", "ES92 2100 0418 4502 0005 1332", nullptr,
         "«ES92 2100 0418 4502 0005 1332» no es un IBAN válido: sus dígitos de control no "
         "corresponden a la cuenta"},
        {"foreign IBAN", "DE89 3704 0044 0532 0130 00", nullptr,
         "«DE89 3704 0044 0532 0130 00» no es una cuenta española: solo se admiten los IBAN que "
         "empiezan por ES"},
        {"21 digits", "210004184502000513329", nullptr,
         "«210004184502000513329» no es un número de cuenta: tiene 21 dígitos y una cuenta "
         "tiene 20"},
        {"letters", "2100 0418 4X 0200051332", nullptr,
         "«2100 0418 4X 0200051332» no es un número de cuenta: lleva algo más que dígitos"},
        {"20 digits", "21000418450200051332", "2100|0418|45|0200051332", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString expected = c.parts ? QString::fromLatin1(c.parts) : kept;
        db().exec("UPDATE Asociados SET BancoEntidad = '0049', BancoOficina = '1500', "
                  "BancoDC = '05', BancoCuenta = '1234567890'");
        db().exec("UPDATE Config SET AsoEntidad = '0049', AsoOficina = '1500', AsoDC = '05', "
                  "AsoCuenta = '1234567890'");
        dm->tblConfig->requery();
        const auto paste = [&](QLineEdit *first) {
            banner.clear();
            first->setFocus();
            first->selectAll();
            QApplication::clipboard()->setText(QString::fromUtf8(c.pasted));
            QTest::keyClick(first, Qt::Key_V, Qt::ControlModifier);
            EXPECT_EQ(banner, *c.message ? QStringList{QString::fromUtf8(c.message)}
                                         : QStringList());
        };

        TMyFrameTable *list = openList(main->itmAsociados);
        TEditAsociado *edit = editMember(list);
        ASSERT_NE(edit, nullptr);
        edit->PageControl->setCurrentWidget(edit->tabDatosBancarios);
        QList<QLineEdit *> parts;
        for (auto *g : edit->tabDatosBancarios->findChildren<QGroupBox *>())
            if (g->title() == "Número de cuenta")
                parts = g->findChildren<QLineEdit *>();
        ASSERT_EQ(parts.size(), 4);
        paste(parts[0]);
        EXPECT_EQ(texts(parts).join('|'), expected);
        if (edit->actOk->isEnabled())
            edit->btnOk->click();
        else
            edit->btnClose->click();
        ASSERT_EQ(list->Child(), nullptr) << banner.join('\n').toStdString();
        EXPECT_EQ(stored("SELECT BancoEntidad || '|' || BancoOficina || '|' || BancoDC || '|' || "
                         "BancoCuenta FROM Asociados WHERE IdAsociado = ?",
                         {ana}),
                  expected);

        TfrmOptions options(main.get());
        options.show();
        QApplication::setActiveWindow(&options);
        options.PageControl->setCurrentWidget(options.tabDatos);
        const QList<QLineEdit *> aso{options.Edit("AsoEntidad"), options.Edit("AsoOficina"),
                                     options.Edit("AsoDC"), options.Edit("AsoCuenta")};
        paste(aso[0]);
        EXPECT_EQ(texts(aso).join('|'), expected);
        options.accept();
        EXPECT_EQ(stored("SELECT AsoEntidad || '|' || AsoOficina || '|' || AsoDC || '|' || "
                         "AsoCuenta FROM Config"),
                  expected);
        main->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    }
}

// Digits pasted into a later part go on into the parts after it, when they hold them; the
// context menu's "Pegar" follows the same rules as Ctrl+V.
TEST_F(WholeInput, DigitsPastedIntoALaterPartFillOnlyWhatFollows)
{
    addMember("Ana");
    db().exec("UPDATE Asociados SET BancoEntidad = '0049', BancoOficina = '1500', "
              "BancoDC = '05', BancoCuenta = '1234567890'");
    TMyFrameTable *list = openList(main->itmAsociados);
    TEditAsociado *edit = editMember(list);
    ASSERT_NE(edit, nullptr);
    edit->PageControl->setCurrentWidget(edit->tabDatosBancarios);
    QList<QLineEdit *> parts;
    for (auto *g : edit->tabDatosBancarios->findChildren<QGroupBox *>())
        if (g->title() == "Número de cuenta")
            parts = g->findChildren<QLineEdit *>();
    ASSERT_EQ(parts.size(), 4);

    // "DC" and "Cuenta" hold 12 digits: 12 go in, 13 are refused.
    parts[2]->setFocus();
    parts[2]->selectAll();
    QApplication::clipboard()->setText("45 0200051332");
    QTest::keyClick(parts[2], Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(texts(parts).join('|'), "0049|1500|45|0200051332");
    EXPECT_TRUE(banner.isEmpty());
    parts[2]->setFocus();
    parts[2]->selectAll();
    QApplication::clipboard()->setText("4502000513321");
    QTest::keyClick(parts[2], Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(texts(parts).join('|'), "0049|1500|45|0200051332");
    EXPECT_EQ(banner, QStringList{"«4502000513321» no cabe aquí: tiene 13 dígitos y desde aquí "
                                  "caben 12"});

    // The context menu of a part: its "Pegar" takes an IBAN as Ctrl+V does.
    QApplication::clipboard()->setText("ES91 2100 0418 4502 0005 1332");
    parts[1]->setFocus();
    QTimer::singleShot(0, [] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction *a : menu->actions())
            if (a->text().section('\t', 0, 0) == QLineEdit::tr("&Paste"))
                a->trigger();
        menu->close();
    });
    QContextMenuEvent ev(QContextMenuEvent::Mouse, QPoint(5, 5),
                         parts[1]->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(parts[1], &ev);
    QTRY_VERIFY(QApplication::activePopupWidget() == nullptr);
    EXPECT_EQ(texts(parts).join('|'), "2100|0418|45|0200051332");
    edit->btnOk->click();
    EXPECT_EQ(stored("SELECT BancoEntidad || BancoOficina || BancoDC || BancoCuenta "
                     "FROM Asociados"),
              "21000418450200051332");
}

// Every multi-line field of the member form moves on with Tab; Ctrl+Tab types a tab.
TEST_F(WholeInput, TabLeavesEveryMemoOfTheMemberForm)
{
    const int ana = addMember("Ana");
    TMyFrameTable *list = openList(main->itmAsociados);
    TEditAsociado *edit = editMember(list);
    ASSERT_NE(edit, nullptr);

    // "Dirección", then "Población" and "CP" typed after a Tab each.
    edit->PageControl->setCurrentWidget(edit->tabContacto);
    edit->dbmDireccion->setFocus();
    QTest::keyClicks(edit->dbmDireccion, "Calle Real 3");
    QTest::keyClick(edit->dbmDireccion, Qt::Key_Tab);
    QTest::keyClicks(QApplication::focusWidget(), "Segovia");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClicks(QApplication::focusWidget(), "40001");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);

    // Every memo of the form: Tab leaves it, Shift+Tab comes back, Ctrl+Tab types a tab.
    const QList<QPlainTextEdit *> memos = edit->findChildren<QPlainTextEdit *>();
    ASSERT_GE(memos.size(), 2);
    for (QPlainTextEdit *m : memos) {
        SCOPED_TRACE(m->objectName().toStdString() + " " + m->toPlainText().toStdString());
        for (QWidget *p = m->parentWidget(); p; p = p->parentWidget())
            if (edit->PageControl->indexOf(p) >= 0)
                edit->PageControl->setCurrentWidget(p);
        m->setFocus();
        ASSERT_TRUE(m->hasFocus());
        QTest::keyClick(m, Qt::Key_End, Qt::ControlModifier);
        const QString before = m->toPlainText();
        QTest::keyClick(m, Qt::Key_Tab);
        EXPECT_FALSE(m->hasFocus());
        EXPECT_EQ(m->toPlainText(), before);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_TRUE(m->hasFocus());
        QTest::keyClick(m, Qt::Key_Tab, Qt::ControlModifier);
        EXPECT_TRUE(m->hasFocus());
        EXPECT_EQ(m->toPlainText(), before + "\t");
        QTest::keyClick(m, Qt::Key_Backspace);
    }
    edit->btnOk->click();
    ASSERT_EQ(list->Child(), nullptr) << banner.join('\n').toStdString();
    EXPECT_EQ(stored("SELECT Direccion || '|' || Poblacion || '|' || CP FROM Asociados "
                     "WHERE IdAsociado = ?",
                     {ana}),
              "Calle Real 3|Segovia|40001");
}

// A value typed into a cell of a detail grid and the grid's own "Aceptar" clicked: the value is
// stored with its row, on a new row and on an existing one; the buttons are enabled as soon as
// the row is typed into.
TEST_F(WholeInput, AValueTypedInAGridCellIsStoredByTheGridsAceptar)
{
    const int ana = addMember("Ana");
    db().exec("INSERT INTO Material (Nombre, Cantidad) VALUES ('Mesa', 1)");
    db().exec("INSERT INTO Cuotas (Nombre, Importe, IdPeriodicidad, Inicio, Manual) "
              "VALUES ('Anual', 250000, 2, '2010-01-05', 0)");
    const qint64 fee = db().lastInsertId();
    db().exec("INSERT INTO AsociadoCuota (IdAsociado, IdCuota, Inicio) VALUES (?, ?, '2026-01-01')",
              {ana, fee});

    // "Movimientos" of a piece of material: a new row, its comment and its start typed.
    TMyFrameTable *materials = openList(item("Material"));
    ASSERT_NE(materials, nullptr);
    materials->RefreshData();
    materials->EditCurrent();
    auto *material = qobject_cast<TEditMaterial *>(materials->Child());
    ASSERT_NE(material, nullptr);
    material->PageControl->setCurrentWidget(material->tabMovimientos);
    TMyEditTable *moves = material->Movimientos;
    QTest::mouseClick(moves->btnNew, Qt::LeftButton);
    ASSERT_TRUE(moves->DataSet()->isEditing()) << banner.join('\n').toStdString();
    const int row = moves->DataSet()->recNo();
    ASSERT_NE(typeInCell(moves, row, "Inicio", "05/06/2026"), nullptr);
    QTest::mouseClick(moves->btnPost, Qt::LeftButton);
    ASSERT_NE(typeInCell(moves, row, "Comentario", "Comentario tecleado"), nullptr);
    EXPECT_TRUE(moves->btnPost->isEnabled());
    QTest::mouseClick(moves->btnPost, Qt::LeftButton);
    EXPECT_FALSE(moves->DataSet()->isEditing());
    EXPECT_EQ(stored("SELECT Inicio || '|' || Comentario FROM MaterialAccion"),
              "2026-06-05|Comentario tecleado");
    EXPECT_TRUE(banner.isEmpty()) << banner.join('\n').toStdString();
    material->btnClose->click();
    ASSERT_EQ(materials->Child(), nullptr);

    // The fee's members: an existing subscription's "Fin" typed, then the grid's "Aceptar".
    TMyFrameTable *fees = openList(main->itmCuotas);
    fees->RefreshData();
    fees->EditCurrent();
    auto *cuota = qobject_cast<TEditCuota *>(fees->Child());
    ASSERT_NE(cuota, nullptr);
    TMyEditTable *subs = cuota->Asociados;
    EXPECT_FALSE(subs->btnPost->isEnabled());
    ASSERT_NE(typeInCell(subs, 0, "Fin", "31/12/2026"), nullptr);
    EXPECT_TRUE(subs->btnPost->isEnabled());
    EXPECT_TRUE(subs->btnCancel->isEnabled());
    EXPECT_EQ(stored("SELECT COALESCE(Fin, '<null>') FROM AsociadoCuota"), "<null>");
    QTest::mouseClick(subs->btnPost, Qt::LeftButton);
    EXPECT_EQ(stored("SELECT Inicio || '|' || Fin FROM AsociadoCuota"), "2026-01-01|2026-12-31");
    EXPECT_FALSE(subs->btnPost->isEnabled());
    EXPECT_TRUE(banner.isEmpty()) << banner.join('\n').toStdString();
    cuota->btnClose->click();
    EXPECT_EQ(fees->Child(), nullptr);
}

// An existing row edited in a detail grid and then cancelled, by the grid's "Cancelar" or by
// Escape: the file keeps the row as it was, the grid shows it so, and nothing is written when
// the screen closes.
TEST_F(WholeInput, AnExistingGridRowEditedThenCancelledLeavesTheFileUnchanged)
{
    const int ana = addMember("Ana");
    db().exec("INSERT INTO Cuotas (Nombre, Importe, IdPeriodicidad, Inicio, Manual) "
              "VALUES ('Anual', 250000, 2, '2010-01-05', 0)");
    const qint64 fee = db().lastInsertId();
    db().exec("INSERT INTO AsociadoCuota (IdAsociado, IdCuota, Inicio) VALUES (?, ?, '2026-01-01')",
              {ana, fee});
    enum How { CancelButton, EscapeTwice, EscapeAfterEnter };
    for (How how : {CancelButton, EscapeTwice, EscapeAfterEnter}) {
        SCOPED_TRACE(int(how));
        TMyFrameTable *fees = openList(main->itmCuotas);
        fees->RefreshData();
        fees->EditCurrent();
        auto *cuota = qobject_cast<TEditCuota *>(fees->Child());
        ASSERT_NE(cuota, nullptr);
        TMyEditTable *subs = cuota->Asociados;
        QWidget *editor = typeInCell(subs, 0, "Inicio", "15/02/2026");
        ASSERT_NE(editor, nullptr);
        switch (how) {
        case CancelButton:
            QTest::mouseClick(subs->btnCancel, Qt::LeftButton);
            break;
        case EscapeTwice: // the first closes the cell editor, the second reverts the row
            QTest::keyClick(editor, Qt::Key_Escape);
            QTest::keyClick(subs->DBGrid->view(), Qt::Key_Escape);
            break;
        case EscapeAfterEnter: // the cell taken into the row, the row not yet written
            QTest::keyClick(editor, Qt::Key_Return);
            QCoreApplication::processEvents();
            EXPECT_TRUE(subs->btnCancel->isEnabled());
            EXPECT_EQ(stored("SELECT Inicio FROM AsociadoCuota"), "2026-01-01");
            QTest::keyClick(subs->DBGrid->view(), Qt::Key_Escape);
            break;
        }
        QCoreApplication::processEvents();
        EXPECT_FALSE(subs->DataSet()->isEditing());
        EXPECT_FALSE(subs->btnPost->isEnabled());
        EXPECT_EQ(subs->Model->index(0, subs->Model->columnOf("Inicio")).data().toString(),
                  "01/01/2026");
        EXPECT_EQ(fees->Child(), cuota); // Escape went no further than the grid
        EXPECT_TRUE(prompts.messages.empty());
        cuota->btnClose->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(fees->Child(), nullptr);
        EXPECT_EQ(stored("SELECT Inicio || '|' || COALESCE(Fin, '') FROM AsociadoCuota"),
                  "2026-01-01|");
    }
}
