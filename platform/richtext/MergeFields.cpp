/*
 * Stores merge fields as inline text objects, each a single U+FFFC character whose format carries
 * FieldObjectType and the field's name. FieldObjectHandler, installed once per document by
 * installFieldObjects, gives each object its size and draws it as «name». findFields lists them in
 * document order. replaceFields and fieldsToText turn fields into text, and textToFields turns
 * «name» marks back into fields. Each of these edits from the end of the document backwards, so
 * the positions found earlier stay valid. Names are matched without regard to case.
 */
#include "MergeFields.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextObjectInterface>

#include <algorithm>

namespace kv
{

namespace
{

// Used only when drawing on screen; printing fills with the character's own background, if it has
// one.
const QColor kScreenFieldBackground(0xC0, 0xC0, 0xC0); // silver

// Lays out and draws the fields of one document. An inline object stands on the baseline and
// gets no descent of its own, so a field is as high as its font's ascent and its descenders are
// drawn into the line's descent, which the text around it provides. In a paragraph made of fields
// alone there is no such text: there the field also takes the font's descent, so the line is as
// high as a line of text.
class FieldObjectHandler : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    // Owned by the document, so it dies with it and installFieldObjects can find it among the
    // document's children.
    FieldObjectHandler(QTextDocument *doc, bool onScreen) : QObject(doc), m_onScreen(onScreen) {}

    // With an ascent of 11 and a descent of 3, a field is 11 high in a line with text and 14 in a
    // paragraph made of fields alone.
    QSizeF intrinsicSize(QTextDocument *doc, int position, const QTextFormat &format) override
    {
        const QFontMetricsF fm = metrics(doc, format);
        const qreal descent = fieldsAlone(doc, position) ? fm.descent() : 0;
        return {fm.horizontalAdvance(fieldMark(fieldName(format))), fm.ascent() + descent};
    }

    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *doc, int,
                    const QTextFormat &format) override
    {
        const QTextCharFormat cf = format.toCharFormat();
        const QFontMetricsF fm = metrics(doc, format);
        // The box is always ascent plus descent high, even when rect is only the ascent, so the
        // background also covers the descenders.
        const QRectF box(rect.left(), rect.top(), rect.width(), fm.ascent() + fm.descent());
        painter->save();
        if (m_onScreen)
            painter->fillRect(box, kScreenFieldBackground);
        else if (cf.background().style() != Qt::NoBrush)
            painter->fillRect(box, cf.background());
        painter->setFont(fontOf(doc, format));
        if (cf.foreground().style() != Qt::NoBrush)
            painter->setPen(cf.foreground().color());
        painter->drawText(QPointF(rect.left(), rect.top() + fm.ascent()),
                          fieldMark(fieldName(format)));
        painter->restore();
    }

private:
    // Any object character counts, so a paragraph of fields and images also takes the descent.
    static bool fieldsAlone(QTextDocument *doc, int position)
    {
        const QString text = doc->findBlock(position).text();
        return std::all_of(text.begin(), text.end(),
                           [](QChar c) { return c == QChar::ObjectReplacementCharacter; });
    }

    // The font text of this format gets in this document. Every property is marked as set, so
    // a painter does not fill the unset ones from its device's font.
    static QFont fontOf(QTextDocument *doc, const QTextFormat &format)
    {
        QFont font = format.toCharFormat().font().resolve(doc->defaultFont());
        font.setResolveMask(QFont::AllPropertiesResolved);
        return font;
    }

    static QFontMetricsF metrics(QTextDocument *doc, const QTextFormat &format)
    {
        // Measures on the layout's paint device, a printer for instance, so the sizes match the
        // output; with none, default metrics are used.
        QPaintDevice *device = doc->documentLayout()->paintDevice();
        const QFont font = fontOf(doc, format);
        return device ? QFontMetricsF(font, device) : QFontMetricsF(font);
    }

    bool m_onScreen;
};

struct FieldAt {
    int position;
    QTextCharFormat format;
};

// Every field of the document in document order, table cells included.
std::vector<FieldAt> findFields(const QTextDocument *doc)
{
    std::vector<FieldAt> found;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            // Adjacent fields with identical formats merge into one fragment, so each of its
            // object characters is a separate field.
            if (!isFieldFormat(fragment.charFormat()))
                continue;
            const QString text = fragment.text();
            for (int i = 0; i < text.size(); ++i) {
                if (text.at(i) == QChar::ObjectReplacementCharacter)
                    found.push_back({fragment.position() + i, fragment.charFormat()});
            }
        }
    }
    return found;
}

// Keeps every other character property, so text written in a field's place keeps its font and
// colour.
QTextCharFormat plainFormat(QTextCharFormat format)
{
    format.clearProperty(QTextFormat::ObjectType);
    format.clearProperty(FieldNameProperty);
    return format;
}

