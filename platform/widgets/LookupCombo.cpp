#include "platform/widgets/LookupCombo.h"

#include "platform/data/Connection.h"
#include "platform/widgets/DataControls.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QWindow>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QScreen>
#include <QScrollBar>
#include <QStringListModel>
#include <QVBoxLayout>
#include <algorithm>

namespace kv
{

LookupCombo::LookupCombo(QWidget *parent) : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr); // no text completed behind the user's back
    // The drop-down's own matching on Return and on leaving would take the first of several
    // items with the same text: here only the field decides what a text names.
    disconnect(lineEdit(), SIGNAL(returnPressed()), this, SLOT(_q_returnPressed()));
    disconnect(lineEdit(), SIGNAL(editingFinished()), this, SLOT(_q_editingFinished()));
    connect(lineEdit(), &QLineEdit::textEdited, this, &LookupCombo::narrow);
    connect(lineEdit(), &QLineEdit::textChanged, this, [this] { m_toldValid = false; });
    QAbstractItemModel *items = model();
    const auto stale = [this] { m_keysValid = false; };
    connect(items, &QAbstractItemModel::rowsInserted, this, stale);
    connect(items, &QAbstractItemModel::rowsRemoved, this, stale);
    connect(items, &QAbstractItemModel::modelReset, this, stale);
    connect(items, &QAbstractItemModel::dataChanged, this, stale);
    connect(items, &QAbstractItemModel::layoutChanged, this, stale);
}

LookupCombo::~LookupCombo() = default;

void LookupCombo::ensureKeys() const
{
    if (m_keysValid && int(m_keys.size()) == count())
        return;
    m_keys.resize(std::size_t(count()));
    for (int i = 0; i < count(); ++i)
        m_keys[std::size_t(i)] = data::searchKey(itemText(i));
    m_keysValid = true;
}

std::vector<int> LookupCombo::matchingItems(const QString &text) const
{
    ensureKeys();
    const QString key = data::searchKey(text);
    std::vector<int> out;
    for (int i = 0; i < int(m_keys.size()); ++i)
        if (key.isEmpty() || m_keys[std::size_t(i)].contains(key))
            out.push_back(i);
    return out;
}

int LookupCombo::namedItem(const QString &text) const
{
    ensureKeys();
    const QString key = data::searchKey(text);
    if (key.isEmpty())
        return -1;
    // An item's whole text names it, unless several items have that text.
    int exact = -1;
    int exactCount = 0;
    for (int i = 0; i < int(m_keys.size()); ++i)
        if (m_keys[std::size_t(i)] == key) {
            exact = i;
            ++exactCount;
        }
    if (exactCount == 1)
        return exact;
    if (exactCount > 1)
        return -1;
    // Part of a text names the one item that holds it.
    const std::vector<int> matches = matchingItems(text);
    return matches.size() == 1 ? matches.front() : -1;
}

bool LookupCombo::isListOpen() const
{
    return m_popup && m_popup->isVisible();
}

bool LookupCombo::showsChosen() const
{
    const QString typed = lineEdit()->text();
    return currentIndex() >= 0 ? typed == itemText(currentIndex()) : typed.isEmpty();
}

void LookupCombo::showChosen()
{
    lineEdit()->setText(currentIndex() >= 0 ? itemText(currentIndex()) : QString());
}

void LookupCombo::take(int item)
{
    m_picked = false;
    hidePopup();
    setCurrentIndex(item);
    showChosen(); // also when the item was the one chosen before
    emit activated(item);
}

void LookupCombo::narrow(const QString &text)
{
    m_picked = false;
    const std::vector<int> items = matchingItems(text);
    if (items.empty()) {
        hidePopup();
        return;
    }
    openList(items, -1);
}

