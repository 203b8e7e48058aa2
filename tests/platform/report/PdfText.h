#pragma once
// Reads a PDF back as text with pdftotext (poppler-utils).

#include <QProcess>
#include <QString>
#include <QStringList>

inline QString pdfText(const QString &path, int page = 0, bool layout = false)
{
    QStringList args;
    if (layout)
        args << QStringLiteral("-layout");
    if (page > 0)
        args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l")
             << QString::number(page);
    args << path << QStringLiteral("-");
    QProcess p;
    p.start(QStringLiteral("pdftotext"), args);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Pages of a PDF, by the form feeds pdftotext writes after each page.
inline int pdfPageCount(const QString &path)
{
    return int(pdfText(path).count(QChar('\f')));
}

// True when the texts appear in this order in text.
inline bool inOrder(const QString &text, const QStringList &parts)
{
    qsizetype from = 0;
    for (const QString &part : parts) {
        const qsizetype at = text.indexOf(part, from);
        if (at < 0)
            return false;
        from = at + part.size();
    }
    return true;
}
