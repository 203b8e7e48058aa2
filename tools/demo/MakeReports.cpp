// Writes the program's report templates into the folder given, to be installed with it:
// kv_make_reports <folder>
#include "app/ReportsDtm.h"
#include "platform/report/RtmFile.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "uso: kv_make_reports <carpeta>\n");
        return 2;
    }
    const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    // Always the built-in layouts: templates installed on this machine must not leak into the
    // ones shipped.
    QDir().mkpath(folder);
    for (const QString &name : TdtmReports::QueryNames()) {
        QString error;
        if (!kv::report::saveTemplate(QDir(folder).filePath(name + QStringLiteral(".rtm")),
                                      TdtmReports::ShippedLayout(name), &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
    }
    return 0;
}
