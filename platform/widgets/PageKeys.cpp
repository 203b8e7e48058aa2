#include "platform/widgets/PageKeys.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QTabBar>
#include <QTabWidget>

namespace kv
{

namespace
{

const char *const kTurnsPages = "kvTurnsPages";

// Whether the key asks for the next page (1), the page before (-1) or neither (0).
int pageStep(const QKeyEvent &key)
{
    const Qt::KeyboardModifiers mods =
        key.modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    if (mods == Qt::ControlModifier && (key.key() == Qt::Key_Tab || key.key() == Qt::Key_PageDown))
        return 1;
    if ((mods == (Qt::ControlModifier | Qt::ShiftModifier) &&
         (key.key() == Qt::Key_Backtab || key.key() == Qt::Key_Tab)) ||
        (mods == Qt::ControlModifier && key.key() == Qt::Key_PageUp))
        return -1;
    return 0;
}

// The pages the keys turn from the focus: those the focus is on, else the visible page control
// of the area that sits in no other.
QTabWidget *pagesFor(QWidget *focus, QWidget *area)
{
    for (QWidget *w = focus; w && w != area; w = w->parentWidget())
        if (auto *pages = qobject_cast<QTabWidget *>(w); pages && pages->count() > 1)
            return pages;
    for (QTabWidget *pages : area->findChildren<QTabWidget *>()) {
        if (!pages->isVisible() || !pages->isEnabled() || pages->count() < 2)
            continue;
        bool nested = false;
        for (QWidget *p = pages->parentWidget(); p && p != area && !nested; p = p->parentWidget())
            nested = qobject_cast<QTabWidget *>(p) && p->isVisible();
        if (!nested)
            return pages;
    }
    return nullptr;
}

// The area marked by turnPagesWithKeys that holds w, nullptr when none does.
QWidget *turnsPages(QWidget *w)
{
    while (w && !w->property(kTurnsPages).toBool())
        w = w->isWindow() ? nullptr : w->parentWidget();
    return w;
}

// Looks at the page keys before the field with the focus does: a spin box would step by ten
// with Ctrl+PageDown, a button would do nothing. A field that claims the key for itself (a memo
// typing a tab with Ctrl+Tab) keeps it.
class PageKeyFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A click on the tabs gives them the focus, so that the arrow keys then turn the pages
        // (tabs take the focus only from Tab otherwise).
        if (event->type() == QEvent::MouseButtonPress) {
            auto *bar = qobject_cast<QTabBar *>(watched);
            if (bar && bar->focusPolicy() != Qt::NoFocus && turnsPages(bar))
                bar->setFocus(Qt::MouseFocusReason);
            return false;
        }
        if (event->type() != QEvent::KeyPress || watched != QApplication::focusWidget())
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        const int step = pageStep(*key);
        if (!step)
            return false;
        auto *focus = static_cast<QWidget *>(watched);
        QWidget *area = turnsPages(focus);
        QTabWidget *pages = area ? pagesFor(focus, area) : nullptr;
        if (!pages)
            return false;
        QKeyEvent claim(QEvent::ShortcutOverride, key->key(), key->modifiers(), key->text());
        claim.ignore();
        QCoreApplication::sendEvent(focus, &claim);
        if (claim.isAccepted())
            return false;
        const int count = pages->count();
        int page = pages->currentIndex();
        for (int i = 0; i < count; ++i) {
            page = (page + step + count) % count;
            if (pages->isTabEnabled(page))
                break;
        }
        pages->setCurrentIndex(page);
        return true;
    }
};

} // namespace

void turnPagesWithKeys(QWidget *area)
{
    static QObject *filter = nullptr;
    if (!area || !qApp)
        return;
    if (!filter) {
        filter = new PageKeyFilter(qApp);
        qApp->installEventFilter(filter);
    }
    area->setProperty(kTurnsPages, true);
}

} // namespace kv
