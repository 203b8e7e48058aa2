// Only the one writer (platform/core/WholeFile) puts bytes at a path: every source of the program
// is read, and any other write, replacing or deletion of a file is named with its file and line.
// The places that write the program's own files (its settings, its temporaries, what it proves
// it made itself) are listed below, each with why it may.
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <gtest/gtest.h>

namespace
{

QString sourceDir()
{
    const QString env = qEnvironmentVariable("KV_SOURCE_DIR");
    return env.isEmpty() ? QStringLiteral(KV_SOURCE_DIR) : env;
}

struct Kind {
    const char *name;
    QRegularExpression pattern;
};

// One place allowed to write: its file, the kind of write, a piece of its line, and why.
struct Allowed {
    const char *file;
    const char *kind;
    const char *line;
    const char *reason;
};

const Allowed kAllowed[] = {
    // The writer itself.
    {"platform/core/WholeFile.cpp", "", "", "the one writer"},
    {"platform/core/WholeFile.h", "", "", "the one writer's declarations"},
    {"platform/report/ReportPaint.cpp", "QPdfWriter", "QPdfWriter writer(file.device())",
     "the PDF writer paints into the one writer's temporary"},
    {"platform/report/ReportPreview.cpp", "printer painted", "p.begin(printer)",
     "printReport paints a printer only after printsToFile() has said it writes no file"},
    {"platform/report/ReportPreview.cpp", "printer painted", "paintPages(p, report, printer",
     "the same printer, painted on that painter"},
    // The association file: opened by the connection, which holds its lock.
    {"platform/data/Connection.cpp", "sqlite3_open", "sqlite3_open_v2",
     "the connection opens the association file (never creating it) and takes its lock"},
    {"platform/data/Connection.cpp", "remove", "QFile::remove(path)",
     "create() removes the file it has just made itself (it refuses an existing path) when the "
     "new database cannot be set up; used by the build's template tool"},
    {"platform/data/ConnectionCheck.cpp", "sqlite3_open", "sqlite3_open_v2",
     "the integrity check reads the file on a second, read-only connection"},
    {"Comunes/ExceptionHnd.cpp", "sqlite3_open", "sqlite3_open(\":memory:\"",
     "an in-memory database asked for the engine's version for the crash report"},
    // Copies of the association file that the program records before making them.
    {"Comunes/MyDatamodule.cpp", "remove", "QFile::remove(copy)",
     "removes only a copy recorded in its own list of copies begun, no process holding it"},
    {"Comunes/MyDatamodule.cpp", "remove", "QFile::remove(journal)",
     "the engine's journal of such a recorded copy"},
    // The pending set of bank files: temporaries recorded in the association file before they
    // exist, put in place by the one writer (kv::replaceWithTemporary).
    {"app/PendingFiles.cpp", "open for writing", "QIODevice::WriteOnly | QIODevice::NewOnly",
     "creates a pending set's own temporary, recorded in the file before it exists"},
    {"app/PendingFiles.cpp", "open for writing", "f.open(QIODevice::ReadWrite)",
     "syncs a pending set's own temporary to the disk"},
    {"app/PendingFiles.cpp", "remove", "QFile::remove(",
     "removes a pending set's own temporary (its hidden name checked) that never was placed"},
    {"bank/QNTNorma19CSB.cpp", "open for writing", "m_file.open(",
     "the CSB 19 records go into the pending set's temporary; the set puts it in place"},
    {"bank/SepaWriter.cpp", "open for writing", "m_file.open(",
     "the SEPA message goes into the pending set's temporary; the set puts it in place"},
    {"bank/AccountingExport.cpp", "open for writing", "m_file.open(",
     "the accounting link files go into the pending set's temporaries"},
    // The program's own data folder, seeded only where nothing is yet.
    {"app/MainFrm.cpp", "copy", "QFile::copy(shipped, copy)",
     "the demo's first copy into the program's own data folder, made only when absent"},
    {"Comunes/ChartDefs.cpp", "copy", "QFile::copy(source.filePath(name), target)",
     "the shipped chart definitions copied once into the program's own charts folder"},
    {"app/ReportLayouts.cpp", "copy", "QFile::copy(shipped, file)",
     "an installed report template copied once into the program's own reports folder, only "
     "when absent"},
    // Temporary folders the program made itself (QTemporaryDir).
    {"Comunes/MySendEmailDlg.cpp", "remove", "removeRecursively()",
     "the letter's temporary folder the e-mail dialog made with QTemporaryDir"},
    {"app/EditorFrm.cpp", "remove", "removeRecursively()",
     "the same temporary letter folder, when the letter could not be written into it"},
};

const QList<Kind> &kinds()
{
    static const QList<Kind> list = {
        {"open for writing",
         QRegularExpression(QStringLiteral(
             R"((\w+)\s*(?:\.|->)\s*open\s*\([^;]*\b(WriteOnly|ReadWrite|Append|Truncate)\b)"))},
        {"QSaveFile", QRegularExpression(QStringLiteral(R"(\bQSaveFile\b)"))},
        {"QPdfWriter", QRegularExpression(QStringLiteral(R"(\bQPdfWriter\s+\w+\s*\()"))},
        {"setOutputFileName", QRegularExpression(QStringLiteral(R"(\bsetOutputFileName\s*\()"))},
        {"rename", QRegularExpression(QStringLiteral(R"((::|\.|->|\b)rename\s*\()"))},
        {"ofstream", QRegularExpression(QStringLiteral(R"(\b(std::)?(o?fstream)\b)"))},
        {"fopen", QRegularExpression(QStringLiteral(R"(\bf(re)?open\s*\([^;]*"[^"]*[wa+][^"]*")"))},
        {"copy", QRegularExpression(QStringLiteral(
                     R"(\bQFile::copy\s*\(|\bstd::filesystem::copy|\bcopy_file\s*\()"))},
        {"remove",
         QRegularExpression(QStringLiteral(
             R"(\bQFile::remove\s*\(|\bQFile::moveToTrash\b|\bremoveRecursively\s*\()"
             R"(|(^|[^\w.>])(::)?unlink\s*\(|\bstd::filesystem::remove|\bQDir\s*\([^;]*\)\s*\.remove\s*\()"))},
        {"sqlite3_open", QRegularExpression(QStringLiteral(R"(\bsqlite3_open)"))},
        {"picture saved", QRegularExpression(QStringLiteral(
                              R"(\b(QImageWriter|QTextDocumentWriter)\b|\.save\s*\(\s*[^&\s)])"))},
    };
    return list;
}

// The line without its comment.
QString code(const QString &line)
{
    const qsizetype at = line.indexOf(QStringLiteral("//"));
    return at < 0 ? line : line.left(at);
}

struct Finding {
    QString file;
    int line;
    QString kind, text;
};

QList<Finding> scan(const QString &root)
{
    QList<Finding> out;
    for (const char *folder : {"Comunes", "app", "bank", "platform"}) {
        QDirIterator it(root + u'/' + QLatin1String(folder), {"*.cpp", "*.h"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString rel = path.mid(root.size() + 1);
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                continue;
            const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
            // Devices that are memory, not files: buffers named in this file.
            QSet<QString> buffers;
            // Printers named in this file: painted, they write their own file.
            QSet<QString> printers;
            static const QRegularExpression bufferDecl(QStringLiteral(R"(\bQBuffer\s+(\w+))"));
            static const QRegularExpression printerDecl(
                QStringLiteral(R"(\bQPrinter\s*\*?\s*(\w+)\s*[(;,)={])"));
            for (const QString &l : lines) {
                for (auto m = bufferDecl.globalMatch(l); m.hasNext();)
                    buffers << m.next().captured(1);
                for (auto m = printerDecl.globalMatch(l); m.hasNext();)
                    printers << m.next().captured(1);
            }
            for (int i = 0; i < lines.size(); ++i) {
                const QString c = code(lines[i]);
                for (const Kind &k : kinds()) {
                    const auto m = k.pattern.match(c);
                    if (!m.hasMatch())
                        continue;
                    if (QLatin1String(k.name) == QLatin1String("open for writing") &&
                        buffers.contains(m.captured(1)))
                        continue;
                    out.append({rel, i + 1, QString::fromLatin1(k.name), c.trimmed()});
                }
                for (const QString &p : std::as_const(printers)) {
                    const QString name = QRegularExpression::escape(p);
                    const QRegularExpression painted(
                        QStringLiteral(
                            R"(\bQPainter\s+\w+\s*\(\s*&?%1\s*\)|\.begin\s*\(\s*&?%1\s*\))"
                            R"(|\b(printDocument|paintDocument|paintPages|render)\s*\([^;]*[(,]\s*&?%1\s*[,)])")
                            .arg(name));
                    if (painted.match(c).hasMatch())
                        out.append({rel, i + 1, QStringLiteral("printer painted"), c.trimmed()});
                }
            }
        }
    }
    return out;
}

bool allows(const Allowed &a, const Finding &f)
{
    return f.file == QLatin1String(a.file) &&
           (*a.kind == 0 ||
            (f.kind == QLatin1String(a.kind) && f.text.contains(QLatin1String(a.line))));
}

bool allowed(const Finding &f)
{
    return std::any_of(std::begin(kAllowed), std::end(kAllowed),
                       [&](const Allowed &a) { return allows(a, f); });
}

TEST(OneFileWriter, NoSourceWritesAFileOutsideTheOneWriter)
{
    const QString root = sourceDir();
    ASSERT_TRUE(QFile::exists(root + QStringLiteral("/platform/core/WholeFile.cpp")))
        << qPrintable(root);
    QStringList around;
    for (const Finding &f : scan(root))
        if (!allowed(f))
            around << QStringLiteral("%1:%2: %3: %4").arg(f.file).arg(f.line).arg(f.kind, f.text);
    EXPECT_TRUE(around.isEmpty()) << "writes that go around kv::WholeFileWriter:\n"
                                  << qPrintable(around.join(u'\n'));
}

// A place allowed that no longer writes leaves the list: the list names only what is there.
TEST(OneFileWriter, EveryPlaceAllowedStillWrites)
{
    const QList<Finding> found = scan(sourceDir());
    for (const Allowed &a : kAllowed) {
        SCOPED_TRACE(std::string(a.file) + " " + a.kind + " " + a.line);
        EXPECT_TRUE(std::any_of(found.begin(), found.end(), [&](const Finding &f) {
            return allows(a, f);
        })) << a.reason;
    }
}

// The reading finds what it is meant to find: each kind of write in a line of code of its own.
TEST(OneFileWriter, TheReadingFindsEachKindOfWrite)
{
    const struct {
        const char *line;
        const char *kind;
    } cases[] = {
        {"if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))", "open for writing"},
        {"file->open(QIODevice::Append)", "open for writing"},
        {"QSaveFile out(path);", "QSaveFile"},
        {"QPdfWriter pdf(path);", "QPdfWriter"},
        {"printer.setOutputFileName(path);", "setOutputFileName"},
        {"std::rename(a, b);", "rename"},
        {"QFile::rename(a, b);", "rename"},
        {"std::ofstream out(path);", "ofstream"},
        {"FILE *f = fopen(name, \"wb\");", "fopen"},
        {"QFile::copy(a, b);", "copy"},
        {"QFile::remove(path);", "remove"},
        {"::unlink(name);", "remove"},
        {"sqlite3_open_v2(name, &db, flags, nullptr);", "sqlite3_open"},
        {"image.save(path, \"PNG\");", "picture saved"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        QStringList found;
        for (const Kind &k : kinds())
            if (k.pattern.match(code(QString::fromLatin1(c.line))).hasMatch())
                found << QString::fromLatin1(k.name);
        EXPECT_TRUE(found.contains(QLatin1String(c.kind))) << qPrintable(found.join(u','));
    }
    // Reading, memory and comments are not writes.
    for (const char *line :
         {"f.open(QIODevice::ReadOnly)", "painter.save();", "img.save(&buf, \"PNG\");",
          "// the rename(a, b) replaces it", "s.remove(u'&');"}) {
        SCOPED_TRACE(line);
        for (const Kind &k : kinds())
            EXPECT_FALSE(k.pattern.match(code(QString::fromLatin1(line))).hasMatch()) << k.name;
    }
}

} // namespace
