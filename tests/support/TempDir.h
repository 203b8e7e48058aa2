#pragma once
// A temporary folder for a test, removed at the end of the test.

#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

class TempDirTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString path(const QString &name) const { return QDir(tmp.path()).filePath(name); }
};
