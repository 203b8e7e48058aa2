/*
 * Shows a one-line error strip with an icon and a label, hidden until the first message. ShowError
 * appends messages and records the time of the last one from TickCount. HideIfStale hides the
 * strip once that message is more than 1000 ms old. HideError hides it and resets the label to the
 * idle text.
 */
#include "Comunes/MyFrameError.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>

namespace
{
// Idle label text that marks the line as empty, so ShowError knows whether to start a new line or
// append to it.
const QString kIdle = QStringLiteral("ERROR");
}

TMyFrameError::TMyFrameError(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("MyFrameError"));
    setFixedHeight(20);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::ToolTipBase);
    setForegroundRole(QPalette::ToolTipText);
    setCursor(Qt::ForbiddenCursor);
    // Hidden, it keeps its strip: what lies below does not move when it shows or hides.
    QSizePolicy keep = sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    setSizePolicy(keep);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setFixedSize(16, 16);
    Image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(16, 16));

    lblError = new QLabel(kIdle, this);
    lblError->setObjectName(QStringLiteral("lblError"));
    lblError->setTextFormat(Qt::PlainText);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(12);
    lblError->setFont(f);
    lblError->setForegroundRole(QPalette::ToolTipText);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 1, 2, 1);
    layout->setSpacing(6);
    layout->addWidget(Image1);
    layout->addWidget(lblError, 1);
    hide();
}

quint32 TMyFrameError::TickCount()
{
    // Started once, on the first call, so ticks count milliseconds from that moment; the 32-bit
    // cast wraps after about 49.7 days.
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return static_cast<quint32>(clock.elapsed());
}

void TMyFrameError::ShowError(const QString &msg)
{
    m_tick = TickCount();
    // For example, "A" and then "B" give "A - B"; after HideError the next message stands alone
    // again.
    lblError->setText(lblError->text() == kIdle ? msg
                                                : lblError->text() + QStringLiteral(" - ") + msg);
    show();
}

void TMyFrameError::HideError()
{
    hide();
    lblError->setText(kIdle);
}

bool TMyFrameError::HideIfStale(quint32 now)
{
    // With m_tick 4294967000 and a wrapped now of 500, now - m_tick is 796, so a shown strip stays
    // visible.
    if (isHidden() || quint32(now - m_tick) <= 1000)
        return false;
    HideError();
    return true;
}

QString TMyFrameError::Text() const
{
    return lblError->text();
}
