// Writes the empty association file "empty.dat" from the schema declaration:
//   kv_make_template <output> [<version>]
// The version defaults to the current one; older versions serve the upgrade tests.
#include "app/Schema.h"
#include "platform/data/Connection.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>

// Exits with 2 on bad arguments, 1 on a data or file error and 0 on success.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "uso: kv_make_template <archivo> [<versión>]\n");
        return 2;
    }
    const QString out = args.at(1);
    const QString version =
        args.size() > 2 ? args.at(2) : QString::fromLatin1(kv::schema::kCurrentVersion);
    // A negative index means the version is not one the schema declares.
    if (kv::schema::VersionIndex(version) < 0) {
        std::fprintf(stderr, "versión desconocida: %s\n", qPrintable(version));
        return 2;
    }
    const QString tmp = out + QStringLiteral(".part");
    // A leftover part file from an earlier run would make create start from old content.
    QFile::remove(tmp);
    try {
        kv::data::Connection conn;
        if (!conn.create(tmp)) {
            std::fprintf(stderr, "no se puede crear %s: %s\n", qPrintable(tmp),
                         qPrintable(conn.lastError()));
            return 1;
        }
        {
            // All statements run in one transaction. A DataError thrown by exec skips the commit
            // and goes to the catch below, which removes the part file.
            kv::data::Transaction tr(conn);
            for (const QString &sql :
                 kv::schema::CreateStatements(version, QStringLiteral(KV_VERSION)))
                conn.exec(sql);
            tr.commit();
        }
        conn.close();
    } catch (const kv::data::DataError &e) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(e.message()), qPrintable(e.detail()));
        QFile::remove(tmp);
        return 1;
    }
    // QFile::rename does not overwrite an existing file, so the old output is removed first; it is
    // touched only after the new file was fully committed and closed.
    QFile::remove(out);
    if (!QFile::rename(tmp, out)) {
        std::fprintf(stderr, "no se puede escribir %s\n", qPrintable(out));
        return 1;
    }
    return 0;
}
