#pragma once
// What a report reads: a list of typed fields and rows of values. The report screen adapts a
// dataset to it; tests and benchmarks feed plain rows through ReportRows.

#include <QString>
#include <QVariant>
#include <QVector>

namespace kv::report
{

enum class FieldType { Text, Memo, Integer, Number, Money, Date, DateTime, Time, Boolean, Picture };

struct SourceField {
    QString name;
    QString caption; // column title of the default layout; the name when empty
    FieldType type = FieldType::Text;
    bool visible = true; // hidden fields never reach a report nor the designer's field list
    int size = 0;        // length of a text field in characters, 0 when unknown
};

// Values by type: Text/Memo QString, Integer qlonglong, Number double, Money qlonglong holding
// ten-thousandths (kv::Money::raw()), Date QDate, DateTime QDateTime, Time QTime, Boolean bool,
// Picture QByteArray (PNG, JPEG or BMP). A null QVariant is an empty value.
class ReportSource
{
public:
    virtual ~ReportSource() = default;
    virtual QVector<SourceField> fields() const = 0;
    // Every row; a source read as a stream reads them all to tell.
    virtual int rowCount() const = 0;
    virtual QVariant value(int row, int field) const = 0;
    // Whether the row exists; a source read as a stream reads on only as far as that row.
    virtual bool hasRow(int row) const { return row >= 0 && row < rowCount(); }
    // The rows there are or, for a source read as a stream, are likely to be: for progress.
    virtual int expectedRows() const { return rowCount(); }

    // The visible fields only, in source order.
    QVector<SourceField> visibleFields() const;
    // Index of a visible field by name (case-insensitive), -1 when absent or hidden.
    int visibleFieldIndex(const QString &name) const;
};

// Plain rows held in memory.
class ReportRows : public ReportSource
{
public:
    explicit ReportRows(QVector<SourceField> fields = {}) : m_fields(std::move(fields)) {}
    void addRow(QVector<QVariant> row) { m_rows.append(std::move(row)); }
    void reserve(int n) { m_rows.reserve(n); }

    QVector<SourceField> fields() const override { return m_fields; }
    int rowCount() const override { return int(m_rows.size()); }
    QVariant value(int row, int field) const override;

private:
    QVector<SourceField> m_fields;
    QVector<QVector<QVariant>> m_rows;
};

} // namespace kv::report