void LookupCombo::openList(const std::vector<int> &items, int highlighted)
{
    if (items.empty()) {
        hidePopup();
        return;
    }
    if (!m_popup) {
        m_popup = new QFrame(this, Qt::Popup);
        m_popup->setFrameShape(QFrame::StyledPanel);
        auto *lay = new QVBoxLayout(m_popup);
        lay->setContentsMargins(1, 1, 1, 1);
        m_list = new QListView(m_popup);
        m_listModel = new QStringListModel(m_list);
        m_list->setModel(m_listModel);
        m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
        m_list->setSelectionMode(QAbstractItemView::SingleSelection);
        m_list->setUniformItemSizes(true);
        m_list->setFocusPolicy(Qt::StrongFocus);
        m_list->setMinimumSize(1, 1); // as high as its rows, even one
        lay->addWidget(m_list);
        m_list->installEventFilter(this);
        m_popup->installEventFilter(this);
        connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) {
            if (index.isValid() && index.row() < int(m_shown.size()))
                take(m_shown[std::size_t(index.row())]);
        });
    }
    m_shown = items;
    QStringList texts;
    texts.reserve(qsizetype(items.size()));
    for (int i : items)
        texts << itemText(i);
    m_listModel->setStringList(texts);
    const auto at = std::find(m_shown.begin(), m_shown.end(), highlighted);
    if (highlighted >= 0 && at != m_shown.end()) {
        const QModelIndex index = m_listModel->index(int(at - m_shown.begin()));
        m_list->setCurrentIndex(index);
        m_list->scrollTo(index, QAbstractItemView::PositionAtCenter);
    } else {
        // Nothing highlighted: Return takes only what the text names.
        m_list->selectionModel()->clear();
        m_list->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        m_list->scrollToTop();
    }
    const int rows = std::min<int>(int(items.size()), std::max(1, maxVisibleItems()));
    const auto place = [this, rows] {
        // The rows' height as the list draws them, once it has drawn; an estimate before.
        const int drawn = m_list->visualRect(m_listModel->index(0)).height();
        const int rowHeight =
            drawn > 0 ? drawn : std::max(m_list->sizeHintForRow(0), fontMetrics().height() + 2);
        // The rows, the list's frame, the margins of 1 and the popup's own frame.
        const QSize size(std::max(width(), 200), rows * rowHeight + 2 * m_list->frameWidth() +
                                                     2 + 2 * m_popup->frameWidth());
        m_popup->setFixedSize(size);
        QPoint pos = mapToGlobal(QPoint(0, height()));
        if (const QScreen *s = screen()) {
            const QRect avail = s->availableGeometry();
            if (pos.y() + size.height() > avail.bottom())
                pos.setY(mapToGlobal(QPoint(0, 0)).y() - size.height());
            pos.setX(std::max(avail.left(), std::min(pos.x(), avail.right() - size.width())));
        }
        m_popup->move(pos);
    };
    place();
    if (!m_popup->isVisible()) {
        m_popup->show();
        m_list->setFocus();
    }
    place(); // again with the rows' drawn height
}

void LookupCombo::moveHighlight(int step)
{
    if (!isListOpen() || m_shown.empty())
        return;
    const int last = int(m_shown.size()) - 1;
    const int row = m_list->currentIndex().row();
    const int next = row < 0 ? (step > 0 ? 0 : last) : std::clamp(row + step, 0, last);
    m_list->setCurrentIndex(m_listModel->index(next));
    m_picked = true;
}

void LookupCombo::showPopup()
{
    if (!isEnabled())
        return;
    if (showsChosen()) {
        // Opened on every item, the chosen one highlighted.
        std::vector<int> all(static_cast<std::size_t>(count()));
        for (int i = 0; i < count(); ++i)
            all[std::size_t(i)] = i;
        openList(all, currentIndex());
        m_picked = currentIndex() >= 0;
    } else {
        m_picked = false;
        openList(matchingItems(lineEdit()->text()), -1);
    }
}

void LookupCombo::hidePopup()
{
    if (!m_popup || !m_popup->isVisible())
        return;
    m_popup->hide();
    // The keys come back to the field's window (not every platform gives them back itself).
    QWindow *own = window()->windowHandle();
    if (own && own->isVisible() && QGuiApplication::focusWindow() != own)
        own->requestActivate();
}

bool LookupCombo::takeTyped()
{
    if (isListOpen() && m_picked) {
        const int row = m_list->currentIndex().row();
        if (row >= 0 && row < int(m_shown.size())) {
            take(m_shown[std::size_t(row)]);
            return true;
        }
    }
    if (showsChosen()) {
        hidePopup();
        return true;
    }
    const QString typed = lineEdit()->text();
    const int named = namedItem(typed);
    if (named >= 0) {
        take(named);
        return true;
    }
    m_picked = false;
    const std::vector<int> items = matchingItems(typed);
    if (items.empty()) {
        hidePopup();
        refuse(m_noMatch.arg(typed));
    } else {
        openList(items, -1);
    }
    return false;
}

