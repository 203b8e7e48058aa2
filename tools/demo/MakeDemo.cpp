// Writes the demo association "Comunidad Las Palmeras.kvr": a copy of the empty association file
// filled with invented data through the data module's operations and bound SQL. The data is the
// same on every run (fixed seed, fixed dates in 2026).
//
// Usage: kv_make_demo <empty.dat> <output.kvr>

#include "Comunes/MyApp.h"
#include "Comunes/QNTUtils.h"
#include "app/Consistency.h"
#include "app/DtmFrm.h"
#include "app/Generation.h"
#include "app/Schema.h"
#include "platform/data/Connection.h"
#include "tools/demo/SampleRandom.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <cstdio>
#include <stdexcept>

using kv::Money;
using kv::data::Connection;

namespace
{

using Random = SampleRandom;

// Where the tool's messages go: stderr; nothing waits for an answer.
class ConsolePrompts : public IUserPrompts
{
public:
    int errors = 0;
    void errorBox(const QString &text, const QString &detail) override
    {
        ++errors;
        std::fprintf(stderr, "error: %s %s\n", qPrintable(text), qPrintable(detail));
    }
    void info(const QString &, const QString &text, const QString &) override
    {
        std::fprintf(stderr, "%s\n", qPrintable(text));
    }
    bool confirm(const QString &, const QString &, const QString &) override { return false; }
    bool askPassword(const QString &, const QString &, QString &) override { return false; }
    bool askDate(const QString &, const QString &, QDate &, const QString &) override
    {
        return false;
    }
};

// The control digit of one half of a bank account code.
int cccDigit(const QString &digits)
{
    // Sums each of the first ten characters' digit value times its weight, takes 11 minus the sum
    // mod 11, and maps 11 to 0 and 10 to 1. For example, "0000000001" sums to 1 × 6 = 6, so the
    // digit is 11 − 6 = 5. The input must hold at least ten characters, all of them digits; any
    // characters after the tenth are ignored.
    static const int w[10] = {1, 2, 4, 8, 5, 10, 9, 7, 3, 6};
    int sum = 0;
    for (int i = 0; i < 10; ++i)
        sum += (digits.at(i).unicode() - u'0') * w[i];
    const int d = 11 - sum % 11;
    return d == 11 ? 0 : (d == 10 ? 1 : d);
}

// The four parts of a bank account code as strings; dc holds the two control digits.
struct Account {
    QString entidad, oficina, dc, cuenta;
};

Account makeAccount(const QString &entidad, const QString &oficina, const QString &cuenta)
{
    // The first control digit covers "00" plus the four-digit entity and four-digit office, padded
    // out to ten digits; the second covers the ten-digit account number. Both parts feed cccDigit,
    // so the inputs must have exactly these lengths.
    const QString dc = QString::number(cccDigit(QStringLiteral("00") + entidad + oficina)) +
                       QString::number(cccDigit(cuenta));
    // A code that fails CheckCCC throws, and the exception ends the whole build in main before the
    // commit.
    if (!CheckCCC(entidad + oficina + dc + cuenta))
        throw std::runtime_error("bank account does not pass its check");
    return {entidad, oficina, dc, cuenta};
}

QString nif(Random &rnd)
{
    // The number is a leading digit 1 + below(9) followed by seven more digits. NIFLetter then
    // adds the letter computed from those eight digits.
    QString number = QString::number(1 + rnd.below(9)) + rnd.digits(7);
    return number + NIFLetter(number);
}

// Decomposes to NFD so each accented letter splits into its ASCII base letter plus a combining
// mark. Only ASCII letters are kept, so marks, spaces and hyphens vanish. For example, "José"
// becomes "jose" and "Núñez" becomes "nunez"; this keeps the generated email addresses plain
// ASCII.
QString asciiLower(const QString &s)
{
    QString out;
    for (QChar c : s.normalized(QString::NormalizationForm_D))
        if (c.unicode() < 128 && c.isLetter())
            out += c.toLower();
    return out;
}

// The name pools are read only through m_rnd.pick. Reordering or resizing any of them changes
// which values the fixed seed yields, so the whole demo's content shifts.
const char *const kMale[] = {"Antonio", "José",  "Manuel", "Francisco", "Juan",   "David",
                             "Javier",  "Jesús", "Carlos", "Miguel",    "Rafael", "Pedro",
                             "Pablo",   "Ángel", "Sergio", "Fernando",  "Luis",   "Jorge"};
const char *const kFemale[] = {"María",    "Carmen", "Ana",     "Isabel", "Laura",  "Lucía",
                               "Cristina", "Marta",  "Pilar",   "Elena",  "Rosa",   "Paula",
                               "Sara",     "Raquel", "Beatriz", "Nuria",  "Silvia", "Teresa"};
const char *const kSurnames[] = {
    "García",   "Fernández", "González", "Rodríguez", "López",  "Martínez",  "Sánchez",
    "Pérez",    "Gómez",     "Martín",   "Jiménez",   "Ruiz",   "Hernández", "Díaz",
    "Moreno",   "Muñoz",     "Álvarez",  "Romero",    "Alonso", "Gutiérrez", "Navarro",
    "Torres",   "Domínguez", "Vázquez",  "Ramos",     "Gil",    "Ramírez",   "Serrano",
    "Blanco",   "Molina",    "Castillo", "Ortega",    "Rubio",  "Marín",     "Sanz",
    "Iglesias", "Núñez",     "Medina",   "Garrido",   "Cortés"};
// A child's name with the sex it goes with: a child who joins as a member has them both.
struct Child {
    const char *nombre;
    // 'H' or 'M', passed straight to addMember as the member's Sexo when the child joins.
    char16_t sexo;
};
const Child kChildren[] = {{"Hugo", u'H'},   {"Martina", u'M'}, {"Lucas", u'H'},  {"Sofía", u'M'},
                           {"Mateo", u'H'},  {"Valeria", u'M'}, {"Leo", u'H'},    {"Julia", u'M'},
                           {"Álvaro", u'H'}, {"Carla", u'M'},   {"Daniel", u'H'}, {"Noa", u'M'},
                           {"Marco", u'H'},  {"Alba", u'M'},    {"Adrián", u'H'}, {"Irene", u'M'}};
const char *const kStreets[] = {"Calle de las Palmeras", "Calle del Olivo",      "Avenida del Mar",
                                "Calle Mayor",           "Plaza de la Iglesia",  "Calle del Sol",
                                "Calle Jacarandá",       "Paseo de los Naranjos"};
struct Bank {
    // The display name of the bank and the four-digit entity code that begins every account
    // generated for it.
    const char *nombre, *entidad;
};
const Bank kBanks[] = {{"CaixaBank", "2100"},
                       {"Banco Santander", "0049"},
                       {"BBVA", "0182"},
                       {"Banco Sabadell", "0081"},
                       {"Cajamar", "3058"}};

// Fills every table of the open association in dependency order, all through one connection. Every
// value comes from m_rnd, so adding, removing or reordering any draw changes all data generated
// after it.
class DemoBuilder
{
public:
    // Holds references only; dm and rnd must outlive the builder, and m_c is the connection owned
    // by dm.
    DemoBuilder(Tdtm &dm, Random &rnd) : m_dm(dm), m_c(dm.Connection()), m_rnd(rnd) {}

