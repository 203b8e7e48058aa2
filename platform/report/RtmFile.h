#pragma once
// Report templates (".rtm"): our own versioned XML holding the layout only (page, bands,
// elements, embedded pictures). A template never carries a script nor query text.

#include "platform/report/ReportLayout.h"

#include <QByteArray>
#include <QString>

namespace kv::report
{

constexpr int kTemplateVersion = 1;

QByteArray templateToXml(const ReportLayout &layout);
// On failure *out is left as it was and *error holds a Spanish message.
bool templateFromXml(const QByteArray &xml, ReportLayout *out, QString *error);

// Writes through a temporary file: on failure the old file is left as it was.
bool saveTemplate(const QString &path, const ReportLayout &layout, QString *error);
// A missing, damaged or newer-version file is refused with a message; *out is left as it was.
bool loadTemplate(const QString &path, ReportLayout *out, QString *error);
// What a report prints from: the template at path; the empty default layout when there is no
// file, and also when the file is refused (then *error holds why, for the user to be told).
ReportLayout loadTemplateOrEmpty(const QString &path, QString *error);

} // namespace kv::report
