#include "Comunes/DatasetReportSource.h"

#include "platform/core/Money.h"
#include "platform/data/Dataset.h"

#include <QDateTime>

using kv::data::Dataset;
using kv::data::Field;
using kv::data::FieldType;
using RType = kv::report::FieldType;

namespace
{

// A date-time column holds dates, date-times or times of day: the first value decides.
RType dateKind(const Dataset &ds, int field)
{
    const Field *f = ds.fieldAt(field);
    for (int r = 0; r < ds.recordCount(); ++r) {
        const QVariant v = ds.record(r).value(f->name());
        switch (v.metaType().id()) {
        case QMetaType::QDate:
            return RType::Date;
        case QMetaType::QTime:
            return RType::Time;
        case QMetaType::QDateTime:
            return RType::DateTime;
        default:
            break;
        }
    }
    return RType::Date;
}

} // namespace

DatasetReportSource::DatasetReportSource(const Dataset &dataset) : m_ds(dataset)
{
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
            sf.type = dateKind(m_ds, i);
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
}

QVector<kv::report::SourceField> DatasetReportSource::fields() const
{
    return m_fields;
}

int DatasetReportSource::rowCount() const
{
    return m_ds.recordCount();
}

QVariant DatasetReportSource::value(int row, int field) const
{
    if (row < 0 || row >= m_ds.recordCount() || field < 0 || field >= m_fields.size())
        return {};
    const Field *f = m_ds.fieldAt(field);
    const QVariant v = m_ds.record(row).value(f->name());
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
