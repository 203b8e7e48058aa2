/*
 * Covers the messages the application object shows the user: the error banner above the main
 * panel, modal message boxes, the password and date prompts, the base dialog and the wait window.
 * Modal windows are answered from inside their own event loop through whenModalShows, which polls
 * for the active modal widget and acts on it once. BannerTest installs a main window whose panel
 * parents the banner and turns the error sound off. It restores all of these on tear-down, since
 * AppObject outlives each test.
 */
#include "Comunes/Dialog.h"
#include "Comunes/Misc.h"
#include "Comunes/MyApp.h"
#include "Comunes/MyFrameError.h"
#include "Comunes/MyQuestionDlg.h"
#include "Comunes/WaitDlg.h"
#include "RecordingPrompts.h"
#include "platform/data/DataError.h"

#include "platform/widgets/DateField.h"
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>

namespace
{

// Runs `act` on the next modal window that shows, once the event loop is running.
void whenModalShows(std::function<void(QWidget *)> act)
{
    // Must be armed before the modal call; the timer fires every 10 ms, but it finds a modal
    // widget only once the loop started by that call is running.
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (QWidget *w = QApplication::activeModalWidget()) {
            // Stopping before act runs keeps it to a single call, even when act processes events
            // or clicks a button while the timer is still alive.
            timer->stop();
            timer->deleteLater();
            act(w);
        }
    });
    timer->start();
}

class BannerTest : public ::testing::Test
{
protected:
    QMainWindow main;
    // Allocated on the heap because setCentralWidget in SetUp hands the panel to the main window,
    // and the layout makes the panel the parent of screen.
    QWidget *panel = new QWidget;
    QWidget *screen = new QWidget;
    void SetUp() override
    {
        auto *layout = new QVBoxLayout(panel);
        layout->addWidget(screen);
        main.setCentralWidget(panel);
        // The error frame will be built inside panel; the sound is turned off so the banner checks
        // do not play it.
        AppObject->SetMainForm(&main);
        AppObject->SetErrorFrameParent(panel);
        AppObject->SetErrorSoundEnabled(false);
        main.show();
    }
    void TearDown() override
    {
        // Undone here because AppObject outlives the fixture and its main window.
        AppObject->SetErrorFrameParent(nullptr);
        AppObject->SetMainForm(nullptr);
        AppObject->SetErrorSoundEnabled(true);
    }
    TMyFrameError *banner() const { return AppObject->ErrorFrame(); }
};

TEST_F(BannerTest, MessagesAccumulateUntilHiddenThenStartAgain)
{
    QSignalSpy shown(AppObject, &TMyApp::errorShown);
    AppObject->ShowError(QStringLiteral("A"));
    AppObject->ShowError(QStringLiteral("B"));
    ASSERT_NE(banner(), nullptr);
    EXPECT_EQ(banner()->parentWidget(), panel);
    EXPECT_EQ(panel->layout()->indexOf(banner()), 0); // above the screen
    EXPECT_TRUE(banner()->isVisible());
    // Messages shown while the banner is up are joined with a dash between them.
    EXPECT_EQ(banner()->Text(), QStringLiteral("A - B"));
    ASSERT_EQ(shown.count(), 2);
    EXPECT_EQ(shown.at(1).at(0).toString(), QStringLiteral("A - B"));

    // Against the tick of the last message, 500 and 1000 later the banner stays, and 1500 later it
    // hides and its text goes back to ERROR.
    const quint32 last = banner()->LastTick();
    EXPECT_FALSE(banner()->HideIfStale(last + 500));
    EXPECT_FALSE(banner()->HideIfStale(last + 1000));
    EXPECT_TRUE(banner()->isVisible());
    EXPECT_TRUE(banner()->HideIfStale(last + 1500));
    EXPECT_FALSE(banner()->isVisible());
    EXPECT_EQ(banner()->Text(), QStringLiteral("ERROR"));

    AppObject->ShowError(QStringLiteral("C"));
    EXPECT_EQ(banner()->Text(), QStringLiteral("C"));
    AppObject->HideStaleError(); // less than a second old: stays
    EXPECT_TRUE(banner()->isVisible());
}

