#pragma once
// A letter: a rich-text document with its pictures, page setup and properties. The text lives in
// a QTextDocument (character and paragraph styles, lists, nested tables, hyperlinks, explicit page
// breaks, merge fields); pictures are kept with their original file name and bytes, so a saved or
// exported letter holds them exactly as they were inserted.

#include <QByteArray>
#include <QFont>
#include <QImage>
#include <QMap>
#include <QPageLayout>
#include <QString>
#include <QStringList>

#include <memory>

class QTextCursor;
class QTextDocument;

namespace kv
{

class ShownPicture;

class RichDocument
{
public:
    struct Picture {
        QByteArray data;   // the file's bytes as inserted
        QString extension; // lower case, without the dot: "jpg", "png"...
        // What the text draws: its size read once from the bytes, its pixels decoded when drawn.
        // Copies of the letter (a merge makes one per member) share it.
        std::shared_ptr<const ShownPicture> shown;
    };

    RichDocument();
    ~RichDocument();
    RichDocument(const RichDocument &) = delete;
    RichDocument &operator=(const RichDocument &) = delete;

    QTextDocument *document() const { return m_doc.get(); }

    // Empties the document: no text, no pictures, default page setup, no properties, the single
    // text style of a new letter (Tahoma 12).
    void clear();
    static QFont defaultLetterFont();
    static QPageLayout defaultPageLayout(); // A4 portrait, margins of 20 mm

    QPageLayout pageLayout() const { return m_pageLayout; }
    void setPageLayout(const QPageLayout &layout) { m_pageLayout = layout; }

    // Free properties of the document ("Título", "Autor"...), saved with it.
    QMap<QString, QString> properties() const { return m_properties; }
    void setProperties(const QMap<QString, QString> &properties) { m_properties = properties; }

    // Pictures by the name their image items carry.
    const QMap<QString, Picture> &pictures() const { return m_pictures; }
    // The names of the pictures that image items of the text use, in document order, once each.
    QStringList usedPictureNames() const;

    // Adds a picture from its bytes under the given file name (made unique when another picture
    // of different content already has it; the same bytes under the same name share one entry).
    // Answers the name given, or an empty text when the bytes are no picture.
    // A picture another letter shows already is given with what it shows.
    QString addPicture(const QString &fileName, const QByteArray &data,
                       std::shared_ptr<const ShownPicture> shown = nullptr);
    // Reads the file, adds its picture and inserts it at the cursor, standing on the baseline.
    // Answers false with a Spanish message in *error when the file cannot be read or is no picture.
    bool insertPicture(QTextCursor &cursor, const QString &filePath, QString *error = nullptr);
    // Inserts an image item for a picture already added.
    void insertPictureItem(QTextCursor &cursor, const QString &name);

    // Starts a new paragraph at the cursor that begins on a new page.
    static void insertPageBreak(QTextCursor &cursor);
    // Inserts a table of thin borders as wide as the text, its columns sharing the width; the
    // cursor goes to its first cell.
    static void insertTable(QTextCursor &cursor, int rows, int columns);

    // Inserts a copy of `source` at the cursor; its pictures are added to this document (renamed
    // where a different picture already has the name).
    void insertDocument(QTextCursor &cursor, const RichDocument &source);
    // A document holding a copy of the cursor's selection with the pictures it uses.
    std::unique_ptr<RichDocument> copySelection(const QTextCursor &cursor) const;

    // Appends a copy of `source` at the end of this document, starting on a new page unless this
    // document is empty (it then takes the page setup of `source`); the pictures of the copy come
    // along.
    void append(const RichDocument &source);

    // A document with the same content (text, pictures, page setup, properties).
    std::unique_ptr<RichDocument> clone() const;
    // Exchanges the whole content with another document, text document included: an editor
    // showing either must be given its document again.
    void swap(RichDocument &other) noexcept;

    // The ".rvf" file: our own versioned, self-contained container of the text, its pictures, the
    // page setup and the properties. A file that cannot be read, is damaged or is not ours is
    // refused with a Spanish message in *error and this document is left as it was. Saving writes
    // a new file or leaves the old one untouched.
    bool load(const QString &path, QString *error = nullptr);
    bool save(const QString &path, QString *error = nullptr) const;
    QByteArray toRvf() const;
    bool fromRvf(const QByteArray &data, QString *error = nullptr);
    static constexpr int FormatVersion = 2;
    // For the file dialogs of the letters editor.
    static QString fileFilter() { return QStringLiteral("Cartas de Kovaria (*.rvf)"); }
    static QString defaultExtension() { return QStringLiteral("rvf"); }
    static QString defaultFileName() { return QStringLiteral("Documento1.rvf"); }

private:
    // Hands the picture to the text, reading its bytes' header only when no copy has done it yet.
    void registerResource(const QString &name, Picture &picture);

    std::unique_ptr<QTextDocument> m_doc;
    QPageLayout m_pageLayout;
    QMap<QString, QString> m_properties;
    QMap<QString, Picture> m_pictures;
};

} // namespace kv
