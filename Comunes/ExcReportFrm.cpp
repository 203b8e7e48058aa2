/*
 * Builds the crash dialog as three stacked pages (error, send form, progress) under one row of
 * buttons, and moves between them. The error page comes first. "Enviar informe" opens the send
 * form, and a second press closes the dialog with ResultYes. The caller may then call
 * ShowProgressPage and StepProgress while it uploads, listening to cancelRequested for the request
 * to stop. The ReportPreview callback refreshes the read-only preview as the name, e-mail or
 * description change. ShowPage lets only the current page decide the dialog's size.
 */
#include "Comunes/ExcReportFrm.h"

#include "Comunes/MyApp.h"
#include "platform/widgets/DataControls.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace
{
// A word-wrapping label; every long Spanish sentence in the dialog uses it so that it folds to the
// dialog's width.
QLabel *wrapped(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setWordWrap(true);
    return l;
}
} // namespace

TfrmExcReport::TfrmExcReport(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Error"));
    // The flags are set outright: a title and a close button only, with no help, minimise or
    // maximise buttons.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setMinimumWidth(361);

    PageControl = new QStackedWidget(this);

    tabError = new QWidget(PageControl);
    {
        auto *picture = new QLabel(tabError);
        picture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(50, 50));
        lblType = new QLabel(tabError);
        lblMsg = wrapped(QString(), tabError);
        lblMsg->setMinimumWidth(249);
        const QString red = QStringLiteral("color: rgb(0, 90, 206);");
        lblType->setStyleSheet(red);
        lblMsg->setStyleSheet(red);
        auto *text = new QVBoxLayout;
        text->addWidget(wrapped(
            QStringLiteral("Se ha producido el siguiente error en la aplicación:"), tabError));
        text->addWidget(lblType);
        text->addWidget(lblMsg);
        auto *top = new QHBoxLayout;
        top->addWidget(picture, 0, Qt::AlignTop);
        top->addLayout(text, 1);
        auto *l = new QVBoxLayout(tabError);
        l->addLayout(top);
        l->addWidget(
            wrapped(QStringLiteral(
                        "Puede continuar trabajando pero es posible que se produzcan más errores, "
                        "se recomienda que lo intente pero que salve los datos no guardados a "
                        "la mayor brevedad posible."),
                    tabError));
        l->addStretch(1);
    }

    tabSend = new QWidget(PageControl);
    {
        edtName = new QLineEdit(tabSend);
        edtEmail = new QLineEdit(tabSend);
        mmoMsg = new QPlainTextEdit(tabSend);
        mmoMsg->setMinimumSize(310, 74);
        kv::moveOnWithTab(mmoMsg);
        mmoReport = new QPlainTextEdit(tabSend);
        mmoReport->setReadOnly(true);
        // Without wrapping, each report line stays on one row and longer lines scroll sideways.
        mmoReport->setLineWrapMode(QPlainTextEdit::NoWrap);
        // The preview shows a good part of the report (its first lines are the error and the
        // user's notes), not three lines of it.
        mmoReport->setMinimumHeight(mmoReport->fontMetrics().lineSpacing() * 8 +
                                    2 * mmoReport->frameWidth() + 8);
        lblCannotSend =
            wrapped(QStringLiteral("No se pueden enviar informes de error: no hay ningún "
                                   "servidor de informes configurado."),
                    tabSend);
        lblCannotSend->hide();
        auto *l = new QVBoxLayout(tabSend);
        l->addWidget(wrapped(QStringLiteral("Si lo desea puede indicar su nombre y dirección de "
                                            "correo electrónico, si no el informe se enviará de "
                                            "forma anónima."),
                             tabSend));
        auto *name = new QHBoxLayout;
        name->addWidget(new QLabel(QStringLiteral("Nombre:"), tabSend));
        name->addWidget(edtName, 1);
        name->addWidget(new QLabel(QStringLiteral("Email:"), tabSend));
        name->addWidget(edtEmail, 1);
        l->addLayout(name);
        l->addWidget(wrapped(QStringLiteral("Por favor, describa que estaba haciendo cuando se "
                                            "produjo el error:"),
                             tabSend));
        l->addWidget(mmoMsg);
        lblReport = new QLabel(QStringLiteral("Texto del informe que se enviará:"), tabSend);
        l->addWidget(lblReport);
        l->addWidget(mmoReport, 1);
        l->addWidget(lblCannotSend);
    }

    tabProgress = new QWidget(PageControl);
    {
        auto *picture = new QLabel(tabProgress);
        picture->setPixmap(style()->standardIcon(QStyle::SP_DriveNetIcon).pixmap(48, 48));
        ProgressBar = new QProgressBar(tabProgress);
        // The bar is advanced one unit at a time by StepProgress.
        ProgressBar->setMaximum(5);
        ProgressBar->setValue(0);
        ProgressBar->setTextVisible(false);
        auto *l = new QHBoxLayout(tabProgress);
        l->addWidget(picture);
        l->addWidget(ProgressBar, 1);
    }
    PageControl->addWidget(tabError);
    PageControl->addWidget(tabSend);
    PageControl->addWidget(tabProgress);
    PageControl->setCurrentWidget(tabError);

    btnContinue = new QPushButton(QStringLiteral("Continuar"), this);
    btnContinue->setDefault(true);
    btnClose = new QPushButton(QStringLiteral("Terminar"), this);
    btnSend = new QPushButton(QStringLiteral("Enviar informe"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnContinue);
    buttons->addWidget(btnClose);
    buttons->addWidget(btnSend);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(PageControl, 1);
    layout->addLayout(buttons);
    // The dialog is never smaller than what the page shown needs: its controls never overlap.
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    resize(361, 230);
    // Calling ShowPage here rather than only setting the current page makes the other pages' sizes
    // ignored from the start.
    ShowPage(tabError, 230);

    // "Continuar" rejects, so exec returns something other than ResultYes and the caller carries
    // on without sending.
    connect(btnContinue, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnClose, &QPushButton::clicked, this, &TfrmExcReport::btnCloseClick);
    connect(btnSend, &QPushButton::clicked, this, &TfrmExcReport::btnSendClick);
    // The preview is rebuilt on each keystroke. updatePreview ignores changes made while the send
    // page is not shown, such as a name filled in before the dialog opens.
    connect(edtName, &QLineEdit::textChanged, this, &TfrmExcReport::updatePreview);
    connect(edtEmail, &QLineEdit::textChanged, this, &TfrmExcReport::updatePreview);
    connect(mmoMsg, &QPlainTextEdit::textChanged, this, &TfrmExcReport::updatePreview);
}

