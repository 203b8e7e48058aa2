#pragma once
// The pictures of a letter as its text lays them out and draws them. A letter keeps each picture
// as the bytes of its file; laying the text out reads only the picture's size from its header, and
// the pixels are decoded when the picture is first drawn, at no more than the place it is drawn in
// needs. What is decoded for the screen is kept in one cache of bounded size, shared by every
// letter and every copy of it (a merge makes one per member); a printer or a PDF gets the pixels it
// needs and they are not kept.

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <memory>

class QTextDocument;

namespace kv
{

class ShownPicture
{
public:
    explicit ShownPicture(QByteArray data);
    ~ShownPicture();
    ShownPicture(const ShownPicture &) = delete;
    ShownPicture &operator=(const ShownPicture &) = delete;

    // True when the bytes are no picture the program can read.
    bool isNull() const { return !m_size.isValid() || m_size.isEmpty(); }
    // The picture's own size in pixels, from its header.
    QSize size() const { return m_size; }

    // The picture decoded for a place of `pixels` device pixels: its own pixels reduced by a half,
    // a quarter or an eighth where the place is that much smaller. On screen (`paged` false) a
    // picture is never decoded larger than kLargestShownSide on its longer side, and the result is
    // kept in the shared cache. A null image when the bytes cannot be decoded.
    QImage image(QSize pixels, bool paged) const;

    static constexpr int kLargestShownSide = 2048;

private:
    QImage decode(int reduction) const;

    QByteArray m_data;
    QSize m_size;
};

// A letter's text document: image items are drawn from the pictures given to it by name (never
// from a file or an address named by the item), through installPictureObjects.
class LetterTextDocument;

// A new, empty text document for a letter, whose image items are drawn by showPicture's pictures.
std::unique_ptr<QTextDocument> newLetterTextDocument();
// Gives the letter's text the picture drawn for image items named `name` (none: forgets it).
void showPicture(QTextDocument *letter, const QString &name,
                 std::shared_ptr<const ShownPicture> picture);
// Forgets every picture of the letter's text.
void forgetPictures(QTextDocument *letter);
// The picture image items named `name` are drawn with, or none.
std::shared_ptr<const ShownPicture> shownPicture(const QTextDocument *letter, const QString &name);

} // namespace kv
