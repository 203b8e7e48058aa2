#pragma once
// Merge fields of a letter: atomic inline objects named after a column of the member query and
// shown as «Campo». One character of the document each, so the caret, a selection, cut, paste and
// delete move them whole; text typed as «Campo» is plain text and never a field.

#include <QMap>
#include <QString>
#include <QStringList>
#include <QTextCharFormat>

class QTextCursor;
class QTextDocument;

namespace kv
{

// Object type of a merge field and the character-format property that holds its name.
inline constexpr int FieldObjectType = QTextFormat::UserObject + 1;
inline constexpr int FieldNameProperty = QTextFormat::UserProperty + 1;

// The text a field shows: "«" + name + "»".
QString fieldMark(const QString &name);

// Makes the document lay out and draw its fields. On screen they carry a silver background; on
// paper (onScreen false) they look exactly like the text around them.
void installFieldObjects(QTextDocument *doc, bool onScreen = true);

// True when the format is that of a merge field; its name.
bool isFieldFormat(const QTextFormat &format);
QString fieldName(const QTextFormat &format);

// Inserts a field at the cursor (replacing its selection) in the cursor's current character
// style. An empty name inserts nothing and answers false.
bool insertField(QTextCursor &cursor, const QString &name);

// The names of the fields of the document, tables included, in document order, each name once
// (compared without regard to case).
QStringList listFields(const QTextDocument *doc);

// Replaces every field whose name is a key of `values` (compared without regard to case) by the
// value as plain text in the field's own character style; other fields and all other text are
// left alone. Answers the number of fields replaced.
int replaceFields(QTextDocument *doc, const QMap<QString, QString> &values);

// Replaces every field by text: `open` + name + `close`, in the field's character style. Used to
// write a document as HTML, where fields are marks of text.
void fieldsToText(QTextDocument *doc, const QString &open, const QString &close);

// The reverse of fieldsToText: every run of text `open` + name + `close` (a name on one line, not
// empty) becomes a field in the style of its text.
void textToFields(QTextDocument *doc, const QString &open, const QString &close);

} // namespace kv
