#pragma once
// TMyFrameError: the error banner, a one-line strip above the open screen. Messages accumulate,
// oldest first, joined by " - ", until the banner is hidden; it then starts again with the next
// message alone.

#include <QFrame>

class QLabel;

class TMyFrameError : public QFrame
{
    Q_OBJECT
public:
    explicit TMyFrameError(QWidget *parent = nullptr);

    // Adds msg to the line, remembers when, and shows the banner.
    void ShowError(const QString &msg);
    // Hides the banner and empties its line.
    void HideError();
    // Hides the banner when its last message is more than 1000 ms older than now (milliseconds of
    // TickCount; the difference is taken modulo 2^32, so a wrapped counter does not matter).
    bool HideIfStale(quint32 now);

    QString Text() const;
    quint32 LastTick() const { return m_tick; }
    // Milliseconds of a monotonic clock, as an unsigned 32-bit count.
    static quint32 TickCount();

private:
    QLabel *Image1 = nullptr;
    QLabel *lblError = nullptr;
    quint32 m_tick = 0;
};
