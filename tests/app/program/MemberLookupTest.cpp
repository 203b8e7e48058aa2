// A member typed by keyboard into the program's screens is the member the text names, on a copy
// of the demo association ("Marín Alonso, Nuria" and "Marín Ruiz, Sergio" are both members):
// the payment screen's "Asociado", the reservation dialog's, and the member picker that the
// payment, the fee and the activity screens open. A text that names no single member chooses
// nothing and leaves the list open; left, it stays in the field and nothing is saved.
#include "ProgramFixture.h"

#include "Comunes/FrameMgr.h"
#include "Comunes/MyApp.h"
#include "Comunes/MyEditTable.h"
#include "Comunes/MyFrameTable.h"
#include "app/EditActividadFrm.h"
#include "app/EditCobroFrm.h"
#include "app/EditCuotaFrm.h"
#include "app/PaymentEntry.h"
#include "app/ReservaDlg.h"
#include "app/SelectAsociadoDlg.h"
#include "platform/data/DatasetModel.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DateField.h"
#include "platform/widgets/MarkColumnModel.h"
#include "platform/widgets/LookupCombo.h"
#include "tests/support/BannerRecorder.h"
#include "tests/support/TypeText.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>

using kv::data::Dataset;

namespace
{

constexpr int kSergio = 20; // "Marín Ruiz, Sergio"
constexpr int kNuria = 111; // "Marín Alonso, Nuria"

class MemberLookup : public ProgramTest
{
protected:
    QStringList banner;
    std::unique_ptr<BannerRecorder> recorder;

    void SetUp() override
    {
        ProgramTest::SetUp();
        AppObject->SetErrorSoundEnabled(false);
        recorder = std::make_unique<BannerRecorder>(banner);
        ASSERT_TRUE(showDemo());
        main->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    }
    void TearDown() override
    {
        recorder.reset();
        ProgramTest::TearDown();
    }
    // Keys where the keyboard sends them: the open list, else the focus.
    static void type(const QString &text) { typeText(nullptr, text); }
    static void key(Qt::Key k) { typeKey(nullptr, k); }

    TMyFrameTable *openList(const QString &caption)
    {
        for (QAction *a : std::as_const(main->ScreenItems))
            if (a->text() == caption) {
                a->trigger();
                return qobject_cast<TMyFrameTable *>(main->Frames()->ActiveFrame());
            }
        ADD_FAILURE() << caption.toStdString();
        return nullptr;
    }
    TEditCobro *newPayment(TMyFrameTable *&list)
    {
        list = openList(QStringLiteral("&Cobros"));
        if (!list)
            return nullptr;
        list->actNew->trigger();
        return qobject_cast<TEditCobro *>(list->Child());
    }
    // The screen of the list's row whose key is id.
    template <class Edit> Edit *editRow(const QString &caption, const char *key, int id)
    {
        TMyFrameTable *list = openList(caption);
        if (!list || !list->Table->locate(QString::fromLatin1(key), id))
            return nullptr;
        list->actEdit->trigger();
        return qobject_cast<Edit *>(list->Child());
    }

    // What happened in the member picker that the next action opens: text typed into it, then
    // Return. Whether the picker stayed open afterwards (it is then cancelled).
    struct PickerRun {
        bool opened = false;
        bool typedIntoSearch = false;
        bool stayedOpen = false;
        QString searched; // the search's text when Return was pressed
    };
    void typeIntoNextPicker(const QString &text, PickerRun &run)
    {
        QTimer::singleShot(0, [text, &run] {
            auto *dlg = qobject_cast<TdlgSelectAsociado *>(QApplication::activeModalWidget());
            if (!dlg)
                return;
            run.opened = true;
            if (!QTest::qWaitForWindowActive(dlg))
                return;
            // The picker opens with the focus in its search.
            run.typedIntoSearch = QTest::qWaitFor(
                [dlg] { return QApplication::focusWidget() == dlg->SearchBox(); }, 1000);
            type(text);
            run.searched = dlg->SearchBox()->text();
            key(Qt::Key_Return);
            run.stayedOpen = dlg->isVisible();
            if (run.stayedOpen)
                dlg->reject();
        });
    }
};

TEST_F(MemberLookup, PaymentTakesTheMemberTypedInFull)
{
    TMyFrameTable *list = nullptr;
    TEditCobro *edit = newPayment(list);
    ASSERT_NE(edit, nullptr);
    Dataset &payment = *list->Table;

    // Tab from the date to "Asociado", and the name typed with its blank.
    edit->dtpFecha->setFocus();
    key(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), edit->cmbAsociado);
    type(QStringLiteral("Marín Ruiz"));
    EXPECT_EQ(edit->cmbAsociado->lineEdit()->text(), "Marín Ruiz");
    ASSERT_TRUE(edit->cmbAsociado->isListOpen());
    EXPECT_EQ(edit->cmbAsociado->shownItems().size(), 1u);
    key(Qt::Key_Return);
    EXPECT_EQ(payment.value("IdAsociado").toInt(), kSergio);
    EXPECT_EQ(edit->cmbAsociado->currentText(), "Marín Ruiz, Sergio");
    ASSERT_EQ(edit->Entry()->Pending->recordCount(), 3); // Sergio's pending due items

