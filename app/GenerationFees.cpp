// The fee branch of the generation: the due items of the subscriptions to fees for a charge date.
//
// The common case is written set-based, three statements for a stretch of subscriptions: the due
// items (with the subscription window and the exact duplicate test), the members' balances and
// the history lines. The subscriptions of a member with credit to apply (Saldo > 0) or of a
// member subscribed twice to one fee go one due item at a time through Tdtm::CreateDueItem, each
// at its place in the order of the subscriptions, and so do the subscriptions of a stretch whose
// statements fail. Either way the rows written, the order of their ids, their texts, dates and
// amounts are those of making every due item one at a time, and so are the errors collected.

#include "app/GenerationRun.h"

#include "app/DtmFrm.h"
#include "app/UserFormat.h"
#include "platform/data/Connection.h"

#include <QDateTime>
#include <QHash>
#include <limits>
#include <map>
#include <vector>

using kv::Money;
using kv::data::DataError;
using kv::data::Query;
using kv::data::Transaction;

namespace kv::detail
{

namespace
{

const QDate kNoStart(1980, 1, 1);
const QDate kNoEnd(2999, 12, 31);

// The fees with their periodicity; the caller picks them by name.
const char *const kFeesSql =
    "SELECT c.IdCuota, c.Nombre, c.Importe, c.Manual, c.Inicio, p.Dias, p.Meses, p.\"Años\" "
    "FROM Periodicidad p INNER JOIN Cuotas c ON p.IdPeriodicidad = c.IdPeriodicidad ";

// The subscriptions of a set of fees (%1: their ids) whose member exists, in their order, with
// whether the member has credit to apply.
const char *const kRowsSql =
    "SELECT s.IdAsociadoCuota, s.IdAsociado, s.IdCuota, s.Inicio, s.Fin, "
    "COALESCE(a.Saldo, 0) > 0 "
    "FROM AsociadoCuota s INNER JOIN Asociados a ON a.IdAsociado = s.IdAsociado "
    "WHERE s.IdCuota IN (%1) ORDER BY s.IdAsociadoCuota";
// The first subscription of each fee (%1: their ids), where its error belongs.
const char *const kFirstRowSql =
    "SELECT s.IdCuota, MIN(s.IdAsociadoCuota) FROM AsociadoCuota s "
    "INNER JOIN Asociados a ON a.IdAsociado = s.IdAsociado WHERE s.IdCuota IN (%1) "
    "GROUP BY s.IdCuota";
const char *const kDuplicateSql = "SELECT 1 FROM Vencimientos WHERE IdCuota = ? AND IdAsociado = ? "
                                  "AND substr(Fecha, 1, 10) = ? LIMIT 1";

// The set-based statements of a stretch of subscriptions. "f" is the table of the run's fees
// given as values: IdCuota, Fecha (the charge date), Descripcion, Importe, Accion (the history
// text), Despues (the day after the charge date); %1 is its rows. The duplicate test compares
// the day alone, and also the stored text with that day's range, which lets the engine seek the
// member's due items of the fee on that day instead of reading all of them.
const char *const kFeeTableSql =
    "WITH f (IdCuota, Fecha, Descripcion, Importe, Accion, Despues) AS (VALUES %1) ";
const char *const kInsertDueItemsSql =
    "INSERT INTO Vencimientos (IdAsociado, IdCuota, IdFormaPago, IdVencEstado, Fecha, "
    "Descripcion, Importe, Pendiente) "
    "SELECT s.IdAsociado, s.IdCuota, COALESCE(a.IdFormaPago, 0), 1, f.Fecha, "
    "kv_text(f.Descripcion, 50), "
    "f.Importe, f.Importe "
    "FROM AsociadoCuota s INNER JOIN f ON f.IdCuota = s.IdCuota "
    "INNER JOIN Asociados a ON a.IdAsociado = s.IdAsociado "
    "WHERE s.IdAsociadoCuota > ? AND s.IdAsociadoCuota < ? "
    "AND COALESCE(NULLIF(substr(s.Inicio, 1, 10), ''), '1980-01-01') <= f.Fecha "
    "AND f.Fecha <= COALESCE(NULLIF(substr(s.Fin, 1, 10), ''), '2999-12-31') "
    "AND NOT EXISTS (SELECT 1 FROM Vencimientos v WHERE v.IdCuota = s.IdCuota "
    "AND v.IdAsociado = s.IdAsociado AND substr(v.Fecha, 1, 10) = f.Fecha "
    "AND v.Fecha >= f.Fecha AND v.Fecha < f.Despues) "
    "ORDER BY s.IdAsociadoCuota";
// The due items made after the id given.
const char *const kLastIdSql = "SELECT COALESCE(MAX(IdVencimiento), 0) FROM Vencimientos";
const char *const kMadeSql =
    "SELECT COUNT(*), COALESCE(SUM(Importe), 0) FROM Vencimientos WHERE IdVencimiento > ?";
const char *const kLowerBalancesSql =
    "UPDATE Asociados SET Saldo = COALESCE(Saldo, 0) - (SELECT SUM(v.Importe) FROM Vencimientos v "
    "WHERE v.IdAsociado = Asociados.IdAsociado AND v.IdVencimiento > ?1) "
    "WHERE IdAsociado IN (SELECT IdAsociado FROM Vencimientos WHERE IdVencimiento > ?1)";
// The new due items are read by their ids, in order, and each finds its fee in "f": joined the
// other way round the engine walks every due item ever made of the fee and sorts the new ones.
const char *const kInsertHistorySql =
    "INSERT INTO Historico (IdAsociado, Fecha, Accion, Importe) "
    "SELECT v.IdAsociado, ?, kv_text(f.Accion, 50), v.Importe FROM Vencimientos v CROSS JOIN f "
    "WHERE f.IdCuota = v.IdCuota AND v.IdVencimiento > ? ORDER BY v.IdVencimiento";

constexpr qint64 kBeforeAll = std::numeric_limits<qint64>::min();
constexpr qint64 kAfterAll = std::numeric_limits<qint64>::max();

struct Fee {
    int id = 0;
    QString nombre;
    Money importe;
    std::optional<QDate> fecha; // the charge date for D; none: nothing to make
    QString descripcion;        // as the due items store it
    QString accion;             // the history line of a due item without credit
    QString error;              // told at the fee's first subscription
};

struct Subscription {
    qint64 key = 0; // IdAsociadoCuota
    int idAsociado = 0;
    int idCuota = 0;
    QDate inicio, fin;
    bool credit = false; // the member's balance is positive
};

QString marks(qsizetype n, const char *mark)
{
    QStringList list;
    for (qsizetype i = 0; i < n; ++i)
        list << QLatin1String(mark);
    return list.join(QStringLiteral(", "));
}

class FeeRun
{
public:
    FeeRun(Tdtm &dm, GenerationResult &r, CollectingPrompts &errors,
           const GenerationProgress &progress)
        : m_dm(dm), m_conn(dm.Connection()), m_result(r), m_errors(errors), m_progress(progress)
    {
    }

