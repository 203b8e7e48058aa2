/*
 * Checks an association file against a fixed list of SQL rules and returns every problem as one
 * Spanish line. Each rule is a query that returns only the offending rows. For each row, the
 * rule's text is filled with the row's id and up to two more values, which are shown as money or
 * as plain text. After the rules, SQLite's integrity check runs, and any message it gives other
 * than "ok" is added. The database is only read, and an empty report means no problem was found.
 */
#include "app/Consistency.h"

#include "platform/data/Connection.h"

namespace kv
{

namespace
{

// One check: a query whose first three columns are always read (id, value, value) and the sentence
// that names them.
struct Rule {
    const char *sql; // returns the offending rows: an id and up to two values
    const char *text;
    bool amounts = true; // the second and third values are amounts (otherwise ids or names)
};

// The rules run in this order, so the report lists their problems grouped by rule. Rule by rule:
// Pendiente against Importe less links, Saldo against payments less due items, over-linked
// payments, links that have lost their payment or due item, cash entries that have lost their
// payment, Pendiente outside its range, member-less rows, activity due items without an enrolment,
// cash-method payments without a cash entry, and SEPA debits that have lost their due item or
// member. "IS NOT" compares NULLs as values, so a NULL Pendiente against an expected 50 is
// reported. In the first rule, a due item of Importe 100 with links of 30 and 20 expects 50, so a
// Pendiente of 60 is reported.
const Rule kRules[] = {
    {"SELECT v.IdVencimiento, v.Pendiente, v.Importe - COALESCE((SELECT SUM(l.Importe) FROM "
     "CobroVencs l WHERE l.IdVencimiento = v.IdVencimiento), 0) AS Esperado "
     "FROM Vencimientos v WHERE v.Pendiente IS NOT Esperado",
     "Vencimiento %1: Pendiente %2, debería ser %3"},
    {"SELECT IdAsociado, Saldo, Esperado FROM (SELECT a.IdAsociado, a.Saldo, "
     "COALESCE((SELECT SUM(c.Importe) FROM Cobros c WHERE c.IdAsociado = a.IdAsociado), 0) - "
     "COALESCE((SELECT SUM(v.Importe) FROM Vencimientos v WHERE v.IdAsociado = a.IdAsociado), 0) "
     "AS Esperado FROM Asociados a) WHERE Saldo IS NOT Esperado",
     "Asociado %1: Saldo %2, debería ser %3"},
    {"SELECT c.IdCobro, c.Importe, SUM(l.Importe) FROM Cobros c INNER JOIN CobroVencs l "
     "ON l.IdCobro = c.IdCobro WHERE c.Importe >= 0 GROUP BY c.IdCobro, c.Importe "
     "HAVING SUM(l.Importe) > c.Importe",
     "Cobro %1 de %2 enlazado por %3"},
    {"SELECT l.IdCobroVenc, l.IdCobro, l.IdVencimiento FROM CobroVencs l "
     "LEFT JOIN Cobros c ON c.IdCobro = l.IdCobro "
     "LEFT JOIN Vencimientos v ON v.IdVencimiento = l.IdVencimiento "
     "WHERE c.IdCobro IS NULL OR v.IdVencimiento IS NULL",
     "Enlace %1 sin su cobro %2 o su vencimiento %3", false},
    {"SELECT k.IdCaja, k.IdCobro, NULL FROM Caja k LEFT JOIN Cobros c ON c.IdCobro = k.IdCobro "
     "WHERE COALESCE(k.IdCobro, 0) <> 0 AND c.IdCobro IS NULL",
     "Apunte de caja %1 sin su cobro %2", false},
    {"SELECT v.IdVencimiento, v.Pendiente, v.Importe FROM Vencimientos v "
     "WHERE v.Pendiente < 0 OR v.Pendiente > v.Importe",
     "Vencimiento %1: Pendiente %2 fuera de 0 a %3"},
    {"SELECT c.IdCobro, c.IdAsociado, NULL FROM Cobros c "
     "WHERE NOT EXISTS (SELECT 1 FROM Asociados a WHERE a.IdAsociado = c.IdAsociado)",
     "Cobro %1 sin su asociado %2", false},
    {"SELECT v.IdVencimiento, v.IdAsociado, NULL FROM Vencimientos v "
     "WHERE NOT EXISTS (SELECT 1 FROM Asociados a WHERE a.IdAsociado = v.IdAsociado)",
     "Vencimiento %1 sin su asociado %2", false},
    {"SELECT r.IdReserva, r.IdAsociado, NULL FROM Reservas r "
     "WHERE NOT EXISTS (SELECT 1 FROM Asociados a WHERE a.IdAsociado = r.IdAsociado)",
     "Reserva %1 sin su asociado %2", false},
    {"SELECT s.IdAsociadoCuota, s.IdAsociado, NULL FROM AsociadoCuota s "
     "WHERE NOT EXISTS (SELECT 1 FROM Asociados a WHERE a.IdAsociado = s.IdAsociado)",
     "Suscripción %1 sin su asociado %2", false},
    {"SELECT s.IdAsociadoAct, s.IdAsociado, NULL FROM AsociadoAct s "
     "WHERE NOT EXISTS (SELECT 1 FROM Asociados a WHERE a.IdAsociado = s.IdAsociado)",
     "Inscripción %1 sin su asociado %2", false},
    {"SELECT h.IdHijo, h.IdAsociado, NULL FROM Hijos h "
     "WHERE NOT EXISTS (SELECT 1 FROM Asociados a WHERE a.IdAsociado = h.IdAsociado)",
     "Hijo %1 sin su asociado %2", false},
    {"SELECT m.IdMaterialAccion, m.IdAsociado, NULL FROM MaterialAccion m "
     "WHERE COALESCE(m.IdAsociado, 0) <> 0 "
     "AND NOT EXISTS (SELECT 1 FROM Asociados a WHERE a.IdAsociado = m.IdAsociado)",
     "Movimiento de material %1 sin su asociado %2", false},
    {"SELECT v.IdVencimiento, v.IdActividad, NULL FROM Vencimientos v "
     "WHERE COALESCE(v.IdActividad, 0) <> 0 "
     "AND NOT EXISTS (SELECT 1 FROM AsociadoAct s WHERE s.IdVencimiento = v.IdVencimiento)",
     "Vencimiento %1 de la actividad %2 sin su inscripción", false},
    {"SELECT c.IdCobro, c.Importe, f.Nombre FROM Cobros c "
     "INNER JOIN FormasPago f ON f.IdFormaPago = c.IdFormaPago "
     "WHERE COALESCE(f.Caja, 0) <> 0 "
     "AND NOT EXISTS (SELECT 1 FROM Caja k WHERE k.IdCobro = c.IdCobro)",
     "Cobro %1 de %2 en %3 sin su apunte de caja"},
    // A SEPA debit sent names its due item and member while they exist (0 once deleted).
    {"SELECT d.IdAdeudoSEPA, d.IdVencimiento, NULL FROM AdeudosSEPA d "
     "WHERE COALESCE(d.IdVencimiento, 0) <> 0 "
     "AND NOT EXISTS (SELECT 1 FROM Vencimientos v WHERE v.IdVencimiento = d.IdVencimiento)",
     "Adeudo SEPA %1 sin su vencimiento %2", false},
    {"SELECT d.IdAdeudoSEPA, d.IdAsociado, NULL FROM AdeudosSEPA d "
     "WHERE COALESCE(d.IdAsociado, 0) <> 0 "
     "AND NOT EXISTS (SELECT 1 FROM Asociados a WHERE a.IdAsociado = d.IdAsociado)",
     "Adeudo SEPA %1 sin su asociado %2", false},
};

// Formats one column of the current row for the report.
QString value(const data::Query &q, int col, bool amount)
{
    // A NULL is shown as "(vacío)" so that the sentence never ends up with an empty gap.
    if (q.isNull(col))
        return QStringLiteral("(vacío)");
    // The money format is used only when the rule marks amounts and the value is an integer. For
    // example, the third column of the cash-method rule is f.Nombre: it is text, so it falls
    // through to toText even though that rule keeps amounts = true.
    return amount && q.value(col).typeId() == QMetaType::LongLong ? q.toMoney(col).toPlainText()
                                                                  : q.toText(col);
}

} // namespace

// The rule queries run first, then the integrity check. Every offending row adds one line, so one
// broken record can appear under several rules.
ConsistencyReport CheckConsistency(data::Connection &conn)
{
    ConsistencyReport r;
    for (const Rule &rule : kRules) {
        // Each rule gets its own query object, so the rows of one rule never mix with those of the
        // next.
        data::Query q(conn, QString::fromUtf8(rule.sql));
        while (q.next()) {
            // Each text names the values it shows.
            QString line = QString::fromUtf8(rule.text);
            // The placeholders are replaced in order. The id always goes through toText, because
            // it is never an amount.
            line.replace(QLatin1String("%1"), q.toText(0));
            line.replace(QLatin1String("%2"), value(q, 1, rule.amounts));
            line.replace(QLatin1String("%3"), value(q, 2, rule.amounts));
            r.problems << line;
        }
    }
    // SQLite's integrity check returns the single row "ok" when the file is sound, and otherwise
    // one row per problem found. Each such row becomes its own line.
    data::Query ic(conn, QStringLiteral("PRAGMA integrity_check"));
    while (ic.next())
        if (ic.toText(0) != QLatin1String("ok"))
            r.problems << QStringLiteral("integrity_check: ") + ic.toText(0);
    return r;
}

} // namespace kv
