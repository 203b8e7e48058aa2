#pragma once
// Account numbers and identifiers of SEPA direct debits, pure functions of their text: the IBAN
// of a Spanish account from its four parts, the check of any SEPA country's IBAN, and the SEPA
// creditor identifier of a Spanish association.

#include <QString>

namespace kv::sepa
{

// An IBAN as it is stored: upper case, without blanks ("es91 2100 0418..." gives
// "ES9121000418...").
QString NormalizeIban(const QString &text);

// An IBAN as it is read: groups of four ("ES91 2100 0418 4502 0005 1332").
QString FormatIban(const QString &iban);

// The IBAN of a Spanish account: "ES", the two check digits of ISO 7064 mod 97-10 and the
// 20 digits. Empty when the parts are not 4, 4, 2 and 10 digits.
QString SpanishIban(const QString &entidad, const QString &oficina, const QString &dc,
                    const QString &cuenta);

// Why an IBAN (already normalized or not) is not one a SEPA direct debit can use, in Spanish
// ("el país XX no está en la zona SEPA", "debe tener 24 caracteres", "los dígitos de control no
// son correctos"); empty when it is right: a SEPA country's code, that country's length, letters
// and digits only and the remainder 1 by 97. A Spanish one has its account's own check digits
// right too.
QString IbanProblem(const QString &iban);
inline bool IsValidIban(const QString &iban)
{
    return IbanProblem(iban).isEmpty();
}

// The remainder by 97 of a text of digits and letters, each letter read as two digits (A = 10
// ... Z = 35), as ISO 7064 mod 97-10 reads it; -1 for any other character.
int Mod97(const QString &text);

// Why a BIC is not one ("debe tener 8 u 11 caracteres"...); empty when it is right or empty.
QString BicProblem(const QString &bic);

// The SEPA creditor identifier of a Spanish creditor: "ES", the check digits (mod 97-10 over
// the NIF followed by "ES00"), the creditor business code (sufijo, three characters, "000" when
// empty) and the NIF. Empty when the NIF is empty.
QString CreditorIdentifier(const QString &nif, const QString &sufijo);
// The same for any SEPA country: its code, the check digits over the national identifier
// followed by the country and "00", the business code and the national identifier.
QString CreditorIdentifier(const QString &country, const QString &businessCode,
                           const QString &nationalId);

// The reference of a mandate made from a member's code: upper-cased letters and digits of the
// code, at most 35; empty when the code has none.
QString MandateReferenceFromCode(const QString &codigo);

// Why a mandate reference cannot go into a SEPA file (empty, longer than 35, a character out
// of the identifiers' set); empty when it can.
QString MandateReferenceProblem(const QString &reference);

} // namespace kv::sepa
