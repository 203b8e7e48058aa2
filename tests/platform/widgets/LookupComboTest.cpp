// The lookup drop-down typed into by keyboard: the whole text typed narrows its list (no case,
// no accents, blanks as typed), Return and leaving take an item only when the text names one,
// and nothing else (the arrows, the wheel, Escape) takes an item by itself.
#include "platform/widgets/DataControls.h"
#include "platform/widgets/LookupCombo.h"
#include "tests/support/TypeText.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace
{

const QStringList kNames = {"Marín Alonso, Nuria", "Marín Ruiz, Sergio", "Martín Iglesias, Nuria",
                            "Pérez, Luis",         "Pérez, Luisa",       "García, Ana",
                            "García, Ana",         "Ñúñez, Íñigo"};

// A dialog with the drop-down over kNames (item data: 100 + row) and a default button after it.
class LookupComboTest : public ::testing::Test
{
protected:
    QDialog dialog;
    kv::LookupCombo *combo = nullptr;
    QPushButton *ok = nullptr;
    QStringList banner;
    int accepted = 0;

    void SetUp() override
    {
        auto *lay = new QVBoxLayout(&dialog);
        combo = new kv::LookupCombo(&dialog);
        for (int i = 0; i < kNames.size(); ++i)
            combo->addItem(kNames[i], 100 + i);
        combo->setCurrentIndex(-1);
        ok = new QPushButton(QStringLiteral("Aceptar"), &dialog);
        ok->setDefault(true);
        QObject::connect(ok, &QPushButton::clicked, &dialog, [this] { ++accepted; });
        lay->addWidget(combo);
        lay->addWidget(ok);
        kv::DataBinder::setErrorHandler([this](const QString &m) { banner << m; });
        dialog.show();
        dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        combo->setFocus();
    }
    void TearDown() override { kv::DataBinder::setErrorHandler({}); }

    // Keys as the keyboard sends them: to the open list when there is one, else to the focus.
    static void type(const QString &text) { typeText(nullptr, text); }
    static void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        typeKey(nullptr, k, m);
    }
    QStringList listed() const
    {
        QStringList out;
        for (int i : combo->shownItems())
            out << kNames[i];
        return out;
    }
};