    // Reads the fees of the run and works out their charge dates, texts and errors.
    void readFees(const QDate &D, const QSet<QString> *names, bool nonManualOnly)
    {
        QString sql = QString::fromUtf8(kFeesSql);
        if (nonManualOnly)
            sql += QStringLiteral("WHERE COALESCE(c.Manual, 0) = 0 ");
        sql += QStringLiteral("ORDER BY c.IdCuota");
        Query q(m_conn, sql);
        while (q.next()) {
            Fee fee;
            fee.id = int(q.toInt64(0));
            fee.nombre = q.toText(1);
            if (names && !names->contains(fee.nombre))
                continue;
            fee.importe = q.toMoney(2);
            FeeSchedule f;
            f.nombre = fee.nombre;
            f.manual = q.toBool(3);
            f.inicio = q.toDate(4);
            f.dias = int(q.toInt64(5));
            f.meses = int(q.toInt64(6));
            f.anos = int(q.toInt64(7));
            fee.fecha = FeeChargeDate(f, D, &fee.error);
            if (fee.fecha) {
                try {
                    const QString text = m_dm.FeeDescription(fee.nombre);
                    // Cut by kv_text as the statements store them, like the one-at-a-time
                    // path, whole characters and one line.
                    fee.descripcion = text;
                    fee.accion = QStringLiteral("Nuevo vcto: ") + text + QStringLiteral(" (") +
                                 fee.importe.toSpanish() + QStringLiteral(" pendiente)");
                } catch (const UserFormatError &e) {
                    fee.fecha.reset();
                    fee.error =
                        QStringLiteral("Formato de \"CargoCuota\" no válido: ") + e.message();
                }
            }
            m_fees.insert(fee.id, fee);
            m_ids << fee.id;
            if (fee.fecha) {
                m_chargedIds << fee.id;
                if (fee.importe < Money())
                    m_negative = true;
            }
        }
    }