TEST_F(BannerTest, SilentAbortShowsNothingAndSpecialTextsFollowTheLabel)
{
    QSignalSpy shown(AppObject, &TMyApp::errorShown);
    // The text Operation aborted, an EAbort and a SilentAbort produce neither a banner nor an
    // errorShown signal.
    AppObject->ShowError(QStringLiteral("Operation aborted"));
    AppObject->ShowError(EAbort());
    AppObject->ShowError(kv::data::SilentAbort());
    EXPECT_EQ(shown.count(), 0);
    EXPECT_TRUE(banner() == nullptr || !banner()->isVisible());

    // A message equal to the banner's resting text, ERROR, is not kept: the next one, X, stands
    // alone instead of being joined to it.
    AppObject->ShowError(QStringLiteral("ERROR"));
    AppObject->ShowError(QStringLiteral("X"));
    EXPECT_EQ(banner()->Text(), QStringLiteral("X"));
    banner()->HideError();
    // An empty message still takes a place, so the joined text starts with a separator. EAppError
    // and DataError add only their message, without the DataError's detail.
    AppObject->ShowError(QString());
    AppObject->ShowError(EAppError(QStringLiteral("Y")));
    AppObject->ShowError(kv::data::DataError(QStringLiteral("Z"), QStringLiteral("detalle")));
    EXPECT_EQ(banner()->Text(), QStringLiteral(" - Y - Z"));
}

TEST_F(BannerTest, PlayingTheErrorSoundDoesNotStopTheBanner)
{
    // Sound is enabled only in this test; processEvents lets any queued playback run before the
    // text is checked.
    AppObject->SetErrorSoundEnabled(true);
    AppObject->ShowError(QStringLiteral("Con sonido"));
    QApplication::processEvents();
    EXPECT_EQ(banner()->Text(), QStringLiteral("Con sonido"));
}

TEST(MessageBoxes, DefaultBoxesShowDetailOnOneLineAndAnswerConfirm)
{
    QString title, text, detail;
    // Armed before ShowErrorBox, which returns only once the handler has clicked Ok.
    whenModalShows([&](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->text();
        detail = box->informativeText();
        box->button(QMessageBox::Ok)->click();
    });
    AppObject->ShowErrorBox(QStringLiteral("No se pudo"),
                            QStringLiteral("línea 1\nlínea 2\r\nfin"));
    EXPECT_EQ(title, QStringLiteral("Error"));
    EXPECT_EQ(text, QStringLiteral("No se pudo"));
    // Both \n and \r\n breaks in the detail become single spaces in the informative text.
    EXPECT_EQ(detail, QStringLiteral("línea 1 línea 2 fin"));

    // Confirm returns true only when Yes is clicked.
    for (const auto button : {QMessageBox::Yes, QMessageBox::No}) {
        whenModalShows(
            [button](QWidget *w) { qobject_cast<QMessageBox *>(w)->button(button)->click(); });
        EXPECT_EQ(AppObject->Confirm(QStringLiteral("Borrar"), QStringLiteral("¿Seguro?")),
                  button == QMessageBox::Yes);
    }
}

