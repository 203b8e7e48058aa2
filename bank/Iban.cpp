/*
 * Builds, formats and checks IBANs, BICs, SEPA creditor identifiers and mandate references as pure
 * functions of their text. Mod97 is the shared core. checkDigits turns its remainder into the two
 * check digits that SpanishIban and CreditorIdentifier insert. IbanProblem uses it to verify a
 * whole IBAN with its first four characters moved to the end. IbanProblem checks in a fixed order
 * and reports the first rule a text breaks, and the country table fixes which codes are accepted
 * and the exact length for each.
 */
#include "bank/Iban.h"

#include "Comunes/QNTUtils.h"

#include <array>

namespace kv::sepa
{

namespace
{

// code holds the two letters and the terminating zero, so it compares as a Latin-1 string.
struct Country {
    char code[3];
    int length;
};

// The countries and territories of the SEPA schemes with an IBAN of their own, and its length.
constexpr Country kSepaCountries[] = {
    {"AD", 24}, {"AL", 28}, {"AT", 20}, {"BE", 16}, {"BG", 22}, {"CH", 21}, {"CY", 28},
    {"CZ", 24}, {"DE", 22}, {"DK", 18}, {"EE", 20}, {"ES", 24}, {"FI", 18}, {"FR", 27},
    {"GB", 22}, {"GI", 23}, {"GR", 27}, {"HR", 21}, {"HU", 28}, {"IE", 22}, {"IS", 26},
    {"IT", 27}, {"LI", 21}, {"LT", 20}, {"LU", 20}, {"LV", 21}, {"MC", 27}, {"MD", 24},
    {"ME", 22}, {"MK", 19}, {"MT", 31}, {"NL", 18}, {"NO", 15}, {"PL", 28}, {"PT", 25},
    {"RO", 24}, {"SE", 24}, {"SI", 19}, {"SK", 24}, {"SM", 27}, {"VA", 22},
};

// Only ASCII digits pass here and only ASCII capitals in isUpper, unlike QChar::isDigit and
// isUpper, which accept other scripts.
bool isDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}
bool isUpper(QChar c)
{
    return c.unicode() >= u'A' && c.unicode() <= u'Z';
}
// True only for exactly len ASCII digits, so an empty string passes only when len is 0.
bool allDigits(const QString &s, int len)
{
    if (s.size() != len)
        return false;
    for (QChar c : s)
        if (!isDigit(c))
            return false;
    return true;
}

// Two check digits of mod 97-10 for a text whose check digits were given as "00".
QString checkDigits(const QString &rearranged)
{
    // The check digits are 98 minus the remainder of the text with "00" in their place. "ES00"
    // alone gives remainder 16 and so "82"; a remainder of 95 gives 3, padded to "03".
    const int r = Mod97(rearranged);
    const int cd = 98 - r;
    return QStringLiteral("%1").arg(cd, 2, 10, QLatin1Char('0'));
}

} // namespace

QString NormalizeIban(const QString &text)
{
    QString out;
    out.reserve(text.size());
    // Spaces, hyphens and dots are dropped and everything else is upper-cased, so "es91-2100.0418"
    // gives "ES9121000418". Other characters are kept for IbanProblem to refuse.
    for (QChar c : text) {
        if (c.isSpace() || c == u'-' || c == u'.')
            continue;
        out += c.toUpper();
    }
    return out;
}

QString FormatIban(const QString &iban)
{
    const QString n = NormalizeIban(iban);
    QString out;
    // Groups of four are taken from the left, so a length that is not a multiple of four leaves a
    // shorter last group: a 27-character IBAN ends in a group of three.
    for (int i = 0; i < n.size(); i += 4) {
        if (i > 0)
            out += u' ';
        out += n.mid(i, 4);
    }
    return out;
}

int Mod97(const QString &text)
{
    int r = 0;
    for (QChar c : text) {
        // The remainder is folded in at each character, so r stays under 97 and any length fits in
        // an int. A letter counts as two digits and so multiplies by 100: "ES00" gives 14, then
        // 1428 % 97 = 70, then 21, then 16.
        if (isDigit(c)) {
            r = (r * 10 + (c.unicode() - u'0')) % 97;
        } else if (isUpper(c) || (c.unicode() >= u'a' && c.unicode() <= u'z')) {
            const int v = c.toUpper().unicode() - u'A' + 10;
            r = (r * 100 + v) % 97;
        } else {
            return -1;
        }
    }
    return r;
}

QString SpanishIban(const QString &entidad, const QString &oficina, const QString &dc,
                    const QString &cuenta)
{
    // All four parts must be exactly their length in ASCII digits; no trimming is done.
    if (!allDigits(entidad, 4) || !allDigits(oficina, 4) || !allDigits(dc, 2) ||
        !allDigits(cuenta, 10))
        return QString();
    const QString bban = entidad + oficina + dc + cuenta;
    // The check digits are computed over the account number followed by "ES00", the country and
    // placeholder moved to the end as mod 97-10 reads them.
    return QStringLiteral("ES") + checkDigits(bban + QStringLiteral("ES00")) + bban;
}

