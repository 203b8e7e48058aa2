/*
 * A widget that draws a report layout's bands stacked down the page at a millimetre scale, and
 * lets the user insert, select, move and resize elements and change band heights. places() gives
 * each band's top in pixels, and bandRect and elementRect derive all geometry from it and pxPerMm.
 * toMm converts back, snapped to half millimetres. A mouse press picks a drag mode, moves record
 * an offset that paintEvent draws as a preview, and release converts the offset to millimetres and
 * applies it through the model. Model signals then resize and repaint the widget.
 */
#include "platform/report/DesignerCanvas.h"

#include "platform/core/SpanishFormat.h"
#include "platform/report/ReportTexts.h"

#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace kv::report
{

namespace
{

// These are pixel distances and do not change with zoom; kBottom is the empty space below the last
// band.
constexpr int kLeft = 14;    // left of the bands
constexpr int kCaption = 18; // caption strip above each band
constexpr int kHandle = 7;   // resize handle
constexpr int kBottom = 40;

// 3.26 mm doubles to 6.52 and rounds to 7, giving 3.5; 3.24 doubles to 6.48 and rounds to 6,
// giving 3.0.
double snap(double mm)
{
    return std::round(mm * 2) / 2; // half millimetres
}

} // namespace

DesignerCanvas::DesignerCanvas(DesignerModel *model, QWidget *parent)
    : QWidget(parent), m_model(model)
{
    // Strong focus lets the arrow and Delete keys reach keyPressEvent. Mouse tracking delivers
    // moves with no button held, so the cursor can change over handles and band edges.
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xc8, 0xcc, 0xd2));
    setPalette(pal);
    connect(m_model, &DesignerModel::layoutChanged, this, [this] {
        updateSize();
        update();
    });
    connect(m_model, &DesignerModel::selectionChanged, this, qOverload<>(&QWidget::update));
    updateSize();
}

// At 96 dpi and zoom 1 this is 96 / 25.4 ≈ 3.78 pixels per millimetre; at zoom 2 it is about 7.56.
double DesignerCanvas::pxPerMm() const
{
    return logicalDpiX() / 25.4 * m_zoom;
}

void DesignerCanvas::setZoom(double zoom)
{
    // Out-of-range zooms are pinned, so 5 becomes 4 and 0.2 becomes 0.5.
    m_zoom = std::clamp(zoom, 0.5, 4.0);
    updateSize();
    update();
}

void DesignerCanvas::setInsertKind(std::optional<ElementKind> kind, const QString &field)
{
    // The prototype is used up by the next click inside a band; nullopt leaves insert mode.
    if (kind)
        m_prototype = defaultElement(*kind, field);
    else
        m_prototype.reset();
    setCursor(kind ? Qt::CrossCursor : Qt::ArrowCursor);
}

void DesignerCanvas::setInsertPrototype(const ReportElement &prototype)
{
    m_prototype = prototype;
    setCursor(Qt::CrossCursor);
}

std::optional<ElementKind> DesignerCanvas::insertKind() const
{
    return m_prototype ? std::optional<ElementKind>(m_prototype->kind) : std::nullopt;
}

QVector<DesignerCanvas::BandPlace> DesignerCanvas::places() const
{
    QVector<BandPlace> out;
    // Each band takes its caption, its height in pixels (at least 4) and a 6-pixel gap. A 20 mm
    // band at 3.78 px/mm is 76 px, so the band after one starting at 10 starts at 10 + 18 + 76 + 6
    // = 110.
    int y = 10;
    const ReportLayout &l = m_model->layout();
    for (const BandRef &ref : l.bands()) {
        out.append({ref, y});
        y += kCaption + std::max(4, int(std::lround(l.band(ref)->height * pxPerMm()))) + 6;
    }
    return out;
}

QRect DesignerCanvas::bandRect(BandRef band) const
{
    const ReportLayout &l = m_model->layout();
    // Each call recomputes places(), so the rectangle always follows the current heights and zoom;
    // an unknown band gives an empty rectangle.
    for (const BandPlace &p : places())
        if (p.ref == band)
            return QRect(kLeft, p.top + kCaption, int(std::lround(l.bandWidth(band) * pxPerMm())),
                         std::max(4, int(std::lround(l.band(band)->height * pxPerMm()))));
    return {};
}