// A long detail (a line for every member of a failed run) keeps the box on the screen: a summary
// under the text, the whole detail in the scrolled details, and every button reachable.
TEST(MessageBoxes, ALongDetailIsSummedUpAndTheBoxFitsTheScreen)
{
    // Four hundred lines, far more than a screen can hold.
    QStringList lines;
    for (int i = 1; i <= 400; ++i)
        lines << QStringLiteral("Problema con el asociado Socio %1: no se ha guardado nada").arg(i);
    const struct {
        const char *kind;
        std::function<void()> show;
    } cases[] = {
        {"error",
         [&] { AppObject->ShowErrorBox(QStringLiteral("No se pudo"), lines.join(u'\n')); }},
        {"info",
         [&] {
             AppObject->ShowInfo(QStringLiteral("Resultado"), QStringLiteral("Hecho"),
                                 lines.join(u'\n'));
         }},
        {"one long line",
         [&] { AppObject->ShowErrorBox(QStringLiteral("No se pudo"), lines.join(u' ')); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        QString summary, details;
        QRect frame, screen, ok;
        whenModalShows([&](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            ASSERT_NE(box, nullptr);
            // Lets the box finish its layout before its geometry and texts are read.
            QApplication::processEvents();
            summary = box->informativeText();
            details = box->detailedText();
            frame = box->frameGeometry();
            screen = box->screen()->availableGeometry();
            QAbstractButton *button = box->button(QMessageBox::Ok);
            // The Ok button's position in screen terms: its offset inside the box plus the box's
            // own position.
            ok = QRect(button->mapTo(box, QPoint(0, 0)) + box->pos(), button->size());
            button->click();
        });
        c.show();
        // In every case the frame fits the available height and Ok stays on screen. The summary is
        // at most 700 characters long and begins with the first line, while the whole text, down
        // to the 400th line, is in the detailed text.
        EXPECT_LE(frame.height(), screen.height());
        EXPECT_TRUE(screen.contains(ok)) << ok.y() << " " << screen.bottom();
        EXPECT_LE(summary.size(), 700);
        EXPECT_TRUE(summary.contains(QStringLiteral("Socio 1:")));
        EXPECT_TRUE(details.contains(QStringLiteral("Socio 400:")));
    }
}

// The result of a process keeps one fact per line in its information box.
TEST(MessageBoxes, AnInformationBoxKeepsOneFactPerLine)
{
    QString detail;
    whenModalShows([&](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        ASSERT_NE(box, nullptr);
        detail = box->informativeText();
        box->button(QMessageBox::Ok)->click();
    });
    // The detail mixes \r\n and \n breaks; each comes out as a single newline, where the error box
    // above joined lines with spaces.
    AppObject->ShowInfo(
        QStringLiteral("Generar recibos"), QStringLiteral("Se han generado 2 recibos"),
        QStringLiteral("Por un importe total de 20,00 €\r\nNo incluidos por cuenta "
                       "incorrecta: 1\nDíaz Romero, Elena: cuenta bancaria incorrecta"));
    EXPECT_EQ(detail.split(u'\n'),
              QStringList({QStringLiteral("Por un importe total de 20,00 €"),
                           QStringLiteral("No incluidos por cuenta incorrecta: 1"),
                           QStringLiteral("Díaz Romero, Elena: cuenta bancaria incorrecta")}));
}

TEST(Prompts, PasswordPromptReturnsTypedTextOnlyOnAccept)
{
    QString caption;
    whenModalShows([&](QWidget *w) {
        // AskPassword shows TdlgMyQuestion with the date picker hidden and a masked edit box, and
        // its caption is Contraseña whatever title is passed.
        auto *dlg = qobject_cast<TdlgMyQuestion *>(w);
        ASSERT_NE(dlg, nullptr);
        caption = dlg->windowTitle();
        EXPECT_FALSE(dlg->DateTimePicker->isVisibleTo(dlg));
        EXPECT_EQ(dlg->EditBox->echoMode(), QLineEdit::Password);
        dlg->EditBox->setText(QStringLiteral("Clave Ñ"));
        dlg->btnOk->click();
    });
    // The output argument changes only when the prompt is accepted; after Cancel it keeps the
    // value typed before.
    QString password = QStringLiteral("antes");
    EXPECT_TRUE(AppObject->AskPassword(QStringLiteral("Archivo protegido"),
                                       QStringLiteral("Escriba la contraseña"), password));
    EXPECT_EQ(caption, QStringLiteral("Contraseña"));
    EXPECT_EQ(password, QStringLiteral("Clave Ñ"));

    whenModalShows([](QWidget *w) {
        auto *dlg = qobject_cast<TdlgMyQuestion *>(w);
        dlg->EditBox->setText(QStringLiteral("otra"));
        dlg->btnCancel->click();
    });
    EXPECT_FALSE(AppObject->AskPassword(QStringLiteral("t"), QStringLiteral("d"), password));
    EXPECT_EQ(password, QStringLiteral("Clave Ñ"));
}

TEST(Prompts, DatePromptStartsAtTheGivenDate)
{
    QDate shownDate;
    whenModalShows([&](QWidget *w) {
        auto *dlg = qobject_cast<TdlgMyQuestion *>(w);
        ASSERT_NE(dlg, nullptr);
        // In date mode the edit box is hidden, the picker starts at the date passed in, and the
        // date chosen comes back through the same argument.
        EXPECT_FALSE(dlg->EditBox->isVisibleTo(dlg));
        shownDate = dlg->DateTimePicker->date();
        dlg->DateTimePicker->setDate(QDate(2011, 2, 28));
        dlg->btnOk->click();
    });
    QDate date(2010, 3, 5);
    EXPECT_TRUE(AppObject->AskDate(QStringLiteral("Fecha"), QStringLiteral("Fecha de cobro"), date,
                                   QString()));
    EXPECT_EQ(shownDate, QDate(2010, 3, 5));
    EXPECT_EQ(date, QDate(2011, 2, 28));
}

TEST(Prompts, ARefusedDateKeepsTheDatePromptOpenOnIt)
{
    bool openAfterRefusal = false, selected = false;
    whenModalShows([&](QWidget *w) {
        auto *dlg = qobject_cast<TdlgMyQuestion *>(w);
        ASSERT_NE(dlg, nullptr);
        // DateTimePicker is used as a QLineEdit. An impossible day of February refused by Ok keeps
        // the dialog open with the whole text selected, and a valid day typed next is accepted.
        QLineEdit *field = dlg->DateTimePicker;
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("31/02/2011"));
        QTest::mouseClick(dlg->btnOk, Qt::LeftButton);
        openAfterRefusal = dlg->isVisible();
        selected = !field->text().isEmpty() && field->selectedText() == field->text();
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("28/02/2011"));
        QTest::mouseClick(dlg->btnOk, Qt::LeftButton);
    });
    QDate date(2010, 3, 5);
    EXPECT_TRUE(AppObject->AskDate(QStringLiteral("Fecha"), QStringLiteral("Fecha de cobro"), date,
                                   QString()));
    EXPECT_TRUE(openAfterRefusal);
    EXPECT_TRUE(selected);
    EXPECT_EQ(date, QDate(2011, 2, 28));
}

