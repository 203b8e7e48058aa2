// What the user waits for when the program starts on a large association: from the process's
// start to the member list drawn, as the user gets there (the program opens the file named on its
// command line and shows the summary panel; "Asociados" is clicked as soon as the window's title
// names the file), and the highest resident memory of the process on the way and in the seconds
// after, while the list goes on reading its rows.
//
// Each run starts the program's main block in a process of its own (this executable again, with
// --launch-child), on a fresh copy of the file and with a fresh home folder, so that nothing of
// a run before (settings, the file's state, the heap) helps it. Under xvfb-run the program draws
// on the X server as it does for a user; without a display it draws off screen.
//
// Then, as the user goes on, "Campo" Apellidos is chosen and "Marti" typed into the search a key
// at a time (the keys come through the event loop as the window system's do); each key is timed
// up to the program idle again (the list has read every match and drawn them), with the
// processor time it took.
//
// Environment: KV_BIGFILE (the file made by kv_make_bigfile); KV_LAUNCH_SETTLE_MS, how long the
// program is left alone after the list is drawn before its peak memory is read (2000);
// KV_BENCH_ROUNDS, the number of runs (5); KV_BENCH_STEPS prints each run's steps.

#include "Comunes/FrameMgr.h"
#include "Comunes/MyFrameTable.h"
#include "app/MainFrm.h"
#include "app/ProgramMain.h"
#include "bench/support/BigFileBench.h"
#include "platform/widgets/DataGrid.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

namespace
{

const char kChildFlag[] = "--launch-child";
const char kResultTag[] = "KV_LAUNCH";
const char kKeyTag[] = "KV_KEY";
const char kTyped[] = "Marti";

qint64 monotonicNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// --- The program's side --------------------------------------------------------------------

// Watches the program as a user does: the title naming the file, then a click on "Asociados",
// then the member list's rows painted. Installed on the application as soon as it exists.
class UserWatch : public QObject
{
public:
    explicit UserWatch(const QString &file) : m_titlePrefix(QFileInfo(file).baseName() + " - ")
    {
        const qint64 settle = qEnvironmentVariableIntValue("KV_LAUNCH_SETTLE_MS");
        m_settleMs = qEnvironmentVariableIsSet("KV_LAUNCH_SETTLE_MS") ? settle : 2000;
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::WindowTitleChange && m_titledNs == 0) {
            auto *main = qobject_cast<TfrmMain *>(watched);
            if (main && main->windowTitle().startsWith(m_titlePrefix)) {
                m_titledNs = monotonicNs();
                // The user's click arrives once the program takes events again.
                QPointer<TfrmMain> target = main;
                QTimer::singleShot(0, this, [this, target] {
                    if (target)
                        clickMembers(target);
                });
            }
        } else if (event->type() == QEvent::Paint && m_viewport && watched == m_viewport &&
                   m_listedNs == 0) {
            // Measured once this paint is done.
            QTimer::singleShot(0, this, [this] { listDrawn(); });
            m_listedNs = -1;
        }
        return false;
    }

private:
    void clickMembers(TfrmMain *main)
    {
        m_clickedNs = monotonicNs();
        main->itmAsociados->trigger();
        auto *list = qobject_cast<TMyFrameTable *>(main->Frames()->ActiveFrame());
        m_list = list;
        if (!list || !list->DBGrid) {
            std::fprintf(stderr, "no se abre la lista de asociados\n");
            QCoreApplication::exit(3);
            return;
        }
        m_viewport = list->DBGrid->view()->viewport();
        m_viewport->update();
    }

    void listDrawn()
    {
        m_listedNs = monotonicNs();
        m_cpuAtList = processCpuSeconds();
        m_peakAtList = kv::bench::memoryMb("VmHWM:");
        QTimer::singleShot(int(m_settleMs), this, [this] { report(); });
    }

    // The user chooses "Campo" Apellidos ("Contiene") and types the word a key at a time.
    void startTyping()
    {
        QComboBox *field = m_list ? m_list->FBarField : nullptr;
        QLineEdit *edit = m_list ? m_list->FBarText : nullptr;
        if (!field || !edit) {
            std::fprintf(stderr, "la lista no tiene búsqueda en la barra\n");
            QCoreApplication::exit(0);
            return;
        }
        field->setCurrentIndex(field->findData(QStringLiteral("Apellidos")));
        emit field->activated(field->currentIndex());
        edit->setFocus();
        m_typed = 0;
        QTimer::singleShot(500, this, [this] { typeKey(); });
    }

