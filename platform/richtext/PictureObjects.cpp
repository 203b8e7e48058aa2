#include "PictureObjects.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QCache>
#include <QHash>
#include <QImageReader>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QTextDocument>
#include <QTextFormat>
#include <QTextObjectInterface>
#include <QUrl>

#include <mutex>

// The resolution text is laid out for on screen: the size of a picture's pixels in a text is
// measured at it, and the text's fonts are too.
Q_GUI_EXPORT int qt_defaultDpi();

namespace kv
{

namespace
{

// What the screen keeps decoded, in kilobytes: about a dozen large photos at screen size.
constexpr int kCacheKb = 256 * 1024;

struct ShownCache {
    std::mutex lock;
    QCache<QPair<const ShownPicture *, int>, QImage> images{kCacheKb};
};

ShownCache &shownCache()
{
    static ShownCache cache;
    return cache;
}

int imageKb(const QImage &image)
{
    return int(std::max<qsizetype>(1, image.sizeInBytes() / 1024));
}

class PictureHandler : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    using QObject::QObject;

    QSizeF intrinsicSize(QTextDocument *doc, int, const QTextFormat &format) override
    {
        const QTextImageFormat image = format.toImageFormat();
        const auto picture = shownPicture(doc, image.name());
        const QSizeF own = picture && !picture->isNull() ? QSizeF(picture->size()) : QSizeF();
        const bool hasWidth = image.hasProperty(QTextFormat::ImageWidth);
        const bool hasHeight = image.hasProperty(QTextFormat::ImageHeight);
        QSizeF size(hasWidth ? image.width() : own.width(),
                    hasHeight ? image.height() : own.height());
        // One side given: the other keeps the picture's proportions.
        if (hasWidth != hasHeight && !own.isEmpty()) {
            if (hasWidth)
                size.setHeight(size.width() * own.height() / own.width());
            else
                size.setWidth(size.height() * own.width() / own.height());
        }
        if (const QPaintDevice *device = doc->documentLayout()->paintDevice())
            size *= qreal(device->logicalDpiY()) / qreal(qt_defaultDpi());
        return QSizeF(qRound(size.width()), qRound(size.height()));
    }

    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *doc, int,
                    const QTextFormat &format) override
    {
        const auto picture = shownPicture(doc, format.toImageFormat().name());
        if (!picture || picture->isNull() || rect.isEmpty())
            return;
        QPaintDevice *device = painter->device();
        const QRectF onDevice = painter->transform().mapRect(rect);
        const qreal ratio = device ? device->devicePixelRatioF() : 1.0;
        const QSize pixels = (onDevice.size() * ratio).toSize().expandedTo(QSize(1, 1));
        const bool paged = dynamic_cast<QPagedPaintDevice *>(device) != nullptr;
        const QImage image = picture->image(pixels, paged);
        if (image.isNull())
            return;
        painter->save();
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawImage(rect, image, QRectF(image.rect()));
        painter->restore();
    }
};

} // namespace

class LetterTextDocument : public QTextDocument
{
public:
    LetterTextDocument()
    {
        documentLayout()->registerHandler(QTextFormat::ImageObject, new PictureHandler(this));
    }

    QHash<QString, std::shared_ptr<const ShownPicture>> pictures;

protected:
    // A letter shows only the pictures it holds: an image item naming a file or an address outside
    // the letter (from a crafted file or pasted HTML) is never read from there. Asked for one of
    // its pictures, it answers the picture as the screen shows it.
    QVariant loadResource(int type, const QUrl &name) override
    {
        const auto picture = pictures.value(name.toString());
        if (type == QTextDocument::ImageResource && picture && !picture->isNull())
            return picture->image(picture->size(), false);
        return QVariant(QByteArray());
    }
};

ShownPicture::ShownPicture(QByteArray data) : m_data(std::move(data))
{
    QBuffer buffer(&m_data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (reader.canRead())
        m_size = reader.size();
}

ShownPicture::~ShownPicture()
{
    ShownCache &cache = shownCache();
    const std::lock_guard<std::mutex> guard(cache.lock);
    for (int reduction = 1; reduction <= 8; reduction *= 2)
        cache.images.remove({this, reduction});
}

QImage ShownPicture::decode(int reduction) const
{
    QBuffer buffer;
    buffer.setData(m_data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (reduction > 1)
        reader.setScaledSize(QSize(std::max(1, m_size.width() / reduction),
                                   std::max(1, m_size.height() / reduction)));
    return reader.read();
}

QImage ShownPicture::image(QSize pixels, bool paged) const
{
    if (isNull())
        return {};
    // The largest reduction that still gives the place all the pixels it shows.
    int reduction = 1;
    while (reduction < 8 && m_size.width() / (reduction * 2) >= pixels.width() &&
           m_size.height() / (reduction * 2) >= pixels.height())
        reduction *= 2;
    if (paged)
        return decode(reduction);
    while (reduction < 8 &&
           std::max(m_size.width(), m_size.height()) / reduction > kLargestShownSide)
        reduction *= 2;

    ShownCache &cache = shownCache();
    {
        const std::lock_guard<std::mutex> guard(cache.lock);
        // Pixels decoded already for a larger place serve a smaller one too.
        for (int kept = reduction; kept >= 1; kept /= 2) {
            if (const QImage *image = cache.images.object({this, kept}))
                return *image;
        }
    }
    QImage image = decode(reduction);
    if (!image.isNull()) {
        const std::lock_guard<std::mutex> guard(cache.lock);
        cache.images.insert({this, reduction}, new QImage(image), imageKb(image));
    }
    return image;
}

std::unique_ptr<QTextDocument> newLetterTextDocument()
{
    return std::make_unique<LetterTextDocument>();
}

void showPicture(QTextDocument *letter, const QString &name,
                 std::shared_ptr<const ShownPicture> picture)
{
    auto *text = dynamic_cast<LetterTextDocument *>(letter);
    if (!text)
        return;
    const bool laidOutBefore = text->pictures.contains(name);
    if (picture)
        text->pictures.insert(name, std::move(picture));
    else
        text->pictures.remove(name);
    // Items laid out with another picture under the same name take the new one's size.
    if (laidOutBefore)
        text->markContentsDirty(0, text->characterCount());
}

void forgetPictures(QTextDocument *letter)
{
    if (auto *text = dynamic_cast<LetterTextDocument *>(letter))
        text->pictures.clear();
}

std::shared_ptr<const ShownPicture> shownPicture(const QTextDocument *letter, const QString &name)
{
    const auto *text = dynamic_cast<const LetterTextDocument *>(letter);
    return text ? text->pictures.value(name) : nullptr;
}

} // namespace kv

#include "PictureObjects.moc"
