// What comes in through the controls is taken whole or refused with a message, never cut or
// put where it does not belong: a bank account pasted, Tab in a memo, the dates as stored,
// times typed in the booking dialog, a value typed into a grid's cell. Each case goes through
// the real control of the real screen of the main window and reads the file back.
#include "ScreenFixture.h"

#include "Comunes/FrameMgr.h"
#include "Comunes/MyApp.h"
#include "Comunes/MyEditTable.h"
#include "Comunes/MyFrameTable.h"
#include "app/EditActividadFrm.h"
#include "app/EditAsociadoFrm.h"
#include "app/EditCuotaFrm.h"
#include "app/EditMaterialFrm.h"
#include "app/OptionsFrm.h"
#include "app/PanelAgendaFrm.h"
#include "app/ReservaDlg.h"
#include "app/Schema.h"
#include "platform/agenda/AgendaWidget.h"
#include "platform/core/SpanishFormat.h"
#include "platform/data/DatasetModel.h"
#include "platform/widgets/DataControls.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DateField.h"
#include "platform/widgets/MarkColumnModel.h"
#include "platform/widgets/NavPane.h"
#include "platform/widgets/TimeField.h"
#include "tests/support/BannerRecorder.h"

#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTime>
#include <QTimer>
#include <QToolButton>

namespace
{

class WholeInput : public ScreenTest
{
protected:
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
    // "Opciones" shown on its page of the association's data: the four parts of its account.
    static QList<QLineEdit *> showAccountParts(TfrmOptions &options)
    {
        options.show();
        QApplication::setActiveWindow(&options);
        options.PageControl->setCurrentWidget(options.tabDatos);
        return {options.Edit("AsoEntidad"), options.Edit("AsoOficina"), options.Edit("AsoDC"),
                options.Edit("AsoCuenta")};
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
            EXPECT_EQ(banner,
                      *c.message ? QStringList{QString::fromUtf8(c.message)} : QStringList());
        };

        TMyFrameTable *list = openList(main->itmAsociados);
        TEditAsociado *edit = editMember(list);
        ASSERT_NE(edit, nullptr);
        const QList<QLineEdit *> parts = accountParts(edit);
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
        const QList<QLineEdit *> aso = showAccountParts(options);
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
    const QList<QLineEdit *> parts = accountParts(edit);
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
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::activePopupWidget() == nullptr, 20000);
    EXPECT_EQ(texts(parts).join('|'), "2100|0418|45|0200051332");
    edit->btnOk->click();
    EXPECT_EQ(stored("SELECT BancoEntidad || BancoOficina || BancoDC || BancoCuenta "
                     "FROM Asociados"),
              "21000418450200051332");
}

// An IBAN that arrives in "Entidad" of "Opciones" by any way but Ctrl+V (tried above) is
// taken by the same rules: its account fills the four parts and is stored whole.
TEST_F(WholeInput, AnIbanArrivingInEntidadByAnyWayFillsTheFourParts)
{
    const QString iban = QStringLiteral("ES91 2100 0418 4502 0005 1332");
    const struct Way {
        const char *what;
        std::function<void(QLineEdit *)> bring;
    } ways[] = {
        {"Shift+Insert",
         [&](QLineEdit *e) {
             QApplication::clipboard()->setText(iban);
             QTest::keyClick(e, Qt::Key_Insert, Qt::ShiftModifier);
         }},
        {"the middle button, with the X11 selection",
         [&](QLineEdit *e) {
             QApplication::clipboard()->setText(iban, QClipboard::Selection);
             QTest::mouseClick(e, Qt::MiddleButton, {}, QPoint(5, 5));
         }},
        {"a drop",
         [&](QLineEdit *e) {
             QMimeData text;
             text.setText(iban);
             QDropEvent drop(QPointF(5, 5), Qt::CopyAction | Qt::MoveAction, &text, Qt::LeftButton,
                             Qt::NoModifier);
             // Dragged in first, as the mouse brings it.
             QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, &text,
                                   Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(e, &enter);
             QApplication::sendEvent(e, &drop);
             EXPECT_TRUE(drop.isAccepted());
         }},
    };
    for (const Way &way : ways) {
        SCOPED_TRACE(way.what);
        if (QString::fromLatin1(way.what).contains(u"X11") &&
            !QApplication::clipboard()->supportsSelection())
            continue; // a platform without a selection has no such paste
        db().exec("UPDATE Config SET AsoEntidad = '0049', AsoOficina = '1500', AsoDC = '05', "
                  "AsoCuenta = '1234567890'");
        dm->tblConfig->requery();
        banner.clear();
        TfrmOptions options(main.get());
        const QList<QLineEdit *> aso = showAccountParts(options);
        aso[0]->setFocus();
        way.bring(aso[0]);
        EXPECT_EQ(texts(aso).join('|'), "2100|0418|45|0200051332");
        EXPECT_TRUE(banner.isEmpty()) << banner.join('\n').toStdString();
        options.btnOk->click();
        EXPECT_EQ(stored("SELECT AsoEntidad || '|' || AsoOficina || '|' || AsoDC || '|' || "
                         "AsoCuenta FROM Config"),
                  "2100|0418|45|0200051332");
        main->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    }
}

