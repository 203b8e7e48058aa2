#include "Comunes/DatasetReportSource.h"

#include "platform/core/Money.h"
#include "platform/data/Dataset.h"

#include <QDateTime>

#include <deque>

using kv::data::Dataset;
using kv::data::Field;
using kv::data::FieldType;
using kv::data::RecordView;
using kv::data::RowCursor;
using RType = kv::report::FieldType;

namespace
{

const char *const kPartsKeys = "kvReportPartsKeys";
const char *const kPartSql = "kvReportPartSql";
const char *const kTables = "kvReportTables";
// Rows kept of those read last: enough to lay out a page again from where it began.
constexpr std::size_t kWindowRows = 4096;
// Rows looked at to tell what a date-time column holds.
constexpr int kDateProbeRows = 200;

} // namespace

void SetReportParts(Dataset *query, const QString &keysSql, const QString &partSql)
{
    query->setProperty(kPartsKeys, keysSql);
    query->setProperty(kPartSql, partSql);
}

void SetReportTables(Dataset *query, const QStringList &tables)
{
    query->setProperty(kTables, tables);
}

QStringList ReportTables(const Dataset &query)
{
    return query.property(kTables).toStringList();
}

// A query read forward, part by part, with the rows read last at hand.
struct DatasetReportSource::Stream {
    Stream(const DatasetReportSource &source, const Dataset &dataset) : src(source), ds(dataset)
    {
        const QString keysSql = ds.property(kPartsKeys).toString();
        partSql = ds.property(kPartSql).toString();
        // Parts hold only for the query as declared: a search or an order of its own reads it
        // whole.
        if (!keysSql.isEmpty() && !partSql.isEmpty() && ds.sqlFilter().isEmpty() &&
            ds.orderBy().isEmpty()) {
            kv::data::Query q(ds.connection(), keysSql, ds.params());
            while (q.next())
                keys << q.value(0);
            if (keys.isEmpty())
                keys << QVariant(); // no rows: one empty part
        } else {
            partSql.clear();
            keys << QVariant();
        }
    }

    // A cursor over the parts with the rows it read last.
    struct Reader {
        std::unique_ptr<RowCursor> cursor;
        int part = -1;
        int next = 0;                         // the row the cursor gives next
        std::deque<QVector<QVariant>> window; // rows windowStart.. read last
        int windowStart = 0;

        bool holds(int row) const
        {
            return row >= windowStart && row < windowStart + int(window.size());
        }
        const QVector<QVariant> &at(int row) const
        {
            return window[std::size_t(row - windowStart)];
        }
    };

    void openPart(Reader &r, int part)
    {
        r.part = part;
        r.next = starts[part];
        if (partSql.isEmpty()) {
            r.cursor = std::make_unique<RowCursor>(ds);
        } else {
            QVariantList params = ds.params();
            params << keys[part];
            r.cursor = std::make_unique<RowCursor>(ds, partSql, params);
        }
    }

    // Reads on with r until row is at hand; false past the last row.
    bool readTo(Reader &r, int row)
    {
        while (r.next <= row) {
            if (r.cursor && r.cursor->next()) {
                r.window.push_back(values(r.cursor->row()));
                if (r.window.size() > kWindowRows) {
                    r.window.pop_front();
                    ++r.windowStart;
                }
                ++r.next;
                continue;
            }
            if (!r.cursor || r.part + 1 >= keys.size()) {
                total = r.next;
                r.cursor.reset();
                return false;
            }
            if (starts.size() == r.part + 1)
                starts << r.next;
            openPart(r, r.part + 1);
        }
        return true;
    }