    void build()
    {
        // The order matters. members() uses origin ids 1–4 and type ids 1–3 as literals, which
        // match the rows lookups() adds only if those tables start empty. mandates() reads the
        // bank columns the members got, the later steps draw from m_members, and year() needs the
        // fees, enrolments and materials.
        config();
        lookups();
        members();
        mandates();
        feesAndSubscriptions();
        activities();
        material();
        year();
        // Runs last, so the file is stamped with the fixed date rather than the day the tool ran.
        m_c.exec(QStringLiteral("UPDATE Version SET Fecha = ?"), {kToday});
    }

private:
    // A fixed "today" keeps runs identical. It stamps Version, bounds material generation and
    // dates the final history rows.
    static inline const QDate kToday{2026, 12, 12};

    int insert(const QString &sql, const QVariantList &args)
    {
        m_c.exec(sql, args);
        // Returns the id of the row just inserted, which callers use as the foreign key for
        // dependent rows.
        return int(m_c.lastInsertId());
    }
    static QVariant money(double units)
    {
        // Rounds to whole cents rather than truncating. For example, 95.40 × 100 comes out as
        // about 9539.9999 in binary floating point, and qRound64 gives 9540.
        return QVariant::fromValue(Money::fromCents(qRound64(units * 100)));
    }