TEST(BaseDialog, HasSpanishOkAndCancel)
{
    TfrmDialog dlg;
    // The buttons carry Spanish texts and Ok is the default button; a click on Cancel makes exec
    // return Rejected.
    EXPECT_EQ(dlg.btnOk->text(), QStringLiteral("Aceptar"));
    EXPECT_EQ(dlg.btnCancel->text(), QStringLiteral("Cancelar"));
    EXPECT_TRUE(dlg.btnOk->isDefault());
    whenModalShows([&](QWidget *) { dlg.btnCancel->click(); });
    EXPECT_EQ(dlg.exec(), QDialog::Rejected);
}

TEST(WaitWindow, BlocksOtherWindowsWhileShownAndKeepsProgressAcrossStarts)
{
    TWaitDlg wait;
    // Before Start, SetDesc and ProgressBar raise EAppError, while Stop does nothing.
    try {
        wait.SetDesc(QStringLiteral("x"));
        FAIL() << "SetDesc before Start must raise";
    } catch (const EAppError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("No se ha llamado a Start()"));
    }
    EXPECT_THROW(wait.ProgressBar(), EAppError);
    wait.Stop(); // without Start: no error

    QMainWindow main;
    main.show();
    AppObject->SetMainForm(&main);
    // Start makes the wait window the active modal widget and sets an override cursor.
    wait.Start(QStringLiteral("Generando"), QStringLiteral("Socio 1"));
    ASSERT_TRUE(wait.IsShowing());
    EXPECT_EQ(QApplication::activeModalWidget(), wait.Window());
    EXPECT_NE(QApplication::overrideCursor(), nullptr);
    wait.SetMax(4);
    wait.Step();
    wait.Step();
    // A second Start while showing keeps the progress at 2 of 4 and replaces only the title and
    // the description.
    wait.Start(QStringLiteral("Otra"), QStringLiteral("Socio 2"));
    EXPECT_EQ(wait.ProgressBar()->value(), 2);
    EXPECT_EQ(wait.ProgressBar()->maximum(), 4);
    EXPECT_EQ(wait.Window()->lblTitle->text(), QStringLiteral("Otra"));
    wait.SetDesc(QStringLiteral("Socio 3"));
    EXPECT_EQ(wait.Window()->lblDesc->text(), QStringLiteral("Socio 3"));

    // Stop hides the window and removes the override cursor; the main form is then unset because
    // AppObject outlives the test.
    wait.Stop();
    EXPECT_FALSE(wait.IsShowing());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    AppObject->SetMainForm(nullptr);
}

} // namespace
