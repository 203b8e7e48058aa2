#pragma once
// The rows of a dataset as a report reads them: its fields in order, hidden fields marked hidden,
// values typed for the report, and fields with a display format (or their own display text)
// printed as the text the grid shows. Rows are those the dataset shows, so a filtered list prints
// only its filtered rows.
//
// A table's rows are read from the dataset, which fetches them by rowid a page at a time. A
// query is read as a stream instead, without the dataset holding its rows: once forward, keeping
// only the last few thousand rows read, and again from the start of the part that holds a row
// asked for again. A query may be declared to be read in parts (SetReportParts): each part is a
// query of its own over a short stretch of the rows (the due items of one date, say), so the
// first rows come at once instead of after the whole query is sorted, and going back to a row
// reads only its part again.

#include "platform/report/ReportSource.h"

#include <QStringList>

#include <memory>

namespace kv::data
{
class Dataset;
class Field;
} // namespace kv::data

// Declares how a report reads query in parts: keysSql lists the parts' keys in order, partSql is
// the query's SELECT restricted to one part, whose key is its last parameter (after the query's
// own). The parts one after another must give the query's rows in its order.
void SetReportParts(kv::data::Dataset *query, const QString &keysSql, const QString &partSql);
// Declares the tables query reads, so that what a report of it found (its page count) is kept
// while nothing is written in them; without it any write to the file drops it.
void SetReportTables(kv::data::Dataset *query, const QStringList &tables);
QStringList ReportTables(const kv::data::Dataset &query);

class DatasetReportSource : public kv::report::ReportSource
{
public:
    explicit DatasetReportSource(const kv::data::Dataset &dataset);
    ~DatasetReportSource() override;

    QVector<kv::report::SourceField> fields() const override;
    int rowCount() const override;
    QVariant value(int row, int field) const override;
    bool hasRow(int row) const override;
    int expectedRows() const override;

    // True when the rows are read as a stream (a query).
    bool isStreamed() const { return bool(m_stream); }

    // Where the stream's parts begin and how many rows there are, as far as read: handed to a
    // source over the same rows, it goes straight to the part of a row asked for. Empty for a
    // source that is not a stream.
    struct Positions {
        QVector<int> starts;
        int total = -1;
    };
    Positions positions() const;
    // Takes the positions of a source over the same rows (the caller vouches for it).
    void adoptPositions(const Positions &positions);

private:
    struct Stream;
    QVariant reportValue(const kv::data::Field *f, const QVariant &v, int field) const;

    const kv::data::Dataset &m_ds;
    QVector<kv::report::SourceField> m_fields;
    QVector<bool> m_asText; // printed as the field's display text
    std::unique_ptr<Stream> m_stream;
};
