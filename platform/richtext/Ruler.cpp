/*
 * Draws a ruler strip that shows the editor's page in millimetres, with both margins shaded and a
 * marker on each, and lets a left-button drag move either margin. Every position is worked out
 * again on each call from the editor's page-left pixel, its pixels per millimetre, its left margin
 * in pixels and its column width, and from the document's page layout. No layout is cached. A
 * press picks a marker, and each later move writes a new margin into the document. The release
 * writes a final one. Hover updates the cursor and the status tip, and tooltip events show a short
 * hint.
 */
#include "platform/richtext/Ruler.h"

#include "platform/richtext/RichDocument.h"
#include "platform/richtext/RichTextEdit.h"
#include "platform/richtext/RichTexts.h"

#include "platform/core/Hints.h"

#include <QCoreApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPageLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStatusTipEvent>
#include <QTextDocument>
#include <QToolTip>

#include <cmath>

namespace kv
{

namespace
{

constexpr double kGrab = 5; // pixels either side of a marker that pick it up

// fullRect is the whole sheet, margins included, in its current orientation, so it gives the
// drag's outer limit.
double pageWidthMm(const RichDocument &doc)
{
    return doc.pageLayout().fullRect(QPageLayout::Millimeter).width();
}

// Half millimetres are as fine as a drag on screen can tell.
double roundedMm(double mm)
{
    // Doubling, rounding and halving snaps to the nearest 0.5 mm. For example, 23.3 becomes 46.6,
    // then 47, then 23.5.
    return std::round(mm * 2) / 2;
}

// An empty string for Marker::None lets callers clear the status tip and hide the tooltip.
QString markerHint(Ruler::Marker m)
{
    return m == Ruler::Marker::Left    ? RichTexts::text(RichTexts::Text::RulerLeftMargin)
           : m == Ruler::Marker::Right ? RichTexts::text(RichTexts::Text::RulerRightMargin)
                                       : QString();
}

} // namespace

Ruler::Ruler(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(Height);
    // Mouse tracking delivers move events with no button held, which the hover cursor and status
    // hint need.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize Ruler::sizeHint() const
{
    return {RichTextEdit::TextWidth, Height};
}

void Ruler::setEditor(RichTextEdit *editor)
{
    // Cuts every connection from the previous editor to this ruler so its signals stop repainting
    // a ruler that no longer shows it.
    if (m_editor)
        disconnect(m_editor, nullptr, this, nullptr);
    m_editor = editor;
    if (editor) {
        connect(editor, &QTextEdit::textChanged, this, qOverload<>(&QWidget::update));
        connect(editor->horizontalScrollBar(), &QScrollBar::valueChanged, this,
                qOverload<>(&QWidget::update));
        // Clearing the pointer when the editor dies makes every later paint or mouse event take
        // its no-editor path.
        connect(editor, &QObject::destroyed, this, [this] { m_editor = nullptr; });
    }
    update();
}

double Ruler::pixelsPerMm() const
{
    // With no editor, 1.0 only keeps the divisions in dragTo finite.
    return m_editor ? m_editor->pixelsPerMm() : 1.0;
}

double Ruler::pageLeft() const
{
    if (!m_editor)
        return 0;
    // Going through global coordinates turns the editor's page edge into a ruler x whatever
    // widgets lie between the two.
    return mapFromGlobal(m_editor->mapToGlobal(QPoint(m_editor->pageLeftX(), 0))).x();
}

double Ruler::leftMarginX() const
{
    return m_editor ? pageLeft() + m_editor->leftMarginPixels() : 0;
}

double Ruler::rightMarginX() const
{
    return m_editor ? leftMarginX() + m_editor->columnWidth() : 0;
}

// Picks the nearer marker within kGrab pixels, and a tie goes to Left. For example, with markers
// at 100 and 103 and x at 102, the left one is 2 away and the right one 1, so the result is Right.
Ruler::Marker Ruler::markerAt(double x) const
{
    if (!m_editor || !m_editor->richDocument())
        return Marker::None;
    const double left = std::abs(x - leftMarginX());
    const double right = std::abs(x - rightMarginX());
    if (std::min(left, right) > kGrab)
        return Marker::None;
    return left <= right ? Marker::Left : Marker::Right;
}

void Ruler::dragTo(double x)
{
    RichDocument *doc = m_editor ? m_editor->richDocument() : nullptr;
    if (!doc || m_dragging == Marker::None)
        return;
    QPageLayout layout = doc->pageLayout();
    QMarginsF margins = layout.margins(QPageLayout::Millimeter);
    const double width = pageWidthMm(*doc);
    // Pointer position as millimetres from the page's left edge. With pageLeft 50, 4 px/mm and x
    // 130, that is 20 mm.
    const double atMm = (x - pageLeft()) / pixelsPerMm();
    if (m_dragging == Marker::Left) {
        // Each margin may grow only until MinTextWidthMm of text is left beside the other one. For
        // example, on a 210 mm page with a right margin of 20, the left margin can go up to 170.
        const double most = std::max(width - margins.right() - MinTextWidthMm, 0.0);
        margins.setLeft(std::clamp(roundedMm(atMm), 0.0, most));
    } else {
        const double most = std::max(width - margins.left() - MinTextWidthMm, 0.0);
        // The right margin is measured back from the page's right edge. With width 210 and atMm
        // 190, it becomes 20.
        margins.setRight(std::clamp(roundedMm(width - atMm), 0.0, most));
    }
    // Stops when the rounded margins are unchanged or QPageLayout refuses them, so small moves
    // neither mark the document modified nor emit a signal.
    if (margins == layout.margins(QPageLayout::Millimeter) || !layout.setMargins(margins))
        return;
    // The layout goes into the document first, and only then is the editor told to re-wrap to it
    // and listeners told of the change.
    doc->setPageLayout(layout);
    doc->document()->setModified(true);
    m_editor->syncPageMargins();
    update();
    emit marginsChanged();
}

void Ruler::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Becomes None when the press misses both markers, so no drag begins.
    m_dragging = markerAt(event->position().x());
}

void Ruler::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging != Marker::None) {
        // While dragging, each move applies the margin at once, and the cursor and hint stay as
        // they were at the press.
        dragTo(event->position().x());
        return;
    }
    const Marker over = markerAt(event->position().x());
    setCursor(over == Marker::None ? Qt::ArrowCursor : Qt::SizeHorCursor);
    // The status bar tells what the marker under the pointer does.
    if (over != m_hovered) {
        // The status tip is sent only when the hovered marker changes, not on every move.
        m_hovered = over;
        QStatusTipEvent tip(longHint(markerHint(over)));
        QCoreApplication::sendEvent(this, &tip);
    }
}

