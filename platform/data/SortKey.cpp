#include "platform/data/SortKey.h"

#include <sqlcipher/sqlite3.h>
#include <unicode/ucol.h>

#include <algorithm>
#include <memory>
#include <string>

namespace kv::data
{

namespace
{

// The collator of the Spanish order that QCollator uses on its ICU back end: Spanish of Spain,
// normalised, case ignored (secondary strength), punctuation not ignored.
UCollator *collator()
{
    static const std::unique_ptr<UCollator, void (*)(UCollator *)> c(
        [] {
            UErrorCode status = U_ZERO_ERROR;
            UCollator *u = ucol_open("es_ES", &status);
            if (U_FAILURE(status))
                return static_cast<UCollator *>(nullptr);
            ucol_setAttribute(u, UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
            ucol_setAttribute(u, UCOL_STRENGTH, UCOL_SECONDARY, &status);
            ucol_setAttribute(u, UCOL_NUMERIC_COLLATION, UCOL_OFF, &status);
            ucol_setAttribute(u, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
            return u;
        }(),
        [](UCollator *u) {
            if (u)
                ucol_close(u);
        });
    return c.get();
}

void sortKeyFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto *text = static_cast<const char16_t *>(sqlite3_value_text16(argv[0]));
    const int bytes = sqlite3_value_bytes16(argv[0]);
    UCollator *c = collator();
    if (!c || !text) {
        sqlite3_result_null(ctx);
        return;
    }
    // Rows read one after another often share their text (a month's fee on every member's due
    // item): the key of the text before is given again without asking the collator.
    // Nothing is kept until a first key is made: an empty text has a key of its own.
    thread_local bool kept = false;
    thread_local std::u16string lastText;
    thread_local QByteArray lastKey;
    const std::size_t length = std::size_t(bytes / 2);
    if (kept && length == lastText.size() && std::equal(text, text + length, lastText.begin())) {
        sqlite3_result_blob(ctx, lastKey.constData(), int(lastKey.size()), SQLITE_TRANSIENT);
        return;
    }
    uint8_t buffer[256];
    int32_t need = ucol_getSortKey(c, reinterpret_cast<const UChar *>(text), int32_t(length),
                                   buffer, int32_t(sizeof buffer));
    if (need <= int32_t(sizeof buffer)) {
        lastKey = QByteArray(reinterpret_cast<const char *>(buffer), need);
    } else {
        lastKey = QByteArray(need, Qt::Uninitialized);
        need = ucol_getSortKey(c, reinterpret_cast<const UChar *>(text), int32_t(length),
                               reinterpret_cast<uint8_t *>(lastKey.data()), need);
        lastKey.truncate(need);
    }
    lastText.assign(text, length);
    kept = true;
    sqlite3_result_blob(ctx, lastKey.constData(), int(lastKey.size()), SQLITE_TRANSIENT);
}

} // namespace

QByteArray spanishSortKey(const QString &text)
{
    UCollator *c = collator();
    if (!c)
        return text.toUtf8();
    const auto *u = reinterpret_cast<const UChar *>(text.utf16());
    const int32_t need = ucol_getSortKey(c, u, int32_t(text.size()), nullptr, 0);
    QByteArray key(need, Qt::Uninitialized);
    ucol_getSortKey(c, u, int32_t(text.size()), reinterpret_cast<uint8_t *>(key.data()), need);
    return key;
}

void registerSortKeyFunction(sqlite3 *db)
{
    sqlite3_create_function_v2(db, "KVSORTKEY", 1, SQLITE_UTF16 | SQLITE_DETERMINISTIC, nullptr,
                               &sortKeyFunction, nullptr, nullptr, nullptr);
}

} // namespace kv::data
