#pragma once
// F1 inside a modal dialog. The main window's help command cannot reach a window that a modal
// dialog blocks, so this filter, installed on the application, answers F1 pressed in a modal
// dialog: the help topic is the "HelpContext" property of the nearest widget, from the focused
// control up to the dialog, that has one (an options page, the dialog itself); a dialog without
// one opens the topic of the window it was opened from, and then the topic the main window gives
// (the screen in front).
//
// A help topic is the name of a help page without ".html": a context number ("130") or a name
// ("contrasena"). The "HelpContext" property may hold either.

#include <QObject>
#include <QString>

#include <functional>

class QWidget;

class THelpKeyFilter : public QObject
{
    Q_OBJECT
public:
    THelpKeyFilter(std::function<void(const QString &topic)> showHelp,
                   std::function<QString()> fallbackTopic, QObject *parent);

    // The help topic of a widget's "HelpContext" property: "" when it has none (0 or empty).
    static QString TopicOf(const QWidget *w);
    // The help topic that F1 opens in the window for the focused control focus: "" when neither
    // it nor a container up to window has one.
    static QString HelpTopicOf(const QWidget *focus, const QWidget *window);
    // The help topic F1 opens in the modal window modal: its own, else that of the window it
    // was opened from, else "".
    static QString ModalHelpTopic(const QWidget *focus, const QWidget *modal);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<void(const QString &)> m_showHelp;
    std::function<QString()> m_fallbackTopic;
};