    void typeKey()
    {
        if (!m_list || m_typed >= int(qstrlen(kTyped))) {
            QCoreApplication::exit(0);
            return;
        }
        const QChar c = QLatin1Char(kTyped[m_typed++]);
        const int key = Qt::Key_A + (c.toLower().unicode() - 'a');
        const Qt::KeyboardModifiers mods = c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier;
        QLineEdit *edit = m_list->FBarText;
        m_keyNs = monotonicNs();
        m_keyCpu = processCpuSeconds();
        QCoreApplication::postEvent(edit, new QKeyEvent(QEvent::KeyPress, key, mods, QString(c)));
        QCoreApplication::postEvent(edit, new QKeyEvent(QEvent::KeyRelease, key, mods, QString(c)));
        m_quiet = 0;
        QTimer::singleShot(0, this, [this] { waitIdle(); });
    }

    // Idle: the list reads no more rows and two turns of the event loop in a row find nothing
    // else to do (the paint the rows asked for is done by then).
    void waitIdle()
    {
        const bool reading = m_list && m_list->Table && m_list->Table->isReadingRows();
        m_quiet = reading ? 0 : m_quiet + 1;
        if (m_quiet < 2) {
            QTimer::singleShot(0, this, [this] { waitIdle(); });
            return;
        }
        std::printf("%s %c %.3f %.3f %d\n", kKeyTag, kTyped[m_typed - 1],
                    double(monotonicNs() - m_keyNs) / 1e6, (processCpuSeconds() - m_keyCpu) * 1000,
                    m_list ? m_list->Table->knownRecordCount() : -1);
        std::fflush(stdout);
        // The next key a moment later, as a user types.
        QTimer::singleShot(150, this, [this] { typeKey(); });
    }

    void report()
    {
        std::printf("%s %lld %lld %lld %.3f %.1f %.1f %.1f\n", kResultTag,
                    static_cast<long long>(m_titledNs), static_cast<long long>(m_clickedNs),
                    static_cast<long long>(m_listedNs), m_cpuAtList, m_peakAtList,
                    kv::bench::memoryMb("VmHWM:"), kv::bench::memoryMb("VmRSS:"));
        std::fflush(stdout);
        startTyping();
    }

    QString m_titlePrefix;
    qint64 m_settleMs = 2000;
    qint64 m_titledNs = 0, m_clickedNs = 0, m_listedNs = 0;
    double m_cpuAtList = 0, m_peakAtList = 0;
    QPointer<QWidget> m_viewport;
    QPointer<TMyFrameTable> m_list;
    int m_typed = 0, m_quiet = 0;
    qint64 m_keyNs = 0;
    double m_keyCpu = 0;
};

UserWatch *g_watch = nullptr;
QString g_childFile;

void installWatch()
{
    g_watch = new UserWatch(g_childFile);
    qApp->installEventFilter(g_watch);
}

int runChild(int argc, char **argv)
{
    // argv: program --launch-child file
    g_childFile = QString::fromLocal8Bit(argv[2]);
    qAddPreRoutine(installWatch);
    char *args[] = {argv[0], argv[2], nullptr};
    int n = 2;
    (void)argc;
    return KovariaMain(n, args);
}

// --- The benchmark's side ------------------------------------------------------------------

QString g_childPlatform; // the platform the program draws on: the environment's, before ours

struct LaunchResult {
    bool ok = false;
    double titleMs = 0, clickMs = 0, listMs = 0, cpuS = 0, peakAtList = 0, peak = 0, rss = 0;
    std::vector<double> keyMs, keyCpuMs; // each key of the word typed, up to idle
};

