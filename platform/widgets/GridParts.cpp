/*
 * Draws the grid's two-row header and its per-column cell delegate. BandedHeader asks its caption
 * source for each section's band. The band height is added to sizeHint, and paintSection draws the
 * title below the band row. Above it, paintSection draws the caption of the whole run of visible
 * neighbours that share it, clipped to the section's own slice. GridColumnDelegate paints the
 * cell, optionally as a centred image, and adds the ellipsis button on the view's current cell. It
 * swallows clicks on that button and runs the column's callback on release; pick-list columns edit
 * in an editable combo.
 */
#include "platform/widgets/GridParts.h"

#include "platform/widgets/GridTexts.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyleOptionButton>
#include <QStyleOptionHeader>

namespace kv
{

// --- BandedHeader --------------------------------------------------------------------------

BandedHeader::BandedHeader(QWidget *parent) : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsClickable(true);
    setHighlightSections(true);
}

void BandedHeader::setBandSource(std::function<QString(int)> caption)
{
    m_caption = std::move(caption);
    if (!m_caption)
        return;
    // A header that gains or loses its band row changes height: let the view lay out again.
    headerDataChanged(Qt::Horizontal, 0, qMax(0, count() - 1));
    updateGeometry();
    viewport()->update();
}

// With no source set, every section has an empty caption and so counts as outside any band.
QString BandedHeader::captionOf(int logical) const
{
    return m_caption ? m_caption(logical) : QString();
}

bool BandedHeader::hasBands() const
{
    // Goes over every logical section, hidden ones included. bandHeight calls it, and sizeHint and
    // each paintSection call bandHeight, so each section painted repeats this scan.
    for (int l = 0; l < count(); ++l)
        if (!captionOf(l).isEmpty())
            return true;
    return false;
}

int BandedHeader::bandHeight() const
{
    // With a font height of 16, the band row is 24 pixels; sizeHint adds it to the base header's
    // height.
    return hasBands() ? fontMetrics().height() + 8 : 0;
}

QSize BandedHeader::sizeHint() const
{
    QSize s = QHeaderView::sizeHint();
    s.setHeight(s.height() + bandHeight());
    return s;
}

// Walks the sections in visual order and skips hidden ones. A section joins the previous run only
// when both have the same non-empty caption; each uncaptioned section is a run of its own. For
// example, captions "", "A", "A", "B" give ("", 0, 0), ("A", 1, 2) and ("B", 3, 3).
QList<BandedHeader::Run> BandedHeader::bandRuns() const
{
    QList<Run> runs;
    for (int v = 0; v < count(); ++v) {
        const int l = logicalIndex(v);
        if (isSectionHidden(l))
            continue;
        const QString cap = captionOf(l);
        if (!runs.isEmpty() && !cap.isEmpty() && runs.last().caption == cap) {
            runs.last().last = l;
            continue;
        }
        runs.append({cap, l, l});
    }
    return runs;
}

void BandedHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    const int bh = bandHeight();
    const QString cap = captionOf(logicalIndex);
    if (bh == 0 || cap.isEmpty()) {
        QHeaderView::paintSection(painter, rect, logicalIndex);
        return;
    }
    // The title keeps the lower part of the section, below the band row.
    QHeaderView::paintSection(painter, rect.adjusted(0, bh, 0, 0), logicalIndex);

    // The caption spans the visible neighbours of the same band; each section paints its own
    // slice of it, so scrolling and partial repaints stay right.
    int firstV = visualIndex(logicalIndex);
    int lastV = firstV;
    for (int v = firstV - 1; v >= 0; --v) {
        const int l = this->logicalIndex(v);
        if (isSectionHidden(l))
            continue;
        if (captionOf(l) != cap)
            break;
        firstV = v;
    }
    for (int v = lastV + 1; v < count(); ++v) {
        const int l = this->logicalIndex(v);
        if (isSectionHidden(l))
            continue;
        if (captionOf(l) != cap)
            break;
        lastV = v;
    }
    const int firstL = this->logicalIndex(firstV);
    const int lastL = this->logicalIndex(lastV);
    const int x1 = sectionViewportPosition(firstL);
    // The span covers the whole run in viewport coordinates, so it may reach beyond this section's
    // rect.
    const int x2 = sectionViewportPosition(lastL) + sectionSize(lastL);

    painter->save();
    // Each section in the run draws the same full-width caption but keeps only its own slice, so
    // the slices line up into one caption.
    painter->setClipRect(QRect(rect.left(), rect.top(), rect.width(), bh), Qt::IntersectClip);
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    opt.rect = QRect(x1, rect.top(), x2 - x1, bh);
    opt.section = logicalIndex;
    opt.text = cap;
    opt.textAlignment = Qt::AlignCenter;
    opt.position = QStyleOptionHeader::Middle;
    opt.state |= QStyle::State_Raised;
    if (isEnabled())
        opt.state |= QStyle::State_Enabled;
    style()->drawControl(QStyle::CE_Header, &opt, painter, this);
    painter->restore();
}

// --- GridColumnDelegate ---------------------------------------------------------------------

