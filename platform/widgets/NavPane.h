#pragma once
// The navigation pane: a column of collapsible groups, each a list of links. A link either
// follows an action (caption, icon, hint, enabled and visible state) or stands on its own with a
// caption, an icon, a hint and an integer tag (recent items).

#include <QAction>
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>

class QLabel;
class QVBoxLayout;

namespace kv
{

class NavGroup;

class NavItem : public QToolButton
{
    Q_OBJECT
public:
    explicit NavItem(QWidget *parent = nullptr);
    void setTag(qint64 tag) { m_tag = tag; }
    qint64 tag() const { return m_tag; }
    QAction *boundAction() const { return defaultAction(); }
    // The pane may be narrower than the caption: the text is cut, the pane never clipped.
    QSize minimumSizeHint() const override;
    // The width that shows the icon and the whole caption.
    int fittingWidth() const;

protected:
    // Icon and text on the left, the text cut with "…" when the pane is narrow.
    void paintEvent(QPaintEvent *event) override;

private:
    qint64 m_tag = 0;
};

class NavGroup : public QWidget
{
    Q_OBJECT
public:
    explicit NavGroup(const QString &caption, QWidget *parent = nullptr);

    void setCaption(const QString &caption);
    QString caption() const;
    void setIcon(const QIcon &icon);
    void setExpanded(bool expanded);
    bool isExpanded() const { return m_expanded; }

    // A link that follows the action; appended at the end.
    NavItem *addActionItem(QAction *action);
    // A link of its own, inserted at position pos (-1: at the end).
    NavItem *insertItem(int pos, const QString &caption, const QIcon &icon, const QString &hint,
                        qint64 tag);
    void moveItem(NavItem *item, int pos);
    void removeItem(NavItem *item); // deletes it
    void removeItemsOf(const QList<QAction *> &actions);
    void clear();
    int count() const { return int(m_items.size()); }
    NavItem *item(int i) const { return m_items.value(i); }
    QList<NavItem *> items() const { return m_items; }
    // Free text shown under the links (the activity summary).
    void setText(const QString &text);
    QString text() const;
    // The width the caption bar and the links need to show their texts whole.
    int fittingWidth() const;

signals:
    void expandedChanged(bool expanded);

private:
    void relayout();
    QToolButton *m_header = nullptr;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_bodyLayout = nullptr;
    QLabel *m_text = nullptr;
    QList<NavItem *> m_items;
    bool m_expanded = true;
};

class NavPane : public QScrollArea
{
    Q_OBJECT
public:
    explicit NavPane(QWidget *parent = nullptr);
    NavGroup *addGroup(const QString &caption);
    QList<NavGroup *> groups() const { return m_groups; }
    QSize sizeHint() const override { return {150, 300}; }
    // The width at which every group's caption and every link the pane holds now shows whole,
    // room for the scroll bar included.
    int fittingWidth() const;

private:
    QWidget *m_content = nullptr;
    QVBoxLayout *m_layout = nullptr;
    QList<NavGroup *> m_groups;
};

} // namespace kv
