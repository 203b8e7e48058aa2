#pragma once
// Every input named for assistive technologies by its visible label. One rule, applied to every
// window and screen as it shows (an application-wide filter that TMyApp installs):
// - a field takes the text of its label: the label whose buddy it is, the form layout's label
//   for it, or else the label beside it in its layout (to its left in the row, or above it in
//   its column), which becomes its buddy (so its mnemonic also reaches it);
// - a field without any label takes the hint it shows (its placeholder, else its tooltip);
// - a check box, radio or button with text is named by its text; a button that shows only an
//   icon by the label beside it, its action's text or its tooltip, and shows its name as its
//   tooltip;
// - a list or grid without a label takes the title of its group or its window;
// - windows keep their titles as their names.
// A field that has no label on screen gets its name from the code (setOwnAccessibleName), which
// the rule keeps.

#include <QObject>
#include <QPointer>
#include <QString>

class QLabel;
class QWidget;

namespace kv
{

// The text of a label as a name: without mnemonic '&', markup, and a trailing colon.
QString accessibleLabelText(const QString &labelText);
// The label shown for a field under the rule above (nullptr when it has none).
QLabel *visibleLabelFor(QWidget *field);
// Whether the widget takes input from the user and must be named (line edits, spin, date and time
// fields, combos, check boxes, radios, text editors, lists and grids, buttons).
bool isNamedInput(const QWidget *w);
// Names a field that shows no label of its own (a search mode, the time beside a date).
void setOwnAccessibleName(QWidget *field, const QString &name);
// Names every input inside window (and the window's own widgets) under the rule.
void nameInputs(QWidget *window);

// The application-wide filter that names the inputs of every window as it shows, and those of a
// screen placed in a window already shown.
class AccessibleNamer : public QObject
{
    Q_OBJECT
public:
    explicit AccessibleNamer(QObject *parent = nullptr);
    // Installs one filter on the application (again: nothing more).
    static void install();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void namePending();
    QList<QPointer<QWidget>> m_pending;
    bool m_scheduled = false;
};

} // namespace kv
