/*
 * Shows a frameless splash window that stays on top, is partly transparent and does not take the
 * focus. It is sized exactly to its picture and centred on the primary screen's available area.
 * Without a path the shipped splash.jpg is used; a missing or unreadable file gives a zero-sized
 * window and leaves m_hasPicture false.
 */
#include "Comunes/MySplash.h"
#include "Comunes/Utilidades.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QScreen>

TfrmMySplash::TfrmMySplash(const QString &picturePath)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmMySplash"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    // 180/255 gives an opacity of about 0.71.
    setWindowOpacity(180.0 / 255.0);
    imgSplash = new QLabel(this);
    imgSplash->setObjectName(QStringLiteral("imgSplash"));
    imgSplash->move(0, 0);

    const QString path =
        picturePath.isEmpty() ? ShippedDataPath(QStringLiteral("splash.jpg")) : picturePath;
    QPixmap picture;
    if (QFileInfo::exists(path) && picture.load(path)) {
        m_hasPicture = true;
        imgSplash->setPixmap(picture);
        imgSplash->resize(picture.size());
        setFixedSize(picture.size());
    } else {
        imgSplash->resize(0, 0);
        setFixedSize(0, 0);
    }
    if (const QScreen *s = QGuiApplication::primaryScreen()) {
        QRect r(QPoint(0, 0), size());
        r.moveCenter(s->availableGeometry().center());
        move(r.topLeft());
    }
}
