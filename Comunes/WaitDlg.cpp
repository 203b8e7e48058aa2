/*
 * Shows a modal wait window while long work runs on the calling thread, and pumps events only at
 * the points the work reports progress. TfrmMyAppWait is the widget. TWaitDlg owns it through a
 * QPointer, sets the wait cursor once per Start/Stop pair, and can install StillWindows, an
 * application-wide event filter that swallows paint events of every other top-level window. Start
 * must come first: SetDesc, AllowCancel and ProgressBar throw before it, while SetMax, Step,
 * SetProgress and ShowProgress quietly do nothing. Stop, or the destructor, removes the filter,
 * deletes the window and restores the cursor. A later Start builds a new window with zero progress
 * and no cancel.
 */
#include "Comunes/WaitDlg.h"

#include "Comunes/Misc.h"
#include "Comunes/MyApp.h"
#include "platform/core/SpanishFormat.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace
{
const QString kNotStarted = QStringLiteral("No se ha llamado a Start()");
}

// A tool window with only a title bar. Application-modal so no other program window takes input
// while it shows.
TfrmMyAppWait::TfrmMyAppWait()
    : QWidget(nullptr, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("frmMyAppWait"));
    setWindowModality(Qt::ApplicationModal);
    // 88 pixels high without the button; AllowCancel grows it to 122.
    setFixedSize(307, 88);

    lblTitle = new QLabel(QStringLiteral("Espere un momento por favor"), this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    lblTitle->setAlignment(Qt::AlignCenter);
    QFont tf(QStringLiteral("Arial"));
    tf.setPixelSize(16);
    tf.setBold(true);
    lblTitle->setFont(tf);
    lblTitle->setStyleSheet(QStringLiteral("color: rgb(0, 90, 206);"));

    lblDesc = new QLabel(this);
    lblDesc->setObjectName(QStringLiteral("lblDesc"));
    lblDesc->setAlignment(Qt::AlignCenter);
    lblDesc->setFont(QFont(QStringLiteral("Tahoma")));

    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);
    ProgressBar->setFixedHeight(17);

    btnCancel = new QPushButton(QStringLiteral("Cancelar"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->hide();
    // The click only records the request and disables the button, so it counts once. The work sees
    // it through TWaitDlg::Cancelled at its next progress report.
    connect(btnCancel, &QPushButton::clicked, this, [this] {
        Cancelled = true;
        btnCancel->setEnabled(false);
    });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 7);
    layout->addWidget(lblTitle);
    layout->addWidget(lblDesc);
    layout->addWidget(ProgressBar);
    layout->addWidget(btnCancel, 0, Qt::AlignCenter);
}

