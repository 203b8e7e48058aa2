#pragma once
// Data-aware controls: a DataBinder ties line edits, combos, check boxes, nullable date pickers,
// memos and pictures to the fields of a dataset's current row. Controls show the row's values
// whenever the row or the state changes; the user's first change puts the dataset in edit state,
// and the value is written to the field when the control is left (or at flush(), which the
// record screen calls before posting). A value the field refuses is reported through the error
// handler, naming the field by the caption the user sees beside the control; a text control
// keeps the text as typed (still to be taken: flush() refuses it again until it is corrected),
// any other control shows the field's value again.

#include "platform/data/Dataset.h"
#include "platform/widgets/DateField.h"

#include <QByteArray>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;

namespace kv
{

// The caption the user sees for a control: the label whose buddy it is, the caption of the form
// row that holds it, the label just before it in a box layout or above it or to its left in a
// grid, or a button's own text; without "&" and a final ":"; empty when none.
QString controlLabel(const QWidget *w);
// A refusal naming the control by its caption: "«31/02/2026» no es una fecha válida para el
// campo Fecha de inicio."; the message alone when the control has no caption.
QString fieldMessage(const QString &message, const QWidget *w,
                     const QString &preposition = QStringLiteral("para"));
// The kinds of value a user types as text and the program reads: each has one reading, the same
// in a form and in a grid's cell.
enum class TypedKind { None, Date, Time, Amount, Lookup };
// What a control takes: a date field, a time field, a lookup, a text field bound to an amount.
TypedKind typedKindOf(const QWidget *w);
// Takes the text typed and not yet taken in every date, time and lookup field within a form or
// dialog, as leaving them would; false when one refuses its text, which then stays as typed
// and is shown to the user (the first refused, its page turned to). An "Aceptar" calls it
// before it saves anything.
bool takeTypedValues(QWidget *within);
// Drops the text typed and not yet taken in every date, time and lookup field within a form:
// each shows its value again (the record is cancelled).
void discardTypedValues(QWidget *within);
// Calls started() when the user first types into a date, time or lookup field within a form,
// so that the form may begin editing its record before the value is taken.
void followTyping(QWidget *within, const std::function<void()> &started);
// Shows a control to the user: the pages on the way to it (up to within, or its window) turned
// to it, the focus in it and its text selected.
void showControl(QWidget *w, const QWidget *within = nullptr);

// A picture from the bytes of a blob field, shrunk to fit when larger, never enlarged.
class PictureBox : public QLabel
{
    Q_OBJECT
public:
    explicit PictureBox(QWidget *parent = nullptr);
    void setData(const QByteArray &bytes);
    QByteArray data() const { return m_bytes; }
    bool hasPicture() const { return !m_image.isNull(); }

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void updatePixmap();
    QByteArray m_bytes;
    QImage m_image;
};

// A multi-line field of a form moves on to the next field with Tab (back with Shift+Tab) as
// every other field does, and never takes a page key: Ctrl+Tab turns the window's pages and types
// nothing. bindMemo does it by itself.
void moveOnWithTab(QPlainTextEdit *memo);
// The characters a memo bound to a column with a size may still take; -1 when it has no size.
// bindMemo shows it in the memo's corner ("Quedan 37 caracteres") and refuses a change past it.
int memoRoomLeft(const QPlainTextEdit *memo);
// True while a memo too long to edit is still being put on screen (see bindMemo).
bool memoStillComing(const QPlainTextEdit *memo);

// Leaves a letter's width between every label of the forms under root and its field, where the
// style would leave them touching.
void spaceFormLabels(QWidget *root);

class DataBinder : public QObject
{
    Q_OBJECT
public:
    explicit DataBinder(QObject *parent = nullptr);

    void setDataset(data::Dataset *ds);
    data::Dataset *dataset() const { return m_ds; }

    void bindLineEdit(QLineEdit *w, const QString &field);
    // A text of more than kMemoEditChars characters opens at once all the same: it is shown
    // for reading only, with a notice, the rest of it coming in while the window answers, and
    // the field keeps its value.
    void bindMemo(QPlainTextEdit *w, const QString &field);
    static constexpr int kMemoEditChars = 100000;
    void bindCheckBox(QCheckBox *w, const QString &field);
    // Items carry the stored value as their data; an item without data stores its text. A
    // LookupCombo takes what its typed text names before the row is saved (flush).
    void bindComboBox(QComboBox *w, const QString &field);
    void bindDateEdit(NullableDateEdit *w, const QString &field);
    void bindPicture(PictureBox *w, const QString &field);

    // Writes every control's pending value into the row being edited; false when a value was
    // refused.
    bool flush();
    // Whether a control holds a value typed since the row was shown and not yet written.
    bool isDirty() const;
    // Shows the current row's values in every control.
    void refresh();

    static void setErrorHandler(std::function<void(const QString &)> handler);

signals:
    // The field refused the value of the control (the message went to the error handler; a
    // text control keeps what was typed, any other shows the field's value again).
    void refused(QWidget *control);

private:
    struct Link {
        QPointer<QWidget> widget;
        QString field;
        std::function<void()> load;     // field -> control
        std::function<QVariant()> read; // control -> value
        std::function<bool()> commit;   // takes text typed but not yet taken; false: refused
        bool dirty = false;
        bool keepTyped = false; // a refused value stays in the control as typed
        QVariant refusedValue;  // what was refused last and still stands
    };
    Link &add(QWidget *w, const QString &field, std::function<void()> load,
              std::function<QVariant()> read);
    void userChanged(Link &l);
    bool write(Link &l);
    data::Field *fieldOf(const QString &name) const;

    QPointer<data::Dataset> m_ds;
    std::vector<std::unique_ptr<Link>> m_links;
    QList<QMetaObject::Connection> m_conns;
    bool m_loading = false;
};

} // namespace kv
