#pragma once
// Stateless routines for Spanish bank files and identity data: the fixed-width fields of the
// CSB 19 remittance file and the checks of tax identifiers (NIF, NIE, CIF) and bank accounts (CCC).
//
// CleanCode and PadField return the BYTES that go into the remittance file: the text through the
// one conversion of output texts for bank records (kv::outputText, OutputCharset::BankAscii: no
// control character, every letter but Ñ in its closest ASCII form, never '?'), in upper case, with
// "Ñ" as the byte 0xA5.

#include <QByteArray>
#include <QChar>
#include <QString>

// Text in Windows-1252, through kv::outputText with OutputCharset::Latin1: control characters as
// blanks, what it cannot hold in its closest Latin form (never '?').
QByteArray ToWindows1252(const QString &text);

// Upper-cased text with only 0-9 and A-Z kept, in their order; an empty text gives "0".
QByteArray CleanCode(const QString &text);

// A field of exactly `width` bytes. The text is converted (a line break inside is one blank),
// trimmed, and upper-cased. Align "I" (either case) puts the fill before the
// text (right alignment); any other align puts it after. A longer text keeps its first `width`
// characters.
QByteArray PadField(const QString &text, const QString &align, int width, char fill);

// Sum of the decimal digits of n (16 gives 7).
int DigitSum(int n);

// Control letter of a NIF/NIE number: "TRWAGMYFPDXBNJZSQVHLCKE"[number mod 23]. A null QChar when
// digits is not a non-negative number.
QChar NIFLetter(const QString &digits);

// Control digit of a company identifier over the first seven characters of digits (a character
// that is not a digit counts as 0).
QChar CIFControl(const QString &digits);

// True for a plausible personal NIF, foreigner's NIE or company CIF (9 characters).
bool CheckNIF(const QString &text);

// True when the two check digits of a 20-character Spanish bank account are right.
bool CheckCCC(const QString &text);