void Ruler::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_dragging != Marker::None && event->button() == Qt::LeftButton) {
        // The release position is applied once more before the drag ends.
        dragTo(event->position().x());
        m_dragging = Marker::None;
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

bool Ruler::event(QEvent *event)
{
    // Leaving the ruler clears a status hint left by a marker.
    if (event->type() == QEvent::Leave && m_hovered != Marker::None) {
        m_hovered = Marker::None;
        QStatusTipEvent tip{QString()};
        QCoreApplication::sendEvent(this, &tip);
    }
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QString hint = markerHint(markerAt(help->pos().x()));
        if (hint.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), shortHint(hint), this);
        }
        // A tooltip event is handled here in both cases. The base class never sees it.
        return true;
    }
    return QWidget::event(event);
}

void Ruler::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The background is filled even without a document, so an unattached ruler paints blank.
    p.fillRect(rect(), palette().window());
    const RichDocument *doc = m_editor ? m_editor->richDocument() : nullptr;
    if (!doc)
        return;
    const double scale = pixelsPerMm();
    const double widthMm = pageWidthMm(*doc);
    const double x0 = pageLeft();
    const double left = leftMarginX(), right = rightMarginX();
    // The page band is inset 3 px from the top and 4 px from the bottom, and its width is the page
    // width at the editor's scale.
    const QRectF band(x0, 3, widthMm * scale, height() - 7);

    // The margins shaded, the text white, as on the page.
    const QColor shade = palette().color(QPalette::Mid);
    p.fillRect(QRectF(band.left(), band.top(), left - band.left(), band.height()), shade);
    p.fillRect(QRectF(left, band.top(), right - left, band.height()), Qt::white);
    p.fillRect(QRectF(right, band.top(), band.right() - right, band.height()), shade);
    p.setPen(palette().color(QPalette::Dark));
    p.drawRect(band);

    // Centimetres from the page's left edge; half centimetres, and millimetres when there is room,
    // between them.
    QFont small = font();
    small.setPixelSize(10);
    p.setFont(small);
    p.setPen(palette().color(QPalette::WindowText));
    // Truncating the width and starting at 1 puts no mark on the page's two edges.
    const int mm = int(widthMm);
    for (int i = 1; i < mm; ++i) {
        const double x = x0 + i * scale;
        // Ticks scrolled outside the widget are skipped.
        if (x < 0 || x > width())
            continue;
        // Every 10 mm shows a centimetre number (i = 30 draws "3"), and every 5 mm a longer tick.
        // Single millimetres are drawn only at 5 px/mm or more.
        if (i % 10 == 0) {
            p.drawText(QRectF(x - 10, band.top(), 20, band.height()), Qt::AlignCenter,
                       QString::number(i / 10));
        } else if (i % 5 == 0) {
            p.drawLine(QPointF(x, band.center().y() - 3), QPointF(x, band.center().y() + 3));
        } else if (scale >= 5) {
            p.drawLine(QPointF(x, band.center().y() - 1), QPointF(x, band.center().y() + 1));
        }
    }

    // A marker on each margin, pointing up into the ruler.
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(palette().color(QPalette::Shadow));
    p.setBrush(palette().color(QPalette::Button));
    // Each marker is a triangle 12 px wide at the base, with its apex 9 px above the bottom edge,
    // centred on the margin's x.
    for (const double x : {left, right}) {
        QPainterPath marker;
        marker.moveTo(x, height() - 9);
        marker.lineTo(x + 6, height() - 1);
        marker.lineTo(x - 6, height() - 1);
        marker.closeSubpath();
        p.drawPath(marker);
    }
}

} // namespace kv
