#pragma once
// The one conversion of output texts (kv::outputText) as the SQL function the SQL writers call
// where they copy a stored name into a one-line column:
//   kv_text(text)            composed, every control character one blank (CR LF one), any letter
//   kv_text(text, maxChars)  the same, cut to maxChars UTF-16 units at a whole character
// NULL gives NULL; a number or other value is taken as its text.

struct sqlite3;

namespace kv::data
{

inline constexpr const char *kOutputTextFunction = "kv_text";

void registerOutputTextFunction(sqlite3 *db);

} // namespace kv::data