    void config()
    {
        const QString cifNumber = QStringLiteral("0312345");
        // The association's tax code is 'G', the seven digits, and the control character
        // CIFControl derives from them.
        const QString cif = QStringLiteral("G") + cifNumber + CIFControl(cifNumber);
        const Account a = makeAccount(QStringLiteral("2100"), QStringLiteral("1234"),
                                      QStringLiteral("0200345678"));
        // FmtCodAso "%.5d" matches the five-digit zero-padded codes addMember writes. UltCodAso
        // starts at 0 here and is set to the last code once members() finishes.
        m_c.exec(QStringLiteral(
                     "UPDATE Config SET AsoNombre = ?, AsoDir = ?, AsoPob = ?, AsoNIF = ?, "
                     "AsoEntidad = ?, AsoOficina = ?, AsoDC = ?, AsoCuenta = ?, "
                     "AsoPresentador = ?, AsoSufijo = ?, Poblacion = ?, CP = ?, Provincia = ?, "
                     "Pais = ?, AutoNumAso = 1, FmtCodAso = ?, UltCodAso = 0, "
                     "FromName = ?, FromEmail = ?, AutoGenerar = 0, SubctaIngreso = ?, "
                     "SubctaGasto = ?, DigitosSubcta = 10, SubctaAso = ?, CargoCuota = ?, "
                     "CargoActividad = ?, CargoMaterial = ?"),
                 {QStringLiteral("Comunidad Las Palmeras"),
                  QStringLiteral("Avenida de las Palmeras, 12"),
                  QStringLiteral("03540 Alicante"),
                  cif,
                  a.entidad,
                  a.oficina,
                  a.dc,
                  a.cuenta,
                  QStringLiteral("COMUNIDAD LAS PALMERAS"),
                  QStringLiteral("000"),
                  QStringLiteral("Alicante"),
                  QStringLiteral("03540"),
                  QStringLiteral("Alicante"),
                  QStringLiteral("España"),
                  QStringLiteral("%.5d"),
                  QStringLiteral("Tesorería Las Palmeras"),
                  QStringLiteral("tesoreria@laspalmeras.example"),
                  QStringLiteral("7200000000"),
                  QStringLiteral("6290000000"),
                  QStringLiteral("430"),
                  QStringLiteral("Cuota %s"),
                  QStringLiteral("%s (%s)"),
                  QStringLiteral("Alquiler %s")});
        // Every payment method has its account, so the link to the accounting product takes
        // every payment: cash to the cash account, the others to the bank.
        m_c.exec(QStringLiteral("UPDATE FormasPago SET Subcuenta = CASE IdFormaPago WHEN 1 "
                                "THEN '5700000000' ELSE '5720000000' END"));
    }

    void lookups()
    {
        // Each lookup table gets its rows in a fixed order, so their ids follow that order.
        for (const char *n : {"Persona física", "Empresa", "Entidad sin ánimo de lucro"})
            insert(QStringLiteral("INSERT INTO Naturalezas (Nombre) VALUES (?)"),
                   {QString::fromUtf8(n)});
        for (const char *n : {"Vecino de la urbanización", "Recomendación de un socio",
                              "Página web", "Fiestas del barrio"})
            insert(QStringLiteral("INSERT INTO Origenes (Nombre) VALUES (?)"),
                   {QString::fromUtf8(n)});
        for (const char *n :
             {"Socio de número", "Socio familiar", "Socio juvenil", "Socio honorario"})
            insert(QStringLiteral("INSERT INTO Tipos (Nombre) VALUES (?)"), {QString::fromUtf8(n)});
        for (const char *n : {"Deportiva", "Cultural", "Infantil"})
            insert(QStringLiteral("INSERT INTO TiposAct (Nombre) VALUES (?)"),
                   {QString::fromUtf8(n)});
        // Each entry holds first name, surnames and job. Every job gets its own Cargos row, and
        // the staff row links to it through the id that insert returns.
        const char *const staff[][3] = {{"Rosario", "Ibáñez Soler", "Conserje"},
                                        {"Tomás", "Vidal Roca", "Jardinero"},
                                        {"Inés", "Campos Lara", "Monitora de natación"}};
        for (const auto &s : staff) {
            const int cargo = insert(QStringLiteral("INSERT INTO Cargos (Nombre) VALUES (?)"),
                                     {QString::fromUtf8(s[2])});
            insert(
                QStringLiteral("INSERT INTO Personal (NIF, Nombre, Apellidos, Alta, IdCargo, "
                               "Poblacion, Provincia, TelMovil) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                {nif(m_rnd), QString::fromUtf8(s[0]), QString::fromUtf8(s[1]),
                 QDate(2019 + m_rnd.below(6), 1 + m_rnd.below(12), 1), cargo,
                 QStringLiteral("Alicante"), QStringLiteral("Alicante"),
                 QStringLiteral("6%1").arg(m_rnd.digits(8))});
        }
    }