QString IbanProblem(const QString &text)
{
    const QString iban = NormalizeIban(text);
    if (iban.isEmpty())
        return QStringLiteral("está vacío");
    // After normalising, only ASCII digits and capitals may remain, so an accented letter stops
    // here.
    for (QChar c : iban)
        if (!isDigit(c) && !isUpper(c))
            return QStringLiteral("solo puede tener letras y dígitos");
    const QString country = iban.left(2);
    int length = 0;
    // The table's codes are unique, so at most one entry matches; an unknown code leaves length 0.
    for (const Country &k : kSepaCountries)
        if (country == QLatin1String(k.code))
            length = k.length;
    if (length == 0)
        return QStringLiteral("debe empezar por el código de un país de la zona SEPA (ES, "
                              "FR, DE...)");
    if (iban.size() != length)
        return QStringLiteral("un IBAN de %1 tiene %2 caracteres y este tiene %3")
            .arg(country)
            .arg(length)
            .arg(iban.size());
    if (!isDigit(iban.at(2)) || !isDigit(iban.at(3)))
        return QStringLiteral("los caracteres 3 y 4 son los dígitos de control");
    // Remainder 1 with the first four characters moved to the end is the whole-IBAN check. It runs
    // only after the length and the two check digits are known to fit.
    if (Mod97(iban.mid(4) + iban.left(4)) != 1)
        return QStringLiteral("los dígitos de control no son correctos");
    // A Spanish IBAN must also have 20 digits after its first four, which CheckCCC then checks.
    if (country == QLatin1String("ES") && (!allDigits(iban.mid(4), 20) || !CheckCCC(iban.mid(4))))
        return QStringLiteral("los dígitos de control de la cuenta (DC) no son correctos");
    return QString();
}

QString BicProblem(const QString &text)
{
    const QString bic = text.trimmed().toUpper();
    // An empty BIC is accepted as not given.
    if (bic.isEmpty())
        return QString();
    if (bic.size() != 8 && bic.size() != 11)
        return QStringLiteral("debe tener 8 u 11 caracteres");
    for (int i = 0; i < bic.size(); ++i) {
        const QChar c = bic.at(i);
        // The first six characters must be capitals and the rest capitals or digits: "ABCDESMM"
        // passes, while "ABC1ESMM" fails at index 3.
        if (i < 6 ? !isUpper(c) : !(isUpper(c) || isDigit(c)))
            return QStringLiteral("no es un BIC (seis letras, el país, y letras o dígitos)");
    }
    return QString();
}

QString CreditorIdentifier(const QString &country, const QString &businessCode,
                           const QString &nationalId)
{
    // Only the national identifier and the country enter the check digits; the business code sits
    // between those digits and the identifier without changing them.
    return country + checkDigits(nationalId + country + QStringLiteral("00")) + businessCode +
           nationalId;
}

QString CreditorIdentifier(const QString &nifText, const QString &sufijoText)
{
    if (nifText.trimmed().isEmpty())
        return QString();
    const QString nif = QString::fromLatin1(CleanCode(nifText));
    // An empty or blank suffix becomes "000". Otherwise the cleaned text is cut to three and
    // left-padded with zeros, so "1" gives "001" and "12345" gives "123".
    QString sufijo = QString::fromLatin1(
        CleanCode(sufijoText.trimmed().isEmpty() ? QStringLiteral("000") : sufijoText));
    sufijo = sufijo.left(3).rightJustified(3, u'0');
    return CreditorIdentifier(QStringLiteral("ES"), sufijo, nif);
}

QString MandateReferenceFromCode(const QString &codigo)
{
    QString out;
    // Characters other than ASCII letters and digits, accented letters included, are dropped.
    // "ab-12 c" gives "AB12C", and a longer result is cut to 35.
    for (QChar c : codigo) {
        const QChar u = c.toUpper();
        if (isDigit(u) || isUpper(u))
            out += u;
    }
    return out.left(35);
}

QString MandateReferenceProblem(const QString &reference)
{
    if (reference.trimmed().isEmpty())
        return QStringLiteral("está vacía");
    // Length and characters are checked on the untrimmed text, so a leading or trailing blank
    // passes the emptiness test but fails the character test.
    if (reference.size() > 35)
        return QStringLiteral("tiene más de 35 caracteres");
    static const QString extra = QStringLiteral("/-?:().,'+");
    for (QChar c : reference)
        if (!isDigit(c) && !isUpper(c) && !(c.unicode() >= u'a' && c.unicode() <= u'z') &&
            !extra.contains(c))
            return QStringLiteral("solo puede tener letras sin acentos, dígitos y / - ? : ( ) . "
                                  ", ' +");
    if (reference.startsWith(u'/') || reference.endsWith(u'/') ||
        reference.contains(QLatin1String("//")))
        return QStringLiteral("no puede empezar ni acabar por «/» ni tener «//»");
    return QString();
}

} // namespace kv::sepa
