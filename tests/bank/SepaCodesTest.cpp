// IBANs, creditor identifiers, mandate references and TARGET days against published examples.
#include "bank/Iban.h"
#include "bank/TargetDays.h"

#include <gtest/gtest.h>

using namespace kv::sepa;

// SpanishIban builds the IBAN from the bank, branch, two control digits and ten-digit account; any
// part of the wrong length or with a non-digit, such as the letter l in "04l8", must give an empty
// string instead of an IBAN.
TEST(Iban, SpanishAccountsGetTheirCheckDigitsByMod97)
{
    // The example of the Spanish banks' IBAN leaflets.
    EXPECT_EQ(SpanishIban("2100", "0418", "45", "0200051332"),
              QStringLiteral("ES9121000418450200051332"));
    // FormatIban splits the 24 characters into groups of four from the left for display.
    EXPECT_EQ(FormatIban(QStringLiteral("ES9121000418450200051332")),
              QStringLiteral("ES91 2100 0418 4502 0005 1332"));
    // A second account, so the check digits are not only right for the leaflet example.
    EXPECT_EQ(SpanishIban("0049", "1500", "06", "1234567890"),
              QStringLiteral("ES5200491500061234567890"));
    // Parts that are no account give none.
    for (const auto &p : {std::array<const char *, 4>{"210", "0418", "45", "0200051332"},
                          std::array<const char *, 4>{"2100", "0418", "4", "0200051332"},
                          std::array<const char *, 4>{"2100", "04l8", "45", "0200051332"},
                          std::array<const char *, 4>{"", "", "", ""}})
        EXPECT_TRUE(SpanishIban(p[0], p[1], p[2], p[3]).isEmpty()) << p[0] << p[1];
}

// Every case goes through IbanProblem, which returns an empty string for a good IBAN and a Spanish
// explanation otherwise; spaces and lower case are accepted, and each country has its own length.
TEST(Iban, AnySepaCountrysIbanIsCheckedByItsLengthAndMod97)
{
    // Why holds a fragment the problem text must contain; for valid rows it is empty, which any
    // string contains.
    struct Case {
        const char *iban;
        bool valid;
        const char *why; // a part of the reason
    } cases[] = {
        {"ES91 2100 0418 4502 0005 1332", true, ""},
        {"es9121000418450200051332", true, ""},
        {"DE89 3704 0044 0532 0130 00", true, ""},       // published German example
        {"FR14 2004 1010 0505 0001 3M02 606", true, ""}, // published French example
        {"GB29 NWBK 6016 1331 9268 19", true, ""},       // published British example
        {"ES9221000418450200051332", false, "dígitos de control"},
        {"ES912100041845020005133", false, "24 caracteres"},
        {"DE8937040044053201300", false, "22 caracteres"},
        {"US64SVBKUS6S3300958879", false, "zona SEPA"},
        {"ES91 2100 0418 4502 0005 133!", false, "letras y dígitos"},
        // Right by mod 97 but not by the Spanish account's own check digits.
        {"ES1700491500051234567890", false, "(DC)"},
        {"", false, "vacío"},
    };
    // Both checks run for each row: whether the IBAN passes, and whether the message mentions the
    // expected cause.
    for (const Case &c : cases) {
        const QString why = IbanProblem(QString::fromLatin1(c.iban));
        EXPECT_EQ(why.isEmpty(), c.valid) << c.iban << " " << why.toStdString();
        EXPECT_TRUE(why.contains(QString::fromUtf8(c.why))) << c.iban << " " << why.toStdString();
    }
    // The IBAN with its first four characters moved to the end, the order the mod 97 check uses,
    // leaves remainder 1 when valid.
    EXPECT_EQ(Mod97(QStringLiteral("21000418450200051332ES91")), 1);
}

