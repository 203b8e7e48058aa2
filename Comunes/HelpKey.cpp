#include "Comunes/HelpKey.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

THelpKeyFilter::THelpKeyFilter(std::function<void(int)> showHelp, QObject *parent)
    : QObject(parent), m_showHelp(std::move(showHelp))
{
}

int THelpKeyFilter::HelpContextOf(const QWidget *focus, const QWidget *window)
{
    for (const QWidget *w = focus ? focus : window; w; w = w->parentWidget()) {
        const int context = w->property("HelpContext").toInt();
        if (context > 0)
            return context;
        if (w == window || w->isWindow())
            break;
    }
    return 0;
}

bool THelpKeyFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent *>(event)->key() != Qt::Key_F1 ||
        static_cast<QKeyEvent *>(event)->modifiers() != Qt::NoModifier || !m_showHelp)
        return QObject::eventFilter(watched, event);
    QWidget *modal = QApplication::activeModalWidget();
    auto *target = qobject_cast<QWidget *>(watched);
    // Only the key as it reaches a control of the modal dialog (each key press is seen once per
    // receiver it is offered to).
    if (!modal || !target || target->window() != modal)
        return QObject::eventFilter(watched, event);
    const int context = HelpContextOf(target, modal);
    if (context <= 0)
        return QObject::eventFilter(watched, event);
    m_showHelp(context);
    return true;
}
