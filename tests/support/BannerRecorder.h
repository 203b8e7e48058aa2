/*
 * Lets a test collect the messages the application shows in its error banner, connecting to
 * AppObject's errorShown signal on construction and disconnecting on destruction.
 */
#pragma once
// Records each message the error banner adds, while it lives.

#include "Comunes/MyApp.h"

#include <QObject>
#include <QStringList>

class BannerRecorder
{
public:
    explicit BannerRecorder(QStringList &into) : m_into(into)
    {
        m_conn = QObject::connect(AppObject, &TMyApp::errorShown, [this](const QString &all) {
            // Keeps only the text after the last " - ", so "a - b - msg" is recorded as "msg".
            m_into << all.section(QStringLiteral(" - "), -1);
        });
    }
    ~BannerRecorder() { QObject::disconnect(m_conn); }
    BannerRecorder(const BannerRecorder &) = delete;
    BannerRecorder &operator=(const BannerRecorder &) = delete;

private:
    QStringList &m_into;
    QMetaObject::Connection m_conn;
};
