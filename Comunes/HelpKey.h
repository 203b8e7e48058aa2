#pragma once
// F1 inside a modal dialog. The main window's help command cannot reach a window that a modal
// dialog blocks, so this filter, installed on the application, answers F1 pressed in a modal
// dialog: the help context is the "HelpContext" property of the nearest widget, from the focused
// control up to the dialog, that has one (an options page, the dialog itself).

#include <QObject>

#include <functional>

class QWidget;

class THelpKeyFilter : public QObject
{
    Q_OBJECT
public:
    THelpKeyFilter(std::function<void(int helpContext)> showHelp, QObject *parent);

    // The help context that F1 opens in the modal dialog window for the focused control focus:
    // 0 when neither it nor a container up to window has one.
    static int HelpContextOf(const QWidget *focus, const QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<void(int)> m_showHelp;
};
