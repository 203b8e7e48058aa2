// Reading rows shaped like a dataset's own once, without keeping them.
#include "platform/data/Dataset.h"

namespace kv::data
{

RowCursor::RowCursor(const Dataset &ds)
    : m_ds(&ds), m_query(*ds.m_conn, ds.selectSql(), ds.conditionParams())
{
}

RowCursor::RowCursor(const Dataset &ds, const QString &sql, const QVariantList &params)
    : m_ds(&ds), m_query(*ds.m_conn, sql, params)
{
}

bool RowCursor::next()
{
    const int columns = m_query.columnCount();
    while (m_query.next()) {
        // Each row starts from a fresh vector as wide as the dataset's storage, so slots the query
        // lacks stay invalid and nothing carries over from the previous row; query columns past
        // that width are dropped.
        m_values.assign(std::size_t(m_ds->m_storageSize), QVariant());
        for (int c = 0; c < columns && c < m_ds->m_storageSize; ++c)
            m_values[std::size_t(c)] = m_query.value(c);
        m_ds->computeRow(m_values);
        // Derived slots are computed before the filter sees the row. Rejected rows are skipped
        // inside the loop, so false comes only when the query runs out.
        if (!m_ds->m_filter || m_ds->m_filter(RecordView(*m_ds, m_values)))
            return true;
    }
    return false;
}

} // namespace kv::data
