#pragma once
// What the benchmarks over the large association file (tools/bigfile) share: the figures each
// prints beside its target, the process's memory, prompts that never wait for a user, and the
// main block that runs them on the file named by KV_BIGFILE.

#include "Comunes/MyApp.h"

#include <QApplication>
#include <QFile>
#include <QStandardPaths>
#include <QThread>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <map>
#include <string>

namespace kv::bench
{

struct Figure {
    std::string target;
    double value = 0; // worst seen
    std::string unit;
    double limit = 0; // below it the target is met; 0: a figure that only informs
};

inline std::map<std::string, Figure> &figures()
{
    static std::map<std::string, Figure> f;
    return f;
}

// Keeps the worst value seen of the figure.
inline void record(const std::string &name, double value, const std::string &unit, double limit,
                   const std::string &target)
{
    Figure &f = figures()[name];
    f.target = target;
    f.unit = unit;
    f.limit = limit;
    f.value = std::max(f.value, value);
}

// Resident memory now ("VmRSS:") or at its highest so far ("VmHWM:"), in MB.
inline double memoryMb(const char *key = "VmRSS:")
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// Starts a new measure of the highest resident memory ("VmHWM:"), so that a benchmark's peak
// does not carry the one before it in the same process: the heap the last one freed is given
// back to the system first.
inline void restartMemoryPeak()
{
    malloc_trim(0);
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// Prints errors, declines every question (unless told to accept them) and answers a password prompt
// with password.
class QuietPrompts : public IUserPrompts
{
public:
    QString password;
    void errorBox(const QString &text, const QString &detail) override
    {
        std::fprintf(stderr, "error: %s %s\n", qPrintable(text), qPrintable(detail));
    }
    void info(const QString &, const QString &, const QString &) override {}
    bool confirms = false; // the answer to every question
    bool confirm(const QString &, const QString &, const QString &) override { return confirms; }
    bool askPassword(const QString &, const QString &, QString &p) override
    {
        if (password.isEmpty())
            return false;
        p = password;
        return true;
    }
    bool askDate(const QString &, const QString &, QDate &, const QString &) override
    {
        return false;
    }
};

// The load averages of the machine ("/proc/loadavg"): figures taken under a high load are slower
// than the program is.
inline std::string machineLoad()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return "?";
    const QList<QByteArray> parts = f.readAll().split(' ');
    return (parts.value(0) + ' ' + parts.value(1) + ' ' + parts.value(2)).toStdString();
}

// Every figure recorded, beside its target and whether it meets it, after the machine's load.
inline void printFigures()
{
    std::printf("\n%-70s %12s   %s\n", "medida", "valor", "objetivo");
    std::printf("carga de la máquina (1, 5, 15 min; %d procesadores): %s\n",
                QThread::idealThreadCount(), machineLoad().c_str());
    for (const auto &[name, f] : figures())
        std::printf("%-70s %9.1f %-3s  %s %s\n", name.c_str(), f.value, f.unit.c_str(),
                    f.target.c_str(),
                    f.limit <= 0        ? ""
                    : f.value < f.limit ? "cumple"
                                        : "NO CUMPLE");
}

inline QString bigFile()
{
    return qEnvironmentVariable("KV_BIGFILE");
}

// The main block: the program's application object with prompts, the benchmarks, then every
// figure beside its target.
inline int runBigFileBenchmarks(int argc, char **argv, QuietPrompts &prompts)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    AppObject = new TMyApp;
    AppObject->SetPrompts(&prompts);
    if (bigFile().isEmpty() || !QFile::exists(bigFile())) {
        std::fprintf(stderr, "Indique en KV_BIGFILE el archivo grande (tools/bigfile).\n");
        return 2;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printFigures();
    return 0;
}

} // namespace kv::bench
