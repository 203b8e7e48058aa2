/*
 * Builds the pieces that the money lists share: a payments dataset with its lookups, SQL and
 * in-memory sums of money fields, footer totals, a flag image column and the "mark as not
 * exported" step. Sums over a table dataset without a filter callback run in the file through one
 * aggregate built by CheckedSumSql; other datasets are summed row by row in memory. FooterSums
 * marks itself dirty on every reset, insert, removal or change of the dataset's rows. It
 * recomputes lazily on the next value() call, unless the dataset already keeps running totals
 * while it reads.
 */
#include "app/MoneyLists.h"

#include "Comunes/MyApp.h"
#include "Comunes/MyFrameTable.h"
#include "app/DtmFrm.h"
#include "platform/data/DatasetModel.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/StandardIcons.h"

using kv::data::Dataset;

namespace kv
{

// The caller owns the returned dataset; the lookups take their display text from the data module's
// member and payment-method tables.
Dataset *NewPaymentsDataset(data::Connection &conn, Tdtm &dm)
{
    auto *ds = new Dataset(conn);
    ds->setTable(QStringLiteral("Cobros"));
    ds->addLookupField(QStringLiteral("Asociado"), QStringLiteral("IdAsociado"), dm.tblAsociado,
                       QStringLiteral("IdAsociado"), QStringLiteral("ApeNom"));
    ds->addLookupField(QStringLiteral("FormaPago"), QStringLiteral("IdFormaPago"), dm.tblFormaPago,
                       QStringLiteral("IdFormaPago"), QStringLiteral("Nombre"));
    ds->setFieldOrder({QStringLiteral("Fecha"), QStringLiteral("Asociado"),
                       QStringLiteral("Importe"), QStringLiteral("FormaPago"),
                       QStringLiteral("Exportado")});
    // Runs on each opening, so the hidden keys, the date format and the labels are set again
    // whenever the fields are rebuilt; a field that is absent is just skipped.
    ds->afterOpen = [](Dataset &d) {
        for (const char *hidden : {"IdCobro", "IdAsociado", "IdFormaPago"})
            if (data::Field *f = d.findField(QString::fromLatin1(hidden)))
                f->setVisible(false);
        if (data::Field *f = d.findField(QStringLiteral("Fecha")))
            f->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        if (data::Field *f = d.findField(QStringLiteral("FormaPago")))
            f->setDisplayLabel(QStringLiteral("Forma de pago"));
        if (data::Field *f = d.findField(QStringLiteral("Exportado")))
            f->setDisplayLabel(QStringLiteral("Contabilizado"));
    };
    return ds;
}

// %1 appears twice, so the expression is written into both the range test and the cast; the result
// is an integer in the raw units of Money.
QString CheckedSumSql(const QString &expression)
{
    // TOTAL never stops on an overflow as SUM does ("integer overflow"); beyond 2^53 it is no
    // longer exact, and the sum is given as out of range.
    return QStringLiteral("(CASE WHEN abs(TOTAL(%1)) >= 9007199254740992 THEN %2 "
                          "ELSE CAST(TOTAL(%1) AS INTEGER) END)")
        .arg(expression)
        .arg(Money::outOfRange().raw());
}

Money SumOf(const Dataset &ds, const QStringList &plus, const QStringList &minus)
{
    Money sum;
    // A closed dataset sums to the empty Money.
    if (!ds.isActive())
        return sum;
    // A table's rows are added up in the file, unless a filter of the program keeps or drops
    // them one by one.
    if (!ds.tableName().isEmpty() && !ds.hasFilterCallback()) {
        // For plus {"Importe"} and minus {"Pagado"} the text becomes "0 + COALESCE("Importe", 0) -
        // COALESCE("Pagado", 0)"; the leading 0 keeps it valid when both lists are empty.
        QString expression;
        for (const QString &f : plus)
            expression += QStringLiteral(" + COALESCE(\"%1\", 0)").arg(f);
        for (const QString &f : minus)
            expression += QStringLiteral(" - COALESCE(\"%1\", 0)").arg(f);
        return Money::fromRaw(
            ds.aggregate(CheckedSumSql(QStringLiteral("0") + expression)).toLongLong());
    }
    // Each row of the dataset's record count is visited, with plus fields added and minus fields
    // subtracted through the row's money reading.
    for (int i = 0; i < ds.recordCount(); ++i) {
        const data::RecordView row = ds.record(i);
        for (const QString &f : plus)
            sum += row.money(f);
        for (const QString &f : minus)
            sum -= row.money(f);
    }
    return sum;
}

Money SumOf(const Dataset &ds, const QString &field)
{
    return SumOf(ds, QStringList{field});
}

// Every change to the rows only raises the flag; the work is left to the next value() call.
FooterSums::FooterSums(Dataset *ds, QObject *parent) : QObject(parent), m_ds(ds)
{
    auto changed = [this] { m_dirty = true; };
    connect(ds, &Dataset::reset, this, changed);
    connect(ds, &Dataset::rowInserted, this, changed);
    connect(ds, &Dataset::rowRemoved, this, changed);
    connect(ds, &Dataset::rowChanged, this, changed);
}

// Both lists go to the dataset's running totals, since a subtracted column needs its total as much
// as an added one.
int FooterSums::add(const QStringList &plus, const QStringList &minus)
{
    // A table adds its columns up as it reads its rows.
    if (!m_ds->tableName().isEmpty())
        m_ds->addTotalColumns(plus + minus);
    m_sums.emplace_back(plus, minus);
    m_dirty = true;
    // Sums are numbered from 0 in the order they were added, and value() takes that number.
    return int(m_sums.size()) - 1;
}

Money FooterSums::value(int sum)
{
    // A number out of range, a closed dataset or one without totals falls through to the lazy path
    // below.
    if (sum >= 0 && sum < int(m_sums.size()) && m_ds->isActive() && m_ds->hasTotals()) {
        // The totals of the rows read so far; a large list adds the rest up as they come in.
        Money total;
        for (const QString &f : m_sums[std::size_t(sum)].first)
            total += Money::fromRaw(m_ds->total(f));
        for (const QString &f : m_sums[std::size_t(sum)].second)
            total -= Money::fromRaw(m_ds->total(f));
        return total;
    }
    if (m_dirty)
        recompute();
    // An unknown number, or a failed recompute, gives the empty Money.
    return sum >= 0 && sum < int(m_values.size()) ? m_values[std::size_t(sum)] : Money();
}

void FooterSums::recompute()
{
    m_dirty = false;
    // Values are reset to empty before any reading, so a closed dataset or a failing query leaves
    // zeros.
    m_values.assign(m_sums.size(), Money());
    if (!m_ds->isActive())
        return;
    if (!m_ds->tableName().isEmpty() && !m_ds->hasFilterCallback()) {
        // Every sum in one pass over the rows the conditions leave: the dataset's aggregate
        // gives one value, so the sums travel joined in one text.
        QStringList parts;
        // With two sums the joined SQL yields text such as "1250|-300", which is split on '|' back
        // into one value per sum.
        for (const auto &[plus, minus] : m_sums) {
            QString expression = QStringLiteral("0");
            for (const QString &f : plus)
                expression += QStringLiteral(" + COALESCE(\"%1\", 0)").arg(f);
            for (const QString &f : minus)
                expression += QStringLiteral(" - COALESCE(\"%1\", 0)").arg(f);
            parts << CheckedSumSql(expression);
        }
        try {
            const QStringList values =
                m_ds->aggregate(parts.join(QStringLiteral(" || '|' || "))).toString().split(u'|');
            // Only as many values as both lists hold are taken, so a short answer leaves the rest
            // at zero.
            for (std::size_t i = 0; i < m_values.size() && i < std::size_t(values.size()); ++i)
                m_values[i] = Money::fromRaw(values[qsizetype(i)].toLongLong());
        } catch (const data::DataError &) {
            m_dirty = true; // told by whoever reads the rows; tried again next time
        }
        return;
    }
    // The in-memory path sums each entry separately through SumOf.
    for (std::size_t i = 0; i < m_sums.size(); ++i)
        m_values[i] = SumOf(*m_ds, m_sums[i].first, m_sums[i].second);
}

FooterSums *KeepMoneyFooters(TMyFrameTable *list, const QStringList &fields)
{
    Dataset *ds = list->Table;
    if (!ds || !list->Model)
        return nullptr;
    // Parented to the list, so the sums go away with it; the result is nullptr when the list has
    // no table or model.
    auto *sums = new FooterSums(ds, list);
    if (!ds->tableName().isEmpty())
        ds->addTotalColumns(fields); // one reading adds them all up
    for (const QString &f : fields) {
        const int sum = sums->add({f});
        // A field that is not a column of the model still gets its sum, so the sum numbers keep
        // matching the order of fields.
        if (const int col = list->Model->columnOf(f); col >= 0)
            list->DBGrid->setComputedFooter(col, QStringLiteral("%m"),
                                            [sums, sum] { return sums->value(sum); });
    }
    return sums;
}

void ShowFlagImage(TMyFrameTable *list, const QString &field, const QString &image)
{
    const int col = list->Model ? list->Model->columnOf(field) : -1;
    if (col < 0)
        return;
    // The icon is looked up once and copied into the column's callback; a true value shows it, any
    // other value shows no image.
    const QIcon icon = namedIcon(image);
    list->DBGrid->setImageColumn(col,
                                 [icon](const QVariant &v) { return v.toBool() ? icon : QIcon(); });
}

void MarkSelectedUnexported(TMyFrameTable *list)
{
    if (!list->Table)
        return;
    // The table name is quoted as an identifier; the rows are named only through kv_keys in the
    // statement given to UpdateSelected.
    list->UpdateSelected(QStringLiteral("Marcando como no exportado"),
                         QStringLiteral("UPDATE %1 SET Exportado = 0 WHERE rowid IN kv_keys")
                             .arg(data::quoteIdentifier(list->Table->tableName())));
}

} // namespace kv