    // Today's way: every subscription in order, one due item at a time.
    void oneAtATime()
    {
        if (m_ids.isEmpty()) {
            detail::setMax(m_progress, 0);
            return;
        }
        const std::vector<Subscription> rows = subscriptions(m_ids);
        detail::setMax(m_progress, int(rows.size()));
        for (const Subscription &s : rows) {
            make(s);
            detail::step(m_progress);
        }
    }

    // The common case set-based, the rest one at a time in its place.
    void setBased()
    {
        if (m_negative) {
            // A negative amount raises the balance: credit may appear in the middle of the run.
            oneAtATime();
            return;
        }
        if (m_ids.isEmpty()) {
            detail::setMax(m_progress, 0);
            return;
        }
        // Every subscription of the run's fees, read once: the progress counts them all, and
        // those of a member with credit, or of a member subscribed twice to one of the fees
        // charged, go one due item at a time in their place.
        const std::vector<Subscription> rows = subscriptions(m_ids);
        detail::setMax(m_progress, int(rows.size()));
        placeErrors();

        QSet<int> twice;
        {
            QSet<std::pair<int, int>> seen;
            for (const Subscription &r : rows) {
                if (!m_chargedIds.contains(r.idCuota))
                    continue;
                const std::pair<int, int> key{r.idAsociado, r.idCuota};
                if (seen.contains(key))
                    twice.insert(r.idAsociado);
                else
                    seen.insert(key);
            }
        }
        // The stretch before each one-at-a-time subscription, set-based, then that one.
        qint64 from = kBeforeAll;
        std::size_t first = 0; // the first subscription of the current stretch
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const Subscription &r = rows[i];
            if (!m_chargedIds.contains(r.idCuota) || !(r.credit || twice.contains(r.idAsociado)))
                continue;
            stretch(rows, first, i, from, r.key);
            flushErrors(r.key);
            make(r);
            detail::step(m_progress);
            from = r.key;
            first = i + 1;
        }
        stretch(rows, first, rows.size(), from, kAfterAll);
        flushErrors(kAfterAll);
    }

private:
    static QString idMarks(const QList<int> &ids) { return marks(ids.size(), "?"); }
    static void bindIds(Query &q, int &position, const QList<int> &ids)
    {
        for (int id : ids)
            q.bind(position++, id);
    }
    static Subscription read(const Query &q)
    {
        return {q.toInt64(0), int(q.toInt64(1)), int(q.toInt64(2)), q.toDate(3), q.toDate(4)};
    }

    std::vector<Subscription> subscriptions(const QList<int> &ids)
    {
        std::vector<Subscription> rows;
        Query q(m_conn, QString::fromLatin1(kRowsSql).arg(idMarks(ids)));
        int position = 1;
        bindIds(q, position, ids);
        while (q.next()) {
            rows.push_back(read(q));
            rows.back().credit = q.toBool(5);
        }
        return rows;
    }

    // The errors of fees that make nothing belong at their first subscription.
    void placeErrors()
    {
        QList<int> withError;
        for (int id : std::as_const(m_ids))
            if (!m_fees[id].error.isEmpty())
                withError << id;
        if (withError.isEmpty())
            return;
        Query q(m_conn, QString::fromLatin1(kFirstRowSql).arg(idMarks(withError)));
        int position = 1;
        bindIds(q, position, withError);
        while (q.next())
            m_pendingErrors.emplace(q.toInt64(1), m_fees[int(q.toInt64(0))].error);
    }

    void flushErrors(qint64 upTo)
    {
        while (!m_pendingErrors.empty() && m_pendingErrors.begin()->first <= upTo) {
            m_errors.add(m_pendingErrors.begin()->second);
            m_pendingErrors.erase(m_pendingErrors.begin());
        }
    }

    // One subscription through Tdtm::CreateDueItem, as it has always been made.
    void make(const Subscription &row)
    {
        const Fee &fee = m_fees[row.idCuota];
        if (!fee.error.isEmpty())
            m_errors.add(fee.error);
        if (!fee.fecha)
            return;
        const QDate c = *fee.fecha;
        const QDate s = row.inicio.isValid() ? row.inicio : kNoStart;
        const QDate e = row.fin.isValid() ? row.fin : kNoEnd;
        if (c < s || e < c)
            return;
        try {
            Query &dup = m_conn.statement(kDuplicateSql);
            dup.bindValues(row.idCuota, row.idAsociado, c);
            const bool exists = dup.next();
            dup.reset();
            if (!exists && m_dm.CreateDueItem(row.idAsociado, fee.descripcion, 0, 0, row.idCuota,
                                              fee.importe, c) > 0)
                addMade(m_result, m_dm);
            detail::stopIfEnded(m_dm);
        } catch (const DataError &ex) {
            detail::stopIfEnded(m_dm, true);
            m_errors.add(QStringLiteral("Error al crear el vencimiento: ") + errorText(ex));
        }
    }

