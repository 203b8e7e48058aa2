#pragma once
// Text typed as a Spanish keyboard types it, accents and Ñ included (QTest::keyClicks knows only
// ASCII): each character pressed and released on widget, or, with none, where the keyboard's
// keys go (the open popup, else the focus widget).

#include <QString>
#include <QTest>

inline void typeText(QWidget *widget, const QString &text)
{
    for (const QChar c : text) {
        const auto code = Qt::Key(c.toUpper().unicode());
        QTest::sendKeyEvent(QTest::Click, widget, code, QString(c), Qt::NoModifier);
    }
}
