// The keys that move about a window do what they say on every screen the main window registers,
// walked by itself over the demo association: Return on a list's row opens its record; on every
// paged window (a record screen with pages) Ctrl+Tab and Ctrl+PageDown turn the page from every
// field of every page and type nothing into the field; Escape closes the record, the list's
// report and its chart. A new screen is walked without a new test.
#include "ProgramFixture.h"

#include "Comunes/FrameMgr.h"
#include "Comunes/MyApp.h"
#include "Comunes/MyFrameTable.h"
#include "platform/widgets/DataGrid.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>

namespace
{

// What a field shows, to tell whether a key typed into it.
std::optional<QString> fieldText(QWidget *w)
{
    if (auto *e = qobject_cast<QLineEdit *>(w); e && !e->isReadOnly())
        return e->text();
    if (auto *e = qobject_cast<QPlainTextEdit *>(w); e && !e->isReadOnly())
        return e->toPlainText();
    if (auto *e = qobject_cast<QTextEdit *>(w); e && !e->isReadOnly())
        return e->toPlainText();
    if (auto *e = qobject_cast<QAbstractSpinBox *>(w); e && !e->isReadOnly())
        return e->text();
    if (auto *e = qobject_cast<QComboBox *>(w); e && e->isEditable())
        return e->currentText();
    return std::nullopt;
}

class KeysWalk : public ProgramTest
{
protected:
    QStringList found;
    int pagedWindows = 0;
    int fieldsTried = 0;

    // Ctrl+Tab and Ctrl+PageDown from every field of every page of every page control of the
    // window: the page turns and the field keeps its text.
    void turnPages(QWidget *window, const QString &name)
    {
        for (QTabWidget *pages : window->findChildren<QTabWidget *>()) {
            if (!pages->isVisible() || pages->count() < 2)
                continue;
            ++pagedWindows;
            for (int page = 0; page < pages->count(); ++page) {
                if (!pages->isTabEnabled(page))
                    continue;
                pages->setCurrentIndex(page);
                QCoreApplication::processEvents();
                const QString where =
                    name + QStringLiteral(" > ") + pages->tabText(page).remove(u'&');
                for (QWidget *field : pages->widget(page)->findChildren<QWidget *>()) {
                    pages->setCurrentIndex(page); // a key before turned it
                    if (!fieldText(field) || !field->isVisible() || !field->isEnabled() ||
                        field->focusPolicy() == Qt::NoFocus || field->focusProxy())
                        continue;
                    for (const QKeyCombination key :
                         {QKeyCombination(Qt::CTRL, Qt::Key_Tab),
                          QKeyCombination(Qt::CTRL, Qt::Key_PageDown)}) {
                        pages->setCurrentIndex(page);
                        field->setFocus();
                        if (!field->hasFocus())
                            continue;
                        ++fieldsTried;
                        const QString before = *fieldText(field);
                        QTest::keyClick(field, key.key(), key.keyboardModifiers());
                        const QString keyName = QKeySequence(key).toString();
                        if (pages->currentIndex() == page)
                            found << where + QStringLiteral(": ") + keyName +
                                         QStringLiteral(" no pasa de página en ") +
                                         field->metaObject()->className() + u' ' +
                                         field->objectName();
                        if (fieldText(field) != before)
                            found << where + QStringLiteral(": ") + keyName +
                                         QStringLiteral(" escribe en ") +
                                         field->metaObject()->className() + u' ' +
                                         field->objectName();
                    }
                }
            }
            pages->setCurrentIndex(0);
        }
    }