// Every multi-line field of the member form moves on with Tab and never takes a page key: Ctrl+Tab
// turns the page and types nothing. A tab pasted into the address is stored as a blank.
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

    // Every memo of the form: Tab leaves it, Shift+Tab comes back, Ctrl+Tab turns the page.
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
        const int page = edit->PageControl->currentIndex();
        QTest::keyClick(m, Qt::Key_Tab, Qt::ControlModifier);
        EXPECT_NE(edit->PageControl->currentIndex(), page);
        EXPECT_EQ(m->toPlainText(), before);
    }
    // Pasted with tabs.
    edit->PageControl->setCurrentWidget(edit->tabContacto);
    edit->dbmDireccion->setFocus();
    edit->dbmDireccion->selectAll();
    edit->dbmDireccion->insertPlainText(QStringLiteral("\t\tCalle Real 3"));
    edit->btnOk->click();
    ASSERT_EQ(list->Child(), nullptr) << banner.join('\n').toStdString();
    EXPECT_EQ(stored("SELECT Direccion || '|' || Poblacion || '|' || CP FROM Asociados "
                     "WHERE IdAsociado = ?",
                     {ana}),
              "  Calle Real 3|Segovia|40001");
}

// "Dirección" holds 100 characters: the memo shows the room left, and what is typed or pasted
// past it is refused whole with the field named; nothing is cut in silence and an emoji is
// never split in two.
TEST_F(WholeInput, AMemoShowsItsRoomAndRefusesTypingPastItsColumn)
{
    const int ana = addMember("Ana");
    TMyFrameTable *list = openList(main->itmAsociados);
    TEditAsociado *edit = editMember(list);
    ASSERT_NE(edit, nullptr);
    edit->PageControl->setCurrentWidget(edit->tabContacto);
    QPlainTextEdit *memo = edit->dbmDireccion;
    memo->setFocus();
    ASSERT_EQ(kv::memoRoomLeft(memo), 100);
    const QString start = QString(99, u'a');
    QTest::keyClicks(memo, start);
    EXPECT_EQ(kv::memoRoomLeft(memo), 1);
    auto *room = memo->findChild<QLabel *>(QStringLiteral("kvMemoRoom"));
    ASSERT_NE(room, nullptr);
    EXPECT_TRUE(room->isVisible());
    EXPECT_EQ(room->text(), QStringLiteral("Queda 1 carácter"));
    // An emoji (two halves) where one half would fit: refused whole.
    banner.clear();
    memo->insertPlainText(QStringLiteral("😀"));
    EXPECT_EQ(memo->toPlainText(), start);
    ASSERT_FALSE(banner.isEmpty());
    EXPECT_EQ(banner.last(), QStringLiteral("El campo Dirección admite como mucho 100 caracteres: "
                                            "lo escrito de más no se ha añadido."));
    // A paste past the end: refused whole; the last letter that fits is taken.
    QApplication::clipboard()->setText(QStringLiteral("bcd"));
    memo->paste();
    EXPECT_EQ(memo->toPlainText(), start);
    QTest::keyClicks(memo, QStringLiteral("z"));
    EXPECT_EQ(kv::memoRoomLeft(memo), 0);
    QTest::keyClicks(memo, QStringLiteral("y"));
    EXPECT_EQ(memo->toPlainText(), start + u'z');
    edit->btnOk->click();
    ASSERT_EQ(list->Child(), nullptr) << banner.join('\n').toStdString();
    EXPECT_EQ(stored("SELECT Direccion FROM Asociados WHERE IdAsociado = ?", {ana}), start + u'z');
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
    auto *material = editRecord<TEditMaterial>(materials);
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
    auto *cuota = editRecord<TEditCuota>(fees);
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
        auto *cuota = editRecord<TEditCuota>(fees);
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

// "Hora" and "Duración" of "Reserva de material" take the time typed, however the user gets
// there (Home and Shift+End, a click, the field retyped), or refuse it with a message naming the
// field, which keeps the text typed and saves nothing; a booking of no length is refused naming
// "Duración".
TEST_F(WholeInput, TimesTypedInTheBookingDialogAreTheTimesKept)
{
    addMember("Ana");
    db().exec("INSERT INTO Material (IdMaterial, Nombre, Cantidad, Alquiler, PorHoras, Reservas) "
              "VALUES (1, 'Pista', 9, 60000, 1, 1)");
    dm->tblMaterial->requery();
    main->itmReservas->trigger();
    auto *agenda = qobject_cast<TPanelAgenda *>(main->Frames()->ActiveFrame());
    ASSERT_NE(agenda, nullptr);
    const QDate day(2026, 12, 14);
    // Home, Shift+End and the new text, as the reproduction types it.
    const auto homeShiftEnd = [](QLineEdit *w, const QString &text) {
        w->setFocus();
        QTest::keyClick(w, Qt::Key_Home);
        QTest::keyClick(w, Qt::Key_End, Qt::ShiftModifier);
        QTest::keyClicks(w, text);
        QTest::keyClick(w, Qt::Key_Tab);
    };
    const auto clickAndType = [](QLineEdit *w, const QString &text) {
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(4, w->height() / 2));
        QTest::keyClicks(w, text);
    };
    // Each case types into the dialog of a new booking from 10:00 to 11:00 and clicks Aceptar;
    // stored is what the file then holds ("Fecha|Inicio|Duracion"), empty when Aceptar is
    // refused; message is what the banner says; a refusal keeps the dialog on the field refused
    // with the text it shows.
    struct Case {
        const char *what;
        std::function<void(TdlgReserva *)> type;
        QString stored, message;
        std::function<QLineEdit *(TdlgReserva *)> refused = nullptr;
        QString kept = {};
    } cases[] = {
        {"Home, Shift+End",
         [&](TdlgReserva *d) {
             homeShiftEnd(d->dtpInicio, "23:00");
             homeShiftEnd(d->dtpDuracion, "02:00");
         },
         "2026-12-14|23:00:00|02:00:00",
         {}},
        {"a click and the time typed, Aceptar with the cursor in the field",
         [&](TdlgReserva *d) {
             clickAndType(d->dtpInicio, "0930");
             QTest::keyClick(d->dtpInicio, Qt::Key_Tab);
             clickAndType(d->dtpDuracion, "1.45");
         },
         "2026-12-14|09:30:00|01:45:00",
         {}},
        {"the hour alone",
         [&](TdlgReserva *d) { homeShiftEnd(d->dtpInicio, "8"); },
         "2026-12-14|08:00:00|01:00:00",
         {}},
        {"not a time, refused as the field is left: the text stays",
         [&](TdlgReserva *d) {
             homeShiftEnd(d->dtpInicio, "25:00");
             EXPECT_EQ(d->dtpInicio->text(), "25:00");
         },
         {},
         "«25:00» no es una hora válida para el campo Hora.",
         [](TdlgReserva *d) { return d->dtpInicio; },
         "25:00"},
        {"not a time, Enter: refused, and Enter does not reach Aceptar",
         [&](TdlgReserva *d) {
             d->dtpInicio->setFocus();
             d->dtpInicio->selectAll();
             QTest::keyClicks(d->dtpInicio, "2500");
             QTest::keyClick(d->dtpInicio, Qt::Key_Return);
             EXPECT_TRUE(d->isVisible());
             EXPECT_NE(d->result(), QDialog::Accepted);
             EXPECT_EQ(d->dtpInicio->text(), "2500");
         },
         {},
         "«2500» no es una hora válida para el campo Hora.",
         [](TdlgReserva *d) { return d->dtpInicio; },
         "2500"},
        {"not a time, Aceptar with the cursor in the field",
         [&](TdlgReserva *d) { clickAndType(d->dtpDuracion, "1:5x"); },
         {},
         "«1:5x» no es una hora válida para el campo Duración.",
         [](TdlgReserva *d) { return d->dtpDuracion; },
         "1:5x"},
        {"no length",
         [&](TdlgReserva *d) { homeShiftEnd(d->dtpDuracion, "00:00"); },
         {},
         "La reserva no puede durar 00:00: indique su «Duración»",
         [](TdlgReserva *d) { return d->dtpDuracion; },
         "00:00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        db().exec("DELETE FROM Reservas");
        agenda->RefreshData();
        banner.clear();
        agenda->Scheduler->setTimeSelection(QDateTime(day, QTime(10, 0)),
                                            QDateTime(day, QTime(11, 0)), 1);
        bool accepted = false;
        agenda->RunDialog = [&](TdlgReserva *dlg) {
            dlg->show();
            QApplication::setActiveWindow(dlg);
            dlg->cmbAsociado->setCurrentIndex(0);
            c.type(dlg);
            dlg->btnOk->click();
            accepted = dlg->result() == QDialog::Accepted;
            if (!accepted) {
                // Refused: the dialog stays open on the field, its text as typed.
                EXPECT_TRUE(dlg->isVisible());
                if (c.refused) {
                    EXPECT_EQ(c.refused(dlg)->text(), c.kept);
                    EXPECT_TRUE(c.refused(dlg)->hasFocus());
                }
                dlg->btnCancel->click();
            }
            return accepted;
        };
        agenda->actNewRes->trigger();
        EXPECT_EQ(accepted, !c.stored.isEmpty());
        EXPECT_EQ(banner, c.message.isEmpty() ? QStringList() : QStringList{c.message});
        EXPECT_EQ(stored("SELECT Fecha || '|' || Inicio || '|' || Duracion FROM Reservas"),
                  c.stored.isEmpty() ? "<null>" : c.stored);
        main->activateWindow();
    }
}

namespace
{
enum class Kind { Date, Time, DateTime };

// What each date column of the file holds: a date ("2026-01-15"), a time of day ("17:42:00") or
// a date and time ("2026-01-15 17:42:00", the date alone at midnight).
const QMap<QString, Kind> &dateColumns()
{
    static const QMap<QString, Kind> kinds{
        {"Version.Fecha", Kind::Date},
        {"Asociados.Alta", Kind::Date},
        {"Asociados.Nacimiento", Kind::Date},
        {"Asociados.ConyugeNac", Kind::Date},
        {"Hijos.Nacimiento", Kind::Date},
        {"Personal.Alta", Kind::Date},
        {"Cuotas.Inicio", Kind::Date},
        {"AsociadoCuota.Inicio", Kind::Date},
        {"AsociadoCuota.Fin", Kind::Date},
        {"Actividades.Inicio", Kind::DateTime},
        {"Actividades.Fin", Kind::DateTime},
        {"Material.Alta", Kind::Date},
        {"MaterialAccion.Inicio", Kind::Date},
        {"MaterialAccion.Fin", Kind::Date},
        {"Reservas.Fecha", Kind::Date},
        {"Reservas.Inicio", Kind::Time},
        {"Reservas.Duracion", Kind::Time},
        {"Vencimientos.Fecha", Kind::Date},
        {"Cobros.Fecha", Kind::Date},
        {"Caja.Fecha", Kind::Date},
        {"Historico.Fecha", Kind::DateTime},
        {"Asociados.MandatoFecha", Kind::Date},
        {"Asociados.MandatoUltimoCobro", Kind::Date},
        {"AdeudosSEPA.FechaCargo", Kind::Date},
        {"AdeudosSEPA.FechaDevolucion", Kind::Date},
    };
    return kinds;
}

// The values of a column that are not in the format of its kind.
QStringList misfits(kv::data::Connection &db, const QString &column, Kind kind)
{
    const QString table = column.section('.', 0, 0), name = column.section('.', 1);
    const QString date = "[0-9][0-9][0-9][0-9]-[0-1][0-9]-[0-3][0-9]";
    const QString time = "[0-2][0-9]:[0-5][0-9]:[0-5][0-9]";
    const QString fits = kind == Kind::Date ? QString("v GLOB '%1'").arg(date)
                         : kind == Kind::Time
                             ? QString("v GLOB '%1'").arg(time)
                             : QString("v GLOB '%1' OR (v GLOB '%1 %2' AND v NOT LIKE '%% "
                                       "00:00:00')")
                                   .arg(date, time);
    kv::data::Query q(db, QString("SELECT DISTINCT v FROM (SELECT \"%1\" AS v FROM \"%2\") "
                                  "WHERE v IS NOT NULL AND NOT (%3) LIMIT 5")
                              .arg(name, table, fits));
    QStringList out;
    while (q.next())
        out << q.toText(0);
    return out;
}
} // namespace

// Every date column of the schema, in the demo and after the screens wrote it, holds the
// file's format for what it means: a date, a time of day, or a date and time.
TEST_F(WholeInput, DateColumnsAreStoredInTheFormatOfWhatTheyHold)
{
    // The table covers exactly the schema's date columns.
    QStringList schemaColumns;
    for (const auto &t : kv::schema::Tables())
        for (const auto &c : t.columns)
            if (c.type == "DATETIME")
                schemaColumns << t.name + "." + c.name;
    schemaColumns.sort();
    QStringList known = dateColumns().keys();
    known.sort();
    ASSERT_EQ(schemaColumns, known);

    // What the screens write: an activity's start retyped as in the reproduction and its end
    // given a time; a member's joining date; a booking; a subscription's start and end.
    const int ana = addMember("Ana");
    db().exec("INSERT INTO Actividades (Nombre, Plazas, Inicio, Fin) "
              "VALUES ('Yoga', 20, '2026-01-10', '2026-12-20')");
    db().exec("INSERT INTO Material (IdMaterial, Nombre, Cantidad, Reservas) "
              "VALUES (1, 'Pista', 1, 1)");
    db().exec("INSERT INTO Cuotas (Nombre, Importe, IdPeriodicidad, Inicio, Manual) "
              "VALUES ('Anual', 250000, 2, '2010-01-05', 0)");
    db().exec("INSERT INTO AsociadoCuota (IdAsociado, IdCuota, Inicio) VALUES (?, ?, '2026-01-01')",
              {ana, db().lastInsertId()});
    dm->tblMaterial->requery();
    const auto retype = [](QWidget *w, const QString &text) {
        w->setFocus();
        QTest::keyClick(w, Qt::Key_End);
        QTest::keyClick(w, Qt::Key_Home, Qt::ShiftModifier);
        QTest::keyClicks(w, text);
        QTest::keyClick(w, Qt::Key_Tab);
    };

    TMyFrameTable *activities = openList(main->itmActividades);
    auto *activity = editRecord<TEditActividad>(activities);
    ASSERT_NE(activity, nullptr);
    retype(activity->dtpInicio, "15012026");
    retype(activity->tmFin, "18:30");
    activity->btnOk->click();
    ASSERT_EQ(activities->Child(), nullptr) << banner.join('\n').toStdString();
    EXPECT_EQ(stored("SELECT Inicio || '|' || Fin FROM Actividades"),
              "2026-01-15|2026-12-20 18:30:00");
    EXPECT_EQ(activities->Table->fieldByName("Inicio").displayText(), "15/01/2026");

    TMyFrameTable *members = openList(main->itmAsociados);
    TEditAsociado *member = editMember(members);
    ASSERT_NE(member, nullptr);
    retype(member->dtpAlta, "02032021");
    member->btnOk->click();
    EXPECT_EQ(stored("SELECT Alta FROM Asociados"), "2021-03-02");

    TMyFrameTable *fees = openList(main->itmCuotas);
    auto *fee = editRecord<TEditCuota>(fees);
    ASSERT_NE(fee, nullptr);
    ASSERT_NE(typeInCell(fee->Asociados, 0, "Fin", "31122026"), nullptr);
    QTest::mouseClick(fee->Asociados->btnPost, Qt::LeftButton);
    fee->btnClose->click();
    EXPECT_EQ(stored("SELECT Inicio || '|' || Fin FROM AsociadoCuota"), "2026-01-01|2026-12-31");

    main->itmReservas->trigger();
    auto *agenda = qobject_cast<TPanelAgenda *>(main->Frames()->ActiveFrame());
    ASSERT_NE(agenda, nullptr);
    agenda->Scheduler->setTimeSelection(QDateTime(QDate(2026, 11, 27), QTime(12, 0)),
                                        QDateTime(QDate(2026, 11, 27), QTime(14, 0)), 1);
    agenda->RunDialog = [](TdlgReserva *dlg) {
        dlg->cmbAsociado->setCurrentIndex(0);
        dlg->btnOk->click();
        return dlg->result() == QDialog::Accepted;
    };
    agenda->actNewRes->trigger();
    EXPECT_EQ(stored("SELECT Fecha || '|' || Inicio || '|' || Duracion FROM Reservas"),
              "2026-11-27|12:00:00|02:00:00");
    dm->AddHistory("Prueba", ana, kv::Money());

    // The file the screens wrote, then the demo: every value in its column's format.
    for (auto it = dateColumns().begin(); it != dateColumns().end(); ++it)
        EXPECT_EQ(misfits(db(), it.key(), it.value()), QStringList()) << it.key().toStdString();
    main->CloseDatabase();
    ASSERT_TRUE(main->OpenDatabase(demoCopy()));
    for (auto it = dateColumns().begin(); it != dateColumns().end(); ++it) {
        EXPECT_EQ(misfits(db(), it.key(), it.value()), QStringList())
            << "demo " << it.key().toStdString();
    }
    EXPECT_GT(sql("SELECT COUNT(*) FROM Reservas").toInt(), 0);
}

// Names of millions of characters written by another program show cut, as the list cells do, in
// the member screen's "Familia" drop-down and in "Items recientes" after a fee's "Aceptar"; the
// file keeps them whole.
TEST_F(WholeInput, HugeNamesShowCutInDropDownsAndRecentItemsAndStayWholeInTheFile)
{
    const QString huge = QString(2'000'000, u'x');
    db().exec("INSERT INTO Familias (Nombre) VALUES (?)", {huge});
    const qint64 family = db().lastInsertId();
    db().exec("INSERT INTO Cuotas (Nombre, Importe, IdPeriodicidad) VALUES (?, 100000, 1)", {huge});
    const qint64 fee = db().lastInsertId();
    const int ana = addMember("Ana");
    db().exec("UPDATE Asociados SET IdFamilia = ? WHERE IdAsociado = ?", {family, ana});
    dm->tblFamilia->requery();

    TMyFrameTable *members = openList(main->itmAsociados);
    TEditAsociado *edit = editMember(members);
    ASSERT_NE(edit, nullptr);
    const int at = edit->cmbFamilia->findData(family);
    ASSERT_GE(at, 0);
    EXPECT_LE(edit->cmbFamilia->itemText(at).size(), kv::kShownChars + 1);
    EXPECT_TRUE(edit->cmbFamilia->itemText(at).startsWith(u"xxxx"));
    EXPECT_EQ(edit->cmbFamilia->currentData().toLongLong(), family);
    edit->btnClose->click();
    ASSERT_EQ(members->Child(), nullptr) << banner.join('\n').toStdString();

    TMyFrameTable *fees = openList(item(QStringLiteral("&Cuotas")));
    ASSERT_NE(fees, nullptr);
    ASSERT_TRUE(fees->Table->locate(QStringLiteral("IdCuota"), fee));
    auto *feeForm = editRecord<TEditCuota>(fees);
    ASSERT_NE(feeForm, nullptr);
    // A change of its amount, so that "Aceptar" writes it.
    feeForm->edtImporte->setFocus();
    feeForm->edtImporte->selectAll();
    QTest::keyClicks(feeForm->edtImporte, "12");
    QTest::keyClick(feeForm->edtImporte, Qt::Key_Tab);
    feeForm->btnOk->click();
    ASSERT_EQ(fees->Child(), nullptr) << banner.join('\n').toStdString();
    kv::NavGroup *recent = main->Frames()->RecentGroup();
    ASSERT_NE(recent, nullptr);
    ASSERT_GE(recent->count(), 1);
    EXPECT_LE(recent->item(0)->text().size(), kv::kShownChars + 1);
    EXPECT_LE(recent->item(0)->toolTip().size(), kv::kShownChars + 1);
    for (const char *table : {"Familias", "Cuotas"})
        EXPECT_EQ(sql(QStringLiteral("SELECT MAX(length(Nombre)) FROM %1").arg(table)).toInt(),
                  huge.size())
            << table;
}
