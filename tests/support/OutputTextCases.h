#pragma once
// The texts every output is tried with, and what each kind of output must carry of them: a
// one-line column (Unicode), a file read as Windows-1252 (Latin1) and a CSB 19 record (bank bytes,
// upper case, Ñ as 0xA5). Each output's test writes every text through the real writer and reads
// its file or row back.

#include <QByteArray>
#include <QString>

namespace kv::test
{

struct OutputTextCase {
    const char *what;
    const char *text;    // UTF-8, as stored
    const char *unicode; // UTF-8, in a one-line column or printed line
    const char *latin1;  // UTF-8 of what the Windows-1252 file holds
    QByteArray bank;     // the bytes of a CSB 19 field
};

inline const OutputTextCase kOutputTextCases[] = {
    {"composed", "José Muñoz", "José Muñoz", "José Muñoz", "JOSE MU\xA5OZ"},
    {"decomposed", "Jose\xCC\x81 Mun\xCC\x83oz", "José Muñoz", "José Muñoz", "JOSE MU\xA5OZ"},
    {"emoji", "0354😀", "0354😀", "0354", "0354"},
    {"Chinese", "王小明", "王小明", "wang xiao ming", "WANG XIAO MING"},
    {"Arabic", "محمد", "محمد", "mhmd", "MHMD"},
    {"Hebrew", "שלום", "שלום", "slwm", "SLWM"},
    {"CR LF", "Calle Mayor 1\r\n2 B", "Calle Mayor 1 2 B", "Calle Mayor 1 2 B",
     "CALLE MAYOR 1 2 B"},
    {"controls",
     "A\tB\x01"
     "C\x7F"
     "D",
     "A B C D", "A B C D", "A B C D"},
};

// A text longer than any one-line column, with a character outside the basic plane at the cut of
// a 50-character column: cut before it, never through it.
inline QString longTextAcrossTheCut()
{
    return QString(49, u'x') + QString::fromUtf8("😀") + QStringLiteral("tail");
}

} // namespace kv::test