// The three-argument form takes country, business code and national id; the two-argument form is
// Spanish, taking the NIF and a business code that defaults to "000" when empty.
TEST(CreditorIdentifier, IsTheCountryTheCheckDigitsTheBusinessCodeAndTheNationalId)
{
    // The German central bank's published test identifier.
    EXPECT_EQ(CreditorIdentifier(QStringLiteral("DE"), QStringLiteral("ZZZ"),
                                 QStringLiteral("09999999999")),
              QStringLiteral("DE98ZZZ09999999999"));
    // Spanish: over the NIF and "ES00", the business code left out of the check.
    EXPECT_EQ(CreditorIdentifier(QStringLiteral("G12345674"), QString()),
              QStringLiteral("ES37000G12345674"));
    // Lower case and the hyphen are dropped from the NIF, and the check digits stay 37 as with
    // "000", because the business code is not part of the check.
    EXPECT_EQ(CreditorIdentifier(QStringLiteral("g-12345674"), QStringLiteral("001")),
              QStringLiteral("ES37001G12345674"));
    EXPECT_EQ(CreditorIdentifier(QStringLiteral("X1234567L"), QStringLiteral("000")),
              QStringLiteral("ES59000X1234567L"));
    // A NIF of only spaces yields no identifier.
    EXPECT_TRUE(CreditorIdentifier(QStringLiteral("  "), QStringLiteral("000")).isEmpty());
}

TEST(MandateReference, IsMadeFromTheCodeAndKeptToTheIdentifiersSet)
{
    // The code is upper-cased and characters outside the reference set, here the hyphen, are
    // dropped.
    EXPECT_EQ(MandateReferenceFromCode(QStringLiteral("aso-0027")), QStringLiteral("ASO0027"));
    // Ñ and the space are dropped, not replaced, so "Peña 1" becomes four characters.
    EXPECT_EQ(MandateReferenceFromCode(QStringLiteral("Peña 1")), QStringLiteral("PEA1"));
    // Forty characters are cut to the 35 a mandate reference may hold.
    EXPECT_EQ(MandateReferenceFromCode(QString(40, u'7')).size(), 35);
    // Hyphen and slash are allowed inside a reference that is checked rather than built.
    EXPECT_TRUE(MandateReferenceProblem(QStringLiteral("ASO-0027/2026")).isEmpty());
    // Refused: empty, a space, Ñ, a leading slash, two slashes together, and 36 characters, one
    // over the limit.
    for (const char *bad :
         {"", "CON ESPACIO", "PEÑA", "/ASO", "ASO//1", "123456789012345678901234567890123456"})
        EXPECT_FALSE(MandateReferenceProblem(QString::fromUtf8(bad)).isEmpty()) << bad;
}

TEST(TargetDays, WeekendsAndTheSixHolidaysAreNoCollectionDays)
{
    // Easter Sunday anchors Good Friday and Easter Monday, two of the holidays checked below.
    EXPECT_EQ(EasterSunday(2026), QDate(2026, 4, 5));
    EXPECT_EQ(EasterSunday(2027), QDate(2027, 3, 28));
    EXPECT_EQ(EasterSunday(2010), QDate(2010, 4, 4));
    struct Case {
        QDate day;
        bool target;
    } cases[] = {
        {QDate(2026, 12, 14), true},  {QDate(2026, 12, 19), false}, {QDate(2026, 12, 20), false},
        {QDate(2026, 12, 25), false}, {QDate(2026, 12, 26), false}, {QDate(2027, 1, 1), false},
        {QDate(2026, 4, 3), false},   {QDate(2026, 4, 6), false},   {QDate(2026, 5, 1), false},
        {QDate(2026, 4, 2), true},    {QDate(2026, 1, 6), true}, // Epiphany is a TARGET day
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsTargetDay(c.day), c.target) << c.day.toString().toStdString();
    // Thursday 24 December: the next one after Christmas is Monday 28.
    EXPECT_EQ(FirstCollectionDate(QDate(2026, 12, 24)), QDate(2026, 12, 28));
    // FirstCollectionDate gives the first TARGET day after the given date, never the date itself:
    // Monday 14 leads to Tuesday 15.
    EXPECT_EQ(FirstCollectionDate(QDate(2026, 12, 14)), QDate(2026, 12, 15));
    // From Good Friday 3 April, the 4th and 5th are a weekend and the 6th is Easter Monday, so the
    // next TARGET day is Tuesday 7 April.
    EXPECT_EQ(NextTargetDay(QDate(2026, 4, 3)), QDate(2026, 4, 7));
}