// Replaces only the single object character at the field's position.
void replaceAt(QTextDocument *doc, const FieldAt &field, const QString &text)
{
    QTextCursor cursor(doc);
    cursor.setPosition(field.position);
    cursor.setPosition(field.position + 1, QTextCursor::KeepAnchor);
    cursor.insertText(text, plainFormat(field.format));
}

} // namespace

QString fieldMark(const QString &name)
{
    return QStringLiteral("«") + name + QStringLiteral("»");
}

void installFieldObjects(QTextDocument *doc, bool onScreen)
{
    for (auto *old : doc->findChildren<FieldObjectHandler *>(Qt::FindDirectChildrenOnly))
        delete old;
    doc->documentLayout()->registerHandler(FieldObjectType, new FieldObjectHandler(doc, onScreen));
}

bool isFieldFormat(const QTextFormat &format)
{
    return format.objectType() == FieldObjectType && format.hasProperty(FieldNameProperty);
}

QString fieldName(const QTextFormat &format)
{
    return format.stringProperty(FieldNameProperty);
}

// Private-use characters are removed and spaces trimmed, so an empty name inserts nothing and
// answers false. The field takes the cursor's style without its object properties, and any
// selection is replaced.
bool insertField(QTextCursor &cursor, const QString &name)
{
    QString trimmed = name;
    // Characters of private use mark fields in our files: never part of a name.
    trimmed.removeIf([](QChar c) { return c.category() == QChar::Other_PrivateUse; });
    trimmed = trimmed.trimmed();
    if (trimmed.isEmpty())
        return false;
    QTextCharFormat format = plainFormat(cursor.charFormat());
    format.setObjectType(FieldObjectType);
    format.setProperty(FieldNameProperty, trimmed);
    cursor.insertText(QString(QChar::ObjectReplacementCharacter), format);
    return true;
}

// Fields that differ only in case are listed once, under the first spelling found.
QStringList listFields(const QTextDocument *doc)
{
    QStringList names;
    for (const FieldAt &field : findFields(doc)) {
        const QString name = fieldName(field.format);
        if (!names.contains(name, Qt::CaseInsensitive))
            names << name;
    }
    return names;
}

// Keys are case-folded, so keys that differ only in case collide and the later one in QMap order
// wins. Fields without a value stay fields; all changes form a single undo step.
int replaceFields(QTextDocument *doc, const QMap<QString, QString> &values)
{
    QHash<QString, QString> byName;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        byName.insert(it.key().toCaseFolded(), it.value());
    const std::vector<FieldAt> fields = findFields(doc);
    int replaced = 0;
    QTextCursor edit(doc);
    edit.beginEditBlock();
    for (auto it = fields.rbegin(); it != fields.rend(); ++it) {
        const auto value = byName.constFind(fieldName(it->format).toCaseFolded());
        if (value == byName.cend())
            continue;
        replaceAt(doc, *it, *value);
        ++replaced;
    }
    edit.endEditBlock();
    return replaced;
}

void fieldsToText(QTextDocument *doc, const QString &open, const QString &close)
{
    const std::vector<FieldAt> fields = findFields(doc);
    for (auto it = fields.rbegin(); it != fields.rend(); ++it)
        replaceAt(doc, *it, open + fieldName(it->format) + close);
}

// The pattern is open, then one or more characters that are none of open, close, U+FFFC, newline
// or U+2029, then close: "«Nombre»" gives Nombre, "«»" no match, and in "««x»" only "«x»" matches.
void textToFields(QTextDocument *doc, const QString &open, const QString &close)
{
    const QRegularExpression mark(QRegularExpression::escape(open) + QStringLiteral("([^") +
                                  QRegularExpression::escape(open + close) +
                                  QStringLiteral("\\x{FFFC}\\n\\x{2029}]+)") +
                                  QRegularExpression::escape(close));
    struct Found {
        int position, length;
        QString name;
    };
    std::vector<Found> found;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        // Matching block by block keeps a mark from spanning paragraphs.
        auto matches = mark.globalMatch(block.text());
        while (matches.hasNext()) {
            const auto m = matches.next();
            found.push_back({block.position() + int(m.capturedStart()), int(m.capturedLength()),
                             m.captured(1)});
        }
    }
    for (auto it = found.rbegin(); it != found.rend(); ++it) {
        QTextCursor cursor(doc);
        // The format of the first character inside the mark is spread over the whole mark first,
        // so insertField takes that style whichever end of the selection the cursor reads its
        // format from.
        cursor.setPosition(it->position + 1);
        const QTextCharFormat style = cursor.charFormat();
        cursor.setPosition(it->position);
        cursor.setPosition(it->position + it->length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(style);
        // A name that is empty after cleaning, as in "« »", leaves the mark as text, only
        // restyled.
        insertField(cursor, it->name);
    }
}

} // namespace kv

#include "MergeFields.moc"
