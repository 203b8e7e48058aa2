/*
 * Keeps the per-table deletion rules and one observer in function-local statics, and carries out
 * every deletion in three steps. PlanDeletion reads only: it drops zero and repeated keys and keys
 * no longer in the table, runs each refusal query of the rule over the keys still going, and
 * counts the dependents. CarryOutDeletion takes that plan and, in one transaction, runs the rule's
 * beforeSql, deletes the rows, then notifies the written tables and marks them for requery.
 * DeleteRows ties the two together around the user's confirmation and reports failures through
 * AppObject.
 */
#include "Comunes/Deletion.h"

#include "Comunes/MyApp.h"
#include "Comunes/MyDatamodule.h"
#include "platform/data/Connection.h"
#include "platform/data/Dataset.h"

#include <QSet>
#include <algorithm>

namespace kv
{

namespace
{

QList<DeletionRule> &rules()
{
    // Built on the first call, so a rule can be registered from anywhere, in any order, before it
    // is looked up.
    static QList<DeletionRule> all;
    return all;
}

DeletionObserver &observer()
{
    static DeletionObserver o;
    return o;
}

// The keys as KVINSET reads them.
QString keyList(const QList<qint64> &keys)
{
    QString out;
    // Only a capacity hint, about seven characters per key; the text itself is built below.
    out.reserve(keys.size() * 7);
    // Keys {3, 8, 15} give "3,8,15"; an empty list gives an empty string.
    for (qint64 k : keys) {
        if (!out.isEmpty())
            out += QLatin1Char(',');
        out += QString::number(k);
    }
    return out;
}

// "a, b y c"
QString joined(QStringList parts)
{
    // No part gives an empty string and one part gives that part; ["a", "b", "c"] gives "a, b y
    // c".
    if (parts.size() < 2)
        return parts.join(QString());
    const QString last = parts.takeLast();
    return parts.join(QStringLiteral(", ")) + QStringLiteral(" y ") + last;
}

const QString kUndo = QStringLiteral("Esta operación no podrá deshacerse");

} // namespace

void RegisterDeletionRule(const DeletionRule &rule)
{
    QList<DeletionRule> &all = rules();
    // The match ignores case, so a rule for "asociados" replaces the rule for "Asociados" instead
    // of standing beside it.
    for (DeletionRule &r : all)
        if (r.table.compare(rule.table, Qt::CaseInsensitive) == 0) {
            r = rule;
            return;
        }
    all.append(rule);
}

const DeletionRule *FindDeletionRule(const QString &table)
{
    for (const DeletionRule &r : rules())
        if (r.table.compare(table, Qt::CaseInsensitive) == 0)
            return &r;
    return nullptr;
}

void SetDeletionObserver(DeletionObserver o)
{
    observer() = std::move(o);
}

QString CountedRows::text() const
{
    // A count of 1 takes the singular word and any other count, 0 included, takes the plural: "3
    // asociados".
    return QStringLiteral("%1 %2").arg(count).arg(count == 1 ? one : many);
}

CountedRows DeletionPlan::rowsOf(qint64 n) const
{
    const DeletionRule *rule = FindDeletionRule(table);
    CountedRows c{n, QStringLiteral("fila"), QStringLiteral("filas")};
    // The rule's words are used only when its singular is set; otherwise both stay "fila" and
    // "filas".
    if (rule && !rule->one.isEmpty()) {
        c.one = rule->one;
        c.many = rule->many;
    }
    return c;
}

QString DeletionPlan::detail() const
{
    QString out;
    if (!dependents.isEmpty()) {
        QStringList parts;
        for (const CountedRows &d : dependents)
            parts << d.text();
        // The pronoun follows the rows going: "ella" for fewer than two, "ellas" otherwise.
        out += QStringLiteral("Con %1 se eliminarán también %2. ")
                   .arg(going.size() < 2 ? QStringLiteral("ella") : QStringLiteral("ellas"),
                        joined(parts));
    }
    for (const Refused &r : refused)
        out += QStringLiteral("%1 no se %2 porque %3. ")
                   .arg(rowsOf(r.count).text(),
                        r.count == 1 ? QStringLiteral("eliminará") : QStringLiteral("eliminarán"),
                        r.why);
    return out + kUndo;
}

QString DeletionPlan::refusalLine() const
{
    if (refused.isEmpty())
        return QString();
    // The reason's own message is used only when exactly one row was asked for, one reason refused
    // it, and that message is not empty.
    if (asked == 1 && refused.size() == 1 && !refused.first().single.isEmpty())
        return refused.first().single;
    QStringList parts;
    for (const Refused &r : refused)
        parts << QStringLiteral("%1 no se %2 porque %3")
                     .arg(rowsOf(r.count).text(),
                          r.count == 1 ? QStringLiteral("ha eliminado")
                                       : QStringLiteral("han eliminado"),
                          r.why);
    return parts.join(QStringLiteral("; "));
}

DeletionPlan PlanDeletion(data::Connection &conn, const QString &table, const QList<qint64> &keys)
{
    DeletionPlan plan;
    plan.table = table;
    QList<qint64> left;
    QSet<qint64> seen;
    // Drops zero keys and repeats and keeps first-seen order: {5, 0, 5, 9} becomes {5, 9}.
    for (qint64 k : keys)
        if (k != 0 && !seen.contains(k)) {
            seen.insert(k);
            left << k;
        }
    // A row another screen deleted meanwhile is no longer asked for.
    if (!left.isEmpty()) {
        QSet<qint64> there;
        data::Query q(
            conn,
            QStringLiteral("SELECT rowid FROM %1 WHERE %2(?1, rowid)")
                .arg(data::quoteIdentifier(table), QLatin1String(data::Connection::kInSetFunction)),
            {keyList(left)});
        while (q.next())
            there.insert(q.toInt64(0));
        left.removeIf([&](qint64 k) { return !there.contains(k); });
    }
    // Counts only distinct rows that still exist, refused ones included; the question's wording
    // depends on it.
    plan.asked = left.size();
    const DeletionRule *rule = FindDeletionRule(table);
    if (rule) {
        // Each reason over the rows no earlier reason kept: a row is counted once.
        for (const DeletionRule::Refusal &r : rule->refusals) {
            if (left.isEmpty())
                break;
            QSet<qint64> stay;
            data::Query q(conn, r.sql, {keyList(left)});
            while (q.next())
                stay.insert(q.toInt64(0));
            // A reason that refuses no row leaves no entry, so refused holds only reasons with
            // rows.
            if (stay.isEmpty())
                continue;
            DeletionPlan::Refused refused{qint64(stay.size()),
                                          stay.size() == 1 ? r.whyOne : r.whyMany, QString()};
            // The single-row message is asked for only when one key is left at this reason.
            if (r.single && left.size() == 1)
                refused.single = r.single(conn, left.first());
            plan.refused << refused;
            QList<qint64> still;
            // Splits the keys in order: refused ones go to refusedKeys, the rest go on to the next
            // reason, so no row is counted under two reasons.
            for (qint64 k : std::as_const(left))
                (stay.contains(k) ? plan.refusedKeys : still) << k;
            left = still;
        }
    }
    plan.going = left;
    if (rule && !plan.going.isEmpty()) {
        const QString list = keyList(plan.going);
        for (const DeletionRule::Dependent &d : rule->dependents) {
            // A count of zero, or a NULL result (read as 0), leaves the dependent out.
            const qint64 n = conn.scalar(d.countSql, {list}).toLongLong();
            if (n <= 0)
                continue;
            // The same kind of rows counted by two statements is said once.
            auto same = std::find_if(plan.dependents.begin(), plan.dependents.end(),
                                     [&](const CountedRows &c) { return c.many == d.many; });
            // Dependents are merged by their plural word: counts of 2 and 3 under "cobros" become
            // "5 cobros".
            if (same != plan.dependents.end())
                same->count += n;
            else
                plan.dependents.append({n, d.one, d.many});
        }
    }
    return plan;
}

void CarryOutDeletion(data::Connection &conn, const DeletionPlan &plan, data::Dataset *rows)
{
    // With nothing going, no transaction is opened and no table is notified.
    if (plan.going.isEmpty())
        return;
    const DeletionRule *rule = FindDeletionRule(plan.table);
    const QString list = keyList(plan.going);
    // Any exception below skips the commit, so none of the statements is kept.
    data::Transaction tr(conn);
    if (rule)
        for (const QString &sql : rule->beforeSql)
            conn.exec(sql, {list});
    if (rule && rule->deleteOne) {
        for (qint64 k : plan.going)
            rule->deleteOne(conn, k);
    } else if (!rule && rows && rows->beforeDelete && rows->tableName() == plan.table) {
        // A table the program has no rule for, whose dataset carries its own: each row goes
        // through it (a refusal it raises rolls everything back).
        for (qint64 k : plan.going) {
            // A key the dataset cannot position on is passed over, not reported.
            if (!rows->locateKey(k))
                continue;
            rows->remove();
        }
    } else {
        // Names from the program only: the table is a dataset's, never typed by the user.
        conn.exec(QStringLiteral("DELETE FROM %1 WHERE %2(?1, rowid)")
                      .arg(data::quoteIdentifier(plan.table),
                           QLatin1String(data::Connection::kInSetFunction)),
                  {list});
    }
    // Notifications come only after the commit, so readers never see rows that a rollback would
    // bring back.
    tr.commit();
    // Lists and lookups that follow these tables read them again.
    conn.notifyTableWritten(plan.table, nullptr);
    if (rule)
        for (const QString &t : rule->touched)
            conn.notifyTableWritten(t, nullptr);
    // Without a data module, only the connection's notifications are made.
    if (TMyDatamodule *dm = AppObject->Datamodule()) {
        dm->MarkForRequery(plan.table);
        if (rule)
            for (const QString &t : rule->touched)
                dm->MarkForRequery(t);
    }
}

int DeleteRows(data::Connection &conn, const QString &table, const QList<qint64> &keys,
               const DeletionQuestion &question, data::Dataset *rows)
{
    // The observer gets the keys as passed, before zeros and repeats are dropped, and is called
    // even when planning fails.
    if (observer())
        observer()(table, keys);
    DeletionPlan plan;
    try {
        plan = PlanDeletion(conn, table, keys);
    } catch (const data::DataError &e) {
        AppObject->ShowError(QStringLiteral("No se ha podido eliminar el registro: ") +
                             e.message());
        return 0;
    }
    // When no row asked for still exists, this returns 0 without any message.
    if (plan.asked == 0)
        return 0;
    // When every row is refused, only the banner is shown and nothing is asked.
    if (plan.going.isEmpty()) {
        AppObject->ShowError(plan.refusalLine());
        return 0;
    }
    if (question.ask) {
        // With asked = 3 and the default text, this reads "las 3 filas". Asked also counts refused
        // rows, while intro is given only the rows that will go.
        const QString text = plan.asked < 2                  ? question.one
                             : question.many.contains(u"%1") ? question.many.arg(plan.asked)
                                                             : question.many;
        QString detail = plan.detail();
        if (!question.intro.isEmpty())
            detail = question.intro.arg(plan.going.size()) + QStringLiteral(". ") + detail;
        if (!AppObject->Confirm(question.caption, text, detail))
            return 0;
    }
    // Runs only after the user confirms, or at once when no question is asked.
    if (question.beforeDeleting)
        question.beforeDeleting();
    try {
        CarryOutDeletion(conn, plan, rows);
    } catch (const data::SilentAbort &) {
        return 0;
    } catch (const data::DataError &e) {
        AppObject->ShowError(QStringLiteral("No se ha podido eliminar el registro: ") +
                             e.message());
        return 0;
    }
    // After a partial deletion, the rows that stayed are reported once the others are gone.
    if (!plan.refused.isEmpty())
        AppObject->ShowError(plan.refusalLine());
    return int(plan.going.size());
}

} // namespace kv