TEST_F(LookupComboTest, WhatATextNames)
{
    const struct {
        const char *typed;
        int named; // row of kNames, -1: none
    } cases[] = {
        {"Marín Ruiz", 1},          // the one item that holds it
        {"marin ruiz", 1},          // no case, no accents
        {"MARÍN RUIZ, SERGIO", 1},  // the whole text
        {"Marín", -1},              // two items hold it
        {"Marín  Ruiz", -1},        // blanks as typed, as the lists' search has them
        {"Ruiz Marín", -1},         // no item holds it
        {"Pérez, Luis", 3},         // the whole text of one item, though another holds it too
        {"perez, luis", 3},
        {"García, Ana", -1},        // two items with that whole text
        {"nunez, inigo", 7},        // Ñ compares as N
        {"", -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(combo->namedItem(QString::fromUtf8(c.typed)), c.named) << c.typed;
    EXPECT_EQ(combo->matchingItems(QStringLiteral("nuria")), (std::vector<int>{0, 2}));
    EXPECT_EQ(combo->matchingItems(QString()).size(), std::size_t(kNames.size()));
}

TEST_F(LookupComboTest, TheWholeTextTypedNarrowsTheListAndReturnTakesWhatItNames)
{
    QSignalSpy activated(combo, &QComboBox::activated);
    type(QStringLiteral("Marín Ruiz"));
    // The blank neither opened nor closed anything: every key went into the field.
    EXPECT_EQ(combo->lineEdit()->text(), "Marín Ruiz");
    ASSERT_TRUE(combo->isListOpen());
    EXPECT_EQ(listed(), QStringList{"Marín Ruiz, Sergio"});
    EXPECT_EQ(combo->currentIndex(), -1); // nothing taken while typing
    key(Qt::Key_Return);
    EXPECT_FALSE(combo->isListOpen());
    EXPECT_EQ(combo->currentData().toInt(), 101);
    EXPECT_EQ(combo->lineEdit()->text(), "Marín Ruiz, Sergio");
    ASSERT_EQ(activated.count(), 1);
    EXPECT_EQ(accepted, 0); // the Return that took the item is not the dialog's

    // With the item shown, Return is the dialog's default button again.
    key(Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([this] { return accepted == 1; }, 1000));
    EXPECT_TRUE(banner.isEmpty());
}

TEST_F(LookupComboTest, ATextThatNamesNoItemTakesNothing)
{
    combo->setCurrentIndex(3); // "Pérez, Luis" chosen before
    QSignalSpy activated(combo, &QComboBox::activated);
    combo->lineEdit()->selectAll();

    // Two items hold it: Return leaves the list open on both, nothing taken.
    type(QStringLiteral("Marín"));
    key(Qt::Key_Return);
    EXPECT_TRUE(combo->isListOpen());
    EXPECT_EQ(listed(), (QStringList{"Marín Alonso, Nuria", "Marín Ruiz, Sergio"}));
    EXPECT_EQ(combo->currentIndex(), 3);
    EXPECT_EQ(activated.count(), 0);
    EXPECT_EQ(accepted, 0);

    // Typing on narrows further, with the list open.
    type(QStringLiteral(" A"));
    EXPECT_EQ(combo->lineEdit()->text(), "Marín A");
    EXPECT_EQ(listed(), QStringList{"Marín Alonso, Nuria"});

    // Escape closes only the list; the text stays as typed.
    key(Qt::Key_Escape);
    EXPECT_FALSE(combo->isListOpen());
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(combo->lineEdit()->text(), "Marín A");

    // No item holds it: Return tells so and takes nothing.
    type(QStringLiteral("zz"));
    key(Qt::Key_Return);
    EXPECT_EQ(combo->currentIndex(), 3);
    EXPECT_EQ(banner, QStringList{"«Marín Azz» no corresponde a ningún elemento de la lista"});

    // Leaving with a text that names several takes nothing and says why; the text stays, and
    // whoever saves the value is refused it until it names one.
    banner.clear();
    combo->lineEdit()->selectAll();
    type(QStringLiteral("nuria"));
    key(Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), combo);
    EXPECT_EQ(combo->currentIndex(), 3);
    EXPECT_EQ(combo->lineEdit()->text(), "nuria");
    EXPECT_EQ(banner,
              QStringList{"«nuria» corresponde a varios elementos de la lista: elija uno"});
    EXPECT_FALSE(combo->commitText());
    EXPECT_EQ(combo->lineEdit()->text(), "nuria");
    EXPECT_EQ(banner.size(), 1); // the same refusal is not told twice
    EXPECT_EQ(activated.count(), 0);
}

TEST_F(LookupComboTest, LeavingTakesWhatTheTextNames)
{
    QSignalSpy activated(combo, &QComboBox::activated);
    type(QStringLiteral("luisa"));
    key(Qt::Key_Tab); // from the open list
    EXPECT_EQ(combo->currentData().toInt(), 104);
    EXPECT_EQ(activated.count(), 1);
    EXPECT_FALSE(combo->isListOpen());

    // The same through commitText, as a screen saves before the field is left.
    combo->setFocus();
    combo->lineEdit()->selectAll();
    type(QStringLiteral("iglesias"));
    EXPECT_TRUE(combo->commitText());
    EXPECT_EQ(combo->currentData().toInt(), 102);
    combo->lineEdit()->selectAll();
    type(QStringLiteral("García"));
    EXPECT_FALSE(combo->commitText());
    EXPECT_EQ(combo->currentData().toInt(), 102);
}

TEST_F(LookupComboTest, OnlyAPickInTheOpenListTakesAHighlightedItem)
{
    QSignalSpy activated(combo, &QComboBox::activated);
    // The arrows open the list; they never change the item by themselves.
    key(Qt::Key_Down);
    ASSERT_TRUE(combo->isListOpen());
    EXPECT_EQ(combo->currentIndex(), -1);
    EXPECT_EQ(activated.count(), 0);
    key(Qt::Key_Escape);

    // Typed, then picked with the arrows: the pick is taken.
    type(QStringLiteral("nuria"));
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    EXPECT_EQ(combo->currentData().toInt(), 102);
    EXPECT_EQ(activated.count(), 1);

    // A click on a row of the list takes it.
    combo->lineEdit()->selectAll();
    type(QStringLiteral("pérez"));
    ASSERT_TRUE(combo->isListOpen());
    QListView *list = combo->matchList();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(list->model()->index(1, 0)).center());
    EXPECT_EQ(combo->currentData().toInt(), 104);
    EXPECT_FALSE(combo->isListOpen());

    // The wheel never changes the item.
    QWheelEvent wheel(QPointF(5, 5), combo->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(combo, &wheel);
    EXPECT_EQ(combo->currentData().toInt(), 104);
    EXPECT_EQ(activated.count(), 2);
}

} // namespace
