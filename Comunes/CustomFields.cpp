/*
 * Lists, adds and deletes the user's columns whose names start with "_" in a SQLite file, through
 * the connection alone, turning every refusal into an ECustomFieldError with a Spanish message.
 * Adding checks the name, the size, the table and an existing column in any letter case before one
 * ALTER TABLE ADD COLUMN. Deleting reads the table's CREATE statement from sqlite_master and drops
 * the column's item from it. Inside one transaction it then builds a copy named "kv_rebuild_" plus
 * the table, moves the rows, drops the old table, renames the copy, and creates the indexes,
 * triggers and autoincrement counter again.
 */
#include "Comunes/CustomFields.h"

#include "platform/data/Connection.h"
#include "platform/data/DataError.h"
#include "platform/data/Dataset.h"

#include <QRegularExpression>

using kv::data::Connection;
using kv::data::DataError;
using kv::data::Query;
using kv::data::quoteIdentifier;

namespace kv
{

namespace
{

// The longest name CheckCustomFieldName accepts, counted in UTF-16 units as QString::size counts
// them.
constexpr int kMaxNameLength = 64;

// Throws unless table is, in exact letter case, one of the names CustomFieldTables lists, so a
// caller's table name reaches a statement only when it names an existing user table.
void checkTable(Connection &conn, const QString &table)
{
    if (!CustomFieldTables(conn).contains(table))
        throw ECustomFieldError(QStringLiteral("La tabla \"%1\" no existe").arg(table));
}

// Compares without letter case, as SQLite does for column names, so "_importe" counts as the same
// column as "_Importe".
bool hasColumn(Connection &conn, const QString &table, const QString &column)
{
    for (const QString &c : conn.tableColumns(table))
        if (c.compare(column, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The items of a column-definition list split at the commas outside brackets and quotes.
QStringList splitDefinitions(const QString &body)
{
    QStringList items;
    QString current;
    // depth counts open parentheses, so the commas in "VarChar(20)" or "CHECK (a IN (1, 2))" stay
    // inside their item.
    int depth = 0;
    // quote holds the character that closes the quoted name being read; while it is set, every
    // character, commas and brackets included, is copied unread.
    QChar quote;
    for (QChar c : body) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'' || c == u'`') {
            quote = c;
        } else if (c == u'[') {
            // A bracketed name closes with ']', not with the character that opened it.
            quote = u']';
        } else if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            --depth;
        } else if (c == u',' && depth == 0) {
            // The separating comma is not kept: continue skips the append below.
            items << current;
            current.clear();
            continue;
        }
        current += c;
    }
    // The text after the last comma is the last item, so a body with no top-level comma gives one
    // item.
    items << current;
    return items;
}

// The name a column definition starts with, unquoted.
QString definitionName(const QString &item)
{
    // Items keep the spaces that followed their comma, hence the trim.
    const QString s = item.trimmed();
    if (s.isEmpty())
        return {};
    const QChar open = s.at(0);
    const QChar close = open == u'[' ? u']' : open;
    // A quoted name is the text up to the first closing character: "[_Nota] TEXT" gives "_Nota".
    // With no closing character the result is empty and matches no column.
    if (open == u'"' || open == u'\'' || open == u'`' || open == u'[') {
        const int end = s.indexOf(close, 1);
        return end < 0 ? QString() : s.mid(1, end - 1);
    }
    // A bare name is the leading run of letters, digits and '_': "_Nota VarChar(20)" gives
    // "_Nota", and a constraint such as "PRIMARY KEY (a, b)" gives "PRIMARY".
    int n = 0;
    while (n < s.size() && (s.at(n).isLetterOrNumber() || s.at(n) == u'_'))
        ++n;
    return s.left(n);
}

} // namespace

QStringList CustomFieldTables(Connection &conn)
{
    QStringList tables;
    // In LIKE a bare '_' matches any one character, so it is escaped to leave out only the tables
    // whose names start with "sqlite_".
    Query q(conn, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND "
                                 "name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name"));
    while (q.next())
        tables << q.toText(0);
    return tables;
}

