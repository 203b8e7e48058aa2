#include "Comunes/AccessibleNames.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <utility>

namespace kv
{

namespace
{

const char *const kOwnName = "kvOwnAccessibleName";
const char *const kRuleName = "kvRuleAccessibleName";

// Qt's own dialogs (file, print, colour, message boxes) name their controls themselves.
bool isQtsOwnWindow(const QWidget *window)
{
    const QMetaObject *mo = window->metaObject();
    return mo->className()[0] == 'Q' && mo != &QWidget::staticMetaObject &&
           mo != &QDialog::staticMetaObject;
}

// A part of another input (the line edit of a combo or of a spin box, a scroll bar).
bool isPartOfAnInput(const QWidget *w)
{
    for (const QWidget *p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (qobject_cast<const QComboBox *>(p) || qobject_cast<const QAbstractSpinBox *>(p))
            return true;
    return false;
}

// The layout that holds w directly, searched from the layout of its parent.
QLayout *layoutHolding(QLayout *layout, const QObject *w, int *index)
{
    if (!layout)
        return nullptr;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (item->widget() == w || item->layout() == w) {
            *index = i;
            return layout;
        }
        if (QLayout *inner = layoutHolding(item->layout(), w, index))
            return inner;
    }
    return nullptr;
}

QLabel *labelAt(QLayoutItem *item)
{
    auto *label = item ? qobject_cast<QLabel *>(item->widget()) : nullptr;
    if (!label || label->isHidden() || label->text().trimmed().isEmpty() ||
        !label->pixmap().isNull())
        return nullptr;
    return label;
}

// A label that no other field claims.
QLabel *freeLabel(QLabel *label, const QWidget *field)
{
    return label && (!label->buddy() || label->buddy() == field) ? label : nullptr;
}

// The label beside an item (a widget or a layout) in the layout that holds it.
QLabel *labelBeside(QWidget *parent, QObject *item, const QWidget *field)
{
    int index = -1;
    QLayout *layout = layoutHolding(parent ? parent->layout() : nullptr, item, &index);
    if (!layout)
        return nullptr;
    if (auto *form = qobject_cast<QFormLayout *>(layout)) {
        int row = -1;
        QFormLayout::ItemRole role;
        form->getItemPosition(index, &row, &role);
        if (role == QFormLayout::FieldRole)
            return freeLabel(labelAt(form->itemAt(row, QFormLayout::LabelRole)), field);
        return nullptr;
    }
    if (auto *grid = qobject_cast<QGridLayout *>(layout)) {
        int row, col, rowSpan, colSpan;
        grid->getItemPosition(index, &row, &col, &rowSpan, &colSpan);
        // To its left in its row: the nearest cell that holds something.
        for (int c = col - 1; c >= 0; --c)
            if (QLayoutItem *left = grid->itemAtPosition(row, c)) {
                if (QLabel *label = freeLabel(labelAt(left), field))
                    return label;
                break;
            }
        // Above it in its column.
        if (row > 0)
            if (QLabel *label = freeLabel(labelAt(grid->itemAtPosition(row - 1, col)), field))
                return label;
        return nullptr;
    }
    if (qobject_cast<QBoxLayout *>(layout)) {
        // The item before it, when it is a label; the first field of a row of its own may take
        // the label of its row.
        if (index > 0)
            if (QLabel *label = freeLabel(labelAt(layout->itemAt(index - 1)), field))
                return label;
        if (index != 0)
            return nullptr;
        // The first in a row of its own, or in a plain box of its own: the label of that row.
        if (qobject_cast<QLayout *>(layout->parent()))
            return labelBeside(parent, layout, field);
        if (parent && !parent->isWindow() && !qobject_cast<QGroupBox *>(parent) &&
            parent->metaObject() == &QWidget::staticMetaObject)
            return labelBeside(parent->parentWidget(), parent, field);
        return nullptr;
    }
    return nullptr;
}

// The text that names a button: its own, else its label's, its action's, or its tooltip.
QString buttonName(QAbstractButton *b)
{
    QString name = accessibleLabelText(b->text());
    if (name.isEmpty())
        if (QLabel *label = visibleLabelFor(b))
            name = accessibleLabelText(label->text());
    if (name.isEmpty())
        if (const auto *tool = qobject_cast<const QToolButton *>(b); tool && tool->defaultAction())
            name = accessibleLabelText(tool->defaultAction()->text());
    if (name.isEmpty())
        name = accessibleLabelText(b->toolTip());
    // The button that shows a toolbar's commands that do not fit.
    if (name.isEmpty() && b->objectName() == QLatin1String("qt_toolbar_ext_button"))
        name = QStringLiteral("Más comandos");
    return name;
}

// The title of the group or window around w.
QString enclosingTitle(const QWidget *w)
{
    for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
        if (const auto *group = qobject_cast<const QGroupBox *>(p);
            group && !group->title().isEmpty())
            return accessibleLabelText(group->title());
        if (p->isWindow())
            return accessibleLabelText(p->windowTitle());
    }
    return {};
}

void setRuleName(QWidget *w, const QString &name)
{
    if (name.isEmpty() || w->accessibleName() == name)
        return;
    w->setAccessibleName(name);
    w->setProperty(kRuleName, true);
}

void nameOne(QWidget *w)
{
    // A name the code gave on purpose stays.
    const bool own = w->property(kOwnName).toBool() ||
                     (!w->accessibleName().isEmpty() && !w->property(kRuleName).toBool());
    if (auto *b = qobject_cast<QAbstractButton *>(w)) {
        if (!own)
            setRuleName(w, buttonName(b));
        // A button that shows only an icon shows its name when pointed at.
        if (b->text().isEmpty() && b->toolTip().isEmpty())
            b->setToolTip(own ? w->accessibleName() : buttonName(b));
        return;
    }
    if (own)
        return;
    if (QLabel *label = visibleLabelFor(w)) {
        if (!label->buddy())
            label->setBuddy(w);
        setRuleName(w, accessibleLabelText(label->text()));
        return;
    }
    if (auto *edit = qobject_cast<QLineEdit *>(w); edit && !edit->placeholderText().isEmpty()) {
        setRuleName(w, accessibleLabelText(edit->placeholderText()));
        return;
    }
    if (!w->toolTip().isEmpty() && !qobject_cast<QAbstractItemView *>(w)) {
        setRuleName(w, accessibleLabelText(w->toolTip()));
        return;
    }
    if (qobject_cast<QAbstractItemView *>(w) || qobject_cast<QTextEdit *>(w) ||
        qobject_cast<QPlainTextEdit *>(w))
        setRuleName(w, enclosingTitle(w));
}

} // namespace