namespace
{

// The icon is drawn in the widget's button text colour and reads the current ellipsis text each
// time an editor is made, so a replaced text shows.
QIcon ellipsisIcon(const QWidget *w)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(w->palette().color(QPalette::ButtonText));
    p.drawText(pm.rect(), Qt::AlignCenter, GridTexts::text(GridTextId::Ellipsis));
    return QIcon(pm);
}

} // namespace

GridColumnDelegate::GridColumnDelegate(QAbstractItemView *view, ColumnBehaviour behaviour,
                                       QObject *parent)
    : QStyledItemDelegate(parent), m_view(view), m_behaviour(std::move(behaviour))
{
}

QRect GridColumnDelegate::buttonRect(const QRect &cell)
{
    // The button is the cell's height plus 2 wide, capped at the cell's width, and sits at the
    // right edge. A cell from x 100 to 199 that is 20 high gives a button from x 178, 22 wide.
    const int w = qMin(cell.width(), cell.height() + 2);
    return QRect(cell.right() - w + 1, cell.top(), w, cell.height());
}

bool GridColumnDelegate::showsButton(const QModelIndex &index) const
{
    // Only the view's current cell shows the button, and only while the view exists and the column
    // has an ellipsis callback.
    return m_behaviour.ellipsis && m_view && m_view->currentIndex() == index;
}

void GridColumnDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const
{
    const QWidget *w = option.widget;
    QStyle *style = w ? w->style() : nullptr;
    // The cell's background and selection are drawn with no text or decoration. The icon is then
    // centred on the whole cell at the decoration size, in its selected mode when the cell is
    // selected.
    if (m_behaviour.centredImage && style) {
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        const QIcon icon = opt.icon;
        const QSize size = opt.decorationSize;
        opt.icon = QIcon();
        opt.features &= ~QStyleOptionViewItem::HasDecoration;
        opt.text.clear();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, w);
        if (!icon.isNull())
            icon.paint(painter, QStyle::alignedRect(opt.direction, Qt::AlignCenter, size, opt.rect),
                       Qt::AlignCenter,
                       (opt.state & QStyle::State_Selected) ? QIcon::Selected : QIcon::Normal);
    } else {
        QStyledItemDelegate::paint(painter, option, index);
    }
    // The button is drawn last, over the cell's content.
    if (showsButton(index) && style) {
        QStyleOptionButton b;
        b.rect = buttonRect(option.rect);
        b.text = GridTexts::text(GridTextId::Ellipsis);
        b.state = QStyle::State_Enabled | QStyle::State_Raised;
        b.palette = option.palette;
        style->drawControl(QStyle::CE_PushButton, &b, painter, w);
    }
}

bool GridColumnDelegate::editorEvent(QEvent *event, QAbstractItemModel *model,
                                     const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (!event)
        return false;
    const auto type = event->type();
    // Press, release and double click with the left button inside the button are all consumed, so
    // the view neither edits nor selects on them. Only the release runs the callback, so it runs
    // once per click.
    if (showsButton(index) &&
        (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
         type == QEvent::MouseButtonDblClick)) {
        const auto *me = static_cast<QMouseEvent *>(event);
        if (me->button() == Qt::LeftButton &&
            buttonRect(option.rect).contains(me->position().toPoint())) {
            if (type == QEvent::MouseButtonRelease)
                m_behaviour.ellipsis(index.row());
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

QWidget *GridColumnDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                          const QModelIndex &index) const
{
    // An editable combo, so text outside the list can still be typed.
    if (!m_behaviour.pickList.isEmpty()) {
        auto *combo = new QComboBox(parent);
        combo->setEditable(true);
        combo->addItems(m_behaviour.pickList);
        return combo;
    }
    QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
    // Only line-edit editors get the button; other editors, such as the date and time fields, have
    // none.
    if (auto *line = qobject_cast<QLineEdit *>(editor); line && m_behaviour.ellipsis) {
        QAction *button = line->addAction(ellipsisIcon(line), QLineEdit::TrailingPosition);
        button->setToolTip(GridTexts::text(GridTextId::Ellipsis));
        const int row = index.row();
        // createEditor is const, but emitting the delegate's signals needs a non-const object.
        auto *self = const_cast<GridColumnDelegate *>(this);
        connect(button, &QAction::triggered, self, [self, line, row] {
            // The typed text is kept before the button's own work changes the row.
            emit self->commitData(line);
            // The editor is closed before the callback runs, with the row captured when the editor
            // was made.
            emit self->closeEditor(line);
            self->m_behaviour.ellipsis(row);
        });
    }
    return editor;
}

void GridColumnDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    // A combo from the standard editors in a column without a pick list is left to the base class.
    if (auto *combo = qobject_cast<QComboBox *>(editor); combo && !m_behaviour.pickList.isEmpty()) {
        combo->setCurrentText(index.data(Qt::EditRole).toString());
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void GridColumnDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                      const QModelIndex &index) const
{
    if (auto *combo = qobject_cast<QComboBox *>(editor); combo && !m_behaviour.pickList.isEmpty()) {
        // The combo's current text is stored even when it is not one of the listed values.
        model->setData(index, combo->currentText(), Qt::EditRole);
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

void GridColumnDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                              const QModelIndex &) const
{
    // The editor fills the whole cell rect, without the base class's adjustments for decoration or
    // check box.
    editor->setGeometry(option.rect);
}

} // namespace kv