QRect DesignerCanvas::elementRect(int id) const
{
    const auto loc = m_model->find(id);
    if (!loc)
        return {};
    const QRect band = bandRect(loc->band);
    const QRectF r = m_model->element(id)->rect;
    const double k = pxPerMm();
    // Element coordinates are millimetres from the band's top-left. At 3.78 px/mm, x = 10 mm lands
    // 38 px right of the band. The 2-pixel minimum keeps zero-width lines visible and clickable.
    return QRect(band.left() + int(std::lround(r.x() * k)),
                 band.top() + int(std::lround(r.y() * k)),
                 std::max(2, int(std::lround(r.width() * k))),
                 std::max(2, int(std::lround(r.height() * k))));
}

std::optional<BandRef> DesignerCanvas::bandAt(QPoint pos) const
{
    for (const BandPlace &p : places()) {
        QRect r = bandRect(p.ref);
        // The hit area reaches up over the caption and right to the printable width even when the
        // band itself is narrower, so a click on the caption still finds its band.
        r.setTop(p.top);
        r.setRight(kLeft + int(m_model->layout().printableWidth() * pxPerMm()));
        if (r.contains(pos))
            return p.ref;
    }
    return std::nullopt;
}

QPointF DesignerCanvas::toMm(BandRef band, QPoint pos) const
{
    const QRect r = bandRect(band);
    // y is clamped at 0, so a click on the caption places the element at the band's top; x is not
    // clamped. A point 20 px right of the band's left edge at 3.78 px/mm is 5.29 mm, which snaps
    // to 5.5.
    return QPointF(snap((pos.x() - r.left()) / pxPerMm()),
                   snap(std::max(0, pos.y() - r.top()) / pxPerMm()));
}

bool DesignerCanvas::onResizeHandle(QPoint pos) const
{
    if (m_model->selection().size() != 1)
        return false;
    const QRect r = elementRect(m_model->selection().first());
    // The hit square is 8×8 around the bottom-right corner, one pixel larger than the 7×7 square
    // paintEvent draws there.
    return QRect(r.right() - kHandle / 2, r.bottom() - kHandle / 2, kHandle + 1, kHandle + 1)
        .contains(pos);
}

std::optional<BandRef> DesignerCanvas::bandEdgeAt(QPoint pos) const
{
    for (const BandPlace &p : places()) {
        const QRect r = bandRect(p.ref);
        // bottom() + 1 is the first pixel under the band, because QRect::bottom is top + height −
        // 1; within 3 pixels of that line counts as the edge.
        if (pos.x() >= kLeft && pos.x() <= kLeft + m_model->layout().printableWidth() * pxPerMm() &&
            std::abs(pos.y() - (r.bottom() + 1)) <= 3)
            return p.ref;
    }
    return std::nullopt;
}

QSize DesignerCanvas::sizeHint() const
{
    const QVector<BandPlace> p = places();
    // With no bands the height falls back to 100; the width adds a kLeft margin on both sides.
    int bottom = p.isEmpty() ? 100 : bandRect(p.last().ref).bottom();
    return QSize(kLeft * 2 + int(m_model->layout().printableWidth() * pxPerMm()), bottom + kBottom);
}

void DesignerCanvas::updateSize()
{
    // The minimum size follows the whole layout, so the widget never shrinks below it.
    setMinimumSize(sizeHint());
}

