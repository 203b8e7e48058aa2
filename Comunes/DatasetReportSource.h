#pragma once
// The rows of a dataset as a report reads them: its fields in order, hidden fields marked hidden,
// values typed for the report, and fields with a display format (or their own display text)
// printed as the text the grid shows. Rows are those the dataset shows, so a filtered list prints
// only its filtered rows.

#include "platform/report/ReportSource.h"

namespace kv::data
{
class Dataset;
class Field;
} // namespace kv::data

class DatasetReportSource : public kv::report::ReportSource
{
public:
    explicit DatasetReportSource(const kv::data::Dataset &dataset);

    QVector<kv::report::SourceField> fields() const override;
    int rowCount() const override;
    QVariant value(int row, int field) const override;

private:
    const kv::data::Dataset &m_ds;
    QVector<kv::report::SourceField> m_fields;
    QVector<bool> m_asText; // printed as the field's display text
};