    // Paid: the file holds a payment of Sergio's.
    edit->btnAdd->click();
    edit->btnOk->click();
    EXPECT_EQ(list->Child(), nullptr);
    EXPECT_EQ(sql("SELECT IdAsociado FROM Cobros ORDER BY IdCobro DESC LIMIT 1").toInt(), kSergio);
    EXPECT_TRUE(banner.isEmpty()) << banner.join(u'\n').toStdString();
}

TEST_F(MemberLookup, PaymentMemberIsChosenOnlyWhenTheTextNamesOne)
{
    const struct {
        const char *typed;
        Qt::Key end; // Return, or Tab to leave the field
        int member;  // 0: none chosen
        bool listOpen;
        const char *banner;
    } cases[] = {
        {"marin ruiz", Qt::Key_Return, kSergio, false, nullptr},
        {"MARÍN ALONSO, NURIA", Qt::Key_Return, kNuria, false, nullptr},
        {"Marín", Qt::Key_Return, 0, true, nullptr},
        {"Ruiz Marín", Qt::Key_Return, 0, false,
         "En el campo Asociado, «Ruiz Marín» no corresponde a ningún asociado"},
        {"Marín Ruiz", Qt::Key_Tab, kSergio, false, nullptr},
        {"Marín", Qt::Key_Tab, 0, false,
         "En el campo Asociado, «Marín» corresponde a varios asociados: elija uno de la lista"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        banner.clear();
        TMyFrameTable *list = nullptr;
        TEditCobro *edit = newPayment(list);
        ASSERT_NE(edit, nullptr);
        edit->cmbAsociado->setFocus();
        type(QString::fromUtf8(c.typed));
        key(c.end);
        EXPECT_EQ(list->Table->value("IdAsociado").toInt(), c.member);
        EXPECT_EQ(edit->cmbAsociado->isListOpen(), c.listOpen);
        EXPECT_EQ(banner, c.banner ? QStringList{QString::fromUtf8(c.banner)} : QStringList());
        if (c.listOpen)
            key(Qt::Key_Escape); // only the list
        edit->btnCancel->click();
        ASSERT_EQ(list->Child(), nullptr);
    }
}

// The payment method of the payment and the material of a reservation are typed into alike:
// the blank of a name with two words goes on into the field.
TEST_F(MemberLookup, PaymentMethodAndMaterialAreTheOnesTyped)
{
    TMyFrameTable *list = nullptr;
    TEditCobro *edit = newPayment(list);
    ASSERT_NE(edit, nullptr);
    edit->cmbFormaPago->setFocus();
    edit->cmbFormaPago->lineEdit()->selectAll();
    type(QStringLiteral("domiciliacion banc"));
    key(Qt::Key_Return);
    EXPECT_EQ(list->Table->value("IdFormaPago").toInt(), 2); // "Domiciliación bancaria"
    edit->btnCancel->click();

    Dataset reservations(db());
    reservations.setTable("Reservas");
    reservations.open();
    TdlgReserva dlg(main.get());
    int material = 0;
    dlg.Run = [&](TdlgReserva *d) {
        d->show();
        if (!QTest::qWaitForWindowActive(d))
            return false;
        d->cmbMaterial->setFocus();
        d->cmbMaterial->lineEdit()->selectAll();
        type(QStringLiteral("Pista de"));
        key(Qt::Key_Return);
        material = d->cmbMaterial->currentData().toInt();
        d->reject();
        return false;
    };
    const QDateTime start(QDate(2026, 12, 20), QTime(10, 0));
    dlg.NewReservation(&reservations, 1, start, start.addSecs(3600));
    EXPECT_EQ(material, 3); // "Pista de pádel"
    EXPECT_TRUE(banner.isEmpty()) << banner.join(u'\n').toStdString();
}

// The other places a member is typed into: "Marín" names two members, so nothing is chosen and
// the lookup stays open; "Marín Ruiz" names Sergio, who is then the one chosen.
TEST_F(MemberLookup, EveryMemberLookupTakesOnlyTheMemberNamed)
{
    using Lookup = std::function<void(const QString &typed, int &chosen, bool &stayedOpen)>;
    TMyFrameTable *payments = nullptr;
    TEditCobro *payment = nullptr;
    TEditCuota *fee = nullptr;
    TEditActividad *activity = nullptr;
    Dataset reservations(db());
    reservations.setTable("Reservas");
    reservations.open();
    const qint64 material = sql("SELECT MIN(IdMaterial) FROM Material").toLongLong();

    const struct {
        const char *name;
        Lookup run;
    } lookups[] = {
        {"picker of the payment screen",
         [&](const QString &typed, int &chosen, bool &stayedOpen) {
             if (!payment)
                 payment = newPayment(payments);
             ASSERT_NE(payment, nullptr);
             PickerRun run;
             typeIntoNextPicker(typed, run);
             payment->btnSelectAsociado->click();
             ASSERT_TRUE(run.opened && run.typedIntoSearch);
             chosen = payments->Table->value("IdAsociado").toInt();
             stayedOpen = run.stayedOpen;
         }},
        {"picker of a fee's subscriptions",
         [&](const QString &typed, int &chosen, bool &stayedOpen) {
             if (!fee)
                 fee = editRow<TEditCuota>(QStringLiteral("&Cuotas"), "IdCuota", 4);
             ASSERT_NE(fee, nullptr);
             const int before = fee->tblAsociadoCuota->recordCount();
             PickerRun run;
             typeIntoNextPicker(typed, run);
             fee->Asociados->btnNew->click();
             ASSERT_TRUE(run.opened && run.typedIntoSearch);
             chosen = fee->tblAsociadoCuota->recordCount() > before
                          ? fee->tblAsociadoCuota->value("IdAsociado").toInt()
                          : 0;
             stayedOpen = run.stayedOpen;
         }},
        {"picker of an activity's enrolments",
         [&](const QString &typed, int &chosen, bool &stayedOpen) {
             if (!activity)
                 activity = editRow<TEditActividad>(QStringLiteral("A&ctividades"), "IdActividad", 1);
             ASSERT_NE(activity, nullptr);
             const int before = activity->tblAsociadoAct->recordCount();
             PickerRun run;
             typeIntoNextPicker(typed, run);
             activity->Asociados->btnNew->click();
             ASSERT_TRUE(run.opened && run.typedIntoSearch);
             chosen = activity->tblAsociadoAct->recordCount() > before
                          ? activity->tblAsociadoAct->value("IdAsociado").toInt()
                          : 0;
             stayedOpen = run.stayedOpen;
         }},
        {"member cell of a fee's subscription typed into",
         [&](const QString &typed, int &chosen, bool &stayedOpen) {
             if (!fee)
                 fee = editRow<TEditCuota>(QStringLiteral("&Cuotas"), "IdCuota", 4);
             ASSERT_NE(fee, nullptr);
             Dataset &subs = *fee->tblAsociadoCuota;
             int row = 0;
             while (row < subs.recordCount() && subs.record(row).integer("IdAsociado") == kSergio)
                 ++row;
             ASSERT_LT(row, subs.recordCount());
             const qint64 before = subs.record(row).integer("IdAsociado");
             kv::DataGrid *grid = fee->Asociados->DBGrid;
             QTableView *view = grid->view();
             view->setFocus();
             view->setCurrentIndex(grid->markModel()->index(
                 row, fee->Asociados->Model->columnOf("Asociado") + grid->markModel()->offset()));
             // The first key opens the picker; the rest of the name goes on into its search.
             PickerRun run;
             typeIntoNextPicker(typed.mid(1), run);
             typeText(view, typed.left(1));
             ASSERT_TRUE(run.opened && run.typedIntoSearch);
             EXPECT_EQ(run.searched, typed);
             const qint64 after = subs.record(row).integer("IdAsociado");
             chosen = after != before ? int(after) : 0;
             stayedOpen = run.stayedOpen;
             if (subs.isEditing())
                 subs.post();
         }},
        {"reservation dialog",
         [&](const QString &typed, int &chosen, bool &stayedOpen) {
             TdlgReserva dlg(main.get());
             dlg.Run = [&](TdlgReserva *d) {
                 d->show();
                 if (!QTest::qWaitForWindowActive(d))
                     return false;
                 d->cmbAsociado->setFocus();
                 type(typed);
                 key(Qt::Key_Return);
                 chosen = d->cmbAsociado->currentData().toInt();
                 stayedOpen = d->isVisible() && d->cmbAsociado->isListOpen();
                 d->reject();
                 return false;
             };
             const QDateTime start(QDate(2026, 12, 20), QTime(10, 0));
             dlg.NewReservation(&reservations, material, start, start.addSecs(3600));
         }},
    };
    for (const auto &l : lookups) {
        SCOPED_TRACE(l.name);
        int chosen = -1;
        bool stayedOpen = false;
        l.run(QStringLiteral("Marín"), chosen, stayedOpen);
        EXPECT_EQ(chosen, 0);
        EXPECT_TRUE(stayedOpen);
        l.run(QStringLiteral("Marín Ruiz"), chosen, stayedOpen);
        EXPECT_EQ(chosen, kSergio);
        EXPECT_FALSE(stayedOpen);
    }
    EXPECT_TRUE(banner.isEmpty()) << banner.join(u'\n').toStdString();
}

} // namespace

