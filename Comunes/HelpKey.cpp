#include "Comunes/HelpKey.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

THelpKeyFilter::THelpKeyFilter(std::function<void(const QString &)> showHelp,
                               std::function<QString()> fallbackTopic, QObject *parent)
    : QObject(parent), m_showHelp(std::move(showHelp)), m_fallbackTopic(std::move(fallbackTopic))
{
}

QString THelpKeyFilter::TopicOf(const QWidget *w)
{
    const QVariant v = w ? w->property("HelpContext") : QVariant();
    if (!v.isValid())
        return {};
    bool number = false;
    const int context = v.toInt(&number);
    if (number)
        return context > 0 ? QString::number(context) : QString();
    return v.toString().trimmed();
}

QString THelpKeyFilter::HelpTopicOf(const QWidget *focus, const QWidget *window)
{
    for (const QWidget *w = focus ? focus : window; w; w = w->parentWidget()) {
        const QString topic = TopicOf(w);
        if (!topic.isEmpty())
            return topic;
        if (w == window || w->isWindow())
            break;
    }
    return {};
}

QString THelpKeyFilter::ModalHelpTopic(const QWidget *focus, const QWidget *modal)
{
    QString topic = HelpTopicOf(focus, modal);
    // A small dialog without a page of its own (a picker, a prompt) belongs to what opened it:
    // the control, screen or dialog it was opened from, one window after another.
    for (const QWidget *w = modal; topic.isEmpty() && w && w->parentWidget();) {
        const QWidget *opener = w->parentWidget();
        topic = HelpTopicOf(opener, opener->window());
        w = opener->window();
    }
    return topic;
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
    QString topic = ModalHelpTopic(target, modal);
    if (topic.isEmpty() && m_fallbackTopic)
        topic = m_fallbackTopic();
    m_showHelp(topic);
    return true;
}