std::vector<CustomField> CustomFieldsOf(Connection &conn, const QString &table)
{
    std::vector<CustomField> fields;
    if (!CustomFieldTables(conn).contains(table))
        return fields;
    Query q(conn, QStringLiteral("PRAGMA table_info(%1)").arg(quoteIdentifier(table)));
    // Takes the type word and the first number of a declared size: "VARCHAR(20)" gives "VARCHAR"
    // and 20. With no parenthesis there is no match, and the whole type text is the base.
    static const QRegularExpression sized(QStringLiteral("^\\s*(\\w+)\\s*\\(\\s*(\\d+)"));
    while (q.next()) {
        const QString column = q.value(QStringLiteral("name")).toString();
        // Only columns starting with '_' are custom fields; the name kept drops that underscore.
        if (!column.startsWith(u'_'))
            continue;
        CustomField f;
        f.name = column.mid(1);
        const QString type = q.value(QStringLiteral("type")).toString().trimmed().toUpper();
        const auto m = sized.match(type);
        const QString base = m.hasMatch() ? m.captured(1) : type;
        if (base == QLatin1String("INTEGER") || base == QLatin1String("LONG") ||
            base == QLatin1String("INT")) {
            f.type = CustomFieldType::Integer;
        } else if (base == QLatin1String("DOUBLE") || base == QLatin1String("REAL") ||
                   base == QLatin1String("FLOAT")) {
            f.type = CustomFieldType::Double;
        } else if (base == QLatin1String("LOGICAL") || base == QLatin1String("YESNO") ||
                   base == QLatin1String("BIT")) {
            f.type = CustomFieldType::Logical;
        } else {
            f.type = CustomFieldType::Text;
            f.size = m.hasMatch() ? m.captured(2).toInt() : 0;
        }
        fields.push_back(f);
    }
    return fields;
}

QString CustomFieldCaption(const QString &column)
{
    // Drops the first character, whatever it is, and keeps at most 100 of the rest: "_Importe2"
    // gives "Importe2".
    return column.mid(1).left(100);
}

void LabelCustomFields(data::Dataset &ds)
{
    for (int i = 0; i < ds.fieldCount(); ++i) {
        data::Field *f = ds.fieldAt(i);
        // Only labels still equal to the field name are replaced, so a label set earlier stays and
        // a second call changes nothing.
        if (f->name().startsWith(u'_') && f->displayLabel() == f->name())
            f->setDisplayLabel(CustomFieldCaption(f->name()));
    }
}

QString CheckCustomFieldName(const QString &name)
{
    // The first character must be a letter of any script or '_', and the rest letters, the digits
    // 0-9 or '_'. So "Importe2" passes, while "2Importe" and "Mi campo" fail. The checks run in
    // order, and the first failure is the one returned.
    static const QRegularExpression plain(QStringLiteral("^[\\p{L}_][\\p{L}0-9_]*$"));
    if (name.isEmpty())
        return QStringLiteral("Falta el nombre del campo");
    if (name.size() > kMaxNameLength)
        return QStringLiteral("El nombre del campo no puede tener más de %1 caracteres")
            .arg(kMaxNameLength);
    if (!plain.match(name).hasMatch())
        return QStringLiteral("El nombre del campo solo puede tener letras, números y \"_\", y no "
                              "puede empezar por un número");
    return {};
}

QString CustomFieldColumnType(CustomFieldType type, int size)
{
    switch (type) {
    case CustomFieldType::Integer:
        return QStringLiteral("Integer");
    case CustomFieldType::Double:
        return QStringLiteral("Double");
    case CustomFieldType::Logical:
        return QStringLiteral("Logical");
    case CustomFieldType::Text:
        break;
    }
    // Text leaves the switch here, and the size goes in unchecked: Text with 40 gives
    // "VarChar(40)". AddCustomField checks the range first.
    return QStringLiteral("VarChar(%1)").arg(size);
}

void AddCustomField(Connection &conn, const QString &table, const QString &name,
                    CustomFieldType type, int size)
{
    const QString problem = CheckCustomFieldName(name);
    if (!problem.isEmpty())
        throw ECustomFieldError(problem);
    // The size is checked only for Text; the other kinds ignore it.
    if (type == CustomFieldType::Text && (size < 1 || size > kCustomFieldMaxSize))
        throw ECustomFieldError(
            QStringLiteral("El tamaño del campo debe ser un número entre 1 y %1")
                .arg(kCustomFieldMaxSize));
    checkTable(conn, table);
    // The column is "_" followed by the name: "Importe" gives "_Importe".
    const QString column = u'_' + name;
    if (hasColumn(conn, table, column))
        throw ECustomFieldError(
            QStringLiteral("La tabla %1 ya tiene un campo %2").arg(table, name));
    // The errors thrown by the checks above are outside the try. Only the database's own error is
    // wrapped, and its detail is preferred to its message when it has one.
    try {
        conn.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                      .arg(quoteIdentifier(table), quoteIdentifier(column),
                           CustomFieldColumnType(type, size)));
        conn.forgetPreparedStatements();
    } catch (const DataError &e) {
        throw ECustomFieldError(QStringLiteral("No se ha podido añadir el campo %1: %2")
                                    .arg(name, e.detail().isEmpty() ? e.message() : e.detail()));
    }
}

