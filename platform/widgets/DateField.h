#pragma once
// A date field typed as text: the user's short format dd/mm/yyyy, with or without separators
// ("1/6/2020", "01/06/2020", "01062020"), or a two-digit year. The typed text becomes the date
// when the field is left or Enter is pressed; a text that is not a date is refused with
// "«…» no es una fecha válida para el campo …" and stays in the field as typed, the date
// unchanged, until it is mended. Clearing the text empties the date where the field may be
// empty. The button at its right (or Alt+Down, F4)
// opens a calendar on the date, or on today's month when the field is empty; Escape closes
// only the calendar. The first key typed into the date as shown replaces it, wherever a click
// left the cursor; a key that moves the cursor or deletes first edits the shown text instead.

#include "platform/widgets/TypedField.h"

#include <QDate>
#include <QPointer>

class QCalendarWidget;

namespace kv
{

// Where controls tell the user about a value they refuse (the error banner in the program).
void reportInputError(const QString &message);

class NullableDateEdit : public TypedValueEdit
{
    Q_OBJECT
    // The date a cell editor hands over: the typed text is taken first.
    Q_PROPERTY(QDate date READ takenDate WRITE setDate USER true)
public:
    explicit NullableDateEdit(QWidget *parent = nullptr);

    void setNullableDate(const QDate &d);
    QDate nullableDate() const { return m_date; }
    // As setNullableDate; for fields that always hold a date.
    void setDate(const QDate &d) { setNullableDate(d); }
    QDate date() const { return m_date; }
    // Whether clearing the text empties the date (true) or is refused.
    void setNullable(bool on) { m_nullable = on; }
    bool isNullable() const { return m_nullable; }

    // Turns the typed text into the date; false when the text was refused (it stays in the
    // field). Run by itself when the field is left or Enter is pressed.
    bool commitText() override;
    void revertText() override { showDate(); }
    QDate takenDate()
    {
        commitText();
        return m_date;
    }
    // The calendar, while it is open.
    QCalendarWidget *calendar() const;
    void showCalendar();

signals:
    void dateChanged(const QDate &date);

protected:
    void keyPressEvent(QKeyEvent *e) override;

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showDate();
    void setDateByUser(const QDate &d);
    QDate m_date;
    bool m_nullable = true;
    QPointer<QWidget> m_popup;
};

} // namespace kv
