#pragma once
// A field of a dataset: a column of the file, a calculated value or a lookup into another
// dataset. The field reads and writes the dataset's current row (or the row being edited).
//
// value() gives the field's own type:
//   Integer, AutoInc   qint64
//   Text, Memo         QString
//   Money              kv::Money
//   DateTime           QDate for a date alone, QDateTime for a date and a time, QTime for a time
//                      of day alone
//   Bool               bool
//   Float              double
//   Blob               QByteArray
// and a null QVariant for an empty value.

#include "platform/core/Money.h"
#include "platform/data/DataError.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <QVariant>
#include <functional>

namespace kv::data
{

class Dataset;
class RecordView;

enum class FieldType { Unknown, AutoInc, Integer, Text, Memo, Money, DateTime, Bool, Float, Blob };
enum class FieldKind { Data, Calculated, Lookup };

// The field type for a declared column type ("LONG", "TEXT(40)", "CURRENCY", ...). size
// receives the length of a text type (255 when the text has no length) and 0 otherwise; the
// byte range of "BYTE" is reported through isByte.
FieldType fieldTypeFromDeclared(const QString &declared, int *size = nullptr,
                                bool *isByte = nullptr);

class Field
{
public:
    Field(Dataset &dataset, const QString &name, FieldType type, FieldKind kind, int size);

    Dataset &dataset() const { return *m_dataset; }
    const QString &name() const { return m_name; }
    FieldType type() const { return m_type; }
    FieldKind kind() const { return m_kind; }
    // Length of a text field (characters); text written to it is cut to that length.
    int size() const { return m_size; }
    bool isByte() const { return m_isByte; }
    // A text field holds one line (a line break or tab written to it becomes a blank) unless it
    // is a memo or is typed in a memo on its form, where it keeps its line breaks (a tab is a
    // blank there too: an address holds none).
    bool isMultiLine() const { return m_type == FieldType::Memo || m_multiLine; }
    void setMultiLine(bool on) { m_multiLine = on; }
    // A column of the table that holds text (a memo, or of no declared type): searched by the
    // search key of its text.
    bool holdsText() const
    {
        return m_kind == FieldKind::Data && (m_type == FieldType::Text ||
                                             m_type == FieldType::Memo ||
                                             m_type == FieldType::Unknown);
    }
    bool isKey() const { return m_key; }
    // Position among the dataset's fields.
    int index() const;

    QString displayLabel() const { return m_label.isEmpty() ? m_name : m_label; }
    void setDisplayLabel(const QString &label) { m_label = label; }
    bool isVisible() const { return m_visible; }
    void setVisible(bool v) { m_visible = v; }
    bool isRequired() const { return m_required; }
    void setRequired(bool r) { m_required = r; }
    // Calculated, lookup and key fields are always read-only.
    bool isReadOnly() const;
    void setReadOnly(bool r) { m_readOnly = r; }
    // For dates, a Qt date-time format ("dd/MM/yyyy", "HH:mm"); for money, empty shows
    // "1.234,50 €" and any other text "1.234,50" without the symbol; for numbers, "0" pads to
    // the number of zeros given ("000" shows 7 as "007").
    const QString &displayFormat() const { return m_format; }
    void setDisplayFormat(const QString &f) { m_format = f; }

    // The value in the current row (or in the row being edited).
    QVariant value() const;
    bool isNull() const;
    qint64 asInteger() const;
    QString asString() const;
    kv::Money asMoney() const;
    QDate asDate() const;
    QDateTime asDateTime() const;
    QTime asTime() const;
    bool asBool() const;
    double asFloat() const;
    QByteArray asBlob() const;
    // The text the user sees, with the display format.
    QString displayText() const;

    // Writes the value into the row being edited (the dataset must be in Edit or Insert
    // state). Converts text to the field's type ("1.234,50" to money, "05/01/2010" to a date),
    // cuts text to size and runs onValidate, which may refuse the value by throwing. Throws
    // DataError when the value does not fit the field.
    void setValue(const QVariant &v);
    // The same, naming the field in a refusal by label, the caption the user sees beside the
    // control the value was typed in.
    void setValue(const QVariant &v, const QString &label);
    void setMoney(kv::Money m) { setValue(QVariant::fromValue(m)); }
    void clear() { setValue(QVariant()); }

    // Converts a value to this field's type as setValue would, without writing it.
    QVariant convert(const QVariant &v) const;
    QVariant convert(const QVariant &v, const QString &label) const;
    // Formats a value of this field's type with the display format.
    QString format(const QVariant &typedValue) const;

    // Runs before a new value is stored; throw DataError or SilentAbort to refuse it. A
    // handler that only warns returns normally and the value stays.
    std::function<void(Field &field, const QVariant &newValue)> onValidate;
    // Runs after a new value is stored.
    std::function<void(Field &field)> onChange;
    // Replaces the display text.
    std::function<QString(const Field &field, const QVariant &value)> onGetText;

    // Calculated fields: computed from the row's other fields each time a row is read.
    std::function<QVariant(const RecordView &row)> calculate;
    // Lookup fields: the value of lookupResultField in the row of lookupDataset whose
    // lookupKeyField equals this dataset's keyFieldName.
    QString lookupKeyFieldName; // field of this dataset holding the key
    Dataset *lookupDataset = nullptr;
    QString lookupKeyField;
    QString lookupResultField;

private:
    friend class Dataset;
    friend class RecordView;
    Dataset *m_dataset;
    QString m_name;
    FieldType m_type;
    FieldKind m_kind;
    int m_size;
    bool m_isByte = false;
    bool m_multiLine = false;
    bool m_key = false;
    bool m_autoKey = false;
    QString m_label;
    bool m_visible = true;
    bool m_required = false;
    bool m_readOnly = false;
    QString m_format;
    int m_column = -1; // slot in the row storage
};

} // namespace kv::data
