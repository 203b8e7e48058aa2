#include "platform/widgets/GridEditors.h"

#include <QItemEditorFactory>
#include <QKeyEvent>
#include <QStyledItemDelegate>

namespace kv
{

GridDateEdit::GridDateEdit(QWidget *parent) : QDateEdit(parent)
{
    setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    setFrame(false);
}

void GridDateEdit::keyPressEvent(QKeyEvent *e)
{
    const QString text = e->text();
    const bool printable = !text.isEmpty() && text.at(0).isPrint() &&
                           !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (!printable) {
        m_advanced = false;
        QDateEdit::keyPressEvent(e);
        return;
    }
    // The key that opened the editor comes before or after the focus, depending on the window
    // system; either way it must replace the day, not land wherever the cursor was left.
    if (!m_typing) {
        m_typing = true;
        setSelectedSection(QDateTimeEdit::DaySection);
    }
    // A full day or month moves on to the next part by itself: the separator typed after it
    // is already passed and must not skip the next part too.
    if (!text.at(0).isDigit() && m_advanced) {
        m_advanced = false;
        e->accept();
        return;
    }
    const Section before = currentSection();
    QDateEdit::keyPressEvent(e);
    m_advanced = text.at(0).isDigit() && currentSection() != before;
}

void GridDateEdit::focusInEvent(QFocusEvent *e)
{
    // A focus that arrives once typing has begun keeps the cursor where the typing left it
    // (the date editor's own focus handling would select the day again, and the next key
    // would overwrite it).
    if (m_typing) {
        QAbstractSpinBox::focusInEvent(e);
        return;
    }
    QDateEdit::focusInEvent(e);
}

namespace
{

class GridEditorFactory : public QItemEditorFactory
{
public:
    QWidget *createEditor(int userType, QWidget *parent) const override
    {
        if (userType == QMetaType::QDate)
            return new GridDateEdit(parent);
        return QItemEditorFactory::defaultFactory()->createEditor(userType, parent);
    }
    QByteArray valuePropertyName(int userType) const override
    {
        if (userType == QMetaType::QDate)
            return QByteArrayLiteral("date");
        return QItemEditorFactory::defaultFactory()->valuePropertyName(userType);
    }
};

} // namespace

QItemEditorFactory *gridEditorFactory()
{
    static GridEditorFactory factory;
    return &factory;
}

bool GridView::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    if (index.isValid())
        if (auto *d = qobject_cast<QStyledItemDelegate *>(itemDelegateForIndex(index));
            d && !d->itemEditorFactory())
            d->setItemEditorFactory(gridEditorFactory());
    return QTableView::edit(index, trigger, event);
}

} // namespace kv
