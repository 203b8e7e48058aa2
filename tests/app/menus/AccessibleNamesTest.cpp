// Every input named for assistive technologies by its visible label: every registered screen,
// every command of each screen and every dialog the menus open, over a copy of the demo
// association, is walked; each focusable input must have a name, and the name must be the text
// of its label (the label whose buddy it is or the form layout's label), its own text (check
// boxes, buttons), or, for a button showing only an icon, the tooltip it shows. Windows are
// named by their titles. Modal dialogs are read and closed as they open.
#include "Comunes/AccessibleNames.h"
#include "Comunes/FrameMgr.h"
#include "Comunes/MyApp.h"
#include "Comunes/MyFrame.h"
#include "ProgramFixture.h"
#include "WindowWalk.h"
#include "app/GenVencFrm.h"
#include "app/OptionsFrm.h"
#include "bank/CSB19Dlg.h"
#include "bank/ExportContaDlg.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSet>
#include <QTextEdit>
#include <QTimer>

#include <cstdio>

namespace
{

// Qt's own dialogs (file, print, colour, message boxes): not the program's to name.
bool isQtsOwn(const QWidget *window)
{
    const QMetaObject *mo = window->metaObject();
    return mo->className()[0] == 'Q' && mo != &QDialog::staticMetaObject &&
           mo != &QWidget::staticMetaObject;
}

bool isInput(const QWidget *w)
{
    for (const QWidget *p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (qobject_cast<const QComboBox *>(p) || qobject_cast<const QAbstractSpinBox *>(p))
            return false; // a part of a combo or spin box
    if (qobject_cast<const QAbstractButton *>(w))
        return true;
    if (w->focusPolicy() == Qt::NoFocus)
        return false;
    return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QAbstractSpinBox *>(w) ||
           qobject_cast<const QComboBox *>(w) || qobject_cast<const QTextEdit *>(w) ||
           qobject_cast<const QPlainTextEdit *>(w) || qobject_cast<const QAbstractItemView *>(w);
}

QString nameOf(QObject *o)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(o);
    return iface ? iface->text(QAccessible::Name) : QString();
}

// Whether a screen reader finds the field's label through the accessibility relations.
bool hasLabelRelation(QWidget *w)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
    return iface && !iface->relations(QAccessible::Label).isEmpty();
}

// The label the user sees for a field, as a screen reader should say it; empty when none.
QString shownLabel(QWidget *w)
{
    QWidget *window = w->window();
    for (QLabel *label : window->findChildren<QLabel *>())
        if (label->buddy() == w && !label->text().trimmed().isEmpty())
            return kv::accessibleLabelText(label->text());
    for (QWidget *p = w->parentWidget(); p; p = p->isWindow() ? nullptr : p->parentWidget())
        if (auto *form = qobject_cast<QFormLayout *>(p->layout()))
            if (auto *label = qobject_cast<QLabel *>(form->labelForField(w)))
                return kv::accessibleLabelText(label->text());
    return {};
}

class NameCheck
{
public:
    QStringList faults;
    QSet<QString> seen;
    int inputs = 0, windows = 0;

