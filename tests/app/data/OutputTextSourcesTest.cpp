// Reads the program's sources for writers that go around the one conversion of output texts:
// every statement that stores a text into a one-line column the program fills from stored
// names (Historico.Accion, Vencimientos.Descripcion, Caja.Concepto) stores it through kv_text,
// and the fixed-format file writers turn texts into bytes only through their one converting
// function.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace
{

QString sourceDir()
{
    return qEnvironmentVariable("KV_SOURCE_DIR");
}

QString readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The program's C++ sources (the tools that make test files are not the program).
QStringList programSources()
{
    QStringList out;
    for (const char *folder : {"app", "bank", "Comunes", "platform"}) {
        QDirIterator it(QDir(sourceDir()).filePath(QLatin1String(folder)),
                        {QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            out << it.next();
    }
    return out;
}

// The string literals of a source, adjacent ones joined as the compiler joins them.
QStringList statements(const QString &source)
{
    QStringList out;
    static const QRegularExpression run(QStringLiteral(R"re((?:"(?:[^"\\\n]|\\.)*"\s*)+)re"));
    static const QRegularExpression piece(QStringLiteral(R"re("((?:[^"\\\n]|\\.)*)")re"));
    for (auto m = run.globalMatch(source); m.hasNext();) {
        QString joined;
        for (auto p = piece.globalMatch(m.next().captured(0)); p.hasNext();)
            joined += p.next().captured(1);
        out << joined;
    }
    return out;
}

// The items of a comma-separated list, commas inside parentheses kept.
QStringList topLevelItems(const QString &list)
{
    QStringList out;
    int depth = 0;
    QString item;
    for (const QChar c : list) {
        if (c == u'(')
            ++depth;
        else if (c == u')')
            --depth;
        if (c == u',' && depth == 0) {
            out << item.trimmed();
            item.clear();
        } else {
            item += c;
        }
    }
    out << item.trimmed();
    return out;
}

// What the statement puts into the position of column `at`: the VALUES list, or the SELECT
// list up to its FROM.
QString valueAt(const QString &rest, int at)
{
    static const QRegularExpression values(QStringLiteral(R"(^\s*VALUES\s*\((.*)\)\s*$)"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression select(QStringLiteral(R"(^\s*SELECT\s+(.*?)\s+FROM\s)"),
                                           QRegularExpression::CaseInsensitiveOption |
                                               QRegularExpression::DotMatchesEverythingOption);
    QRegularExpressionMatch m = values.match(rest);
    if (!m.hasMatch())
        m = select.match(rest);
    return m.hasMatch() ? topLevelItems(m.captured(1)).value(at) : QString();
}

TEST(OutputTextSources, EveryOneLineTextFromStoredNamesIsStoredThroughKvText)
{
    ASSERT_FALSE(sourceDir().isEmpty());
    const std::pair<const char *, const char *> columns[] = {
        {"Historico", "Accion"}, {"Vencimientos", "Descripcion"}, {"Caja", "Concepto"}};
    static const QRegularExpression insert(
        QStringLiteral(R"(INSERT\s+INTO\s+(\w+)\s*\(([^)]*)\)(.*))"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    int seen = 0;
    for (const QString &file : programSources()) {
        const QString source = readAll(file);
        for (const QString &sql : statements(source)) {
            const QRegularExpressionMatch m = insert.match(sql);
            if (!m.hasMatch())
                continue;
            for (const auto &[table, column] : columns) {
                if (m.captured(1).compare(QLatin1String(table), Qt::CaseInsensitive) != 0)
                    continue;
                const QStringList cols = topLevelItems(m.captured(2));
                const int at = int(cols.indexOf(QLatin1String(column)));
                if (at < 0)
                    continue;
                ++seen;
                EXPECT_TRUE(valueAt(m.captured(3), at).startsWith(QLatin1String("kv_text(")))
                    << qPrintable(QDir(sourceDir()).relativeFilePath(file)) << ": "
                    << qPrintable(sql);
            }
        }
    }
    // The writers of hand-made due items, payments in cash, fees, remittances, activities and
    // bookings.
    EXPECT_GE(seen, 10);
}

// The fixed-format writers turn a text into the file's bytes only in the one function that
// converts it (PadField for CSB 19 records, the link file's line() for the accounting export).
TEST(OutputTextSources, FixedFormatWritersMakeBytesOnlyThroughTheConversion)
{
    struct Writer {
        const char *file;
        const char *allowed; // the one line that turns text into bytes
    };
    const Writer writers[] = {
        {"bank/QNTNorma19CSB.cpp", "r += PadField("},
        {"bank/AccountingExport.cpp", "toWindows1252(clean("},
    };
    static const QRegularExpression toBytes(
        QStringLiteral(R"(\b(toLatin1|toUtf8|toLocal8Bit|ToWindows1252|toWindows1252|PadField|)"
                       R"(encode)\s*\()"));
    for (const Writer &w : writers) {
        const QString source = readAll(QDir(sourceDir()).filePath(QLatin1String(w.file)));
        ASSERT_FALSE(source.isEmpty()) << w.file;
        int allowed = 0;
        const QStringList lines = source.split(u'\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QString &line = lines[i];
            if (!toBytes.match(line).hasMatch() || line.trimmed().startsWith(QLatin1String("//")))
                continue;
            if (line.contains(QLatin1String(w.allowed))) {
                ++allowed;
                continue;
            }
            // The definition of the public toWindows1252 hands on to the converting one.
            if (line.startsWith(QLatin1String("QByteArray toWindows1252(")) ||
                line.trimmed() == QLatin1String("return ToWindows1252(text);"))
                continue;
            ADD_FAILURE() << w.file << ":" << i + 1 << ": " << qPrintable(line.trimmed());
        }
        EXPECT_EQ(allowed, 1) << w.file;
    }
}

} // namespace
