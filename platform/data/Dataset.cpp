#include "platform/data/Dataset.h"

#include <QRegularExpression>
#include <cmath>

namespace kv::data
{

namespace
{

// The alias that the table select gives the rowid. buildFields recognises it only as the first
// column of a table's result and keeps it as a hidden slot with no Field.
const QString kRowidColumn = QStringLiteral("__kv_rowid");

// A column default from the table's declaration, in storage form. literal is false for an
// expression (CURRENT_TIMESTAMP and the like) that only the database can compute.
QVariant parseDefault(const QVariant &declared, bool *literal)
{
    *literal = true;
    // An absent or NULL declaration means no default. literal stays true, so only text that
    // nothing below can parse marks the table as having non-literal defaults.
    if (!declared.isValid() || declared.isNull())
        return {};
    QString s = declared.toString().trimmed();
    // Strips wrapping parentheses one pair at a time, e.g. "((0))" becomes "0".
    while (s.startsWith(QLatin1Char('(')) && s.endsWith(QLatin1Char(')')))
        s = s.mid(1, s.size() - 2).trimmed();
    if (s.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0)
        return {};
    // Integers are tried before doubles, so "5" stays a qlonglong while "5.0" fails toLongLong and
    // comes back as a double.
    bool ok = false;
    const qlonglong n = s.toLongLong(&ok);
    if (ok)
        return QVariant::fromValue<qlonglong>(n);
    const double d = s.toDouble(&ok);
    if (ok)
        return d;
    // A quoted string loses its outer quotes and has doubled quotes undone, e.g. 'O''Brien' gives
    // O'Brien.
    if (s.size() >= 2 && s.startsWith(QLatin1Char('\'')) && s.endsWith(QLatin1Char('\''))) {
        QString t = s.mid(1, s.size() - 2);
        t.replace(QStringLiteral("''"), QStringLiteral("'"));
        return t;
    }
    *literal = false;
    // Anything else, such as CURRENT_TIMESTAMP or a function call, gives no value and sets literal
    // to false; buildFields records this in m_nonLiteralDefaults.
    return {};
}

} // namespace

// ---------------------------------------------------------------------------------------------
// RecordView

QVariant RecordView::value(const QString &field) const
{
    // fieldByName throws DataError when no field has that name, so a misspelt name fails here
    // rather than reading null.
    return m_ds->typedValue(m_ds->fieldByName(field), *m_row);
}

QVariant RecordView::value(const Field &field) const
{
    return m_ds->typedValue(field, *m_row);
}

bool RecordView::isNull(const QString &field) const
{
    const QVariant v = value(field);
    // A lookup with no match or an inactive lookup list also counts as null, because typedValue
    // returns an invalid variant for those.
    return !v.isValid() || v.isNull();
}

qint64 RecordView::integer(const QString &field) const
{
    const QVariant v = value(field);
    // Money is held as a scaled integer. Integer division truncates toward zero, so the fractional
    // part is dropped rather than rounded.
    if (v.metaType() == QMetaType::fromType<kv::Money>())
        return v.value<kv::Money>().raw() / kv::Money::kScale;
    return v.toLongLong();
}

QString RecordView::text(const QString &field) const
{
    const Field &f = m_ds->fieldByName(field);
    const QVariant v = m_ds->typedValue(f, *m_row);
    // Only these three types go through Field::format. The others use QVariant's own string
    // conversion.
    if (f.type() == FieldType::Money || f.type() == FieldType::DateTime ||
        f.type() == FieldType::Bool)
        return f.format(v);
    return v.toString();
}

kv::Money RecordView::money(const QString &field) const
{
    const QVariant v = value(field);
    if (v.metaType() == QMetaType::fromType<kv::Money>())
        return v.value<kv::Money>();
    // A value that is not Money is read as a raw scaled amount through its storage form, not as
    // whole units.
    return kv::Money::fromRaw(toStorage(v).toLongLong());
}

QDate RecordView::date(const QString &field) const
{
    return dateFromSql(toStorage(value(field)));
}

QDateTime RecordView::dateTime(const QString &field) const
{
    return dateTimeFromSql(toStorage(value(field)));
}

bool RecordView::flag(const QString &field) const
{
    // Any storage value that converts to a non-zero integer counts as true.
    return toStorage(value(field)).toLongLong() != 0;
}

bool RecordView::flag(const Field &field) const
{
    return toStorage(value(field)).toLongLong() != 0;
}

// Returns the stored value by field index, without conversion. A field with no slot, such as a
// lookup with column -1, gets a static empty variant, so the returned reference stays valid.
const QVariant &RecordView::raw(int fieldIndex) const
{
    static const QVariant none;
    const int slot = m_ds->fieldAt(fieldIndex)->m_column;
    // When tracing is on, this records which storage slots were read. It is guarded against slots
    // beyond the trace vector's size.
    if (m_ds->m_trace && slot >= 0 && std::size_t(slot) < m_ds->m_trace->size())
        (*m_ds->m_trace)[std::size_t(slot)] = true;
    return slot >= 0 ? (*m_row)[std::size_t(slot)] : none;
}

// ---------------------------------------------------------------------------------------------
// Dataset: source, opening, fields

Dataset::Dataset(Connection &conn, QObject *parent) : QObject(parent), m_conn(&conn) {}

// What type-to-find keeps of a lookup list (DatasetPages.cpp).
void forgetLookupTexts(const Dataset *list);

Dataset::~Dataset()
{
    // Drops the lookup texts that type-to-find keeps for this list, then the connections made to
    // the master.
    forgetLookupTexts(this);
    if (m_master) {
        disconnect(m_masterScroll);
        disconnect(m_masterReset);
        disconnect(m_masterChanged);
        disconnect(m_masterDestroyed);
    }
    // open adds the listener, so it is removed only while the dataset is still active.
    if (isActive())
        m_conn->removeListener(this);
}

void Dataset::setTable(const QString &table)
{
    // Closes first so that rows of the old source never outlive the change. Clearing m_sql makes
    // selectSql take the table form.
    close();
    m_table = table;
    m_sql.clear();
}

void Dataset::setWhere(const QString &condition, const QVariantList &params)
{
    // Takes effect at the next read. conditionTerms ignores m_where for a query source, which
    // carries its conditions in its own SQL.
    m_where = condition;
    m_whereParams = params;
}

void Dataset::setQuery(const QString &sql, const QVariantList &params)
{
    close();
    m_table.clear();
    // selectSql wraps the query as a subquery, so its own clauses apply inside and the dataset's
    // conditions and order apply outside.
    m_sql = sql;
    m_params = params;
}

void Dataset::setOrderBy(const QString &fields)
{
    m_orderBy = fields;
}

QString Dataset::selectSql() const
{
    QString sql;
    // For a table this gives SELECT rowid AS __kv_rowid, * FROM the quoted table, followed by the
    // conditions and the order.
    if (!m_table.isEmpty())
        sql = QStringLiteral("SELECT rowid AS %1, * FROM %2")
                  .arg(kRowidColumn, quoteIdentifier(m_table));
    else
        sql = QStringLiteral("SELECT * FROM (") + m_sql + QLatin1Char(')');
    return sql + conditionSql() + orderSql();
}

QString Dataset::conditionTerms(bool search) const
{
    // Each term is parenthesised so that an OR inside it stays grouped. The order here must match
    // conditionParams, because the ? placeholders are bound by position.
    QStringList conditions;
    if (!m_table.isEmpty() && !m_where.isEmpty())
        conditions << QLatin1Char('(') + m_where + QLatin1Char(')');
    if (m_master)
        conditions << quoteIdentifier(m_detailField) + QStringLiteral(" = ?");
    if (search && !m_sqlFilter.isEmpty())
        conditions << QLatin1Char('(') + m_sqlFilter + QLatin1Char(')');
    return conditions.join(QStringLiteral(" AND "));
}

QString Dataset::conditionSql(bool search) const
{
    const QString terms = conditionTerms(search);
    return terms.isEmpty() ? QString() : QStringLiteral(" WHERE ") + terms;
}

QString Dataset::listedTerm() const
{
    const QString terms = conditionTerms();
    // Returns "1" when there are no terms, so the result can be embedded in a larger expression as
    // always true.
    return terms.isEmpty() ? QStringLiteral("1") : terms;
}

QString Dataset::whereAnd(const QString &more) const
{
    const QString terms = conditionTerms();
    return QStringLiteral(" WHERE ") +
           (terms.isEmpty() ? more : terms + QStringLiteral(" AND ") + more);
}

QVariantList Dataset::conditionParams(bool search) const
{
    // A query's own parameters come first because its ? placeholders appear in the subquery before
    // the WHERE. A table uses the setWhere parameters instead. The master value and the search
    // parameters follow in the same order as conditionTerms.
    QVariantList params = m_table.isEmpty() ? m_params : m_whereParams;
    if (m_master)
        params << toStorage(masterValue());
    if (search)
        params << m_sqlFilterParams;
    return params;
}

QString Dataset::orderSql() const
{
    if (m_orderBy.trimmed().isEmpty())
        return QString();
    QStringList parts;
    for (QString part : m_orderBy.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        part = part.trimmed();
        bool desc = false;
        // Strips a trailing direction, e.g. "nombre DESC" becomes "nombre" with desc set. chop(5)
        // removes exactly " DESC".
        if (part.endsWith(QLatin1String(" DESC"), Qt::CaseInsensitive)) {
            desc = true;
            part.chop(5);
        } else if (part.endsWith(QLatin1String(" ASC"), Qt::CaseInsensitive)) {
            part.chop(4);
        }
        part = part.trimmed();
        QStringList names;
        // A dotted name such as t.nombre is quoted one part at a time and joined again.
        for (const QString &n : part.split(QLatin1Char('.')))
            names << quoteIdentifier(n.trimmed());
        // Text is ordered the Spanish way; numbers and dates keep the plain order, so that an
        // index on them serves the order. A table's text is ordered by its sort key, computed
        // once per row.
        const Field *f = findField(part);
        // Unknown names, non-data fields and the text-like types are all ordered as text.
        const bool text = !f || f->m_kind != FieldKind::Data || f->m_type == FieldType::Text ||
                          f->m_type == FieldType::Memo || f->m_type == FieldType::Unknown;
        const QString column = names.join(QLatin1Char('.'));
        QString term = column;
        // Only a known field of a table is ordered through KVSORTKEY. A query's column, or a name
        // with no field, uses the Spanish collation instead.
        if (text && f && !m_table.isEmpty())
            term = QStringLiteral("KVSORTKEY(%1)").arg(column);
        else if (text)
            term += QStringLiteral(" COLLATE ") + QLatin1String(Connection::kSpanishCollation);
        parts << term + (desc ? QStringLiteral(" DESC") : QString());
    }
    // Rows that tie keep the order in which they were added, every time they are read.
    if (!m_table.isEmpty())
        parts << QStringLiteral("rowid");
    return QStringLiteral(" ORDER BY ") + parts.join(QStringLiteral(", "));
}

void Dataset::buildFields(Query &q)
{
    // Column facts of a table: declared type, default, key.
    struct ColumnInfo {
        QString type;
        QVariant dflt;
        bool literal = true;
        int pk = 0;
    };
    // Table facts keyed by lowercased column name, so result columns match them whatever their
    // case.
    QHash<QString, ColumnInfo> info;
    int pkCount = 0;
    if (!m_table.isEmpty()) {
        // Columns: cid, name, type, notnull, dflt_value, pk.
        Query ti(*m_conn, QStringLiteral("PRAGMA table_info(%1)").arg(quoteIdentifier(m_table)));
        while (ti.next()) {
            ColumnInfo ci;
            ci.type = ti.toText(2);
            ci.dflt = parseDefault(ti.value(4), &ci.literal);
            // pk is the column's position in the primary key, 1 for the first. pkCount counts
            // every key column, so a composite key is never taken as a single key.
            ci.pk = int(ti.toInt64(5));
            if (ci.pk > 0)
                ++pkCount;
            info.insert(ti.toText(1).toLower(), ci);
        }
    }

    // Every expected column must appear in the result, otherwise DataError names the missing one.
    // This check runs before the old fields are moved away, so a failure leaves them intact.
    for (const QString &expected : std::as_const(m_expectedColumns)) {
        bool found = false;
        for (int c = 0; c < q.columnCount() && !found; ++c)
            found = q.columnName(c).compare(expected, Qt::CaseInsensitive) == 0;
        if (!found)
            throw DataError(
                QStringLiteral("Falta la columna %1 en %2.")
                    .arg(expected, m_table.isEmpty() ? QStringLiteral("la consulta") : m_table));
    }

    // The old fields are kept so that same-named data fields are moved over, not recreated. Fields
    // that are not taken are destroyed when old goes out of scope.
    std::vector<std::unique_ptr<Field>> old = std::move(m_fields);
    m_fields.clear();
    m_columnSlot.clear();
    m_defaults.clear();
    m_nonLiteralDefaults = false;
    // Only data fields are reused by name. Calculated and lookup fields are carried over
    // separately after the columns.
    const auto takeOld = [&](const QString &name) -> std::unique_ptr<Field> {
        for (auto &f : old)
            if (f && f->m_kind == FieldKind::Data &&
                f->m_name.compare(name, Qt::CaseInsensitive) == 0)
                return std::move(f);
        return nullptr;
    };

    const int columns = q.columnCount();
    m_rowidSlot = -1;
    int slot = 0;
    for (int c = 0; c < columns; ++c, ++slot) {
        const QString name = q.columnName(c);
        // The rowid alias takes its slot and an empty default, but no Field.
        if (c == 0 && !m_table.isEmpty() && name == kRowidColumn) {
            m_rowidSlot = slot;
            m_defaults.emplace_back();
            continue;
        }
        const ColumnInfo ci = info.value(name.toLower());
        // A query's column type comes from the statement's declared type; a table's comes from
        // table_info.
        const QString declared = m_table.isEmpty() ? q.declaredType(c) : ci.type;
        int size = 0;
        bool isByte = false;
        FieldType type = fieldTypeFromDeclared(declared, &size, &isByte);
        // Only a single-column key that is declared exactly INTEGER, or maps to AutoInc, is an
        // auto key. For example, "id INTEGER PRIMARY KEY" is one, while "id INT" or a two-column
        // key is not.
        const bool autoKey =
            ci.pk == 1 && pkCount == 1 &&
            (type == FieldType::AutoInc ||
             declared.trimmed().compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0);
        if (autoKey)
            type = FieldType::AutoInc;
        // A type set through setFieldType wins over the declared one, AutoInc included.
        if (auto it = m_typeOverrides.constFind(name.toLower()); it != m_typeOverrides.constEnd())
            type = it.value();
        std::unique_ptr<Field> f = takeOld(name);
        if (!f)
            f = std::make_unique<Field>(*this, name, type, FieldKind::Data, size);
        f->m_type = type;
        // A size is kept only for Text; every other type gets 0.
        f->m_size = type == FieldType::Text ? size : 0;
        f->m_isByte = isByte;
        f->m_key = ci.pk == 1 && pkCount == 1;
        f->m_autoKey = autoKey;
        f->m_column = slot;
        m_columnSlot.insert(name.toLower(), slot);
        if (!ci.literal)
            m_nonLiteralDefaults = true;
        m_defaults.push_back(ci.dflt);
        m_fields.push_back(std::move(f));
    }
    // Calculated and lookup fields keep their place after the columns.
    for (auto &f : old) {
        if (!f || f->m_kind == FieldKind::Data)
            continue;
        if (f->m_kind == FieldKind::Calculated) {
            f->m_column = slot++;
            m_defaults.emplace_back();
        } else {
            f->m_column = -1;
        }
        m_fields.push_back(std::move(f));
    }
    // The count of slots: the rowid, the columns and the calculated fields. Every row vector is
    // resized to this count.
    m_storageSize = slot;
    applyFieldOrder();
}

void Dataset::applyFieldOrder()
{
    // Indexes the fields even when no order is set, since buildFields and the add methods rely on
    // this call to rebuild the index.
    indexFields();
    if (m_fieldOrder.isEmpty())
        return;
    std::vector<std::unique_ptr<Field>> ordered;
    // Named fields move to the front in the given order, and names with no field are skipped.
    // Column slots are left untouched; only the list order changes.
    for (const QString &name : m_fieldOrder) {
        for (auto &f : m_fields)
            if (f && f->m_name.compare(name, Qt::CaseInsensitive) == 0) {
                ordered.push_back(std::move(f));
                break;
            }
    }
    // Moved-from pointers are null, so this loop appends only the fields not yet placed, in their
    // current order.
    for (auto &f : m_fields)
        if (f)
            ordered.push_back(std::move(f));
    m_fields = std::move(ordered);
    indexFields();
}

void Dataset::indexFields()
{
    // Field positions changed: the statements made for the old order no longer fit.
    m_insertSql.clear();
    m_updateSql.clear();
    m_fieldIndex.clear();
    m_hasCalculated = false;
    for (const auto &f : m_fields) {
        m_hasCalculated = m_hasCalculated || f->m_kind == FieldKind::Calculated;
        // Each field is indexed under its exact and its lowercased name. findField therefore tries
        // the exact name first and then the lowercased one, so "NOMBRE" finds a field named
        // "Nombre".
        m_fieldIndex.insert(f->m_name, f.get());
        m_fieldIndex.insert(f->m_name.toLower(), f.get());
    }
}

void Dataset::setFieldOrder(const QStringList &names)
{
    m_fieldOrder = names;
    // When the dataset is open, the reorder is wrapped in aboutToReset and reset so that views
    // rebuild their columns.
    if (!isActive()) {
        applyFieldOrder();
        return;
    }
    emit aboutToReset();
    applyFieldOrder();
    emit reset();
}

void Dataset::setFieldType(const QString &name, FieldType type)
{
    // Kept by lowercase name so that the next buildFields applies it. An existing data field
    // changes now, and typedValue converts rows already read with the new type on each access.
    m_typeOverrides.insert(name.toLower(), type);
    if (Field *f = findField(name); f && f->m_kind == FieldKind::Data)
        f->m_type = type;
}

Field *Dataset::findField(const QString &name) const
{
    if (const auto it = m_fieldIndex.constFind(name); it != m_fieldIndex.constEnd())
        return it.value();
    return m_fieldIndex.value(name.toLower(), nullptr);
}

Field &Dataset::fieldByName(const QString &name) const
{
    if (Field *f = findField(name))
        return *f;
    // The message names the table, or the object name for a query source.
    throw DataError(QStringLiteral("No existe el campo %1 en %2.")
                        .arg(name, m_table.isEmpty() ? objectName() : m_table));
}

QStringList Dataset::fieldNames() const
{
    QStringList out;
    for (const auto &f : m_fields)
        out << f->m_name;
    return out;
}

Field *Dataset::keyField() const
{
    // Returns the first field with m_key set. buildFields sets m_key only for a single-column
    // primary key, so a composite key gives null.
    for (const auto &f : m_fields)
        if (f->m_key)
            return f.get();
    return nullptr;
}

Field &Dataset::addCalculatedField(const QString &name, FieldType type, int size,
                                   std::function<QVariant(const RecordView &)> calculate)
{
    if (findField(name))
        throw DataError(QStringLiteral("El campo %1 ya existe.").arg(name));
    auto f = std::make_unique<Field>(*this, name, type, FieldKind::Calculated,
                                     type == FieldType::Text ? (size > 0 ? size : 20) : 0);
    f->calculate = std::move(calculate);
    Field &ref = *f;
    // An open dataset gives the new field a slot at the end of storage. Rows in memory, and the
    // edit buffer when editing, grow to the new size and are computed again.
    if (isActive()) {
        emit aboutToReset();
        f->m_column = m_storageSize++;
        m_defaults.emplace_back();
        m_fields.push_back(std::move(f));
        applyFieldOrder();
        for (auto &row : m_all) {
            row->values.resize(std::size_t(m_storageSize));
            computeRow(row->values);
        }
        dropLoadedRows(); // a table's rows are fetched again with the new field
        if (isEditing()) {
            m_buffer.resize(std::size_t(m_storageSize));
            m_touched.resize(std::size_t(m_storageSize));
            computeRow(m_buffer);
        }
        emit reset();
    } else {
        m_fields.push_back(std::move(f));
        applyFieldOrder();
    }
    return ref;
}

Field &Dataset::addLookupField(const QString &name, const QString &keyField, Dataset *lookup,
                               const QString &lookupKeyField, const QString &resultField)
{
    if (findField(name))
        throw DataError(QStringLiteral("El campo %1 ya existe.").arg(name));
    FieldType type = FieldType::Unknown;
    int size = 0;
    // Type and size are copied from the lookup list's result field when that field exists now;
    // otherwise the type stays Unknown.
    if (lookup)
        if (Field *r = lookup->findField(resultField)) {
            type = r->type();
            size = r->size();
        }
    auto f = std::make_unique<Field>(*this, name, type, FieldKind::Lookup, size);
    f->lookupKeyFieldName = keyField;
    f->lookupDataset = lookup;
    f->lookupKeyField = lookupKeyField;
    f->lookupResultField = resultField;
    Field &ref = *f;
    if (isActive())
        emit aboutToReset();
    m_fields.push_back(std::move(f));
    applyFieldOrder();
    if (isActive())
        emit reset();
    return ref;
}

QVariant Dataset::typedValue(const Field &f, const std::vector<QVariant> &row) const
{
    // Marks the slot as read for tracing, as raw does.
    if (m_trace && f.m_column >= 0 && std::size_t(f.m_column) < m_trace->size())
        (*m_trace)[std::size_t(f.m_column)] = true;
    // The key field's value is looked up in the other list on every read. Any missing piece, such
    // as an absent or inactive list, no key field or a null key, gives an invalid variant.
    if (f.m_kind == FieldKind::Lookup) {
        if (!f.lookupDataset || !f.lookupDataset->isActive())
            return {};
        const Field *key = findField(f.lookupKeyFieldName);
        if (!key)
            return {};
        const QVariant k = typedValue(*key, row);
        if (!k.isValid() || k.isNull())
            return {};
        return f.lookupDataset->lookup(f.lookupKeyField, k, f.lookupResultField);
    }
    // Slots beyond the row's length read as null.
    if (f.m_column < 0 || std::size_t(f.m_column) >= row.size())
        return {};
    const QVariant &raw = row[std::size_t(f.m_column)];
    if (!raw.isValid() || raw.isNull())
        return {};
    const int id = raw.metaType().id();
    switch (f.m_type) {
    case FieldType::AutoInc:
    case FieldType::Integer:
        // A double stored in an integer column is rounded by llround, e.g. 2.5 becomes 3.
        if (id == QMetaType::Double)
            return QVariant::fromValue<qint64>(std::llround(raw.toDouble()));
        return QVariant::fromValue<qint64>(raw.toLongLong());
    case FieldType::Text:
    case FieldType::Memo:
        return raw.toString();
    case FieldType::Money:
        // A double is scaled and rounded into the raw amount. Text goes through Money::parse and
        // falls back to a default Money when parsing fails. An integer is already the raw scaled
        // amount.
        if (id == QMetaType::Double)
            return QVariant::fromValue(
                kv::Money::fromRaw(std::llround(raw.toDouble() * kv::Money::kScale)));
        if (id == QMetaType::QString)
            return QVariant::fromValue(kv::Money::parse(raw.toString()).value_or(kv::Money()));
        return QVariant::fromValue(kv::Money::fromRaw(raw.toLongLong()));
    case FieldType::DateTime: {
        const QString s = raw.toString().trimmed();
        if (s.isEmpty())
            return {};
        // The length chooses the form: 10 characters read as yyyy-MM-dd, 8 as HH:mm:ss, 5 as
        // HH:mm, and anything else goes through dateTimeFromSql.
        if (s.size() == 10)
            return QDate::fromString(s, QStringLiteral("yyyy-MM-dd"));
        if (s.size() == 8 || s.size() == 5)
            return QTime::fromString(s, s.size() == 8 ? QStringLiteral("HH:mm:ss")
                                                      : QStringLiteral("HH:mm"));
        return dateTimeFromSql(s);
    }
    case FieldType::Bool:
        // Text is true only when it is exactly "1", so "true" reads as false.
        if (id == QMetaType::QString)
            return raw.toString() == QLatin1String("1");
        return raw.toLongLong() != 0;
    case FieldType::Float:
        return raw.toDouble();
    case FieldType::Blob:
        return raw.toByteArray();
    case FieldType::Unknown:
        return raw;
    }
    return raw;
}

void Dataset::computeRow(std::vector<QVariant> &values, const Field *upTo) const
{
    // Calculated fields run in the field list's order. Each one writes its storage form into its
    // slot of the same vector the view reads, so later ones see earlier results.
    if (!m_hasCalculated)
        return;
    const RecordView view(*this, values);
    for (const auto &f : m_fields) {
        if (f->m_kind != FieldKind::Calculated || !f->calculate || f->m_column < 0)
            continue;
        // Only those the field asked for may rest on: the ones made before it.
        if (upTo && (upTo->m_kind != FieldKind::Calculated || f->m_column > upTo->m_column))
            continue;
        QVariant v;
        try {
            v = f->convert(f->calculate(view));
        } catch (...) {
            v = QVariant(); // a value that cannot be computed shows empty
        }
        values[std::size_t(f->m_column)] = toStorage(v);
    }
}

void Dataset::readRows()
{
    m_orderRead = m_orderBy;
    // A table source is paged, so readKeys takes over and m_all is not filled here.
    if (m_paged) {
        readKeys();
        return;
    }
    Query q(*m_conn, selectSql(), conditionParams());
    // Fields are built once per open; later rereads keep them.
    if (m_fields.empty() || !m_fieldsBuilt) {
        buildFields(q);
        m_fieldsBuilt = true;
    }
    const int columns = q.columnCount();
    std::vector<std::shared_ptr<Row>> rows;
    while (q.next()) {
        auto row = std::make_shared<Row>();
        row->values.resize(std::size_t(m_storageSize));
        // Columns beyond m_storageSize are dropped. Calculated slots stay empty until computeRow
        // fills them.
        for (int c = 0; c < columns && c < m_storageSize; ++c)
            row->values[std::size_t(c)] = q.value(c);
        computeRow(row->values);
        rows.push_back(std::move(row));
    }
    m_all = std::move(rows);
    // Records the master value these rows were read for. The generation counter marks the row set
    // as new.
    m_boundMaster = m_master ? masterValue() : QVariant();
    ++m_generation;
}

void Dataset::applyFilter()
{
    if (m_paged)
        return; // the rows were chosen as they were read
    m_view.clear();
    // With no filter, the view shares every row of m_all.
    if (!m_filter) {
        m_view = m_all;
        return;
    }
    m_view.reserve(m_all.size());
    for (const auto &row : m_all)
        if (m_filter(RecordView(*this, row->values)))
            m_view.push_back(row);
}

void Dataset::open()
{
    // Does nothing if the dataset is already open. A table is always paged, and m_readOnDemand
    // decides whether rows are read now or when first needed.
    if (isActive())
        return;
    if (m_table.isEmpty() && m_sql.isEmpty())
        throw DataError(QStringLiteral("No se ha indicado la tabla ni la consulta de los datos."));
    m_fieldsBuilt = false;
    m_paged = !m_table.isEmpty();
    emit aboutToReset();
    if (m_readOnDemand) {
        // Only the fields now; the rows when they are first needed.
        try {
            // LIMIT 0 gives the column shape without any rows. A table's shape query leaves out
            // the conditions, so no parameters are needed.
            Query shape =
                m_paged
                    ? Query(*m_conn, QStringLiteral("SELECT rowid AS %1, * FROM %2 LIMIT 0")
                                         .arg(kRowidColumn, quoteIdentifier(m_table)))
                    : Query(*m_conn, selectSql() + QStringLiteral(" LIMIT 0"), conditionParams());
            buildFields(shape);
            m_fieldsBuilt = true;
        } catch (...) {
            // reset is emitted to pair the aboutToReset already sent. The error then propagates
            // while the state is still Inactive.
            emit reset();
            throw;
        }
        m_keys.clear();
        m_view.clear();
        m_rowsPending = true;
        m_conn->addListener(this);
        m_cursor = -1;
        m_bof = m_eof = true;
        setState(DatasetState::Browse);
        emit reset();
        if (afterOpen)
            afterOpen(*this);
        return;
    }
    try {
        readRows();
    } catch (...) {
        // A failed read leaves no rows and the state Inactive. The listener is not added yet, so
        // nothing needs removing.
        m_all.clear();
        m_view.clear();
        m_keys.clear();
        emit reset();
        throw;
    }
    applyFilter();
    m_conn->addListener(this);
    // The cursor starts on the first row, or -1 for an empty view; eof is set only when there are
    // no rows.
    m_cursor = m_view.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_view.empty();
    setState(DatasetState::Browse);
    emit reset();
    announceRows();
    emit scrolled();
    if (afterOpen)
        afterOpen(*this);
    if (afterScroll)
        afterScroll(*this);
}

void Dataset::close()
{
    if (!isActive())
        return;
    // The listener is removed before the reset so that no connection notice arrives while the
    // dataset is closing.
    m_conn->removeListener(this);
    emit aboutToReset();
    m_buffer.clear();
    m_touched.clear();
    m_modified = false;
    m_all.clear();
    m_view.clear();
    m_keys.clear();
    m_loadedRows = 0;
    m_loadedPages.clear();
    m_rowsPending = false;
    m_pendingRowId = 0;
    forgetKeptReadings();
    stopReading();
    m_totalsValid = false;
    m_cursor = -1;
    m_bof = m_eof = true;
    // Bumping the generation tells holders of the old rows that they are stale.
    ++m_generation;
    setState(DatasetState::Inactive);
    emit reset();
}

void Dataset::requery()
{
    if (!isActive() || m_rowsPending)
        return;
    // A pending edit is discarded, not posted, before the reread.
    if (isEditing())
        cancel();
    reloadKeeping(rowId(), false);
}

void Dataset::reloadKeeping(qint64 rowid, bool keepEdit)
{
    // Nothing has been read yet, so the rows are read fresh when they are needed.
    if (m_rowsPending)
        return; // nothing read yet: the rows are read fresh when needed
    const int oldCursor = m_cursor;
    // readRows records the order it used in m_orderRead, so a difference here means the order
    // changed since the last read.
    const bool reordered = m_orderRead != m_orderBy;
    emit aboutToReset();
    try {
        readRows();
    } catch (...) {
        m_all.clear();
        m_view.clear();
        m_keys.clear();
        m_cursor = -1;
        m_bof = m_eof = true;
        emit reset();
        throw;
    }
    applyFilter();
    int row = -1;
    if (reordered && m_paged && m_reading.active) {
        // In another order (a column's header clicked), a list still coming in does not read
        // on to find the row it stood on: unless it came already, the new order's first row.
        const auto it = std::find(m_keys.begin(), m_keys.end(), rowid);
        if (it != m_keys.end())
            row = int(it - m_keys.begin());
    } else if (rowid != 0) {
        row = findViewRow(rowid);
    }
    if (row < 0 && !m_view.empty())
        // Where it was; while rows are still coming in, the first.
        row = m_reading.active ? 0 : std::clamp(oldCursor, 0, int(m_view.size()) - 1);
    m_cursor = m_view.empty() ? -1 : row;
    m_bof = m_cursor <= 0;
    m_eof = m_view.empty();
    // A row being edited that the conditions now hide (a search) is still edited; one that is
    // no longer in the file takes its edits with it.
    const auto gone = [&] {
        // For a query, a row missing from the view counts as gone. For a table, the file is asked
        // by the buffer's rowid.
        if (findViewRow(rowid) >= 0)
            return false;
        if (!m_paged)
            return true;
        Query q(*m_conn,
                QStringLiteral("SELECT 1 FROM %1 WHERE rowid = ?").arg(quoteIdentifier(m_table)),
                {m_bufferRowId});
        return !q.next();
    };
    // The edit is dropped when keepEdit is false, or when an existing row being edited has left
    // the file. An insert survives when keepEdit is true.
    if (isEditing() &&
        (!keepEdit || (m_state == DatasetState::Edit && m_bufferRowId != 0 && gone()))) {
        m_buffer.clear();
        m_touched.clear();
        m_modified = false;
        setState(DatasetState::Browse);
    }
    emit reset();
    announceRows();
    emit scrolled();
    if (afterScroll)
        afterScroll(*this);
}

void Dataset::connectionRolledBack()
{
    // Kept readings are forgotten even when the dataset is closed or pending, since the rollback
    // may have changed what they held.
    forgetKeptReadings();
    if (!isActive() || m_rowsPending)
        return;
    if (m_paged && m_readOnDemand && !isEditing()) {
        // A table read on demand lets its rows go and reads them again when next needed, on
        // the same row.
        const qint64 keep = rowId();
        emit aboutToReset();
        stopReading();
        m_keys.clear();
        m_view.clear();
        m_loadedRows = 0;
        m_loadedPages.clear();
        m_cursor = -1;
        m_bof = m_eof = true;
        // The rows become pending again with the old rowid kept in m_pendingRowId, so the next
        // read can return to it.
        m_rowsPending = true;
        m_pendingRowId = keep;
        ++m_generation;
        emit reset();
        return;
    }
    // While editing, the view stays on the row whose edits are in the buffer.
    const qint64 id = m_state == DatasetState::Edit ? m_bufferRowId : rowId();
    reloadKeeping(id, true);
}

void Dataset::tableWritten(const QString &table, const ConnectionListener *)
{
    // Reacts only when following is on, the source is a table, and the written table has the same
    // name, compared case-insensitively.
    if (!m_followsTable || m_table.isEmpty() || table.compare(m_table, Qt::CaseInsensitive) != 0)
        return;
    if (!isActive() || m_rowsPending)
        return;
    if (m_followWhenIdle) {
        readAgainWhenIdle();
        return;
    }
    if (isEditing()) {
        // Rereading now would disturb the edit, so the missed write is remembered for
        // catchUpWithTable.
        m_followMissed = true;
        return;
    }
    try {
        requery();
    } catch (const DataError &) {
        // The rows stay as they were; the next reading tells what is wrong with the file.
    }
}

void Dataset::catchUpWithTable()
{
    // exchange clears the flag even when the method returns early, so a missed write is caught up
    // at most once.
    if (!std::exchange(m_followMissed, false) || !isActive() || isEditing())
        return;
    try {
        requery();
    } catch (const DataError &) {
        // As above.
    }
}

void Dataset::connectionClosing()
{
    close();
}

void Dataset::setState(DatasetState s)
{
    // stateChanged fires only on a real change.
    if (m_state == s)
        return;
    m_state = s;
    emit stateChanged(s);
}

// ---------------------------------------------------------------------------------------------
// Walking

const std::vector<QVariant> &Dataset::rowValues(int row) const
{
    ensureRows();
    // In Edit, the cursor row is read from the buffer so that views show edits not yet posted.
    if (m_state == DatasetState::Edit && row == m_cursor)
        return m_buffer;
    return valuesAt(row);
}

const std::vector<QVariant> &Dataset::currentValues() const
{
    if (isEditing())
        return m_buffer;
    return rowValues(recNo());
}

qint64 Dataset::rowIdOf(const std::vector<QVariant> &values) const
{
    if (values.empty())
        return 0;
    // The id comes from the hidden rowid slot first, then the key field, and then the first
    // column; a query with no key uses column 0.
    if (m_rowidSlot >= 0)
        return values[std::size_t(m_rowidSlot)].toLongLong();
    if (Field *k = keyField(); k && k->m_column >= 0)
        return values[std::size_t(k->m_column)].toLongLong();
    return values[0].toLongLong();
}

qint64 Dataset::rowId() const
{
    // A row being inserted has no rowid yet, so this returns 0.
    if (m_state == DatasetState::Insert)
        return 0;
    return rowIdAt(recNo());
}

qint64 Dataset::rowIdAt(int row) const
{
    ensureRows();
    if (row < 0 || row >= int(m_view.size()))
        return 0;
    // A paged list keeps its rowids in m_keys, in step with m_view.
    if (m_paged)
        return m_keys[std::size_t(row)];
    return rowIdOf(m_view[std::size_t(row)]->values);
}

int Dataset::findViewRow(qint64 rowid) const
{
    // While a list that is not in rowid order is still coming in, the rows read so far are
    // searched first. Then, if the file still lists the rowid, more is read one slice at a time.
    if (m_paged && m_reading.active && m_reading.plan != ReadingPlan::Added) {
        // Among those read, or further on when the file still lists it.
        auto it = std::find(m_keys.begin(), m_keys.end(), rowid);
        if (it != m_keys.end())
            return int(it - m_keys.begin());
        if (!stillListed(rowid))
            return -1;
        // const_cast because finding the row may read more rows. Each slice extends m_keys, and
        // only the new part is searched.
        auto *self = const_cast<Dataset *>(this);
        while (m_reading.active) {
            const std::size_t from = m_keys.size();
            self->readSlice();
            it = std::find(m_keys.begin() + std::ptrdiff_t(from), m_keys.end(), rowid);
            if (it != m_keys.end())
                return int(it - m_keys.begin());
        }
        if (m_readTimer)
            m_readTimer->stop();
        return -1;
    }
    if (m_paged && m_reading.active) {
        // The rows come in rowid order: the row is among those read, or further on when the
        // file still lists it.
        auto it = std::lower_bound(m_keys.begin(), m_keys.end(), rowid);
        if (it == m_keys.end() && rowid > m_reading.last && stillListed(rowid)) {
            readRowsUntil(rowid);
            it = std::lower_bound(m_keys.begin(), m_keys.end(), rowid);
        }
        return it != m_keys.end() && *it == rowid ? int(it - m_keys.begin()) : -1;
    }
    if (m_paged) {
        const auto it = std::find(m_keys.begin(), m_keys.end(), rowid);
        return it == m_keys.end() ? -1 : int(it - m_keys.begin());
    }
    // A query source compares each row's id in turn, so finding a row takes time proportional to
    // the rows in the view.
    for (std::size_t i = 0; i < m_view.size(); ++i)
        if (rowIdOf(m_view[i]->values) == rowid)
            return int(i);
    return -1;
}

RecordView Dataset::current() const
{
    return RecordView(*this, currentValues());
}
RecordView Dataset::record(int row) const
{
    return RecordView(*this, rowValues(row));
}

void Dataset::checkBrowseMode()
{
    // Posting a pending edit first means a failed post throws before the cursor moves.
    ensureRows();
    if (!isActive())
        throw DataError(QStringLiteral("Los datos no están abiertos."));
    if (isEditing())
        post();
}

void Dataset::setCursor(int row, bool notify)
{
    // Scroll notices go out only on a real move, and only when notify is set.
    const bool moved = row != m_cursor;
    m_cursor = row;
    if (moved && notify) {
        emit scrolled();
        if (afterScroll)
            afterScroll(*this);
    }
}

void Dataset::first()
{
    checkBrowseMode();
    // With nothing read yet, one row is read so an on-demand list learns whether it is empty.
    if (m_view.empty())
        readMoreRows(1);
    m_bof = true;
    m_eof = m_view.empty();
    setCursor(m_view.empty() ? -1 : 0);
}

void Dataset::last()
{
    checkBrowseMode();
    // Reaching the last row requires every row to be read, which for a large paged table means
    // reading all of its keys.
    readAllRows();
    m_eof = true;
    m_bof = m_view.empty();
    setCursor(int(m_view.size()) - 1);
}

void Dataset::next()
{
    checkBrowseMode();
    // At the end of what has been read, one more row is requested before deciding whether this is
    // the end.
    if (m_cursor + 1 >= int(m_view.size()))
        readMoreRows(1);
    if (m_cursor + 1 < int(m_view.size())) {
        m_bof = false;
        m_eof = false;
        setCursor(m_cursor + 1);
    } else {
        // At the end, the cursor stays on the last row and only eof is set.
        m_eof = true;
    }
}

void Dataset::prior()
{
    checkBrowseMode();
    if (m_cursor > 0) {
        m_eof = false;
        m_bof = false;
        setCursor(m_cursor - 1);
    } else {
        // At the start, the cursor stays on row 0 (or -1 when empty) and only bof is set.
        m_bof = true;
    }
}

void Dataset::setRecNo(int row)
{
    checkBrowseMode();
    // Reads just enough rows to reach the asked row, e.g. asking for row 10 with 4 read requests 7
    // more. A row beyond the end is clamped to the last row.
    if (row >= int(m_view.size()))
        readMoreRows(row + 1 - int(m_view.size()));
    if (m_view.empty())
        return;
    moveTo(std::clamp(row, 0, int(m_view.size()) - 1));
}

bool Dataset::moveTo(int row)
{
    // A negative row means not found: the cursor is unchanged and the call returns false.
    if (row < 0)
        return false;
    m_bof = row == 0;
    m_eof = false;
    setCursor(row);
    return true;
}

qint64 Dataset::currentKey() const
{
    // Returns 0 when there is no cursor row, unless an edit is in progress.
    if (recNo() < 0 && !isEditing())
        return 0;
    const Field *key = keyField();
    // A key field that is not an auto key is searched as a value; otherwise the rowid is the key.
    if (key && !key->m_autoKey)
        return key->asInteger();
    return rowId();
}

bool Dataset::locateKey(qint64 key)
{
    // A key of 0 never matches, since 0 stands for no row.
    if (key == 0)
        return false;
    const Field *f = keyField();
    if (f && !f->m_autoKey)
        return locate(f->m_name, key);
    // The rowid itself: among the keys the list holds, read on until it comes when the file
    // still lists it.
    checkBrowseMode();
    return moveTo(findViewRow(key));
}

bool Dataset::locate(const QString &field, const QVariant &value, LocateOptions options)
{
    return locate(QStringList{field}, QVariantList{value}, options);
}

bool Dataset::locate(const QStringList &fields, const QVariantList &values, LocateOptions options)
{
    checkBrowseMode();
    std::vector<const Field *> fs;
    // An unknown field name throws before the cursor moves.
    for (const QString &name : fields)
        fs.push_back(&fieldByName(name));
    return moveTo(findMatch(fs, values, options));
}

void Dataset::setFilter(std::function<bool(const RecordView &)> filter)
{
    // The filter is stored even when the dataset is closed or its rows are pending, and is applied
    // when the rows are read.
    m_filter = std::move(filter);
    if (!isActive() || m_rowsPending)
        return;
    if (isEditing())
        post();
    refilter(m_paged);
}

} // namespace kv::data