    void fault(const QString &line)
    {
        if (!seen.contains(line)) {
            seen.insert(line);
            faults << line;
        }
    }
    void check(QWidget *window, const QString &where)
    {
        if (isQtsOwn(window))
            return;
        QApplication::processEvents(); // what was placed in a shown window is named when idle
        ++windows;
        if (!window->windowTitle().isEmpty() && nameOf(window) != window->windowTitle())
            fault(where + QStringLiteral(": la ventana se llama «%1», no «%2»")
                              .arg(nameOf(window), window->windowTitle()));
        for (QWidget *w : window->findChildren<QWidget *>()) {
            if (!w->isVisibleTo(window) || !isInput(w))
                continue;
            ++inputs;
            const QString at = where + QStringLiteral(" > ") +
                               QString::fromLatin1(w->metaObject()->className()) + u' ' +
                               w->objectName();
            // A button's name is what the accessibility interface says; a field's is the name
            // given to it (on Linux a combo box says its value as its name, and its label
            // through the label's buddy relation).
            const bool button = qobject_cast<QAbstractButton *>(w) != nullptr;
            const QString name = button ? nameOf(w) : w->accessibleName();
            QString expected;
            if (auto *b = qobject_cast<QAbstractButton *>(w)) {
                expected = kv::accessibleLabelText(b->text());
                if (expected.isEmpty()) {
                    // Only an icon: a name, and a tooltip that shows it.
                    if (b->toolTip().isEmpty())
                        fault(at + QStringLiteral(": botón de icono sin tooltip"));
                    if (name.isEmpty())
                        fault(at + QStringLiteral(": botón de icono sin nombre"));
                    continue;
                }
            } else {
                expected = shownLabel(w);
            }
            if (name.isEmpty())
                fault(at + QStringLiteral(": sin nombre"));
            else if (!expected.isEmpty() && name != expected)
                fault(
                    at +
                    QStringLiteral(": se llama «%1» y su etiqueta dice «%2»").arg(name, expected));
            else if (!expected.isEmpty() && !button && !qobject_cast<QAbstractItemView *>(w) &&
                     !hasLabelRelation(w)) // Qt's lists and grids tell no relations
                fault(at + QStringLiteral(": su etiqueta no lo señala"));
            else if (expected.isEmpty() && !qobject_cast<QAbstractItemView *>(w) &&
                     !qobject_cast<QTextEdit *>(w) && !qobject_cast<QPlainTextEdit *>(w) &&
                     !w->property("kvOwnAccessibleName").toBool()) {
                // A field without a label is named by the hint it shows (its placeholder, else
                // its tooltip), or by a name its code gives it on purpose.
                auto *edit = qobject_cast<QLineEdit *>(w);
                const QString hint = edit && !edit->placeholderText().isEmpty()
                                         ? edit->placeholderText()
                                         : w->toolTip();
                if (hint.isEmpty() || name != kv::accessibleLabelText(hint))
                    fault(at + QStringLiteral(": «%1» sin etiqueta visible").arg(name));
            }
        }
    }
};

// Reads and closes every modal dialog as soon as it opens.
class ModalChecker
{
public:
    explicit ModalChecker(NameCheck &check) : m_check(check)
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { closeOpen(); });
        m_timer.start();
    }
    void closeOpen()
    {
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
        if (QWidget *modal = QApplication::activeModalWidget()) {
            m_check.check(modal, modal->windowTitle());
            if (auto *d = qobject_cast<QDialog *>(modal))
                d->reject();
            else
                modal->close();
        }
    }

private:
    NameCheck &m_check;
    QTimer m_timer;
};

class AccessibleNamesTest : public ProgramTest
{
protected:
    NameCheck names;

    void SetUp() override
    {
        ProgramTest::SetUp();
        AppObject->SetErrorSoundEnabled(false);
    }
    // The main window and every other visible window, read; the others closed.
    void checkWindows(const QString &where)
    {
        QApplication::processEvents();
        names.check(main.get(), where);
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w != main.get() && w->isVisible() && !qobject_cast<QMenu *>(w)) {
                names.check(w, where + QStringLiteral(" > ") + w->windowTitle());
                w->close();
            }
    }
};

} // namespace

TEST_F(AccessibleNamesTest, EveryInputOfEveryScreenAndDialogIsNamedByItsVisibleLabel)
{
    const QString file = demoCopy();
    ModalChecker checker(names);
    main->show();
    ASSERT_TRUE(main->OpenDatabase(file));

    kvtest::walkEveryWindow(*main, *dm, tmp.path(),
                            [this](const QString &where) { checkWindows(where); });
    EXPECT_GT(names.inputs, 100);
    EXPECT_TRUE(names.faults.isEmpty()) << names.faults.size() << " faltas:\n"
                                        << qPrintable(names.faults.join(u'\n'));
    std::printf("%d windows, %d inputs read\n", names.windows, names.inputs);
}

// The remittance dialog's fields are named by their own labels, not by their group's title.
TEST_F(AccessibleNamesTest, TheRemittanceFieldsAreNamedByTheirOwnLabels)
{
    const QString file = demoCopy();
    ASSERT_TRUE(main->OpenDatabase(file));
    TdlgCSB19 dlg(*dm, main.get());
    dlg.show();
    QApplication::processEvents();
    EXPECT_EQ(nameOf(dlg.findChild<QWidget *>(QStringLiteral("dtpCargo"))),
              QStringLiteral("Fecha de cargo"));
    EXPECT_EQ(nameOf(dlg.findChild<QWidget *>(QStringLiteral("edtFilename"))),
              QStringLiteral("Carpeta y nombre de archivo"));
    EXPECT_EQ(nameOf(dlg.findChild<QWidget *>(QStringLiteral("btnBrowse"))),
              QStringLiteral("Seleccionar carpeta"));
    EXPECT_EQ(nameOf(&dlg), QStringLiteral("Generar recibos CSB19"));
}