// A text that names nothing, typed into a lookup or a date and left by Tab, by a click on another
// field or by the click on "Aceptar" itself, stays in its field; the banner names the field and
// "Aceptar" saves nothing in its place (the payment, the fee, the booking).
TEST_F(MemberLookup, ATextThatNamesNothingStaysAndNothingIsSavedHoweverItIsLeft)
{
    enum class Way { Tab, Click, Aceptar };
    const std::pair<Way, const char *> ways[] = {
        {Way::Tab, "Tab"}, {Way::Click, "a click on another field"}, {Way::Aceptar, "Aceptar"}};
    // Each key to the widget with the focus (a list that opens takes it), as a keyboard sends it.
    const auto typeAtFocus = [](const QString &typed) {
        for (const QChar ch : typed) {
            QWidget *focus = QApplication::focusWidget();
            ASSERT_NE(focus, nullptr) << "no focus for " << typed.toStdString();
            typeText(focus, QString(ch));
        }
    };
    const auto keyAtFocus = [](Qt::Key k) {
        QWidget *focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        typeKey(focus, k);
    };
    // Types the text into the field, leaves it by the way given and clicks "Aceptar"; then the
    // text must be there still and the banner must name the field.
    const auto attempt = [&](QWidget *field, QLineEdit *text, QWidget *elsewhere,
                             QAbstractButton *ok, Way way, const QString &typed,
                             const QString &caption) {
        banner.clear();
        QApplication::setActiveWindow(field->window());
        ASSERT_TRUE(QTest::qWaitForWindowActive(field->window()));
        field->setFocus();
        text->selectAll();
        ASSERT_TRUE(field->hasFocus() || text->hasFocus());
        typeAtFocus(typed);
        if (way == Way::Tab)
            keyAtFocus(Qt::Key_Tab);
        else if (way == Way::Click)
            QTest::mouseClick(elsewhere, Qt::LeftButton, {}, QPoint(3, 3));
        QTest::mouseClick(ok, Qt::LeftButton);
        EXPECT_EQ(text->text(), typed);
        ASSERT_FALSE(banner.isEmpty());
        EXPECT_TRUE(banner.constFirst().contains(QStringLiteral("el campo ") + caption))
            << banner.join(u'\n').toStdString();
    };
    for (const auto &[way, wayName] : ways) {
        SCOPED_TRACE(wayName);
        // The payment: Sergio, his first due item linked; then the method, the member or the
        // date retyped.
        const int payments = sql("SELECT COUNT(*) FROM Cobros").toInt();
        for (const char *fieldName : {"Forma de pago", "Asociado", "Fecha"}) {
            SCOPED_TRACE(fieldName);
            TMyFrameTable *list = nullptr;
            TEditCobro *edit = newPayment(list);
            ASSERT_NE(edit, nullptr);
            QApplication::setActiveWindow(edit->window());
            edit->cmbAsociado->setFocus();
            typeAtFocus(QStringLiteral("Marín Ruiz"));
            keyAtFocus(Qt::Key_Return);
            ASSERT_EQ(list->Table->value("IdAsociado").toInt(), kSergio);
            const QString field = QString::fromUtf8(fieldName);
            if (field != QLatin1String("Asociado"))
                edit->btnAdd->click();
            if (field == QLatin1String("Fecha"))
                attempt(edit->dtpFecha, edit->dtpFecha, edit->edtImporte, edit->btnOk, way,
                        QStringLiteral("31/02/2026"), field);
            else if (field == QLatin1String("Asociado"))
                attempt(edit->cmbAsociado, edit->cmbAsociado->lineEdit(), edit->edtImporte,
                        edit->btnOk, way, QStringLiteral("Ruiz Marín"), field);
            else
                attempt(edit->cmbFormaPago, edit->cmbFormaPago->lineEdit(), edit->edtImporte,
                        edit->btnOk, way, QStringLiteral("Trasnferencia"), field);
            EXPECT_EQ(list->Child(), edit);
            EXPECT_EQ(sql("SELECT COUNT(*) FROM Cobros").toInt(), payments);
            edit->btnCancel->click();
            ASSERT_EQ(list->Child(), nullptr);
        }

        // A periodic fee's "Fecha de inicio".
        const int fee = sql("SELECT IdCuota FROM Cuotas WHERE COALESCE(Manual, 0) = 0 "
                            "ORDER BY IdCuota LIMIT 1")
                            .toInt();
        const QString start = sql("SELECT Inicio FROM Cuotas WHERE IdCuota = ?", {fee}).toString();
        for (const char *typed : {"31/02/2026", "29/02/2025", "13/13/2026", "hoy"}) {
            SCOPED_TRACE(typed);
            auto *edit = editRow<TEditCuota>(QStringLiteral("&Cuotas"), "IdCuota", fee);
            ASSERT_NE(edit, nullptr);
            ASSERT_TRUE(edit->cmbInicio->isEnabled());
            attempt(edit->cmbInicio, edit->cmbInicio, edit->edtNombre, edit->btnOk, way,
                    QString::fromLatin1(typed), QStringLiteral("Fecha de inicio"));
            EXPECT_TRUE(edit->isVisible());
            EXPECT_EQ(sql("SELECT Inicio FROM Cuotas WHERE IdCuota = ?", {fee}).toString(), start);
            edit->btnCancel->click();
        }

        // A booking's material, member and day.
        const int bookings = sql("SELECT COUNT(*) FROM Reservas").toInt();
        for (const char *fieldName : {"Material", "Asociado", "Fecha"}) {
            SCOPED_TRACE(fieldName);
            Dataset reservations(db());
            reservations.setTable("Reservas");
            reservations.open();
            TdlgReserva dlg(main.get());
            bool stayedOpen = false;
            dlg.Run = [&](TdlgReserva *d) {
                d->show();
                QApplication::setActiveWindow(d);
                if (!QTest::qWaitForWindowActive(d))
                    return false;
                const QString field = QString::fromUtf8(fieldName);
                if (field == QLatin1String("Material"))
                    attempt(d->cmbMaterial, d->cmbMaterial->lineEdit(), d->edtComentario, d->btnOk,
                            way, QStringLiteral("Pista de golf"), field);
                else if (field == QLatin1String("Asociado"))
                    attempt(d->cmbAsociado, d->cmbAsociado->lineEdit(), d->edtComentario, d->btnOk,
                            way, QStringLiteral("Ruiz Marín"), field);
                else
                    attempt(d->dtpFecha, d->dtpFecha, d->edtComentario, d->btnOk, way,
                            QStringLiteral("31/02/2026"), field);
                stayedOpen = d->isVisible() && d->result() != QDialog::Accepted;
                d->reject();
                return false;
            };
            const QDateTime begin(QDate(2026, 12, 20), QTime(10, 0));
            dlg.NewReservation(&reservations, 1, begin, begin.addSecs(3600));
            EXPECT_TRUE(stayedOpen);
            EXPECT_EQ(sql("SELECT COUNT(*) FROM Reservas").toInt(), bookings);
        }
    }
}
