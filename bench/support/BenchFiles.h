#pragma once
// What the benchmarks over an association file share: a base file copied from the template, a
// fresh copy of it for each run, the processor time of the running thread, and the run of the
// benchmarks with the application object. The including target defines KV_TEMPLATE_FILE.

#include "Comunes/MyApp.h"

#include <QApplication>
#include <QFile>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <ctime>
#include <functional>

namespace kv::bench
{

// Copies the template to file, writable, and returns file.
inline QString copyTemplate(const QString &file)
{
    QFile::copy(QStringLiteral(KV_TEMPLATE_FILE), file);
    QFile(file).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    return file;
}

// A copy of base that a run may change, in place of the previous run's.
inline QString freshCopy(const QString &base)
{
    const QString f = base + QStringLiteral(".run");
    QFile::remove(f);
    QFile::copy(base, f);
    return f;
}

// Processor time of the running thread, in seconds.
inline double cpuNow()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Runs the benchmarks on the offscreen platform with the application object and settings in
// test mode, after makeBase has prepared its files in a temporary folder; then report, while
// the application and the folder still exist.
inline int runBenchmarks(int &argc, char **argv,
                         const std::function<void(const QString &)> &makeBase,
                         const std::function<int()> &report)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    AppObject = new TMyApp;
    QTemporaryDir dir;
    makeBase(dir.path());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return report ? report() : 0;
}

} // namespace kv::bench