    int addMember(const QString &nombre, const QString &apellidos, QChar sexo, int familia,
                  int tipo, const QDate &nacimiento, const QString &direccion,
                  const QString &conyuge, int hijos)
    {
        // Pre-increment means the first member gets code 1, written as "00001". m_lastCode always
        // holds the highest code handed out.
        const int code = ++m_lastCode;
        const bool domiciliado = m_rnd.chance(65);
        // Direct debit (2) is chosen with a 65% chance; otherwise cash (1) at 70% or method 3.
        const int formaPago = domiciliado ? 2 : (m_rnd.chance(70) ? 1 : 3);
        // Five nulls keep the bound list the same length when the member has no bank account.
        QVariantList bank{QVariant(), QVariant(), QVariant(), QVariant(), QVariant()};
        // Every direct-debit member gets an account, and others get one 30% of the time.
        if (domiciliado || m_rnd.chance(30)) {
            const Bank &b = m_rnd.pick(kBanks);
            const Account a =
                makeAccount(QString::fromLatin1(b.entidad), m_rnd.digits(4), m_rnd.digits(10));
            bank = {QString::fromUtf8(b.nombre), a.entidad, a.oficina, a.dc, a.cuenta};
        }
        const QString email = asciiLower(nombre) + QLatin1Char('.') +
                              asciiLower(apellidos.section(u' ', 0, 0)) + QString::number(code) +
                              QStringLiteral("@correo.example");
        // The SQL has 29 columns with IdNaturaleza and Exportar fixed to 1, leaving 27
        // placeholders that the list fills in the same order. Adding a column needs both a
        // placeholder and a value at the matching position.
        const int id = insert(
            QStringLiteral(
                "INSERT INTO Asociados (Codigo, NIF, IdTratamiento, Nombre, Apellidos, Sexo, "
                "Alta, Direccion, CP, Poblacion, Provincia, Pais, IdNaturaleza, IdOrigen, "
                "IdFamilia, IdTipo, TelPart, TelMovil, Email, Nacimiento, Hijos, Conyuge, "
                "IdFormaPago, Banco, BancoEntidad, BancoOficina, BancoDC, BancoCuenta, "
                "Exportar) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?, ?, ?, ?, ?, ?, "
                "?, ?, ?, ?, ?, ?, ?, ?, 1)"),
            {QStringLiteral("%1").arg(code, 5, 10, QLatin1Char('0')),
             nif(m_rnd),
             sexo == u'H' ? 1 : 2,
             nombre,
             apellidos,
             QString(sexo),
             QDate(2015 + m_rnd.below(11), 1 + m_rnd.below(12), 1 + m_rnd.below(28)),
             direccion,
             QStringLiteral("03540"),
             QStringLiteral("Alicante"),
             QStringLiteral("Alicante"),
             QStringLiteral("España"),
             1 + m_rnd.below(4),
             familia,
             tipo,
             QStringLiteral("965%1").arg(m_rnd.digits(6)),
             QStringLiteral("6%1").arg(m_rnd.digits(8)),
             email,
             nacimiento,
             hijos,
             conyuge.isEmpty() ? QVariant() : QVariant(conyuge),
             formaPago,
             bank[0],
             bank[1],
             bank[2],
             bank[3],
             bank[4]});
        // Every member id is recorded, in insertion order, for the later subscription, enrolment
        // and reservation draws.
        m_members.push_back(id);
        return id;
    }

    // Every account as IBAN; each member paying by direct debit signed the order on joining.
    void mandates()
    {
        // Runs each schema statement in the order given to derive the IBAN and mandate columns
        // from the stored accounts.
        for (const QString &sql : kv::schema::FillSepaStatements())
            m_c.exec(sql);
        // Only rows whose MandatoRef is non-empty get a mandate date, and that date is their join
        // date.
        m_c.exec(QStringLiteral("UPDATE Asociados SET MandatoFecha = Alta WHERE MandatoRef <> ''"));
        m_c.exec(QStringLiteral("UPDATE Config SET AsoBIC = 'CAIXESBBXXX'"));
    }

