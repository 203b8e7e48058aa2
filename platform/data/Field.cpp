/*
 * Maps declared column type names onto field types and gives one field of a dataset typed reads of
 * the current record, display text and checked writes. Reads take the dataset's current values
 * through typedValue, then shape the result in the as* accessors or in format. Writes run
 * setValue, then convert, then onValidate, then toStorage into the dataset's edit buffer, then
 * mark the column touched and tell the dataset before onChange runs. Writes are refused unless the
 * dataset is editing, and the field finds its own position by searching the dataset's field list.
 */
#include "platform/data/Field.h"

#include "platform/core/SpanishFormat.h"
#include "platform/core/TypedText.h"
#include "platform/data/Connection.h"
#include "platform/data/Dataset.h"

#include <QRegularExpression>
#include <cmath>

namespace kv::data
{

// size and isByte are optional out-parameters, reset first so every return leaves them defined.
// Example: " varchar(40) " becomes "VARCHAR(40)", giving length 40 and name "VARCHAR", so Text
// with size 40. "DECIMAL(10,2)" keeps only the first number and returns Float, and size stays 0
// because only text types set it.
FieldType fieldTypeFromDeclared(const QString &declared, int *size, bool *isByte)
{
    if (size)
        *size = 0;
    if (isByte)
        *isByte = false;
    QString d = declared.trimmed().toUpper();
    int length = 0;
    const int open = int(d.indexOf(QLatin1Char('(')));
    if (open >= 0) {
        const int close = int(d.indexOf(QLatin1Char(')'), open));
        // A length that is not a number reads as 0 through toInt.
        length =
            d.mid(open + 1, close - open - 1).section(QLatin1Char(','), 0, 0).trimmed().toInt();
        d = d.left(open).trimmed();
    }
    // A declaration made only of a parenthesis, such as "(20)", leaves an empty name and gives
    // Unknown.
    if (d.isEmpty())
        return FieldType::Unknown;
    // Names are matched whole against these lists, so a name with extra words such as "INT
    // UNSIGNED" falls through to Unknown. No name appears in two lists, so the order of the tests
    // below does not change any result.
    static const QStringList autoInc{QStringLiteral("AUTOINCREMENT"), QStringLiteral("COUNTER"),
                                     QStringLiteral("AUTONUMBER")};
    static const QStringList integers{QStringLiteral("INTEGER"), QStringLiteral("INT"),
                                      QStringLiteral("LONG"),    QStringLiteral("SMALLINT"),
                                      QStringLiteral("BIGINT"),  QStringLiteral("SHORT")};
    static const QStringList bytes{QStringLiteral("BYTE"), QStringLiteral("TINYINT")};
    static const QStringList texts{QStringLiteral("TEXT"), QStringLiteral("VARCHAR"),
                                   QStringLiteral("CHAR"), QStringLiteral("NVARCHAR"),
                                   QStringLiteral("STRING")};
    static const QStringList memos{QStringLiteral("MEMO"), QStringLiteral("LONGTEXT"),
                                   QStringLiteral("CLOB")};
    static const QStringList blobs{QStringLiteral("BLOB"), QStringLiteral("OLEOBJECT"),
                                   QStringLiteral("LONGBINARY"), QStringLiteral("BINARY"),
                                   QStringLiteral("IMAGE")};
    static const QStringList money{QStringLiteral("CURRENCY"), QStringLiteral("MONEY")};
    static const QStringList dates{QStringLiteral("DATETIME"), QStringLiteral("DATE"),
                                   QStringLiteral("TIME"), QStringLiteral("TIMESTAMP")};
    static const QStringList bools{QStringLiteral("YESNO"), QStringLiteral("BIT"),
                                   QStringLiteral("BOOLEAN"), QStringLiteral("BOOL"),
                                   QStringLiteral("LOGICAL")};
    static const QStringList floats{QStringLiteral("DOUBLE"),  QStringLiteral("REAL"),
                                    QStringLiteral("FLOAT"),   QStringLiteral("SINGLE"),
                                    QStringLiteral("NUMERIC"), QStringLiteral("DECIMAL")};
    if (autoInc.contains(d))
        return FieldType::AutoInc;
    if (integers.contains(d))
        return FieldType::Integer;
    // BYTE and TINYINT are plain integers flagged as bytes, and convert later holds such values to
    // 0..255.
    if (bytes.contains(d)) {
        if (isByte)
            *isByte = true;
        return FieldType::Integer;
    }
    if (texts.contains(d)) {
        // A text type with no length, or a length of 0, gets 255.
        if (size)
            *size = length > 0 ? length : 255;
        return FieldType::Text;
    }
    if (memos.contains(d))
        return FieldType::Memo;
    if (blobs.contains(d))
        return FieldType::Blob;
    if (money.contains(d))
        return FieldType::Money;
    if (dates.contains(d))
        return FieldType::DateTime;
    if (bools.contains(d))
        return FieldType::Bool;
    if (floats.contains(d))
        return FieldType::Float;
    return FieldType::Unknown;
}

// Only a pointer to the dataset is kept, so the dataset must outlive the field.
Field::Field(Dataset &dataset, const QString &name, FieldType type, FieldKind kind, int size)
    : m_dataset(&dataset), m_name(name), m_type(type), m_kind(kind), m_size(size)
{
}

// Linear scan by pointer identity over the dataset's fields. It returns -1 when the field is not
// in that list, and it is separate from m_column, which setValue uses to index the buffer.
int Field::index() const
{
    for (int i = 0; i < m_dataset->fieldCount(); ++i)
        if (m_dataset->fieldAt(i) == this)
            return i;
    return -1;
}

bool Field::isReadOnly() const
{
    // setValue makes its own test, which lets an auto key be written while the dataset is
    // inserting even though this reports true.
    return m_readOnly || m_kind != FieldKind::Data || m_autoKey;
}

QVariant Field::value() const
{
    // An inactive dataset yields an invalid variant, which isNull counts as null and the accessors
    // turn into zero, false or empty.
    if (!m_dataset->isActive())
        return {};
    return m_dataset->typedValue(*this, m_dataset->currentValues());
}

bool Field::isNull() const
{
    const QVariant v = value();
    return !v.isValid() || v.isNull();
}

qint64 Field::asInteger() const
{
    const QVariant v = value();
    // Integer division truncates toward zero, so the fraction of an amount is dropped for negative
    // amounts as well.
    if (m_type == FieldType::Money)
        return v.value<kv::Money>().raw() / kv::Money::kScale;
    return v.toLongLong();
}

QString Field::asString() const
{
    const QVariant v = value();
    // Money, dates and booleans go through format, so the text matches the displayed form without
    // the onGetText hook. Other types use plain toString.
    switch (m_type) {
    case FieldType::Money:
    case FieldType::DateTime:
    case FieldType::Bool:
        return format(v);
    default:
        return v.toString();
    }
}

// Accepts any stored shape. Money is returned as is, and a double is scaled and rounded to the
// nearest raw unit. A string is parsed, and one that fails to parse gives zero Money. Anything
// else counts as whole units, and an invalid value gives default Money.
kv::Money Field::asMoney() const
{
    const QVariant v = value();
    if (!v.isValid())
        return {};
    if (v.metaType() == QMetaType::fromType<kv::Money>())
        return v.value<kv::Money>();
    if (v.metaType().id() == QMetaType::Double)
        return kv::Money::fromRaw(std::llround(v.toDouble() * kv::Money::kScale));
    if (v.metaType().id() == QMetaType::QString)
        return kv::Money::parse(v.toString()).value_or(kv::Money());
    return kv::Money::fromUnits(v.toLongLong());
}

QDate Field::asDate() const
{
    // The value passes through its storage form and is read back with dateFromSql, so the result
    // depends on that form and not on the variant type.
    return dateFromSql(toStorage(value()));
}
QDateTime Field::asDateTime() const
{
    return dateTimeFromSql(toStorage(value()));
}

// A date alone gives midnight. Other types, strings included, give an invalid time.
QTime Field::asTime() const
{
    const QVariant v = value();
    if (v.metaType().id() == QMetaType::QTime)
        return v.toTime();
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime().time();
    if (v.metaType().id() == QMetaType::QDate)
        return QTime(0, 0);
    return {};
}

bool Field::asBool() const
{
    const QVariant v = value();
    // Only the exact string "1" is true, so "true" or "sí" stored as text read false.
    if (v.metaType().id() == QMetaType::QString)
        return v.toString() == QLatin1String("1");
    return v.toLongLong() != 0 || v.toBool();
}

double Field::asFloat() const
{
    const QVariant v = value();
    if (m_type == FieldType::Money)
        return double(v.value<kv::Money>().raw()) / kv::Money::kScale;
    return v.toDouble();
}

QByteArray Field::asBlob() const
{
    return value().toByteArray();
}

QString Field::displayText() const
{
    const QVariant v = value();
    // The hook replaces format completely and also receives null values.
    if (onGetText)
        return onGetText(*this, v);
    return format(v);
}

QString Field::format(const QVariant &v) const
{
    // Null values and blobs format as empty text.
    if (!v.isValid() || v.isNull())
        return {};
    switch (m_type) {
    case FieldType::Money:
        // The flag passed to toSpanish is true only when no format is set.
        return v.value<kv::Money>().toSpanish(m_format.isEmpty());
    case FieldType::DateTime:
        if (v.metaType().id() == QMetaType::QDate)
            return m_format.isEmpty() ? kv::formatDate(v.toDate()) : v.toDate().toString(m_format);
        if (v.metaType().id() == QMetaType::QTime)
            return v.toTime().toString(m_format.isEmpty() ? QStringLiteral("HH:mm") : m_format);
        return m_format.isEmpty() ? kv::formatDateTime(v.toDateTime())
                                  : v.toDateTime().toString(m_format);
    case FieldType::Bool:
        return v.toBool() ? QStringLiteral("Sí") : QStringLiteral("No");
    case FieldType::Integer:
    case FieldType::AutoInc:
        // A format made only of zeros sets a minimum width with leading zeros, and any other
        // format is ignored. Example: "0000" with -7 gives "0007" with a sign, so "-0007". 12345
        // stays "12345", since rightJustified does not cut.
        if (!m_format.isEmpty() && m_format.count(QLatin1Char('0')) == m_format.size()) {
            const qint64 n = v.toLongLong();
            const QString digits =
                QString::number(n < 0 ? -n : n).rightJustified(m_format.size(), QLatin1Char('0'));
            return n < 0 ? QLatin1Char('-') + digits : digits;
        }
        return QString::number(v.toLongLong());
    case FieldType::Float:
        // Fifteen significant digits, with the decimal point turned into a comma: 2.5 gives "2,5".
        return QString::number(v.toDouble(), 'g', 15).replace(QLatin1Char('.'), QLatin1Char(','));
    case FieldType::Blob:
        return {};
    default:
        return v.toString();
    }
}

QVariant Field::convert(const QVariant &v) const
{
    // The display label names the field in error messages.
    return convert(v, displayLabel());
}

// Returns the value in the field's typed form or throws DataError naming the label. Null or
// invalid input gives null, and for most types so does blank text, so clearing a control stores
// null.
QVariant Field::convert(const QVariant &v, const QString &label) const
{
    if (!v.isValid() || v.isNull())
        return {};
    const int id = v.metaType().id();
    const bool isText = id == QMetaType::QString;
    const QString text = isText ? v.toString().trimmed() : QString();
    const auto bad = [&](const QString &what) {
        // A value pasted by the megabyte is named by its beginning.
        QString shown = v.toString();
        if (shown.size() > 100)
            shown = shown.left(shown.at(99).isHighSurrogate() ? 99 : 100) + QStringLiteral("…");
        return DataError(QStringLiteral("«%1» no es %2 para el campo %3.").arg(shown, what, label));
    };
    switch (m_type) {
    // Text is not trimmed, and empty text stays an empty string rather than becoming null.
    case FieldType::Text: {
        // A text of several lines keeps its line breaks; a tab, which moves on in a form, is
        // a blank in it too.
        QString s = m_multiLine ? v.toString().replace(u'\t', u' ') : kv::oneLine(v.toString());
        // Cut at a whole character: never half of a pair that makes one.
        if (m_size > 0 && s.size() > m_size)
            s.truncate(s.at(m_size - 1).isHighSurrogate() ? m_size - 1 : m_size);
        return s;
    }
    // Memo values are kept whole, with no line folding and no length limit.
    case FieldType::Memo:
        return v.toString();
    case FieldType::Integer:
    case FieldType::AutoInc: {
        qint64 n = 0;
        if (v.metaType() == QMetaType::fromType<kv::Money>()) {
            n = v.value<kv::Money>().raw() / kv::Money::kScale;
        } else if (isText) {
            if (text.isEmpty())
                return {};
            bool ok = false;
            // Only plain integer text is accepted: "12,5" and "1.0" both throw.
            n = text.toLongLong(&ok);
            if (!ok)
                throw bad(QStringLiteral("un número válido"));
        } else if (id == QMetaType::Double || id == QMetaType::Float) {
            // Rounds half away from zero: 2.5 gives 3, and -2.5 gives -3.
            n = std::llround(v.toDouble());
        } else {
            bool ok = false;
            n = v.toLongLong(&ok);
            if (!ok)
                throw bad(QStringLiteral("un número válido"));
        }
        // The byte range is checked after conversion, so text "300" is read and then refused.
        if (m_isByte && (n < 0 || n > 255))
            throw DataError(
                QStringLiteral("El valor %1 está fuera del intervalo de 0 a 255 del campo %2.")
                    .arg(n)
                    .arg(label));
        // The result is always a qint64, whatever the input type.
        return QVariant::fromValue<qint64>(n);
    }
    case FieldType::Money: {
        if (v.metaType() == QMetaType::fromType<kv::Money>())
            return v;
        if (isText) {
            if (text.isEmpty())
                return {};
            // Read as every amount typed is read.
            const auto m = kv::readAmount(text);
            // readAmount yields either a value or a refusal text, and the refusal is reported as
            // the error.
            if (!m.value)
                throw DataError(QStringLiteral("%1 en el campo %2.").arg(m.refusal, label));
            return QVariant::fromValue(*m.value);
        }
        // Floating values are scaled and rounded to the nearest raw unit. Any other number counts
        // as whole units.
        if (id == QMetaType::Double || id == QMetaType::Float)
            return QVariant::fromValue(
                kv::Money::fromRaw(std::llround(v.toDouble() * kv::Money::kScale)));
        bool ok = false;
        const qint64 units = v.toLongLong(&ok);
        if (!ok)
            throw bad(QStringLiteral("un importe válido"));
        return QVariant::fromValue(kv::Money::fromUnits(units));
    }
    case FieldType::DateTime: {
        // Date and time variants are kept when valid. Invalid ones become null rather than an
        // error.
        if (id == QMetaType::QDate)
            return v.toDate().isValid() ? v : QVariant();
        if (id == QMetaType::QDateTime)
            return v.toDateTime().isValid() ? v : QVariant();
        if (id == QMetaType::QTime)
            return v.toTime().isValid() ? v : QVariant();
        // Non-text values of other types, such as integers, are refused.
        if (!isText)
            throw bad(QStringLiteral("una fecha válida"));
        if (text.isEmpty())
            return {};
        static const QRegularExpression spanishDateTime(
            QStringLiteral(R"(^(\d{1,2}/\d{1,2}/\d{2,4})\s+(\d{1,2}:\d{2}(:\d{2})?)$)"));
        static const QRegularExpression timeOnly(QStringLiteral(R"(^\d{1,2}:\d{2}(:\d{2})?$)"));
        // The first pattern that succeeds wins: readDate, then "d/m/y h:mm[:ss]", then a time
        // alone, then yyyy-MM-dd, then a full SQL date-time.
        if (const auto d = kv::readDate(text); d.value)
            return *d.value;
        if (const auto m = spanishDateTime.match(text); m.hasMatch()) {
            const QDate dd = kv::parseDate(m.captured(1));
            // Seconds are tried first: "9:05" fails H:mm:ss and succeeds with H:mm.
            QTime t = QTime::fromString(m.captured(2), QStringLiteral("H:mm:ss"));
            if (!t.isValid())
                t = QTime::fromString(m.captured(2), QStringLiteral("H:mm"));
            // If either part is invalid, the text falls through to the later patterns instead of
            // failing here.
            if (dd.isValid() && t.isValid())
                return QDateTime(dd, t);
        }
        if (timeOnly.match(text).hasMatch()) {
            QTime t = QTime::fromString(text, QStringLiteral("H:mm:ss"));
            if (!t.isValid())
                t = QTime::fromString(text, QStringLiteral("H:mm"));
            if (t.isValid())
                return t;
        }
        // yyyy-MM-dd is exactly ten characters, so other lengths skip this attempt.
        if (text.size() == 10) {
            const QDate iso = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
            if (iso.isValid())
                return iso;
        }
        const QDateTime isoDt = dateTimeFromSql(text);
        // Only results from text of at least 16 characters are taken, so shorter strings that
        // dateTimeFromSql accepts are still refused.
        if (isoDt.isValid() && text.size() >= 16)
            return isoDt;
        throw bad(QStringLiteral("una fecha válida"));
    }
    case FieldType::Bool: {
        if (isText) {
            // Only the listed words are true. Any other non-empty text, including "no" or "abc",
            // is false rather than an error.
            const QString t = text.toLower();
            if (t.isEmpty())
                return {};
            return t == QLatin1String("1") || t == QLatin1String("sí") ||
                   t == QLatin1String("si") || t == QLatin1String("s") ||
                   t == QLatin1String("true") || t == QLatin1String("verdadero");
        }
        // A non-zero integer or anything toBool takes as true gives true.
        return v.toLongLong() != 0 || v.toBool();
    }
    case FieldType::Float: {
        if (isText) {
            if (text.isEmpty())
                return {};
            bool ok = false;
            // A comma is read as the decimal point, so "2,5" gives 2.5. "1.234,5" becomes
            // "1.234.5" and is refused.
            const double d =
                QString(text).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
            if (!ok)
                throw bad(QStringLiteral("un número válido"));
            return d;
        }
        if (v.metaType() == QMetaType::fromType<kv::Money>())
            return double(v.value<kv::Money>().raw()) / kv::Money::kScale;
        return v.toDouble();
    }
    case FieldType::Blob:
        return v.toByteArray();
    case FieldType::Unknown:
        // Unknown types pass through unchanged.
        return v;
    }
    return v;
}

void Field::setValue(const QVariant &v)
{
    setValue(v, displayLabel());
}

// Checks come before any change: editing state, then writability, where an auto key is allowed
// only during insert, then convert, then onValidate. A throw from any of these leaves the buffer
// untouched.
void Field::setValue(const QVariant &v, const QString &label)
{
    if (!m_dataset->isEditing())
        throw DataError(QStringLiteral("Los datos no están en modo de edición."));
    if (m_kind != FieldKind::Data || m_readOnly ||
        (m_autoKey && m_dataset->state() != DatasetState::Insert))
        throw DataError(QStringLiteral("El campo %1 no se puede modificar.").arg(label));
    const QVariant typed = convert(v, label);
    if (onValidate)
        onValidate(*this, typed);
    // m_column must be a valid index into the dataset's buffer and touched arrays.
    m_dataset->m_buffer[std::size_t(m_column)] = toStorage(typed);
    m_dataset->m_touched[std::size_t(m_column)] = true;
    // The dataset is told before onChange runs, so the hook sees the buffer already updated.
    m_dataset->fieldWritten(this);
    if (onChange)
        onChange(*this);
}

} // namespace kv::data
