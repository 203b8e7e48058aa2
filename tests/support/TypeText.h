#pragma once
// Text typed as a Spanish keyboard types it, accents and Ñ included (QTest::keyClicks knows only
// ASCII): each character pressed and released on widget, or, with none, where the keyboard's
// keys go (the open popup, else the focus widget); the events a keystroke posts (a list opened
// or closed, the focus given back) are handled before the next, as between a user's keystrokes.

#include <QCoreApplication>
#include <QString>
#include <QTest>

inline void typeText(QWidget *widget, const QString &text)
{
    for (const QChar c : text) {
        const auto code = Qt::Key(c.toUpper().unicode());
        QTest::sendKeyEvent(QTest::Click, widget, code, QString(c), Qt::NoModifier);
        QCoreApplication::processEvents();
    }
}

// One key, as above.
inline void typeKey(QWidget *widget, Qt::Key key, Qt::KeyboardModifiers modifiers = {})
{
    QTest::keyClick(widget, key, modifiers);
    QCoreApplication::processEvents();
}