    void members()
    {
        // Each pass adds one family: a holder (type 1), sometimes a partner (type 2), children
        // rows in Hijos, and some children as members (type 3). The holder is added whenever the
        // loop runs, and every extra member is guarded by n < 150, so the loop ends with exactly
        // 150 members.
        int n = 0;
        while (n < 150) {
            const QString ape1 = QString::fromUtf8(m_rnd.pick(kSurnames));
            const QString ape2 = QString::fromUtf8(m_rnd.pick(kSurnames));
            const int familia = insert(QStringLiteral("INSERT INTO Familias (Nombre) VALUES (?)"),
                                       {QStringLiteral("Familia %1 %2").arg(ape1, ape2)});
            const QString direccion = QStringLiteral("%1, %2")
                                          .arg(QString::fromUtf8(m_rnd.pick(kStreets)))
                                          .arg(1 + m_rnd.below(60));
            const bool male = m_rnd.chance(50);
            const QString nombre =
                QString::fromUtf8(male ? m_rnd.pick(kMale) : m_rnd.pick(kFemale));
            const bool couple = m_rnd.chance(55);
            const QString pareja =
                couple ? QString::fromUtf8(male ? m_rnd.pick(kFemale) : m_rnd.pick(kMale))
                       : QString();
            // The partner's surnames are drawn for every family, even when no partner exists.
            const QString pareApe = QString::fromUtf8(m_rnd.pick(kSurnames)) + u' ' +
                                    QString::fromUtf8(m_rnd.pick(kSurnames));
            const int hijos = couple ? m_rnd.below(4) : 0;
            // Holders are born between 1955 and the 1990s.
            const QDate nac(1955 + m_rnd.below(40), 1 + m_rnd.below(12), 1 + m_rnd.below(28));
            const int titular =
                addMember(nombre, ape1 + u' ' + ape2, male ? u'H' : u'M', familia, 1, nac,
                          direccion, couple ? pareja + u' ' + pareApe : QString(), hijos);
            ++n;
            if (couple && m_rnd.chance(60) && n < 150) {
                // The partner's spouse field holds the holder's first name and first surname, and
                // the partner's birth date is shifted by below(5) − 2 years from the holder's.
                addMember(pareja, pareApe, male ? u'M' : u'H', familia, 2,
                          nac.addYears(m_rnd.below(5) - 2), direccion, nombre + u' ' + ape1, hijos);
                ++n;
            }
            for (int h = 0; h < hijos; ++h) {
                const Child &child = m_rnd.pick(kChildren);
                const QString hijo = QString::fromUtf8(child.nombre);
                const QDate hnac(2008 + m_rnd.below(16), 1 + m_rnd.below(12), 1 + m_rnd.below(28));
                // The Hijos row belongs to the holder and carries the holder's first surname.
                insert(QStringLiteral("INSERT INTO Hijos (IdAsociado, Nombre, Nacimiento) "
                                      "VALUES (?, ?, ?)"),
                       {titular, hijo + u' ' + ape1, hnac});
                // Only children born in 2011 or earlier can join as members. Their surnames are
                // the holder's first surname plus the partner's first surname.
                if (hnac.year() <= 2011 && m_rnd.chance(40) && n < 150) {
                    addMember(hijo, ape1 + u' ' + pareApe.section(u' ', 0, 0), child.sexo, familia,
                              3, hnac, direccion, QString(), 0);
                    ++n;
                }
            }
        }
        // Stores the last code so numbering in the application continues after the demo members.
        m_c.exec(QStringLiteral("UPDATE Config SET UltCodAso = ?"), {m_lastCode});
    }

    void feesAndSubscriptions()
    {
        const QString fee = QStringLiteral("INSERT INTO Cuotas (Nombre, Importe, IdPeriodicidad, "
                                           "Inicio, Manual) VALUES (?, ?, ?, ?, ?)");
        // The periodicity ids 2, 7 and 8 are written as literals.
        m_feeMonthly =
            insert(fee, {QStringLiteral("Comunidad mensual"), money(35), 2, QDate(2026, 1, 1), 0});
        m_feeYearly =
            insert(fee, {QStringLiteral("Socio anual"), money(60), 7, QDate(2026, 1, 15), 0});
        const int pool =
            insert(fee, {QStringLiteral("Piscina temporada"), money(45), 8, QDate(2026, 6, 1), 0});
        // The extraordinary levy is the only manual fee and the only one without a start date.
        // year() generates it once, in March.
        const int derrama =
            insert(fee, {QStringLiteral("Derrama extraordinaria"), money(120), 2, QVariant(), 1});
        m_feeManual = derrama;
        const QString sub = QStringLiteral("INSERT INTO AsociadoCuota (IdAsociado, IdCuota, "
                                           "Inicio, Fin) VALUES (?, ?, ?, ?)");
        // Each member takes exactly one of the monthly or the yearly fee. The pool and levy
        // subscriptions are added independently, at 35% and 10%.
        for (int id : m_members) {
            if (m_rnd.chance(80)) {
                // Some join during the year, a few leave.
                QVariant inicio, fin;
                if (m_rnd.chance(15))
                    inicio = QDate(2026, 2 + m_rnd.below(8), 1);
                if (m_rnd.chance(5))
                    fin = QDate(2026, 9, 30);
                insert(sub, {id, m_feeMonthly, inicio, fin});
            } else {
                insert(sub, {id, m_feeYearly, QVariant(), QVariant()});
            }
            if (m_rnd.chance(35))
                insert(sub, {id, pool, QVariant(), QVariant()});
            if (m_rnd.chance(10))
                insert(sub, {id, derrama, QVariant(), QVariant()});
        }
    }

