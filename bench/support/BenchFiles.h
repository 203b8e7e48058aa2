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
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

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

// Processor time of the process, every thread of it, in seconds.
inline double cpuNow()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Wall and processor time of one piece of work, in seconds.
struct Timing {
    double wall = 0;
    double cpu = 0;
};

template <class Work> Timing timed(Work &&work)
{
    const auto w0 = std::chrono::steady_clock::now();
    const double c0 = cpuNow();
    work();
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count(),
            cpuNow() - c0};
}

inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The program's run against the engine's limit for the same rows, measured in rounds that
// alternate which of the two goes first, so that the load of the machine weighs on both alike.
// Each ratio is the median of the rounds' ratios.
struct Comparison {
    std::vector<Timing> program, limit;

    void add(const Timing &p, const Timing &l)
    {
        program.push_back(p);
        limit.push_back(l);
    }
    double ratio(double Timing::*part) const
    {
        std::vector<double> r;
        for (std::size_t i = 0; i < program.size() && i < limit.size(); ++i)
            if (limit[i].*part > 0)
                r.push_back(program[i].*part / (limit[i].*part));
        return median(r);
    }
    double programMedian(double Timing::*part) const
    {
        std::vector<double> v;
        for (const Timing &t : program)
            v.push_back(t.*part);
        return median(v);
    }
    double limitMedian(double Timing::*part) const
    {
        std::vector<double> v;
        for (const Timing &t : limit)
            v.push_back(t.*part);
        return median(v);
    }
    // "what: program 123 ms wall / 120 ms processor, limit ..., ratio wall 1.21 processor 1.30
    // (target <= 1.5 wall)", nothing when no round ran.
    void print(const char *what, double target) const
    {
        if (program.empty() || limit.empty())
            return;
        std::printf("%s, median of %zu alternating rounds:\n"
                    "  program %.0f ms wall, %.0f ms processor; set-based limit %.0f ms wall, "
                    "%.0f ms processor\n"
                    "  ratio wall %.2f, processor %.2f (target <= %.1f wall)\n",
                    what, program.size(), programMedian(&Timing::wall) * 1000,
                    programMedian(&Timing::cpu) * 1000, limitMedian(&Timing::wall) * 1000,
                    limitMedian(&Timing::cpu) * 1000, ratio(&Timing::wall), ratio(&Timing::cpu),
                    target);
    }
};

// Prints "what: median ... s (min ..., max ...); target < ... s -> met" for timed runs in
// seconds; 1 when there was no run.
inline int reportMedian(std::vector<double> seconds, const char *what, double target)
{
    if (seconds.empty())
        return 1;
    std::sort(seconds.begin(), seconds.end());
    const double median = seconds[seconds.size() / 2];
    std::printf("%s: median %.3f s (min %.3f, max %.3f); target < %.3f s -> %s\n", what, median,
                seconds.front(), seconds.back(), target, median < target ? "met" : "NOT met");
    return 0;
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
