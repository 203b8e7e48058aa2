/*
 * Filters a source's fields down to the visible ones and reads in-memory rows, giving a null
 * QVariant for any row or field out of range.
 */
#include "platform/report/ReportSource.h"

namespace kv::report
{

QVector<SourceField> ReportSource::visibleFields() const
{
    QVector<SourceField> out;
    for (const SourceField &f : fields())
        if (f.visible)
            out.append(f);
    return out;
}

int ReportSource::visibleFieldIndex(const QString &name) const
{
    // The index is a position in fields(), with hidden fields counted, not a position in
    // visibleFields().
    const QVector<SourceField> all = fields();
    for (int i = 0; i < all.size(); ++i)
        if (all[i].visible && all[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant ReportRows::value(int row, int field) const
{
    if (row < 0 || row >= m_rows.size())
        return {};
    const QVector<QVariant> &r = m_rows[row];
    return field >= 0 && field < r.size() ? r[field] : QVariant();
}

} // namespace kv::report