    void activities()
    {
        struct Act {
            const char *nombre;
            int tipo;
            const char *lugar;
            const char *tarifas[2];
            double importes[2];
        };
        // Each activity has exactly two tariffs, with a name and a price at matching positions in
        // the two arrays.
        const Act acts[] = {
            {"Natación", 1, "Piscina comunitaria", {"Adultos", "Niños"}, {25, 18}},
            {"Yoga", 1, "Salón social", {"Mensual", "Bono 10 sesiones"}, {20, 45}},
            {"Taller de pintura", 2, "Salón social", {"General", "Socios jubilados"}, {30, 15}},
            {"Campamento de verano",
             3,
             "Albergue Sierra de Aitana",
             {"Semana", "Quincena"},
             {120, 210}},
        };
        for (const Act &a : acts) {
            const int id = insert(
                QStringLiteral("INSERT INTO Actividades (Nombre, IdTipoAct, Lugar, Deposito, "
                               "Inicio, Fin, Plazas) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                {QString::fromUtf8(a.nombre), a.tipo, QString::fromUtf8(a.lugar), money(0),
                 QDate(2026, 1, 10), QDate(2026, 12, 20), 20 + m_rnd.below(20)});
            // The names are collected for GenerateActivities, which year() calls with this list.
            m_activities << QString::fromUtf8(a.nombre);
            for (int t = 0; t < 2; ++t) {
                const int tarifa =
                    insert(QStringLiteral("INSERT INTO TarifasAct (IdActividad, "
                                          "Nombre, Importe) VALUES (?, ?, ?)"),
                           {id, QString::fromUtf8(a.tarifas[t]), money(a.importes[t])});
                // Enrolments are only collected here. They go into AsociadoAct in February, just
                // before activities are generated, and a member can be drawn more than once. The
                // quantity is 2 with a 20% chance, otherwise 1.
                for (int k = 0; k < 6 + m_rnd.below(6); ++k)
                    m_enrolments.push_back({m_members[size_t(m_rnd.below(int(m_members.size())))],
                                            tarifa, 1 + (m_rnd.chance(20) ? 1 : 0)});
            }
        }
    }

    void material()
    {
        struct Mat {
            const char *nombre, *descripcion;
            int cantidad;
            double precio, alquiler;
            bool porHoras, reservas;
        };
        const Mat mats[] = {
            {"Salón social", "Salón con cocina y capacidad para 60 personas", 1, 0, 40, true, true},
            {"Barbacoa", "Barbacoa de obra junto a la piscina", 1, 0, 15, false, true},
            {"Pista de pádel", "Pista con iluminación", 1, 0, 8, true, true},
            {"Mesas plegables", "Mesas de 180 cm", 12, 45, 0, false, true},
            {"Proyector", "Proyector y pantalla portátil", 1, 390, 10, false, true},
        };
        for (const Mat &m : mats) {
            const int id = insert(
                QStringLiteral("INSERT INTO Material (Nombre, Descripcion, Cantidad, Precio, IVA, "
                               "Alta, Alquiler, PorHoras, Reservas) "
                               "VALUES (?, ?, ?, ?, 21, ?, ?, ?, ?)"),
                {QString::fromUtf8(m.nombre), QString::fromUtf8(m.descripcion), m.cantidad,
                 money(m.precio), QDate(2020, 3, 1), money(m.alquiler), m.porHoras, m.reservas});
            m_materials << id;
            // Items with a rental price get 14 reservations and the others get 4.
            const int count = m.alquiler > 0 ? 14 : 4;
            for (int r = 0; r < count; ++r) {
                // The day is January 1 plus up to 379 days, so some reservations fall after kToday
                // and into early 2027. Each starts on the hour between 10:00 and 19:00 and lasts
                // two hours.
                const QDate day = QDate(2026, 1, 1).addDays(m_rnd.below(380));
                const int hour = 10 + m_rnd.below(10);
                // Reservations are written with IdVencimiento 0. GenerateMaterial in year() later
                // runs over the ids in m_materials.
                insert(QStringLiteral("INSERT INTO Reservas (IdMaterial, IdAsociado, "
                                      "IdVencimiento, Fecha, Inicio, Duracion, Comentario) "
                                      "VALUES (?, ?, 0, ?, ?, ?, ?)"),
                       {id, m_members[size_t(m_rnd.below(int(m_members.size())))], day,
                        QStringLiteral("%1:00:00").arg(hour, 2, 10, QLatin1Char('0')),
                        QStringLiteral("02:00:00"),
                        QString::fromUtf8(m_rnd.chance(50) ? "Cumpleaños" : "Reunión familiar")});
            }
            // Only items with a purchase price, the tables and the projector, get a loan record,
            // always to the first member and from 4 to 6 May.
            if (m.precio > 0)
                insert(
                    QStringLiteral("INSERT INTO MaterialAccion (IdAsociado, IdMaterial, "
                                   "IdAccion, Inicio, Fin, Comentario) VALUES (?, ?, 1, ?, ?, ?)"),
                    {m_members.front(), id, QDate(2026, 5, 4), QDate(2026, 5, 6),
                     QStringLiteral("Préstamo para la asamblea")});
        }
    }