QString accessibleLabelText(const QString &labelText)
{
    QString text = labelText;
    if (Qt::mightBeRichText(text)) {
        QTextDocument doc;
        doc.setHtml(text);
        text = doc.toPlainText();
    }
    // "&&" is a shown ampersand; a single one marks the mnemonic.
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(u'&');
    text.replace(u'\x01', u'&');
    text = text.simplified();
    while (text.endsWith(u':'))
        text.chop(1);
    return text.trimmed();
}

QLabel *visibleLabelFor(QWidget *field)
{
    if (!field)
        return nullptr;
    QWidget *window = field->window();
    for (QLabel *label : window->findChildren<QLabel *>())
        if (label->buddy() == field && !label->text().trimmed().isEmpty())
            return label;
    QWidget *parent = field->parentWidget();
    for (QWidget *p = parent; p; p = p->isWindow() ? nullptr : p->parentWidget())
        if (auto *form = qobject_cast<QFormLayout *>(p->layout()))
            if (auto *label = qobject_cast<QLabel *>(form->labelForField(field)))
                return label;
    return labelBeside(parent, field, field);
}

void setOwnAccessibleName(QWidget *field, const QString &name)
{
    field->setAccessibleName(name);
    field->setProperty(kOwnName, true);
}

bool isNamedInput(const QWidget *w)
{
    if (w->focusPolicy() == Qt::NoFocus && !qobject_cast<const QAbstractButton *>(w))
        return false;
    if (isPartOfAnInput(w))
        return false;
    return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QAbstractSpinBox *>(w) ||
           qobject_cast<const QComboBox *>(w) || qobject_cast<const QAbstractButton *>(w) ||
           qobject_cast<const QTextEdit *>(w) || qobject_cast<const QPlainTextEdit *>(w) ||
           qobject_cast<const QAbstractItemView *>(w);
}

void nameInputs(QWidget *window)
{
    if (!window || isQtsOwnWindow(window->window()))
        return;
    const QList<QWidget *> widgets = window->findChildren<QWidget *>();
    for (QWidget *w : widgets)
        if (isNamedInput(w))
            nameOne(w);
}

AccessibleNamer::AccessibleNamer(QObject *parent) : QObject(parent) {}

void AccessibleNamer::install()
{
    static QPointer<AccessibleNamer> installed;
    if (installed || !qApp)
        return;
    installed = new AccessibleNamer(qApp);
    qApp->installEventFilter(installed);
}

bool AccessibleNamer::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto *w = static_cast<QWidget *>(watched);
        if (w->isWindow()) {
            nameInputs(w);
        } else {
            // A screen placed in a window already shown: named once the program is idle.
            QWidget *window = w->window();
            if (!m_pending.contains(window))
                m_pending << window;
            if (!m_scheduled) {
                m_scheduled = true;
                QTimer::singleShot(0, this, &AccessibleNamer::namePending);
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

void AccessibleNamer::namePending()
{
    m_scheduled = false;
    const QList<QPointer<QWidget>> pending = std::exchange(m_pending, {});
    for (const QPointer<QWidget> &w : pending)
        if (w)
            nameInputs(w);
}

} // namespace kv