LaunchResult launchOnce(const QString &bigFile)
{
    LaunchResult r;
    QTemporaryDir home;
    if (!home.isValid())
        return r;
    const QString file = home.filePath(QStringLiteral("big.kvr"));
    if (!QFile::copy(bigFile, file))
        return r;
    QFile(file).setPermissions(QFile::ReadOwner | QFile::WriteOwner);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral(".cache")));
    if (g_childPlatform.isEmpty())
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    else
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), g_childPlatform);
    if (env.value(QStringLiteral("QT_QPA_PLATFORM")).isEmpty() &&
        env.value(QStringLiteral("DISPLAY")).isEmpty())
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    const qint64 start = monotonicNs();
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kChildFlag), file});
    if (!child.waitForFinished(120000)) {
        child.kill();
        child.waitForFinished();
        return r;
    }
    const QByteArray err = child.readAllStandardError();
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        if (line.startsWith(kKeyTag)) {
            const QList<QByteArray> f = line.split(' ');
            if (f.size() >= 5) {
                r.keyMs.push_back(f[2].toDouble());
                r.keyCpuMs.push_back(f[3].toDouble());
                if (qEnvironmentVariableIsSet("KV_BENCH_STEPS"))
                    std::fprintf(stderr, "tecla %s: %s ms, %s ms de procesador, %s filas\n",
                                 f[1].constData(), f[2].constData(), f[3].constData(),
                                 f[4].constData());
            }
            continue;
        }
        if (!line.startsWith(kResultTag))
            continue;
        const QList<QByteArray> f = line.split(' ');
        if (f.size() < 8)
            break;
        r.titleMs = double(f[1].toLongLong() - start) / 1e6;
        r.clickMs = double(f[2].toLongLong() - start) / 1e6;
        r.listMs = double(f[3].toLongLong() - start) / 1e6;
        r.cpuS = f[4].toDouble();
        r.peakAtList = f[5].toDouble();
        r.peak = f[6].toDouble();
        r.rss = f[7].toDouble();
        r.ok = true;
    }
    if (!r.ok || qEnvironmentVariableIsSet("KV_BENCH_STEPS"))
        std::fprintf(stderr, "%s", err.constData());
    return r;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void BM_LaunchToMemberListProcess(benchmark::State &state)
{
    using kv::bench::record;
    std::vector<double> list, title, cpu, peakAtList, peak, keys, keysCpu;
    for (auto _ : state) {
        const LaunchResult r = launchOnce(kv::bench::bigFile());
        if (!r.ok) {
            state.SkipWithError("el programa no llega a la lista de asociados");
            return;
        }
        state.SetIterationTime(r.listMs / 1000);
        if (qEnvironmentVariableIsSet("KV_BENCH_STEPS"))
            std::fprintf(stderr,
                         "título %.0f ms, clic %.0f ms, lista dibujada %.0f ms (%.2f s de "
                         "procesador), memoria máxima %.0f MB en la lista, %.0f MB después, "
                         "%.0f MB al final\n",
                         r.titleMs, r.clickMs, r.listMs, r.cpuS, r.peakAtList, r.peak, r.rss);
        list.push_back(r.listMs);
        title.push_back(r.titleMs);
        cpu.push_back(r.cpuS * 1000);
        peakAtList.push_back(r.peakAtList);
        peak.push_back(r.peak);
        keys.insert(keys.end(), r.keyMs.begin(), r.keyMs.end());
        keysCpu.insert(keysCpu.end(), r.keyCpuMs.begin(), r.keyCpuMs.end());
    }
    const auto worst = [](const std::vector<double> &v) {
        return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
    };
    record("arranque -> lista de asociados dibujada, panel antes (mediana)", median(list), "ms",
           1000, "< 1000 ms");
    record("arranque -> lista de asociados dibujada, panel antes (la peor)", worst(list), "ms", 0,
           "");
    record("arranque -> título con el archivo, panel abierto (mediana)", median(title), "ms", 0,
           "");
    record("procesador hasta la lista dibujada (mediana)", median(cpu), "ms", 0, "");
    record("memoria residente máxima hasta la lista dibujada (la peor)", worst(peakAtList), "MB",
           250, "< 250 MB");
    record("memoria residente máxima, lista abierta unos segundos (la peor)", worst(peak), "MB",
           250, "< 250 MB");
    const std::string typed =
        std::string("\"") + kTyped + "\" en Apellidos, cada tecla hasta quedar libre";
    record(typed + " (mediana)", median(keys), "ms", 30, "< 30 ms");
    record(typed + " (la peor)", worst(keys), "ms", 30, "< 30 ms");
    record("procesador por tecla (mediana)", median(keysCpu), "ms", 0, "");
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 3 && std::strcmp(argv[1], kChildFlag) == 0)
        return runChild(argc, argv);
    g_childPlatform = qEnvironmentVariable("QT_QPA_PLATFORM");
    const int rounds = qEnvironmentVariableIsSet("KV_BENCH_ROUNDS")
                           ? std::max(1, qEnvironmentVariableIntValue("KV_BENCH_ROUNDS"))
                           : 5;
    benchmark::RegisterBenchmark("BM_LaunchToMemberListProcess", BM_LaunchToMemberListProcess)
        ->UseManualTime()
        ->Iterations(rounds)
        ->Unit(benchmark::kMillisecond);
    kv::bench::QuietPrompts prompts;
    return kv::bench::runBigFileBenchmarks(argc, argv, prompts);
}
