/*
 * Builds a side navigation pane of collapsible groups of link-like entries inside a vertical
 * scroll area. NavItem is a tool button painted as a hyperlink, bound either to a QAction or to a
 * caption, icon, hint and tag; NavGroup holds a bold caption bar that toggles a white body
 * containing its items in m_items order followed by an optional wrapped text; NavPane stacks
 * groups above a stretch. Each class offers fittingWidth, which adds up margins and text widths
 * bottom-up so the pane can be sized to show every caption whole, while minimum size hints let it
 * shrink with captions cut by "…".
 */
#include "platform/widgets/NavPane.h"

#include "platform/core/SpanishFormat.h"

#include <algorithm>

#include <QAction>
#include <QLabel>
#include <QScrollBar>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QVBoxLayout>

namespace kv
{

NavItem::NavItem(QWidget *parent) : QToolButton(parent)
{
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(QStringLiteral("QToolButton { text-align: left; border: none; padding: 2px; }"
                                 "QToolButton:hover { color: #0a3cb4; text-decoration: underline; }"
                                 "QToolButton:disabled { color: silver; }"));
}

// The styled button is drawn with text and icon removed so that only its frame and hover state
// come from the style; the icon and caption are then painted by hand.
void NavItem::paintEvent(QPaintEvent *)
{
    QStylePainter p(this);
    QStyleOptionToolButton opt;
    initStyleOption(&opt);
    opt.text.clear();
    opt.icon = QIcon();
    p.drawComplexControl(QStyle::CC_ToolButton, opt);

    // 4 px on the left and 2 px on the right, the margins kItemMargins stands for in fittingWidth.
    QRect r = rect().adjusted(4, 0, -2, 0);
    if (!icon().isNull()) {
        const QSize sz = iconSize();
        icon().paint(&p, QRect(r.left(), (height() - sz.height()) / 2, sz.width(), sz.height()),
                     Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
        r.setLeft(r.left() + sz.width() + 4);
    }
    QFont f = font();
    // The underline, like the blue pen, appears only while the mouse is over an enabled item,
    // giving the hyperlink look.
    f.setUnderline(isEnabled() && underMouse());
    p.setFont(f);
    p.setPen(!isEnabled()   ? QColor(Qt::gray)
             : underMouse() ? QColor(0x0a, 0x3c, 0xb4)
                            : palette().color(QPalette::ButtonText));
    const QString t = QFontMetrics(f).elidedText(text(), Qt::ElideRight, r.width());
    // The full caption becomes the tooltip only when it had to be cut, and the tooltip is cleared
    // otherwise.
    setToolTip(t == text() ? QString() : text());
    p.drawText(r, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, t);
}

QSize NavItem::minimumSizeHint() const
{
    // Only the icon plus a little text room is demanded, so the pane can shrink and captions are
    // elided instead of forcing width.
    return {iconSize().width() + 16, sizeHint().height()};
}

namespace
{
// The margins around the caption of a link (paintEvent) and its icon's place beside it.
constexpr int kItemMargins = 4 + 2;
constexpr int kIconGap = 4;
} // namespace

int NavItem::fittingWidth() const
{
    QFont f = font();
    // Measured underlined, as under the mouse, so the width still fits when the item is hovered.
    f.setUnderline(true); // as under the mouse
    const int icon = this->icon().isNull() ? 0 : iconSize().width() + kIconGap;
    // E.g. no icon and a caption 80 px wide give 6 + 0 + 80 + 1 = 87.
    return kItemMargins + icon + QFontMetrics(f).horizontalAdvance(text()) + 1;
}

namespace
{

// A group's caption bar: bold caption cut with "…" when the pane is narrower than the caption.
class NavGroupHeader : public QToolButton
{
public:
    using QToolButton::QToolButton;
    // A fixed small minimum lets the caption bar shrink with the pane; the caption is then elided
    // in paintEvent.
    QSize minimumSizeHint() const override { return {40, sizeHint().height()}; }

    // The width at which the caption shows whole.
    int fittingWidth() const
    {
        QStyleOptionToolButton opt;
        initStyleOption(&opt);
        // Everything outside the caption's room stays the same as the button widens, so adding the
        // text's width gives the fit, e.g. width 200, room 150, text 170 give 221, where the room
        // becomes 171.
        return width() - room(opt) + QFontMetrics(boldFont()).horizontalAdvance(text()) + 1;
    }

protected:
    QFont boldFont() const
    {
        QFont f = font();
        f.setBold(true);
        return f;
    }
    // The room the caption has beside the arrow.
    int room(const QStyleOptionToolButton &opt) const
    {
        const QRect content =
            style()->subControlRect(QStyle::CC_ToolButton, &opt, QStyle::SC_ToolButton, this);
        const int arrow = opt.arrowType == Qt::NoArrow ? 0 : opt.iconSize.width() + 4;
        // The arrow takes its icon width plus 4 px, and 8 px more is left as padding.
        return content.width() - arrow - 8;
    }
    void paintEvent(QPaintEvent *) override
    {
        QStylePainter p(this);
        QStyleOptionToolButton opt;
        initStyleOption(&opt);
        const QString cut =
            QFontMetrics(boldFont()).elidedText(text(), Qt::ElideRight, std::max(0, room(opt)));
        setToolTip(cut == text() ? QString() : text());
        opt.text = cut;
        p.drawComplexControl(QStyle::CC_ToolButton, opt);
    }
};

} // namespace

NavGroup::NavGroup(const QString &caption, QWidget *parent) : QWidget(parent)
{
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 4);
    lay->setSpacing(0);
    m_header = new NavGroupHeader(this);
    m_header->setText(caption);
    m_header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_header->setCheckable(true);
    // The group starts expanded, with the arrow pointing down to match.
    m_header->setChecked(true);
    m_header->setArrowType(Qt::DownArrow);
    m_header->setStyleSheet(QStringLiteral(
        "QToolButton { font-weight: bold; color: navy; text-align: left; padding: 3px;"
        " border: 1px solid #9db3d6; background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
        " stop:0 #e3ecfa, stop:1 #c4d5f0); }"));
    lay->addWidget(m_header);
    m_body = new QWidget(this);
    m_body->setAutoFillBackground(true);
    QPalette pal = m_body->palette();
    pal.setColor(QPalette::Window, Qt::white);
    m_body->setPalette(pal);
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(4, 2, 4, 2);
    m_bodyLayout->setSpacing(0);
    m_text = new QLabel(m_body);
    m_text->setWordWrap(true);
    m_text->hide();
    m_bodyLayout->addWidget(m_text);
    lay->addWidget(m_body);
    // Clicking the caption bar toggles the button, which drives expansion through setExpanded.
    connect(m_header, &QToolButton::toggled, this, &NavGroup::setExpanded);
}

void NavGroup::setCaption(const QString &caption)
{
    m_header->setText(caption);
}
QString NavGroup::caption() const
{
    return m_header->text();
}
void NavGroup::setIcon(const QIcon &icon)
{
    m_header->setIcon(icon);
}

void NavGroup::setExpanded(bool expanded)
{
    // Besides skipping needless work, this stops the loop: setChecked below emits toggled, which
    // calls back here with the value already stored.
    if (m_expanded == expanded)
        return;
    m_expanded = expanded;
    m_header->setChecked(expanded);
    m_header->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    // Hiding the body lets the layout collapse the group to its caption bar.
    m_body->setVisible(expanded);
    emit expandedChanged(expanded);
}

NavItem *NavGroup::addActionItem(QAction *action)
{
    auto *it = new NavItem(m_body);
    it->setDefaultAction(action);
    // A button follows its action's enabled state but not its visibility: the item does that.
    it->setVisible(action->isVisible());
    // The connection lives on the item, so it ends when the item is deleted.
    connect(action, &QAction::changed, it, [it, action] { it->setVisible(action->isVisible()); });
    m_items.append(it);
    relayout();
    return it;
}

NavItem *NavGroup::insertItem(int pos, const QString &caption, const QIcon &icon,
                              const QString &hint, qint64 tag)
{
    auto *it = new NavItem(m_body);
    it->setText(shownText(caption));
    it->setIcon(icon);
    it->setToolTip(shownText(hint));
    it->setTag(tag);
    // Any position out of range appends, e.g. -1 with 3 items places it at 3.
    if (pos < 0 || pos > m_items.size())
        pos = int(m_items.size());
    // Items are created in the body but only placed in the layout by relayout, which follows
    // m_items order.
    m_items.insert(pos, it);
    relayout();
    return it;
}

void NavGroup::moveItem(NavItem *item, int pos)
{
    const int from = int(m_items.indexOf(item));
    if (from < 0)
        return;
    // The target is clamped into the list, e.g. with 3 items a position of 10 moves the item to
    // the end, index 2.
    m_items.move(from, qBound(0, pos, int(m_items.size()) - 1));
    relayout();
}

void NavGroup::removeItem(NavItem *item)
{
    // Items not in this group are left alone; removed ones are deleted, so pointers to them must
    // not be kept.
    if (m_items.removeOne(item)) {
        m_bodyLayout->removeWidget(item);
        delete item;
    }
}

void NavGroup::removeItemsOf(const QList<QAction *> &actions)
{
    // Iterates over a copy because removeItem changes m_items.
    const auto copy = m_items;
    for (NavItem *it : copy)
        if (it->boundAction() && actions.contains(it->boundAction()))
            removeItem(it);
}

void NavGroup::clear()
{
    const auto copy = m_items;
    for (NavItem *it : copy)
        removeItem(it);
}

void NavGroup::setText(const QString &text)
{
    m_text->setText(text);
    // The label is hidden while empty so it takes no room in the body.
    m_text->setVisible(!text.isEmpty());
}

QString NavGroup::text() const
{
    return m_text->text();
}

int NavGroup::fittingWidth() const
{
    // The header's fitting width depends on the concrete header class, which is the only kind made
    // in the constructor.
    int w = static_cast<const NavGroupHeader *>(m_header)->fittingWidth();
    const QMargins body = m_bodyLayout->contentsMargins();
    for (const NavItem *it : m_items)
        w = std::max(w, body.left() + it->fittingWidth() + body.right());
    const QMargins own = layout()->contentsMargins();
    return own.left() + w + own.right();
}

void NavGroup::relayout()
{
    // All items are taken out and reinserted at the front in m_items order, which also keeps the
    // text label after them.
    for (NavItem *it : std::as_const(m_items))
        m_bodyLayout->removeWidget(it);
    for (int i = 0; i < m_items.size(); ++i)
        m_bodyLayout->insertWidget(i, m_items[i]);
}

NavPane::NavPane(QWidget *parent) : QScrollArea(parent)
{
    // The content follows the viewport's width, and with no horizontal bar long captions are
    // elided rather than scrolled.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::StyledPanel);
    m_content = new QWidget;
    m_content->setAutoFillBackground(true);
    QPalette pal = m_content->palette();
    pal.setColor(QPalette::Window, QColor(0xd6, 0xe2, 0xf5));
    m_content->setPalette(pal);
    m_layout = new QVBoxLayout(m_content);
    m_layout->setContentsMargins(4, 4, 4, 4);
    m_layout->setSpacing(6);
    // The stretch stays last, pushing the groups to the top of the pane.
    m_layout->addStretch(1);
    setWidget(m_content);
    // The pane may be made as narrow as wanted; fittingWidth says how wide it must be for nothing
    // to be cut.
    setMinimumWidth(0);
}

int NavPane::fittingWidth() const
{
    int w = 0;
    for (const NavGroup *g : m_groups)
        w = std::max(w, g->fittingWidth());
    const QMargins m = m_layout->contentsMargins();
    return m.left() + w + m.right() + 2 * frameWidth() +
           style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
}

NavGroup *NavPane::addGroup(const QString &caption)
{
    auto *g = new NavGroup(caption, m_content);
    // Inserted before the trailing stretch so groups keep their order and stay at the top.
    m_layout->insertWidget(m_layout->count() - 1, g);
    m_groups.append(g);
    return g;
}

} // namespace kv
