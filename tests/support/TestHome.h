#pragma once
// Each test process runs in a temporary home of its own (tests/support/TestMain.cpp), and the
// program's settings and data folders lie under it. A test removes a file or folder the program
// placed there only after checking that it does lie there: never a path a setting could send
// anywhere else.

#include <QDir>
#include <QFileInfo>
#include <QString>

inline bool inTestHome(const QString &path)
{
    const QString home = qEnvironmentVariable("KV_TEST_HOME");
    if (home.isEmpty() || path.isEmpty())
        return false;
    const QString full = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    return full.startsWith(QDir::cleanPath(home) + QLatin1Char('/'));
}