void DeleteCustomField(Connection &conn, const QString &table, const QString &name)
{
    checkTable(conn, table);
    const QString column = u'_' + name;
    // An empty name would make the column "_" alone; it gets the same refusal as a missing field.
    if (name.isEmpty() || !hasColumn(conn, table, column))
        throw ECustomFieldError(
            QStringLiteral("La tabla %1 no tiene el campo %2").arg(table, name));

    // The table's definition without the column.
    const QString create =
        conn.scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND "
                                   "name = ?"),
                    {table})
            .toString();
    // The column list lies between the first '(' and the last ')' of the CREATE text. A definition
    // that cannot be read this way is refused before anything changes.
    const int open = create.indexOf(u'(');
    const int close = create.lastIndexOf(u')');
    if (open < 0 || close < open)
        throw ECustomFieldError(
            QStringLiteral("No se ha podido leer la definición de la tabla %1").arg(table));
    QStringList items = splitDefinitions(create.mid(open + 1, close - open - 1));
    const auto before = items.size();
    items.erase(std::remove_if(items.begin(), items.end(),
                               [&](const QString &item) {
                                   return definitionName(item).compare(column,
                                                                       Qt::CaseInsensitive) == 0;
                               }),
                items.end());
    // Exactly one item must be gone. With none, definitionName could not read the column's item;
    // with more, they cannot be told apart. Either way the table is left untouched.
    if (items.size() != before - 1)
        throw ECustomFieldError(
            QStringLiteral("No se ha podido leer la definición de la tabla %1").arg(table));

    // The remaining columns, quoted and in table order. The same list is used on both sides of
    // INSERT ... SELECT, so each value lands in the column of its name.
    QStringList kept;
    for (const QString &c : conn.tableColumns(table))
        if (c.compare(column, Qt::CaseInsensitive) != 0)
            kept << quoteIdentifier(c);
    // Read before the DROP, which removes the table's indexes and triggers with it. "sql IS NOT
    // NULL" leaves out the indexes SQLite makes itself for UNIQUE and PRIMARY KEY, which the
    // CREATE statement makes again.
    QStringList extras; // indexes and triggers, created again after the rebuild
    {
        Query q(conn,
                QStringLiteral("SELECT sql FROM sqlite_master WHERE tbl_name = ? AND type IN "
                               "('index', 'trigger') AND sql IS NOT NULL ORDER BY type, name"),
                {table});
        while (q.next())
            extras << q.toText(0);
    }
    // sqlite_sequence exists only once some table of the file uses AUTOINCREMENT. The table's
    // counter is read now because dropping the table removes its row.
    const bool hasSequence = conn.tableExists(QStringLiteral("sqlite_sequence"));
    QVariant sequence;
    if (hasSequence)
        sequence =
            conn.scalar(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = ?"), {table});

    // For the table "Clientes" the copy is "kv_rebuild_Clientes".
    const QString temp = quoteIdentifier(QStringLiteral("kv_rebuild_") + table);
    const QString cols = kept.join(QStringLiteral(", "));
    try {
        data::Transaction t(conn);
        // Each item kept its own leading spaces, so joining with bare commas gives back the
        // original list without the removed item.
        conn.exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(temp, items.join(u',')));
        conn.exec(QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3")
                      .arg(temp, cols, quoteIdentifier(table)));
        conn.exec(QStringLiteral("DROP TABLE %1").arg(quoteIdentifier(table)));
        // After the rename the copy has the table's own name, so the saved CREATE INDEX and CREATE
        // TRIGGER statements, which name the table, apply to it.
        conn.exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(temp, quoteIdentifier(table)));
        for (const QString &sql : extras)
            conn.exec(sql);
        // Delete, then insert, because the copied rows may already have made a row for the table.
        // Restoring the old counter keeps new keys above the old highest, even one whose row had
        // been deleted.
        if (hasSequence && sequence.isValid() && !sequence.isNull()) {
            conn.exec(QStringLiteral("DELETE FROM sqlite_sequence WHERE name = ?"), {table});
            conn.exec(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?)"),
                      {table, sequence});
        }
        // Commits only after every step has run, and the connection forgets its prepared
        // statements only after the commit.
        t.commit();
        conn.forgetPreparedStatements();
    } catch (const DataError &e) {
        throw ECustomFieldError(QStringLiteral("No se ha podido eliminar el campo %1: %2")
                                    .arg(name, e.detail().isEmpty() ? e.message() : e.detail()));
    }
}

} // namespace kv
