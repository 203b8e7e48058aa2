#pragma once
// TfrmMySplash: the start-up window. No border, partly transparent, centred on the screen, showing
// the picture "splash.jpg" of the program's folder at its natural size; without the picture it
// has no size at all.

#include <QWidget>

class QLabel;

class TfrmMySplash : public QWidget
{
    Q_OBJECT
public:
    // picturePath empty: AppPath + "splash.jpg".
    explicit TfrmMySplash(const QString &picturePath = QString());
    QLabel *imgSplash = nullptr;
    bool HasPicture() const { return m_hasPicture; }

private:
    bool m_hasPicture = false;
};