void TfrmMyAppWait::keyPressEvent(QKeyEvent *event)
{
    // Escape cancels only while the button is shown and not yet pressed; otherwise the key is
    // handled as usual.
    if (event->key() == Qt::Key_Escape && btnCancel->isVisible() && btnCancel->isEnabled()) {
        btnCancel->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Keeps the program's windows other than the wait window from being drawn, and draws them again
// when it goes.
class TWaitDlg::StillWindows : public QObject
{
public:
    explicit StillWindows(TWaitDlg &wait) : m_wait(wait) { qApp->installEventFilter(this); }
    ~StillWindows() override
    {
        qApp->removeEventFilter(this);
        // Asks each top-level window whose drawing was swallowed to draw again, skipping windows
        // deleted meanwhile.
        for (const QPointer<QWidget> &w : std::as_const(m_missed))
            if (w)
                w->update();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only painting is held back. Every other event, input included, goes on to its target.
        if (event->type() != QEvent::Paint && event->type() != QEvent::UpdateRequest &&
            event->type() != QEvent::UpdateLater)
            return false;
        auto *widget = qobject_cast<QWidget *>(watched);
        // The wait window's own widgets, and any widget before the window exists, draw normally.
        if (!widget || !m_wait.m_window || widget->window() == m_wait.m_window)
            return false;
        QWidget *top = widget->window();
        if (!m_missed.contains(top))
            m_missed << top;
        // Returning true drops the event; the window is remembered once so it is redrawn at the
        // end.
        return true;
    }

private:
    TWaitDlg &m_wait;
    QList<QPointer<QWidget>> m_missed;
};

TWaitDlg::~TWaitDlg()
{
    // Removing the filter first lets the held windows redraw; deleting a null window is harmless.
    delete m_still;
    delete m_window.data();
    // The cursor is restored only if this object pushed it and the application still exists.
    if (m_cursorSet && qApp)
        QApplication::restoreOverrideCursor();
}

void TWaitDlg::Start(const QString &title, const QString &desc)
{
    // The override cursor is pushed once however many times Start runs, matching the single
    // restore in Stop.
    if (!m_cursorSet) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_cursorSet = true;
    }
    if (!m_window) {
        m_window = new TfrmMyAppWait;
        // Centred over the main form when it is visible, else on the primary screen, else left at
        // the top-left corner.
        QWidget *owner = AppObject ? AppObject->MainForm() : nullptr;
        QRect r(QPoint(0, 0), m_window->size());
        if (owner && owner->isVisible())
            r.moveCenter(owner->frameGeometry().center());
        else if (const QScreen *s = QGuiApplication::primaryScreen())
            r.moveCenter(s->availableGeometry().center());
        m_window->move(r.topLeft());
    }
    m_window->lblTitle->setText(kv::shownText(title));
    m_window->lblDesc->setText(kv::shownText(desc));
    m_window->show();
    m_window->raise();
    // Lets the window appear and draw before control returns to the work.
    QApplication::processEvents(EventFlags);
}

void TWaitDlg::SetDesc(const QString &desc)
{
    if (!m_window)
        throw EAppError(kNotStarted);
    m_window->lblDesc->setText(kv::shownText(desc));
    QApplication::processEvents(EventFlags);
}

void TWaitDlg::SetMax(int max)
{
    if (m_window)
        m_window->ProgressBar->setMaximum(max);
}

void TWaitDlg::Step()
{
    if (m_window)
        m_window->ProgressBar->setValue(m_window->ProgressBar->value() + 1);
}

void TWaitDlg::AllowCancel()
{
    if (!m_window)
        throw EAppError(kNotStarted);
    // Only the first call resizes and shows the button; later calls just pump events.
    if (m_window->btnCancel->isHidden()) {
        m_window->setFixedSize(307, 122);
        m_window->btnCancel->show();
        m_window->activateWindow();
        m_window->btnCancel->setFocus();
    }
    QApplication::processEvents(EventFlags);
}

bool TWaitDlg::SetProgress(int done, int total, const QString &desc)
{
    if (!m_window)
        return true;
    QProgressBar *bar = m_window->ProgressBar;
    if (total < 0) {
        bar->setRange(0, 0); // busy, with no measure of how far
    } else {
        // max(1, total) keeps a total of 0 from turning the bar into the busy state: 0..0 becomes
        // 0..1. The range is reset only when it changes, and done is clamped, so done 7 of total 5
        // shows 5.
        if (bar->minimum() != 0 || bar->maximum() != std::max(1, total))
            bar->setRange(0, std::max(1, total));
        bar->setValue(std::clamp(done, 0, bar->maximum()));
    }
    if (!desc.isEmpty())
        m_window->lblDesc->setText(kv::shownText(desc));
    QApplication::processEvents(EventFlags);
    // False after "Cancelar", so the work can stop at this report.
    return !Cancelled();
}

void TWaitDlg::ShowProgress(int done, int total, const QString &desc)
{
    if (!m_window)
        return;
    QProgressBar *bar = m_window->ProgressBar;
    // A negative total also becomes 0..1 here, so this method never shows the busy state.
    if (bar->minimum() != 0 || bar->maximum() != std::max(1, total))
        bar->setRange(0, std::max(1, total));
    bar->setValue(std::clamp(done, 0, bar->maximum()));
    m_window->lblDesc->setText(kv::shownText(desc));
    // No events are processed here, so the button is disabled to show it cannot be pressed.
    // repaint() draws the window at once without the event loop.
    m_window->btnCancel->setEnabled(false);
    m_window->repaint();
}

bool TWaitDlg::Cancelled() const
{
    // False before Start and after Stop, since the flag lives in the window.
    return m_window && m_window->Cancelled;
}

QProgressBar *TWaitDlg::ProgressBar()
{
    if (!m_window)
        throw EAppError(kNotStarted);
    return m_window->ProgressBar;
}

void TWaitDlg::HoldOtherWindows()
{
    EventFlags = QEventLoop::X11ExcludeTimers;
    // A second call keeps the existing filter instead of installing another.
    if (!m_still)
        m_still = new StillWindows(*this);
}

void TWaitDlg::Stop()
{
    // Undoes Start and HoldOtherWindows in turn. Stop twice is harmless because the filter
    // pointer, the window and the cursor flag are all cleared.
    delete m_still;
    m_still = nullptr;
    EventFlags = QEventLoop::AllEvents;
    delete m_window.data();
    if (m_cursorSet) {
        QApplication::restoreOverrideCursor();
        m_cursorSet = false;
    }
    if (QWidget *main = AppObject ? AppObject->MainForm() : nullptr) {
        main->raise();
        main->activateWindow();
    }
}