    // Dates the rows written since the marks, as the work of that day.
    void dateNewRows(const QString &table, const QString &key, qint64 after, const QDate &day,
                     bool withTime)
    {
        // With a time, the value is the SQL date text plus "10:mm:00" with random minutes;
        // otherwise it is the plain date. This relies on ids rising, so rows with keys above the
        // mark captured before an operation are exactly the rows it wrote.
        const QVariant v =
            withTime ? QVariant(QStringLiteral("%1 %2")
                                    .arg(kv::data::dateToSql(day))
                                    .arg(QStringLiteral("10:%1:00")
                                             .arg(m_rnd.below(60), 2, 10, QLatin1Char('0'))))
                     : QVariant(day);
        // The table and key are spliced into the SQL text, so only literal names from this file
        // are passed.
        m_c.exec(QStringLiteral("UPDATE %1 SET Fecha = ? WHERE %2 > ?").arg(table, key),
                 {v, after});
    }
    qint64 maxId(const QString &table, const QString &key)
    {
        // COALESCE returns 0 for an empty table, so every row written afterwards counts as new.
        return m_c.scalar(QStringLiteral("SELECT COALESCE(MAX(%2), 0) FROM %1").arg(table, key))
            .toLongLong();
    }

    void check(const kv::GenerationResult &r)
    {
        // All generation errors are joined into one exception, which main reports before skipping
        // the commit.
        if (!r.errors.isEmpty())
            throw std::runtime_error(r.errors.join(u'\n').toStdString());
    }

    void year()
    {
        // These names must match the Nombre values inserted in feesAndSubscriptions.
        const QStringList fees{QStringLiteral("Comunidad mensual"), QStringLiteral("Socio anual"),
                               QStringLiteral("Piscina temporada")};
        for (int month = 1; month <= 12; ++month) {
            const QDate first(2026, month, 1);
            // The mark is taken before generating, so dateNewRows moves only this month's history
            // rows to the first of the month.
            const qint64 hist = maxId(QStringLiteral("Historico"), QStringLiteral("IdHistorico"));
            // Regular fees are generated on the 16th of each month; the levy alone is generated on
            // 10 March.
            check(kv::GenerateFees(m_dm, QDate(2026, month, 16), fees));
            if (month == 3)
                check(kv::GenerateFees(m_dm, QDate(2026, 3, 10),
                                       {QStringLiteral("Derrama extraordinaria")}));
            // Enrolments are inserted immediately before GenerateActivities, so that call covers
            // all of them.
            if (month == 2) {
                for (const auto &e : m_enrolments)
                    insert(QStringLiteral("INSERT INTO AsociadoAct (IdAsociado, IdTarifaAct, "
                                          "Cantidad, IdVencimiento) VALUES (?, ?, ?, 0)"),
                           {e.member, e.tarifa, e.cantidad});
                check(kv::GenerateActivities(m_dm, QDate(2026, 2, 1), m_activities));
            }
            dateNewRows(QStringLiteral("Historico"), QStringLiteral("IdHistorico"), hist, first,
                        true);
            if (month == 12)
                break; // December's due items stay pending
            // Payments and expenses happen only in months 1 to 11.
            payMonth(month);
            expenses(month);
        }
        // The past reservations of rented material, and a few enrolments of December left
        // without due item.
        const qint64 hist = maxId(QStringLiteral("Historico"), QStringLiteral("IdHistorico"));
        // Materials are generated once, at kToday, and their history rows are dated that day.
        check(kv::GenerateMaterial(m_dm, m_materials, kToday));
        dateNewRows(QStringLiteral("Historico"), QStringLiteral("IdHistorico"), hist, kToday, true);
        // These four enrolments are inserted after the last generation, so they keep IdVencimiento
        // 0. They reuse the tariffs of the first four collected enrolments with freshly drawn
        // members.
        for (int i = 0; i < 4; ++i)
            insert(QStringLiteral("INSERT INTO AsociadoAct (IdAsociado, IdTarifaAct, Cantidad, "
                                  "IdVencimiento) VALUES (?, ?, 1, 0)"),
                   {m_members[size_t(m_rnd.below(int(m_members.size())))],
                    m_enrolments[size_t(i)].tarifa});
    }

    void payMonth(int month)
    {
        std::vector<int> due;
        {
            // Ids are collected into a vector inside a block, so the query is destroyed before
            // PayDueItem writes. Items unpaid in earlier months still match Fecha < next month, so
            // they are offered again.
            kv::data::Query q(m_c,
                              QStringLiteral("SELECT IdVencimiento FROM Vencimientos WHERE "
                                             "Pendiente > 0 AND Fecha < ? "
                                             "ORDER BY IdVencimiento"),
                              {QDate(2026, month, 1).addMonths(1)});
            while (q.next())
                due.push_back(int(q.toInt64(0)));
        }
        for (int id : due) {
            // Each due item is paid with an 88% chance; skipped items stay pending.
            if (!m_rnd.chance(88))
                continue;
            // The marks are taken before paying, so the Cobros and Caja rows PayDueItem writes get
            // redated. In May, for example, the day falls between 3 and 22 May.
            const qint64 cobro = maxId(QStringLiteral("Cobros"), QStringLiteral("IdCobro"));
            const qint64 caja = maxId(QStringLiteral("Caja"), QStringLiteral("IdCaja"));
            if (!m_dm.PayDueItem(id))
                throw std::runtime_error("payment failed");
            const QDate day(2026, month, 3 + m_rnd.below(20));
            dateNewRows(QStringLiteral("Cobros"), QStringLiteral("IdCobro"), cobro, day, false);
            dateNewRows(QStringLiteral("Caja"), QStringLiteral("IdCaja"), caja, day, false);
        }
        // A few debits came back from the bank.
        if (month % 4 == 0) {
            const QVariant idCobro =
                m_c.scalar(QStringLiteral("SELECT MAX(IdCobro) FROM Cobros WHERE IdFormaPago = 2"));
            // MAX over no matching rows is null, which happens when no direct-debit payment exists
            // yet.
            if (!idCobro.isNull())
                m_dm.DeletePayment(idCobro.toInt(), true);
        }
    }

