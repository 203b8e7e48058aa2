#include "platform/widgets/GridEditors.h"

#include "platform/widgets/DateField.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QItemEditorFactory>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyledItemDelegate>

namespace kv
{

namespace
{

class GridEditorFactory : public QItemEditorFactory
{
public:
    QWidget *createEditor(int userType, QWidget *parent) const override
    {
        if (userType == QMetaType::QDate) {
            auto *d = new NullableDateEdit(parent);
            d->setFrame(false);
            return d;
        }
        return QItemEditorFactory::defaultFactory()->createEditor(userType, parent);
    }
    QByteArray valuePropertyName(int userType) const override
    {
        if (userType == QMetaType::QDate)
            return QByteArrayLiteral("date");
        return QItemEditorFactory::defaultFactory()->valuePropertyName(userType);
    }
};

// The text part of a cell editor: the editor itself, a drop-down's or a spin box's text.
QLineEdit *textOf(QWidget *editor)
{
    if (auto *line = qobject_cast<QLineEdit *>(editor))
        return line;
    if (auto *combo = qobject_cast<QComboBox *>(editor))
        return combo->lineEdit();
    if (qobject_cast<QAbstractSpinBox *>(editor))
        return editor->findChild<QLineEdit *>();
    return nullptr;
}

} // namespace

QItemEditorFactory *gridEditorFactory()
{
    static GridEditorFactory factory;
    return &factory;
}

void GridView::keyboardSearch(const QString &search)
{
    if (!m_finder) {
        QTableView::keyboardSearch(search);
        return;
    }
    if (search.isEmpty() || !model())
        return;
    const QModelIndex current = currentIndex();
    const bool goingOn =
        m_lastKey.isValid() && m_lastKey.elapsed() <= QApplication::keyboardInputInterval();
    m_lastKey.start();
    // A text going on is looked for from the current row, which may still begin so; a new one
    // from the row after it, so that typing the same letter again moves on.
    m_typed = goingOn ? m_typed + search : search;
    const int column = current.isValid() ? current.column() : 0;
    int from = current.isValid() ? current.row() + (goingOn ? 0 : 1) : 0;
    if (from >= model()->rowCount())
        from = 0;
    const int row = m_finder(column, m_typed, from);
    if (row >= 0 && row != current.row()) {
        m_finding = true;
        setCurrentIndex(model()->index(row, column));
        m_finding = false;
    }
}

void GridView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    if (!m_finding)
        m_lastKey.invalidate();
    QTableView::currentChanged(current, previous);
}

bool GridView::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    if (index.isValid())
        if (auto *d = qobject_cast<QStyledItemDelegate *>(itemDelegateForIndex(index));
            d && !d->itemEditorFactory())
            d->setItemEditorFactory(gridEditorFactory());
    const bool typed = trigger == AnyKeyPressed && event && event->type() == QEvent::KeyPress;
    const bool inPlace = trigger == EditKeyPressed || trigger == DoubleClicked;
    if (!typed && !inPlace)
        return QTableView::edit(index, trigger, event);

    // The editor the view opens is a new child of its viewport.
    const QList<QWidget *> before = viewport()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    if (!QTableView::edit(index, trigger, typed ? nullptr : event))
        return false;
    QWidget *editor = nullptr;
    for (QWidget *w : viewport()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (!before.contains(w))
            editor = w;
    QLineEdit *text = editor ? textOf(editor) : nullptr;
    if (inPlace) {
        // The content stays, with the cursor after it.
        if (text)
            text->end(false);
        return true;
    }
    // A key typed on the cell replaces what it held, whatever kind of editor it opens.
    if (text)
        text->clear();
    else if (auto *spin = qobject_cast<QAbstractSpinBox *>(editor))
        spin->clear();
    if (editor) {
        QWidget *target = text && !qobject_cast<QAbstractSpinBox *>(editor)
                              ? static_cast<QWidget *>(text)
                              : editor;
        QCoreApplication::sendEvent(target, event);
    }
    return true;
}

} // namespace kv