    // The subscriptions rows[first, end), those after `after` and before `before`, set-based.
    void stretch(const std::vector<Subscription> &all, std::size_t first, std::size_t end,
                 qint64 after, qint64 before)
    {
        const int rows = int(end - first);
        if (rows == 0)
            return;
        if (m_chargedIds.isEmpty()) {
            detail::advance(m_progress, rows);
            return;
        }
        prepareStatements();
        try {
            Transaction sp(m_conn);
            Query &lastId = m_conn.statement(kLastIdSql);
            const qint64 last = lastId.next() ? lastId.toInt64(0) : 0;
            lastId.reset();
            int position = bindFeeTable(*m_insert);
            m_insert->bind(position++, after);
            m_insert->bind(position, before);
            if (m_insert->exec() > 0) {
                Query &balances = m_conn.statement(kLowerBalancesSql);
                balances.bind(1, last);
                balances.exec();
                position = bindFeeTable(*m_history);
                m_history->bind(position++, kv::data::dateTimeToSql(QDateTime::currentDateTime()));
                m_history->bind(position, last);
                m_history->exec();
                Query &made = m_conn.statement(kMadeSql);
                made.bind(1, last);
                made.next();
                const int n = int(made.toInt64(0));
                const Money sum = made.toMoney(1);
                made.reset();
                sp.commit();
                m_result.count += n;
                m_result.importe += sum;
                m_result.pendiente += sum; // no credit was applied to any of them
                m_madeSetBased = true;
            } else {
                sp.commit();
            }
            m_insert->reset();
            m_history->reset();
        } catch (const DataError &) {
            // The stretch rolled back: its subscriptions one at a time, each failing alone.
            m_insert->reset();
            m_history->reset();
            detail::stopIfEnded(m_dm, true);
            for (std::size_t i = first; i < end; ++i) {
                flushErrors(all[i].key);
                make(all[i]);
                detail::step(m_progress);
            }
            return;
        }
        detail::advance(m_progress, rows);
    }

    void prepareStatements()
    {
        if (m_insert)
            return;
        const QString table =
            QString::fromLatin1(kFeeTableSql).arg(marks(m_chargedIds.size(), "(?, ?, ?, ?, ?, ?)"));
        m_insert = std::make_unique<Query>(m_conn, table + QLatin1String(kInsertDueItemsSql));
        m_history = std::make_unique<Query>(m_conn, table + QLatin1String(kInsertHistorySql));
    }

    // Binds the rows of the fee table from position 1; returns the next position.
    int bindFeeTable(Query &q)
    {
        int position = 1;
        for (int id : std::as_const(m_chargedIds)) {
            const Fee &fee = m_fees[id];
            q.bind(position++, fee.id);
            q.bind(position++, *fee.fecha);
            q.bind(position++, fee.descripcion);
            q.bind(position++, fee.importe);
            q.bind(position++, fee.accion);
            q.bind(position++, fee.fecha->addDays(1));
        }
        return position;
    }

public:
    bool madeSetBased() const { return m_madeSetBased; }

private:
    Tdtm &m_dm;
    kv::data::Connection &m_conn;
    GenerationResult &m_result;
    CollectingPrompts &m_errors;
    const GenerationProgress &m_progress;
    QHash<int, Fee> m_fees;
    QList<int> m_ids;        // every fee of the run, by id
    QList<int> m_chargedIds; // those with a charge date
    bool m_negative = false;
    std::multimap<qint64, QString> m_pendingErrors; // by the subscription they belong to
    std::unique_ptr<Query> m_insert, m_history;
    bool m_madeSetBased = false;
};

} // namespace

void runFees(Tdtm &dm, const QDate &D, const QSet<QString> *names, bool nonManualOnly,
             FeeWriting writing, GenerationResult &r, CollectingPrompts &errors,
             const GenerationProgress &progress)
{
    FeeRun run(dm, r, errors, progress);
    run.readFees(D, names, nonManualOnly);
    if (writing == FeeWriting::OneAtATime)
        run.oneAtATime();
    else
        run.setBased();
    if (run.madeSetBased()) {
        dm.MarkForRequery(QStringLiteral("Vencimientos"));
        dm.MarkForRequery(QStringLiteral("Asociados"));
        dm.MarkForRequery(QStringLiteral("Historico"));
    }
}

} // namespace kv::detail