QString DesignerCanvas::designText(const ReportElement &e) const
{
    // The placeholder shown in the designer is the element's own text followed by a marker for its
    // kind; PrintDate shows today's date, and kinds not listed give an empty text.
    switch (e.kind) {
    case ElementKind::Text:
        return e.text;
    case ElementKind::Field:
        return e.text + QStringLiteral("[%1]").arg(e.field);
    case ElementKind::Sum:
        return e.text + ReportTexts::text(ReportTextId::SumOf).arg(e.field);
    case ElementKind::Count:
        return e.text + ReportTexts::text(ReportTextId::CountMark);
    case ElementKind::PageNumber:
        return e.text + ReportTexts::text(ReportTextId::PageNumberMark);
    case ElementKind::PageCount:
        return e.text + ReportTexts::text(ReportTextId::PageCountMark);
    case ElementKind::PageOfPages:
        return e.text + ReportTexts::text(ReportTextId::PageOfPagesMark);
    case ElementKind::PrintDate:
        return e.text + formatDate(QDate::currentDate());
    default:
        return {};
    }
}

void DesignerCanvas::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const ReportLayout &l = m_model->layout();
    const double k = pxPerMm();
    // Font point sizes are scaled so text follows the zoom: at 96 dpi and zoom 1 this is 3.78 ×
    // 25.4 / 96 ≈ 1.0, and at zoom 2 about 2.0.
    const double fontScale = k * 25.4 / logicalDpiY();
    const int pageRight = kLeft + int(std::lround(l.printableWidth() * k));
    for (const BandPlace &place : places()) {
        const QRect band = bandRect(place.ref);
        const QRect caption(kLeft, place.top, pageRight - kLeft, kCaption);
        p.fillRect(caption, QColor(0x5a, 0x6e, 0x8c));
        p.setPen(Qt::white);
        QFont cf = font();
        cf.setBold(true);
        p.setFont(cf);
        // Shown with a decimal comma, so 12.5 reads "12,5 mm".
        const QString height = QString::number(l.band(place.ref)->height, 'f', 1).replace('.', ',');
        p.drawText(caption.adjusted(6, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft,
                   bandTitle(l, place.ref));
        p.drawText(caption.adjusted(6, 0, -6, 0), Qt::AlignVCenter | Qt::AlignRight,
                   QStringLiteral("%1 mm").arg(height));
        // Grey across the full printable width, then white over the band's own width, so the
        // unused part of a narrower band stays grey.
        p.fillRect(QRect(kLeft, band.top(), pageRight - kLeft, band.height()),
                   QColor(0xee, 0xee, 0xee));
        p.fillRect(band, Qt::white);
        // A faint centimetre grid.
        p.setPen(QColor(0xe4, 0xe8, 0xf0));
        // One line every 10 mm, starting at 10 and stopping before the band's width.
        for (double x = 10; x < l.bandWidth(place.ref); x += 10)
            p.drawLine(QPointF(band.left() + x * k, band.top()),
                       QPointF(band.left() + x * k, band.bottom()));
        for (const ReportElement &e : l.band(place.ref)->elements) {
            QRect r = elementRect(e.id);
            // During a move or resize, only the drawing of selected elements is shifted by the
            // drag offset; the model is untouched until release.
            if (m_drag == Drag::Move && m_model->selection().contains(e.id))
                r.translate(m_dragOffset);
            if (m_drag == Drag::Resize && m_model->selection().contains(e.id))
                r.setBottomRight(r.bottomRight() + m_dragOffset);
            switch (e.kind) {
            case ElementKind::Line:
                p.setPen(QPen(Qt::black, std::max(1.0, e.penWidth * k)));
                // A line is drawn horizontally when its rectangle is at least as wide as it is
                // tall, otherwise vertically.
                if (e.rect.width() >= e.rect.height())
                    p.drawLine(r.topLeft(), QPoint(r.right(), r.top()));
                else
                    p.drawLine(r.topLeft(), QPoint(r.left(), r.bottom()));
                break;
            case ElementKind::Rectangle:
                p.setPen(QPen(Qt::black, std::max(1.0, e.penWidth * k)));
                p.setBrush(Qt::NoBrush);
                p.drawRect(r);
                break;
            case ElementKind::Picture: {
                QImage img;
                // The image keeps its aspect ratio and is anchored at the top-left corner; the
                // dotted frame is always drawn, with a title in it when no image loaded.
                if (!e.picture.isEmpty() && img.loadFromData(e.picture))
                    p.drawImage(QRectF(r.topLeft(),
                                       QSizeF(img.size()).scaled(r.size(), Qt::KeepAspectRatio)),
                                img);
                p.setPen(QPen(QColor(0x90, 0x90, 0x90), 1, Qt::DotLine));
                p.drawRect(r);
                if (img.isNull())
                    p.drawText(r, Qt::AlignCenter,
                               e.field.isEmpty() ? ReportTexts::text(ReportTextId::PictureTitle)
                                                 : QStringLiteral("[%1]").arg(e.field));
                break;
            }
            default: {
                p.setPen(QPen(QColor(0xc0, 0xc4, 0xcc), 1, Qt::DotLine));
                p.drawRect(r);
                QFont f = e.font();
                f.setPointSizeF(f.pointSizeF() * fontScale);
                p.setFont(f);
                p.setPen(e.kind == ElementKind::Text ? Qt::black : QColor(0x1a, 0x4f, 0x9c));
                p.drawText(r, int(e.alignment) | (e.wordWrap ? Qt::TextWordWrap : 0),
                           designText(e));
            }
            }
            if (m_model->selection().contains(e.id)) {
                p.setBrush(Qt::NoBrush);
                p.setPen(QPen(QColor(0x21, 0x6b, 0xd6), 1, Qt::DashLine));
                p.drawRect(r.adjusted(-1, -1, 1, 1));
                // The handle appears only for a single selection, matching onResizeHandle.
                if (m_model->selection().size() == 1)
                    p.fillRect(
                        QRect(r.right() - kHandle / 2, r.bottom() - kHandle / 2, kHandle, kHandle),
                        QColor(0x21, 0x6b, 0xd6));
            }
        }
        // While a band's height is dragged, a line shows where its new bottom would be.
        if (m_drag == Drag::BandHeight && m_dragBand == place.ref) {
            p.setPen(QPen(QColor(0x21, 0x6b, 0xd6), 2));
            const int yy = band.bottom() + m_dragOffset.y();
            p.drawLine(kLeft, yy, pageRight, yy);
        }
    }
}

