#pragma once
// Custom fields: the user's own columns of the database tables, named "_" followed by the name
// the user sees. Listing, adding and deleting them works on the connection alone (no window).
//
// Names and sizes are checked before any statement is built, and table and column names go into
// statements quoted, so no text typed by the user changes what a statement does. The engine has
// no DROP COLUMN: a field is deleted by rebuilding its table in one transaction, keeping the
// rows, their keys, the indexes and the table's autoincrement counter.

#include "Comunes/Misc.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace kv::data
{
class Connection;
class Dataset;
} // namespace kv::data

namespace kv
{

// The four kinds a custom field can have, in the order of the "Tipo" list.
enum class CustomFieldType { Text = 0, Integer = 1, Double = 2, Logical = 3 };

struct CustomField {
    QString name; // without the leading "_"
    CustomFieldType type = CustomFieldType::Text;
    int size = 0; // characters, for text
};

// A refused name, size, table or statement; message() is the Spanish text for the user.
class ECustomFieldError : public EAppError
{
public:
    using EAppError::EAppError;
};

constexpr int kCustomFieldMaxSize = 255;

// The tables of the file that can take custom fields, in name order.
QStringList CustomFieldTables(data::Connection &conn);
// The custom fields of table, in column order.
std::vector<CustomField> CustomFieldsOf(data::Connection &conn, const QString &table);
// An empty string when name can be a custom field's name (letters, digits and "_", not starting
// with a digit, at most 60 characters); else the reason, in Spanish.
QString CheckCustomFieldName(const QString &name);
// The declared column type written for a field of that kind.
QString CustomFieldColumnType(CustomFieldType type, int size);

// The name the user gave the custom field of that column: the column name without its "_", at
// most 100 characters.
QString CustomFieldCaption(const QString &column);
// Every custom field of the dataset that has no label of its own is labelled with the name the
// user gave it, so that titles and messages name it as he does ("Importe2", not "_Importe2").
void LabelCustomFields(data::Dataset &ds);

// Adds the column "_" + name. Raises ECustomFieldError when the name, size or table is refused,
// the field exists already (in any letter case) or the database refuses the statement.
void AddCustomField(data::Connection &conn, const QString &table, const QString &name,
                    CustomFieldType type, int size);
// Deletes the column "_" + name by rebuilding the table; the file is left as it was on failure.
void DeleteCustomField(data::Connection &conn, const QString &table, const QString &name);

} // namespace kv
