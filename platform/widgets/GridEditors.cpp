#include "platform/widgets/GridEditors.h"

#include "platform/widgets/DateField.h"
#include "platform/widgets/TimeField.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QItemEditorFactory>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <utility>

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
        if (userType == QMetaType::QTime) {
            auto *t = new TimeEdit(parent);
            t->setFrame(false);
            return t;
        }
        return QItemEditorFactory::defaultFactory()->createEditor(userType, parent);
    }
    QByteArray valuePropertyName(int userType) const override
    {
        if (userType == QMetaType::QDate)
            return QByteArrayLiteral("date");
        if (userType == QMetaType::QTime)
            return QByteArrayLiteral("time");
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

bool GridView::wouldEdit(const QModelIndex &index, EditTrigger trigger) const
{
    if (!index.isValid() || !model() || state() == EditingState || indexWidget(index) ||
        !(model()->flags(index) & Qt::ItemIsEditable))
        return false;
    if (trigger == AllEditTriggers)
        return true;
    if ((trigger & editTriggers()) == SelectedClicked && !selectionModel()->isSelected(index))
        return false;
    return editTriggers() & trigger;
}

QWidget *GridView::openEditor() const
{
    return state() == EditingState ? m_editor.data() : nullptr;
}

void GridView::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    // An editor that takes its text itself (a date, a time) and refuses it stays open on the
    // text as typed, whichever way it is left (Tab, Enter, a click elsewhere): the cell keeps its
    // value until the text is mended or the editing is undone with Escape.
    if (editor && hint != QAbstractItemDelegate::RevertModelCache &&
        editor->metaObject()->indexOfMethod("commitText()") >= 0) {
        bool taken = true;
        QMetaObject::invokeMethod(editor, "commitText", Qt::DirectConnection,
                                  Q_RETURN_ARG(bool, taken));
        if (!taken) {
            editor->setFocus();
            return;
        }
    }
    if (editor && editor == m_refusedEditor && hint != QAbstractItemDelegate::RevertModelCache) {
        editor->setFocus();
        return;
    }
    if (editor == m_refusedEditor)
        m_refusedEditor = nullptr;
    if (editor == m_editor)
        m_editor = nullptr;
    QTableView::closeEditor(editor, hint);
}

void GridView::commitData(QWidget *editor)
{
    // A text the editor refuses is not handed over: the cell keeps its value (the editor stays
    // open on the text, closeEditor).
    if (editor && editor->metaObject()->indexOfMethod("commitText()") >= 0) {
        bool taken = true;
        QMetaObject::invokeMethod(editor, "commitText", Qt::DirectConnection,
                                  Q_RETURN_ARG(bool, taken));
        if (!taken)
            return;
    }
    const bool was = std::exchange(m_committing, true);
    m_refused = false;
    QTableView::commitData(editor);
    m_committing = was;
    m_refusedEditor = m_refused ? editor : nullptr;
    m_refused = false;
}

bool GridView::commitOpenEditor()
{
    QWidget *editor = openEditor();
    if (!editor || m_committing)
        return true;
    // An editor that takes its text itself (a date, a time) says first whether it can.
    bool taken = true;
    if (editor->metaObject()->indexOfMethod("commitText()") >= 0)
        QMetaObject::invokeMethod(editor, "commitText", Qt::DirectConnection,
                                  Q_RETURN_ARG(bool, taken));
    if (!taken) {
        editor->setFocus();
        return false;
    }
    commitData(editor);
    if (editor == m_refusedEditor) {
        editor->setFocus();
        return false;
    }
    closeEditor(editor, QAbstractItemDelegate::NoHint);
    return true;
}

bool GridView::discardOpenEditor()
{
    QWidget *editor = openEditor();
    if (!editor || m_committing)
        return false;
    closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
    return true;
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

bool GridView::isTypingToFind() const
{
    return m_finder && !m_typed.isEmpty() && m_lastKey.isValid() &&
           m_lastKey.elapsed() <= QApplication::keyboardInputInterval();
}

void GridView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier && isTypingToFind()) {
        keyboardSearch(event->text());
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void GridView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    if (!m_finding)
        m_lastKey.invalidate();
    if (m_primer && current.isValid() &&
        (!previous.isValid() || previous.column() != current.column()))
        m_primer(current.column());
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
    const bool opening = wouldEdit(index, trigger);
    if (opening) {
        const QPersistentModelIndex kept(index);
        emit editorAboutToOpen(index);
        if (!kept.isValid())
            return false;
        if (kept != index)
            return edit(kept, trigger, event);
    }
    if (!opening && !typed && !inPlace)
        return QTableView::edit(index, trigger, event);
    // The editor the view opens is a new child of its viewport.
    const QList<QWidget *> before = viewport()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    if (!QTableView::edit(index, trigger, typed ? nullptr : event))
        return false;
    QWidget *editor = nullptr;
    for (QWidget *w : viewport()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (!before.contains(w))
            editor = w;
    if (editor)
        m_editor = editor;
    if (!typed && !inPlace)
        return true;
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
