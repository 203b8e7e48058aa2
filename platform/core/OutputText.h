#pragma once
// The one conversion for every text the program writes into a fixed-format or one-line output:
// the bank files (CSB 19, SEPA), the accounting export, labels and list prints, and the history
// lines, descriptions and cash concepts that SQL copies from stored names (as the SQL function
// kv_text, registered on every connection).

#include <QString>

namespace kv
{

// The characters an output can carry.
enum class OutputCharset {
    Unicode,   // one-line columns of the file (history, descriptions, cash concepts): any letter
    Latin1,    // outputs read as ISO-8859-1 / Windows-1252 (the accounting export)
    BankAscii, // fixed-width bank records (CSB 19): printable ASCII letters, digits and signs the
               // format allows, and Ñ ñ (the writer puts Ñ as the byte the Spanish banks read)
    SepaLatin, // SEPA messages: a-z A-Z 0-9 / - ? : ( ) . , ' + and space
};

// The one conversion for every text written to a fixed-format or one-line output: composed (NFC);
// CR LF and every other control character one blank; letters outside `charset` transliterated to
// their closest Latin form (ICU Latin-ASCII), never "?"; cut to maxChars whole characters (-1: no
// cut).
//
// Details every caller may rely on:
// - control characters are C0, DEL, C1 and the line and paragraph separators U+2028 U+2029; CR LF
//   counts as one;
// - letters of other scripts (Chinese, Arabic, Hebrew, Greek...) go through ICU's Any-Latin and
// then
//   Latin-ASCII ("王" -> "wang"); Latin letters outside the set lose their marks ("ő" -> "o",
//   "ß" -> "ss", "Œ" -> "OE" outside Latin1);
// - what has no Latin form at all (emoji, pictographs, other symbols) is left out: "0354😀" gives
//   "0354". In SepaLatin, "&" is "+", a double quote is "'", and the other ASCII signs the format
//   does not allow are blanks;
// - maxChars counts UTF-16 units, as a column's size does; the cut never splits a character (a
//   surrogate pair, a letter and its combining marks). Outside Unicode every character left is one
//   unit;
// - nothing is trimmed: a leading or trailing line break becomes a blank the caller may trim.
QString outputText(const QString &text, OutputCharset charset, int maxChars = -1);

// Whether every character of text is one the charset carries (what outputText leaves as it is,
// once control characters and cutting are set aside).
bool fitsCharset(const QString &text, OutputCharset charset);

} // namespace kv