    // Escape with the focus inside the child screen closes it.
    void escapeCloses(TMyFrameTable *list, const QString &name)
    {
        TMyFrame *child = list->Child();
        if (!child) {
            found << name + QStringLiteral(": no se abre");
            return;
        }
        QWidget *focus = child->FirstFocusable();
        if (!focus)
            focus = child;
        focus->setFocus();
        QCoreApplication::processEvents();
        QWidget *at = QApplication::focusWidget() ? QApplication::focusWidget() : child;
        QTest::keyClick(at, Qt::Key_Escape);
        QCoreApplication::processEvents();
        if (list->Child()) {
            found << name + QStringLiteral(": Escape no la cierra");
            list->Child()->Close();
        }
    }
};

TEST_F(KeysWalk, PageKeysReturnAndEscapeDoWhatTheySayOnEveryScreen)
{
    ASSERT_TRUE(showDemo());
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    QStringList lists;
    for (QAction *item : std::as_const(main->ScreenItems)) {
        if (!item->isEnabled())
            continue;
        item->trigger();
        QCoreApplication::processEvents();
        TMyFrame *frame = main->Frames()->ActiveFrame();
        if (!frame)
            continue;
        const QString name = item->text().remove(u'&');
        turnPages(frame, name);
        auto *list = qobject_cast<TMyFrameTable *>(frame);
        if (!list || !list->DBGrid || list->DBGrid->rowCount() == 0)
            continue;
        lists << name;
        // Return on the first row opens it, as a double click does.
        if (list->actEdit->isEnabled() && list->actEdit->isVisible()) {
            QTableView *view = list->DBGrid->view();
            list->DBGrid->setCurrentRow(0);
            view->setFocus();
            QTest::keyClick(view, Qt::Key_Return);
            QCoreApplication::processEvents();
            if (!list->Child()) {
                found << name + QStringLiteral(": Return no abre la fila");
            } else {
                turnPages(list->Child(), name + QStringLiteral(" > ficha"));
                escapeCloses(list, name + QStringLiteral(" > ficha"));
            }
        }
        // The list's report and chart screens.
        for (QAction *a : {list->actPrint, list->actChart}) {
            if (!a->isEnabled() || !a->isVisible())
                continue;
            a->trigger();
            QCoreApplication::processEvents();
            escapeCloses(list, name + QStringLiteral(" > ") + a->text().remove(u'&'));
        }
    }
    EXPECT_EQ(found, QStringList());
    // The walk met the lists and paged windows it is about.
    EXPECT_GE(lists.size(), 8) << qPrintable(lists.join(u'|'));
    EXPECT_GE(pagedWindows, 2);
    EXPECT_GE(fieldsTried, 40);
    std::printf("Recorridas %d listas (%s), %d ventanas con páginas, %d campos\n",
                int(lists.size()), qPrintable(lists.join(QStringLiteral(", "))), pagedWindows,
                fieldsTried);
}

} // namespace

namespace
{

// In the button layout every list's buttons are enabled as their commands are from the first
// look on: "Nuevo" of a list that allows no new row is grey.
TEST_F(KeysWalk, ListButtonsAreEnabledAsTheirCommandsOnEveryList)
{
    AppObject->Options().SetValue(QStringLiteral("TableActionsPos"), qint32(1));
    ASSERT_TRUE(showDemo());
    QStringList wrong;
    int lists = 0;
    for (QAction *item : std::as_const(main->ScreenItems)) {
        if (!item->isEnabled())
            continue;
        item->trigger();
        QCoreApplication::processEvents();
        auto *list = qobject_cast<TMyFrameTable *>(main->Frames()->ActiveFrame());
        if (!list)
            continue;
        ++lists;
        const std::pair<QPushButton *, QAction *> buttons[] = {
            {list->btnNew, list->actNew},       {list->btnEdit, list->actEdit},
            {list->btnDelete, list->actDelete}, {list->btnPrint, list->actPrint},
            {list->btnChart, list->actChart},   {list->btnClose, list->actClose}};
        for (const auto &[button, action] : buttons)
            if (button && button->isEnabled() != action->isEnabled())
                wrong << item->text().remove(u'&') + QStringLiteral(": ") +
                             action->text().remove(u'&');
    }
    EXPECT_EQ(wrong, QStringList());
    EXPECT_GE(lists, 15);
}

} // namespace