void DesignerCanvas::mousePressEvent(QMouseEvent *event)
{
    setFocus();
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint pos = event->position().toPoint();
    m_pressPos = pos;
    m_dragOffset = QPoint();
    // bandActivated is emitted for any click inside a band, before the press is handled as an
    // insert or a selection.
    if (const auto clicked = bandAt(pos))
        emit bandActivated(*clicked);
    if (m_prototype) {
        const auto band = bandAt(pos);
        if (!band)
            return;
        ReportElement e = *m_prototype;
        e.rect.moveTopLeft(toMm(*band, pos));
        int id = 0;
        // A named field goes through addField, and every other prototype through addElement.
        // elementInserted is sent only for a nonzero id, but insertDone is always sent.
        if (e.kind == ElementKind::Field && !e.field.isEmpty())
            id = m_model->addField(*band, e.field, e.rect.topLeft());
        else
            id = m_model->addElement(*band, e);
        m_prototype.reset();
        setCursor(Qt::ArrowCursor);
        if (id)
            emit elementInserted(id);
        emit insertDone();
        return;
    }
    // The handle is tested before element hits because it sits on the selected element's corner
    // and reaches past it.
    if (onResizeHandle(pos)) {
        m_drag = Drag::Resize;
        return;
    }
    const auto band = bandAt(pos);
    if (band) {
        const QRect r = bandRect(*band);
        const int id = m_model->elementAt(
            *band, QPointF((pos.x() - r.left()) / pxPerMm(), (pos.y() - r.top()) / pxPerMm()));
        if (id) {
            // Without Shift or Ctrl, clicking an element that is already selected keeps the whole
            // selection, so all of it can be dragged together. A move starts only if the element
            // is still selected after select runs.
            const bool add = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
            if (add)
                m_model->select(id, true);
            else if (!m_model->selection().contains(id))
                m_model->select(id);
            if (m_model->selection().contains(id))
                m_drag = Drag::Move;
            return;
        }
    }
    // Band edges are tested only when no element was hit; a click on empty space clears the
    // selection.
    if (const auto edge = bandEdgeAt(pos)) {
        m_drag = Drag::BandHeight;
        m_dragBand = *edge;
        return;
    }
    m_model->clearSelection();
}

