#pragma once
// A time of day typed as text, "HH:mm": "23:00", "23.00", "2300", "9:30", "930" or the hour
// alone ("9"). As the date field does, the typed text becomes the time when the field is left
// or Enter is pressed; a text that is no time is refused with "«…» no es una hora válida para
// el campo …" and stays in the field as typed, the time unchanged; an emptied field is refused
// with "Debe indicar una hora en el campo …". The first key typed into the time as shown
// replaces it, wherever a click left the cursor; a key that moves the cursor or deletes first
// edits the shown text instead.

#include "platform/widgets/TypedField.h"

#include <QTime>

namespace kv
{

class TimeEdit : public TypedValueEdit
{
    Q_OBJECT
    // The time a cell editor hands over: the typed text is taken first.
    Q_PROPERTY(QTime time READ takenTime WRITE setTime USER true)
public:
    explicit TimeEdit(QWidget *parent = nullptr);

    void setTime(const QTime &t);
    QTime time() const { return m_time; }

    // Turns the typed text into the time; false when the text was refused (it stays in the
    // field). Run by itself when the field is left or Enter is pressed.
    bool commitText() override;
    void revertText() override { showTime(); }
    QTime takenTime()
    {
        commitText();
        return m_time;
    }

    // The time a text names, or an invalid time.
    static QTime parse(const QString &text);

signals:
    void timeChanged(const QTime &time);

private:
    void showTime();
    QTime m_time{0, 0};
};

} // namespace kv