    void expenses(int month)
    {
        // Amounts are kept as text and converted through money, so "95.40" is stored as 9540
        // cents.
        const char *const concepts[][2] = {{"Limpieza de zonas comunes", "180"},
                                           {"Mantenimiento del jardín", "140"},
                                           {"Electricidad zonas comunes", "95.40"}};
        for (const auto &c : concepts)
            insert(QStringLiteral("INSERT INTO Caja (IdCobro, Fecha, Concepto, Ingreso, Gasto, "
                                  "Detalle) VALUES (0, ?, ?, 0, ?, ?)"),
                   {QDate(2026, month, 25), QString::fromUtf8(c[0]),
                    money(QString::fromLatin1(c[1]).toDouble()),
                    QStringLiteral("Factura de %1").arg(month)});
    }

    struct Enrolment {
        // Member id, tariff id, and a quantity of 1 or 2.
        int member, tarifa, cantidad;
    };
    Tdtm &m_dm;
    Connection &m_c;
    Random &m_rnd;
    int m_lastCode = 0;
    int m_feeMonthly = 0, m_feeYearly = 0, m_feeManual = 0;
    // Insertion order matters: front() is the first family's holder.
    std::vector<int> m_members;
    std::vector<Enrolment> m_enrolments;
    QStringList m_activities;
    QList<int> m_materials;
};

} // namespace

int main(int argc, char **argv)
{
    // Set before QApplication is built, so the tool runs without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Test mode points QStandardPaths at test locations instead of the user's real directories.
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: kv_make_demo <empty.dat> <output.kvr>\n");
        // A wrong argument count returns 2, unlike the other failures, which return 1.
        return 2;
    }
    const QString templ = QString::fromLocal8Bit(argv[1]);
    const QString out = QString::fromLocal8Bit(argv[2]);
    // The work happens on a temporary copy, and the output file is replaced only when everything
    // succeeded.
    const QString temp = out + QStringLiteral(".tmp");
    AppObject = new TMyApp;
    ConsolePrompts prompts;
    AppObject->SetPrompts(&prompts);

    // QFile::copy fails when the destination exists, so any leftover temporary file is removed
    // first.
    QFile::remove(temp);
    if (!QFile::copy(templ, temp)) {
        std::fprintf(stderr, "cannot copy %s\n", qPrintable(templ));
        return 1;
    }
    // Owner read and write plus group and other read make the copy writable whatever mode the
    // template had.
    QFile(temp).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                               QFile::ReadOther);
    int rc = 0;
    {
        // The scope closes dm before the temporary file is renamed.
        Tdtm dm;
        if (!dm.OpenFile(temp))
            return 1;
        dm.OpenTables();
        // The fixed seed, like the fixed dates, makes every run write the same data.
        Random rnd(20100401);
        try {
            // All builder writes share one transaction, and commit is reached only when build()
            // finishes without throwing.
            kv::data::Transaction tr(dm.Connection());
            DemoBuilder(dm, rnd).build();
            tr.commit();
        } catch (const std::exception &e) {
            std::fprintf(stderr, "demo: %s\n", e.what());
            rc = 1;
        }
        // The consistency check runs even after a failed build, and any problem it reports also
        // fails the run.
        const kv::ConsistencyReport report = kv::CheckConsistency(dm.Connection());
        if (!report.ok()) {
            std::fprintf(stderr, "demo: %s\n", qPrintable(report.problems.join(u'\n')));
            rc = 1;
        }
        // Any error reported through the prompts fails the run even when nothing threw.
        if (prompts.errors > 0)
            rc = 1;
        dm.Close();
    }
    AppObject->SetPrompts(nullptr);
    if (rc == 0) {
        // QFile::rename fails when the target exists, so the previous output is removed only now,
        // after success.
        QFile::remove(out);
        if (!QFile::rename(temp, out))
            rc = 1;
    } else {
        // On failure only the temporary file is removed, and any earlier output stays as it was.
        QFile::remove(temp);
    }
    return rc;
}