void TfrmExcReport::ShowPage(QWidget *page, int height)
{
    // Only the page shown counts for the dialog's size: the others may be larger or smaller.
    for (int i = 0; i < PageControl->count(); ++i) {
        QWidget *w = PageControl->widget(i);
        // A stacked layout skips widgets whose size policy is Ignored when it works out its size,
        // so only the chosen page sets the dialog's minimum.
        w->setSizePolicy(w == page ? QSizePolicy::Preferred : QSizePolicy::Ignored,
                         w == page ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    }
    PageControl->setCurrentWidget(page);
    // Invalidating and then activating recomputes minimumSizeHint now, before the resize below
    // reads it.
    layout()->invalidate();
    layout()->activate();
    // The width never shrinks, and the height is the page's designed one unless the contents need
    // more. Example: the send page asks for 303; with a minimum of 340, it gets 340.
    resize(std::max(width(), minimumSizeHint().width()),
           std::max(height, minimumSizeHint().height()));
}

void TfrmExcReport::SetError(const QString &className, const QString &message)
{
    lblType->setText(className);
    lblMsg->setText(message);
}

void TfrmExcReport::SetCanSend(bool canSend)
{
    m_canSend = canSend;
}

void TfrmExcReport::updatePreview()
{
    // ReportPreview may be unset; the preview then keeps its current text.
    if (ReportPreview && PageControl->currentWidget() == tabSend)
        mmoReport->setPlainText(ReportPreview());
}

void TfrmExcReport::btnCloseClick()
{
    // When the user declines, the dialog stays open on the error page.
    if (!AppObject->Confirm(QStringLiteral("Terminar aplicación"),
                            QStringLiteral("Si cierra la aplicación ahora perderá los datos no "
                                           "guardados\r¿Está seguro?")))
        return;
    // OnTerminate runs before the dialog closes; the handler's default ends the event loop with
    // code 1.
    if (OnTerminate)
        OnTerminate();
    reject();
}

bool TfrmExcReport::OnProgressPage() const
{
    return PageControl->currentWidget() == tabProgress;
}

void TfrmExcReport::closeEvent(QCloseEvent *e)
{
    // While the report goes out, closing the window stops the upload; the handler then frees it.
    if (OnProgressPage()) {
        e->ignore();
        emit cancelRequested();
        return;
    }
    QDialog::closeEvent(e);
}

void TfrmExcReport::keyPressEvent(QKeyEvent *e)
{
    // On other pages Escape goes to QDialog, which rejects the dialog like "Continuar".
    if (OnProgressPage() && e->key() == Qt::Key_Escape) {
        emit cancelRequested();
        return;
    }
    QDialog::keyPressEvent(e);
}

// The one button has three roles by page: on the progress page it cancels, on the error page it
// opens the send form, and on the send form it closes with ResultYes.
void TfrmExcReport::btnSendClick()
{
    if (OnProgressPage()) {
        emit cancelRequested();
        return;
    }
    if (PageControl->currentWidget() == tabError) {
        setWindowTitle(QStringLiteral("Formulario"));
        btnContinue->setVisible(!m_canSend); // the only way on when nothing can be sent
        btnClose->hide();
        lblCannotSend->setVisible(!m_canSend);
        ShowPage(tabSend, 303);
        // With no server, "Enviar" is greyed and "Continuar" is the way out.
        btnSend->setEnabled(m_canSend);
        updatePreview();
        edtName->setFocus();
        return;
    }
    done(ResultYes);
}

// The dialog has already returned from exec, so it is shown again without a nested loop.
// processEvents paints the page before the caller's upload begins.
void TfrmExcReport::ShowProgressPage()
{
    setWindowTitle(QStringLiteral("Enviando informe..."));
    // The same button is relabelled; on this page btnSendClick turns its click into
    // cancelRequested.
    btnSend->setText(QStringLiteral("Cancelar"));
    btnSend->setEnabled(true);
    ShowPage(tabProgress, 145);
    // Nothing else of the program is used while the report goes out.
    setWindowModality(Qt::ApplicationModal);
    show();
    QApplication::processEvents();
}

void TfrmExcReport::StepProgress()
{
    // The repaint and processEvents draw the bar at once and deliver pending clicks and keys, such
    // as a cancel, between the caller's steps.
    ProgressBar->setValue(ProgressBar->value() + 1);
    ProgressBar->repaint();
    QApplication::processEvents();
}