    // The row's values, read on to it when needed; nullptr past the last row. The rows are read
    // forward by one cursor; a row behind it (a page shown again) is read by a second one from
    // the start of its part, so the first goes on where it was.
    const QVector<QVariant> *row(int row)
    {
        if (row < 0 || (total >= 0 && row >= total))
            return nullptr;
        if (ahead.holds(row))
            return &ahead.at(row);
        if (back.holds(row))
            return &back.at(row);
        Reader &r = row >= ahead.next ? ahead : back;
        if (&r == &ahead && partOf(row) > std::max(0, ahead.part)) {
            // A part whose start is known from an earlier reading: read from there.
            openPart(ahead, partOf(row));
            ahead.window.clear();
            ahead.windowStart = ahead.next;
        } else if (&r == &ahead && !ahead.cursor && ahead.part < 0) {
            openPart(ahead, 0);
        } else if (&r == &back &&
                   (!back.cursor || row < back.windowStart || partOf(row) != back.part)) {
            openPart(back, partOf(row));
            back.window.clear();
            back.windowStart = back.next;
        }
        if (!readTo(r, row))
            return nullptr;
        return &r.at(row);
    }

    int partOf(int row) const
    {
        int part = 0;
        while (part + 1 < starts.size() && starts[part + 1] <= row)
            ++part;
        return part;
    }

    QVector<QVariant> values(const RecordView &row) const
    {
        QVector<QVariant> out(src.m_fields.size());
        for (int i = 0; i < out.size(); ++i)
            if (src.m_fields[i].visible) {
                const Field *f = ds.fieldAt(i);
                out[i] = src.reportValue(f, row.value(f->name()), i);
            }
        return out;
    }

    const DatasetReportSource &src;
    const Dataset &ds;
    QString partSql;
    QVariantList keys;      // one per part
    QVector<int> starts{0}; // the first row of each part reached so far
    Reader ahead;           // reads forward
    Reader back;            // reads rows behind the first again
    int total = -1;         // known once read to the end
};

DatasetReportSource::DatasetReportSource(const Dataset &dataset) : m_ds(dataset)
{
    const bool streamed = m_ds.tableName().isEmpty();
    QVector<int> dateFields;
    for (int i = 0; i < m_ds.fieldCount(); ++i) {
        const Field *f = m_ds.fieldAt(i);
        kv::report::SourceField sf;
        sf.name = f->name();
        sf.caption = f->displayLabel();
        sf.visible = f->isVisible();
        sf.size = f->type() == FieldType::Text ? f->size() : 0;
        bool asText = bool(f->onGetText) || !f->displayFormat().isEmpty();
        switch (f->type()) {
        case FieldType::AutoInc:
        case FieldType::Integer:
            sf.type = RType::Integer;
            break;
        case FieldType::Memo:
            sf.type = RType::Memo;
            break;
        case FieldType::Money:
            sf.type = RType::Money;
            break;
        case FieldType::DateTime:
            sf.type = RType::Date;
            if (!asText)
                dateFields << i;
            break;
        case FieldType::Bool:
            sf.type = RType::Boolean;
            break;
        case FieldType::Float:
            sf.type = RType::Number;
            break;
        case FieldType::Blob:
            sf.type = RType::Picture;
            asText = false;
            break;
        default:
            sf.type = RType::Text;
            break;
        }
        if (asText)
            sf.type = f->type() == FieldType::Memo ? RType::Memo : RType::Text;
        m_fields.append(sf);
        m_asText.append(asText);
    }
    // A date-time column holds dates, date-times or times of day: the first value decides.
    auto kindOf = [](const QVariant &v, RType *kind) {
        switch (v.metaType().id()) {
        case QMetaType::QDate:
            *kind = RType::Date;
            return true;
        case QMetaType::QTime:
            *kind = RType::Time;
            return true;
        case QMetaType::QDateTime:
            *kind = RType::DateTime;
            return true;
        default:
            return false;
        }
    };
    QVector<int> undecided = dateFields;
    if (streamed)
        m_stream = std::make_unique<Stream>(*this, m_ds);
    if (streamed && !undecided.isEmpty()) {
        // The first rows of the first part tell.
        Stream::Reader probe;
        m_stream->openPart(probe, 0);
        for (int r = 0; r < kDateProbeRows && !undecided.isEmpty() && probe.cursor->next(); ++r)
            for (int k = int(undecided.size()) - 1; k >= 0; --k) {
                const int i = undecided[k];
                if (kindOf(probe.cursor->row().value(m_ds.fieldAt(i)->name()), &m_fields[i].type))
                    undecided.remove(k);
            }
    } else if (!streamed) {
        const int rows = std::min(m_ds.recordCount(), kDateProbeRows);
        for (int r = 0; r < rows && !undecided.isEmpty(); ++r)
            for (int k = int(undecided.size()) - 1; k >= 0; --k) {
                const int i = undecided[k];
                if (kindOf(m_ds.record(r).value(m_ds.fieldAt(i)->name()), &m_fields[i].type))
                    undecided.remove(k);
            }
    }
}

