#pragma once
// The plain list a report prints when it has no template of its own: the columns the user sees,
// in his order and with his widths scaled to the paper, a title above the column headings, one
// line per row, money columns summed at the end, the printing date and the page of pages at the
// foot.
//
// The paper turns to landscape when the columns do not fit a portrait page, and no column is
// squeezed below a readable width: when even landscape cannot hold them all on one line, each
// row goes on as many lines as it needs (the column headings likewise), so every column still
// prints, readable, with its rows in order.

#include "platform/report/ReportLayout.h"

#include <QString>
#include <QVector>

namespace kv::report
{

class ReportSource;

struct ListColumn {
    QString field;    // a visible field of the source (other names are left out)
    QString title;    // the column heading; the field's caption when empty
    double width = 0; // the width it would like on paper, in millimetres; 0: by the field's type
    QString band;     // a caption over neighbouring columns ("Teléfonos"), or empty
};

// The source's visible fields, in source order, with widths by their type and size.
QVector<ListColumn> defaultListColumns(const ReportSource &source);

// The list of the columns; an empty title leaves out the title band.
ReportLayout makeListLayout(const ReportSource &source, const QVector<ListColumn> &columns,
                            const QString &title = QString());

} // namespace kv::report
