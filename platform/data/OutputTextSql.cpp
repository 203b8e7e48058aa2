/*
 * Exposes kv::outputText to SQL as kv_text with one or two arguments; both arities use the same
 * callback, which tells them apart by argc.
 */
#include "platform/data/OutputTextSql.h"

#include "platform/core/OutputText.h"

#include <QByteArray>
#include <QString>
#include <sqlcipher/sqlite3.h>

namespace kv::data
{
namespace
{

void outputTextFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (argc < 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    const int bytes = sqlite3_value_bytes(argv[0]);
    // A missing or NULL second argument means no length limit (-1).
    const int maxChars =
        argc > 1 && sqlite3_value_type(argv[1]) != SQLITE_NULL ? sqlite3_value_int(argv[1]) : -1;
    // Plain printable ASCII within its length is what the conversion leaves as it is.
    if (maxChars < 0 || bytes <= maxChars) {
        bool plain = true;
        for (int i = 0; i < bytes && plain; ++i)
            plain = text[i] >= 0x20 && text[i] <= 0x7E;
        if (plain) {
            sqlite3_result_text(ctx, text, bytes, SQLITE_TRANSIENT);
            return;
        }
    }
    const QByteArray out =
        kv::outputText(QString::fromUtf8(text, bytes), kv::OutputCharset::Unicode, maxChars)
            .toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the result, since out is freed when the function returns.
    sqlite3_result_text(ctx, out.constData(), int(out.size()), SQLITE_TRANSIENT);
}

} // namespace

void registerOutputTextFunction(sqlite3 *db)
{
    for (const int args : {1, 2})
        sqlite3_create_function_v2(db, kOutputTextFunction, args,
                                   SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, &outputTextFunction,
                                   nullptr, nullptr, nullptr);
}

} // namespace kv::data
