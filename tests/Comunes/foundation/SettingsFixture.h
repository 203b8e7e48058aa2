#pragma once
// Settings of a test live in a temporary folder: the user's and the system's QSettings files and
// the user's home (so the data and config folders of QStandardPaths test mode are inside it).

#include "TempDir.h"

#include <QByteArray>
#include <QSettings>

class SettingsTest : public TempDirTest
{
protected:
    void SetUp() override
    {
        m_oldHome = qgetenv("HOME");
        qputenv("HOME", tmp.path().toLocal8Bit());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, path("user"));
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, path("user"));
        QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, path("system"));
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, path("system"));
    }
    void TearDown() override { qputenv("HOME", m_oldHome); }

private:
    QByteArray m_oldHome;
};