DatasetReportSource::~DatasetReportSource() = default;

DatasetReportSource::Positions DatasetReportSource::positions() const
{
    if (!m_stream)
        return {};
    return {m_stream->starts, m_stream->total};
}

void DatasetReportSource::adoptPositions(const Positions &positions)
{
    if (!m_stream || positions.starts.size() <= m_stream->starts.size() ||
        positions.starts.size() > m_stream->keys.size())
        return;
    m_stream->starts = positions.starts;
    if (positions.total >= 0)
        m_stream->total = positions.total;
}

QVector<kv::report::SourceField> DatasetReportSource::fields() const
{
    return m_fields;
}

int DatasetReportSource::rowCount() const
{
    if (!m_stream)
        return m_ds.recordCount();
    m_stream->row(INT_MAX - 1);
    return m_stream->total;
}

bool DatasetReportSource::hasRow(int row) const
{
    if (!m_stream)
        return row >= 0 && row < m_ds.recordCount();
    return m_stream->row(row) != nullptr;
}

int DatasetReportSource::expectedRows() const
{
    if (!m_stream)
        return m_ds.recordCount();
    const Stream &s = *m_stream;
    if (s.total >= 0)
        return s.total;
    // So far, by the share of the parts read.
    const int partsDone = std::max(1, s.ahead.part + 1);
    return std::max(s.ahead.next + 1, int(qint64(s.ahead.next) * s.keys.size() / partsDone));
}

QVariant DatasetReportSource::value(int row, int field) const
{
    if (field < 0 || field >= m_fields.size())
        return {};
    if (m_stream) {
        const QVector<QVariant> *values = m_fields[field].visible ? m_stream->row(row) : nullptr;
        return values ? values->at(field) : QVariant();
    }
    if (row < 0 || row >= m_ds.recordCount())
        return {};
    const Field *f = m_ds.fieldAt(field);
    return reportValue(f, m_ds.record(row).value(f->name()), field);
}

QVariant DatasetReportSource::reportValue(const Field *f, const QVariant &v, int field) const
{
    if (m_asText.at(field))
        return f->onGetText ? f->onGetText(*f, v) : f->format(v);
    if (!v.isValid() || v.isNull())
        return {};
    switch (m_fields.at(field).type) {
    case RType::Integer:
        return v.toLongLong();
    case RType::Money:
        return qlonglong(v.value<kv::Money>().raw());
    case RType::Number:
        return v.toDouble();
    case RType::Boolean:
        return v.toBool();
    case RType::Picture:
        return v.toByteArray();
    case RType::Date:
        return v.metaType().id() == QMetaType::QDateTime ? QVariant(v.toDateTime().date()) : v;
    case RType::DateTime:
        return v.metaType().id() == QMetaType::QDate ? QVariant(v.toDate().startOfDay()) : v;
    case RType::Time:
        return v.metaType().id() == QMetaType::QDateTime ? QVariant(v.toDateTime().time()) : v;
    default:
        return v.toString();
    }
}