void DesignerCanvas::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (m_drag == Drag::None) {
        // In insert mode the cross cursor set by setInsertKind is left alone.
        if (m_prototype)
            return;
        setCursor(onResizeHandle(pos) ? Qt::SizeFDiagCursor
                  : bandEdgeAt(pos)   ? Qt::SizeVerCursor
                                      : Qt::ArrowCursor);
        return;
    }
    m_dragOffset = pos - m_pressPos;
    // A band-height drag keeps only the vertical offset.
    if (m_drag == Drag::BandHeight)
        m_dragOffset.setX(0);
    update();
}

void DesignerCanvas::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_drag == Drag::None)
        return;
    const Drag drag = m_drag;
    m_drag = Drag::None;
    const QPoint pos = event->position().toPoint();
    const QPoint offset = pos - m_pressPos;
    m_dragOffset = QPoint();
    // A release within 3 pixels of the press counts as a plain click and changes nothing.
    if (offset.manhattanLength() < 3) {
        update();
        return;
    }
    // The offset is converted to millimetres and snapped: 19 px at 3.78 px/mm is 5.03 mm, which
    // becomes 5.0.
    const QPointF mm(snap(offset.x() / pxPerMm()), snap(offset.y() / pxPerMm()));
    switch (drag) {
    case Drag::Move: {
        const QList<int> sel = m_model->selection();
        const auto from = m_model->find(sel.first());
        const auto to = bandAt(pos);
        // Only a single element can cross into another band. Its new y is its pixel top in the
        // source band plus the vertical offset, measured from the target band's top. Any other
        // move shifts the whole selection by mm within its bands.
        if (sel.size() == 1 && from && to && !(from->band == *to)) {
            const QRectF r = m_model->element(sel.first())->rect;
            const QRect target = bandRect(*to);
            const QRect source = bandRect(from->band);
            const QPointF topLeft(
                snap(r.x() + mm.x()),
                snap((source.top() + r.y() * pxPerMm() + offset.y() - target.top()) / pxPerMm()));
            m_model->moveElementTo(sel.first(), *to, topLeft);
        } else {
            m_model->moveSelection(mm);
        }
        break;
    }
    case Drag::Resize:
        m_model->resizeSelection(QSizeF(mm.x(), mm.y()));
        break;
    case Drag::BandHeight: {
        const ReportBand *b = m_model->layout().band(m_dragBand);
        // The new height is the old one plus the vertical delta, passed to the model.
        if (b)
            m_model->setBandHeight(m_dragBand, b->height + mm.y());
        break;
    }
    case Drag::None:
        break;
    }
    update();
}

void DesignerCanvas::keyPressEvent(QKeyEvent *event)
{
    const bool resize = event->modifiers() & Qt::ShiftModifier;
    // Arrows move by 1 mm, or 0.1 mm with Ctrl; with Shift they resize the selection instead.
    const double step = event->modifiers() & Qt::ControlModifier ? 0.1 : 1.0;
    QPointF d;
    switch (event->key()) {
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        m_model->deleteSelection();
        return;
    case Qt::Key_Escape:
        // Escape first cancels a pending insert, and only otherwise clears the selection.
        if (m_prototype) {
            m_prototype.reset();
            setCursor(Qt::ArrowCursor);
            emit insertDone();
        } else {
            m_model->clearSelection();
        }
        return;
    case Qt::Key_Left:
        d = QPointF(-step, 0);
        break;
    case Qt::Key_Right:
        d = QPointF(step, 0);
        break;
    case Qt::Key_Up:
        d = QPointF(0, -step);
        break;
    case Qt::Key_Down:
        d = QPointF(0, step);
        break;
    default:
        // Keys not handled here go to QWidget so parent widgets can still see them.
        QWidget::keyPressEvent(event);
        return;
    }
    if (resize)
        m_model->resizeSelection(QSizeF(d.x(), d.y()));
    else
        m_model->moveSelection(d);
}

} // namespace kv::report