bool LookupCombo::commitText()
{
    hidePopup();
    if (showsChosen())
        return true;
    const QString typed = lineEdit()->text();
    if (typed.isEmpty()) {
        if (m_required) {
            // Emptied, it stays empty to be filled: the item chosen before is not taken back.
            refuse(m_empty);
            return false;
        }
        setCurrentIndex(-1);
        emit activated(-1);
        return true;
    }
    const int named = namedItem(typed);
    if (named >= 0) {
        take(named);
        return true;
    }
    // The text stays as typed, to be mended: the item chosen before is not taken in its place.
    const bool several = matchingItems(typed).size() > 1;
    refuse((several ? m_several : m_noMatch).arg(typed));
    return false;
}

void LookupCombo::refuse(const QString &message)
{
    const QString typed = lineEdit()->text();
    if (m_toldValid && m_told == typed)
        return;
    m_told = typed;
    m_toldValid = true;
    // The field named first, so that a message that goes on ("…: elija uno de la lista") reads
    // whole.
    if (typed.isEmpty()) {
        reportInputError(fieldMessage(message, this, QStringLiteral("en")));
        return;
    }
    const QString label = controlLabel(this);
    reportInputError(label.isEmpty() ? message
                                     : QStringLiteral("En el campo %1, %2").arg(label, message));
}

void LookupCombo::focusInEvent(QFocusEvent *e)
{
    // Back in the field from elsewhere (not from its own list): left again, a refusal is told
    // again.
    if (e->reason() != Qt::PopupFocusReason && e->reason() != Qt::ActiveWindowFocusReason)
        m_toldValid = false;
    QComboBox::focusInEvent(e);
}

void LookupCombo::keyPressEvent(QKeyEvent *e)
{
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!isListOpen() && showsChosen()) {
            e->ignore(); // nothing typed: Return is the window's (its default button)
            return;
        }
        takeTyped();
        e->accept();
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // The arrows open the list: they never change the item by themselves.
        if (!(e->modifiers() & Qt::ControlModifier)) {
            showPopup();
            e->accept();
            return;
        }
        break;
    case Qt::Key_Escape:
        if (!showsChosen()) {
            showChosen(); // the typing undone; a second Escape is the window's
            e->accept();
            return;
        }
        e->ignore();
        return;
    default:
        break;
    }
    QComboBox::keyPressEvent(e);
}

void LookupCombo::focusOutEvent(QFocusEvent *e)
{
    // The list opening, or another window activated, is not leaving the field.
    if (e->reason() != Qt::PopupFocusReason && e->reason() != Qt::ActiveWindowFocusReason &&
        !isListOpen())
        commitText();
    QComboBox::focusOutEvent(e);
}

void LookupCombo::wheelEvent(QWheelEvent *e)
{
    e->ignore(); // the wheel scrolls the window, never the item
}

bool LookupCombo::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == m_list || watched == m_popup) && event->type() == QEvent::KeyPress) {
        auto *ke = static_cast<QKeyEvent *>(event);
        if (!isListOpen()) {
            // A key still sent to the list just closed is the field's.
            QCoreApplication::sendEvent(this, ke);
            return true;
        }
        const bool alt = ke->modifiers() & Qt::AltModifier;
        switch (ke->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
            if (alt) {
                hidePopup();
                return true;
            }
            moveHighlight(ke->key() == Qt::Key_Up ? -1 : 1);
            return true;
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            moveHighlight((ke->key() == Qt::Key_PageUp ? -1 : 1) * std::max(1, maxVisibleItems()));
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            takeTyped();
            return true;
        case Qt::Key_Escape:
        case Qt::Key_F4:
            hidePopup(); // only the list
            return true;
        case Qt::Key_Tab:
        case Qt::Key_Backtab: {
            // Leaving with the list open: what the pick or the text names is taken first.
            if (m_picked && m_list->currentIndex().isValid())
                take(m_shown[std::size_t(m_list->currentIndex().row())]);
            else
                commitText();
            hidePopup();
            QKeyEvent tab(QEvent::KeyPress, ke->key(), ke->modifiers(), ke->text());
            QCoreApplication::sendEvent(this, &tab);
            return true;
        }
        default:
            // Typing goes on into the field, which narrows the list again.
            QCoreApplication::sendEvent(lineEdit(), ke);
            return true;
        }
    }
    return QComboBox::eventFilter(watched, event);
}

} // namespace kv
