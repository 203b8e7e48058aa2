// The layouts shipped for the printed lists. The user may redesign them: a template already in
// the data folder is never replaced.
#include "app/ReportsDtm.h"

#include "Comunes/Utilidades.h"

#include "platform/report/ReportLayout.h"
#include "platform/report/RtmFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace kv::report;

namespace
{

// Every height in these layouts derives from kRow. An element is kRow - 1 = 4 high and starts at
// 0.5, which centres it in a 5-high band with half a unit of room above and below.
constexpr double kRow = 5;  // detail line height
constexpr double kFont = 9; // detail text size

using Columns = QVector<std::pair<QString, double>>; // title and width

// The given horizontal alignment is always combined with vertical centring. The element's top is
// 0.5, and callers that need another top pass the element through moved().
ReportElement element(ElementKind kind, double x, double w, const QString &text = {},
                      const QString &field = {}, Qt::Alignment align = Qt::AlignLeft)
{
    ReportElement e;
    e.kind = kind;
    e.rect = QRectF(x, 0.5, w, kRow - 1);
    e.text = text;
    e.field = field;
    e.fontSize = kFont;
    e.alignment = align | Qt::AlignVCenter;
    return e;
}

ReportElement label(double x, double w, const QString &text, Qt::Alignment a = Qt::AlignLeft)
{
    ReportElement e = element(ElementKind::Text, x, w, text, {}, a);
    e.bold = true;
    return e;
}

ReportElement field(double x, double w, const QString &name, Qt::Alignment a = Qt::AlignLeft)
{
    return element(ElementKind::Field, x, w, {}, name, a);
}

// Sums are always bold and right-aligned, so that they line up under the right-aligned money
// columns.
ReportElement sum(double x, double w, const QString &name)
{
    ReportElement e = element(ElementKind::Sum, x, w, {}, name, Qt::AlignRight);
    e.bold = true;
    return e;
}

// A zero-height rule from the left margin across the given width, at height y.
ReportElement line(double y, double w)
{
    ReportElement e;
    e.kind = ElementKind::Line;
    e.rect = QRectF(0, y, w, 0);
    return e;
}

// The element is taken by value, so the caller's copy is unchanged. Only the top moves and the
// height stays: moved(label(...), 1.5) spans 1.5 to 5.5.
ReportElement moved(ReportElement e, double y)
{
    e.rect.moveTop(y);
    return e;
}

// A4 list: the title on the first page, column titles on every page, the printing date and
// the page of pages at the foot, the detail fields under their titles.
ReportLayout listLayout(const QString &title, const Columns &columns, const QStringList &fields,
                        const QVector<int> &rightAligned = {})
{
    // The layout starts from the empty default, and its printable width sizes the title and the
    // rules. The 9-high title is in the title band only, so it prints on the first page alone.
    ReportLayout l = ReportLayout::emptyDefault();
    const double width = l.printableWidth();
    l.title.enabled = true;
    l.title.height = 12;
    ReportElement t;
    t.kind = ElementKind::Text;
    t.text = title;
    t.rect = QRectF(0, 0, width, 9);
    t.fontSize = 16;
    t.bold = true;
    l.title.elements << t;

    // The page header is one unit taller than a detail line. This leaves room for the rule at kRow
    // + 0.5 = 5.5 under the column titles.
    l.pageHeader.height = kRow + 1;
    l.detail.height = kRow;
    double x = 0;
    // Columns and fields are paired by index, so fields needs at least as many entries as columns.
    // The title and the field share x and take width - 1, and x then moves by the full width. In
    // debtors, Código takes 0 to 21 and NIF starts at 22. An index listed in rightAligned aligns
    // both the title and the field to the right.
    for (int i = 0; i < columns.size(); ++i) {
        const Qt::Alignment a = rightAligned.contains(i) ? Qt::AlignRight : Qt::AlignLeft;
        l.pageHeader.elements << label(x, columns[i].second - 1, columns[i].first, a);
        l.detail.elements << field(x, columns[i].second - 1, fields[i], a);
        x += columns[i].second;
    }
    l.pageHeader.elements << line(kRow + 0.5, width);

    // The rule sits at 1. The print date is 40 wide at the left, and the page count is 50 wide
    // ending at the right edge; both have their tops at 2.
    l.pageFooter.height = 8;
    l.pageFooter.elements << line(1, width) << moved(element(ElementKind::PrintDate, 0, 40), 2)
                          << moved(element(ElementKind::PageOfPages, width - 50, 50, {}, {},
                                           Qt::AlignRight),
                                   2);
    return l;
}

// A band with a line on top, a label and sums of the two money columns at the right edge.
ReportBand totals(const QString &caption, const QString &total, const QString &pending,
                  double width)
{
    // The band is kRow + 3 = 8 high. The rule is at 0.5 and the text at 1.5. With a pending field
    // there are two sums: one 28 wide ending at width - 30, and one 29 wide ending at the edge.
    // Without one there is a single sum 40 wide. These widths match the last columns of the lists
    // that use the band: Importe and Pendiente are 29 each in dueItems, and Saldo is 40 in
    // debtors.
    ReportBand b;
    b.height = kRow + 3;
    b.elements << line(0.5, width) << moved(label(0, 60, caption), 1.5);
    if (!pending.isEmpty()) {
        b.elements << moved(sum(width - 58, 28, total), 1.5)
                   << moved(sum(width - 29, 29, pending), 1.5);
    } else {
        b.elements << moved(sum(width - 40, 40, total), 1.5);
    }
    return b;
}

ReportLayout debtors()
{
    // Column titles carry accents, while field names are the query's column names; a field name
    // that matches no query column has nothing to print. Index 5, Saldo, is right-aligned.
    const Columns cols = {{QStringLiteral("Código"), 22},  {QStringLiteral("NIF"), 22},
                          {QStringLiteral("Nombre"), 35},  {QStringLiteral("Apellidos"), 50},
                          {QStringLiteral("Móvil"), 28.3}, {QStringLiteral("Saldo"), 40}};
    ReportLayout l = listLayout(QStringLiteral("Asociados deudores"), cols,
                                {QStringLiteral("Codigo"), QStringLiteral("NIF"),
                                 QStringLiteral("Nombre"), QStringLiteral("Apellidos"),
                                 QStringLiteral("TelMovil"), QStringLiteral("Saldo")},
                                {5});
    l.summary =
        totals(QStringLiteral("Total deuda"), QStringLiteral("Saldo"), {}, l.printableWidth());
    // The member count is placed just after the caption, which ends at 60, and starts with the
    // text "Asociados: ".
    l.summary.elements << moved(element(ElementKind::Count, 62, 60, QStringLiteral("Asociados: ")),
                                1.5);
    return l;
}

ReportLayout byActivity()
{
    const Columns cols = {{QStringLiteral("Nombre"), 32},    {QStringLiteral("Apellidos"), 42},
                          {QStringLiteral("Población"), 35}, {QStringLiteral("Móvil"), 26},
                          {QStringLiteral("Tarifa"), 30},    {QStringLiteral("Importe"), 20},
                          {QStringLiteral("Cant."), 12}};
    ReportLayout l = listLayout(QStringLiteral("Asociados por actividad"), cols,
                                {QStringLiteral("Nombre"), QStringLiteral("Apellidos"),
                                 QStringLiteral("Poblacion"), QStringLiteral("TelMovil"),
                                 QStringLiteral("Tarifa"), QStringLiteral("Importe"),
                                 QStringLiteral("Cantidad")},
                                {5, 6});
    // The query orders its rows by activity name, so each activity's enrolments come together
    // under one header. The group footer counts them.
    ReportGroup g;
    g.field = QStringLiteral("Actividad");
    g.header.height = kRow + 3;
    ReportElement name = moved(field(0, 110, QStringLiteral("Actividad")), 2);
    name.bold = true;
    name.fontSize = 11;
    g.header.elements << name << moved(field(112, 84, QStringLiteral("Lugar")), 2);
    g.footer.height = kRow + 2;
    ReportElement count = element(ElementKind::Count, 0, 60, QStringLiteral("Inscripciones: "));
    count.bold = true;
    g.footer.elements << line(0.3, l.printableWidth()) << count;
    l.groups << g;
    return l;
}

// Three labels across. The address keeps its lines (it is typed in a memo): three lines of room,
// wrapped; every other field is one line.
ReportLayout labels()
{
    // The label sheet has no page header or footer. Each column leaves 2 units on each side: w is
    // the column width minus 4, and the fields start at x 2.
    ReportLayout l = ReportLayout::emptyDefault();
    l.pageHeader.enabled = false;
    l.pageFooter.enabled = false;
    l.columns = 3;
    l.columnGap = 2;
    l.detail.height = 37;
    const double w = l.columnWidth() - 4;
    constexpr double kLine = 4.2;
    struct Part {
        const char *field;
        double x, width;
    };
    struct Line {
        QVector<Part> parts;
        int lines; // of text the line takes
    };
    const QVector<Line> lines = {
        {{{"Tratamiento", 0, 14}, {"Nombre", 14, w - 14}}, 1},
        {{{"Empresa", 0, w}}, 1},
        {{{"Direccion", 0, w}}, 3},
        {{{"CP", 0, 12}, {"Poblacion", 12, w - 12}}, 1},
        {{{"Provincia", 0, w}}, 1},
        {{{"Pais", 0, w}}, 1},
    };
    // The rows take 1+1+3+1+1+1 = 8 lines of 4.2 each. Starting at 3, the last row ends at 3 +
    // 33.6 = 36.6, inside the 37-high detail band. Changing a row's lines or kLine must keep this
    // sum under the band's height.
    double y = 3;
    for (const Line &row : lines) {
        for (const Part &p : row.parts) {
            ReportElement e = moved(field(2 + p.x, p.width, QString::fromLatin1(p.field)), y);
            // Only the address grows. It is 3 × 4.2 - 0.2 = 12.4 high, wrapped and aligned to the
            // top, so a short address starts on its first line. Single-line fields keep the 4-unit
            // height from element().
            if (row.lines > 1) {
                e.rect.setHeight(row.lines * kLine - 0.2);
                e.wordWrap = true;
                e.alignment = Qt::AlignLeft | Qt::AlignTop;
            }
            l.detail.elements << e;
        }
        y += row.lines * kLine;
    }
    return l;
}

ReportLayout dueItems()
{
    const Columns cols = {{QStringLiteral("Código"), 20},   {QStringLiteral("NIF"), 22},
                          {QStringLiteral("Nombre"), 30},   {QStringLiteral("Apellidos"), 45},
                          {QStringLiteral("Tipo"), 22.3},   {QStringLiteral("Importe"), 29},
                          {QStringLiteral("Pendiente"), 29}};
    ReportLayout l =
        listLayout(QStringLiteral("Vencimientos"), cols,
                   {QStringLiteral("Codigo"), QStringLiteral("NIF"), QStringLiteral("Nombre"),
                    QStringLiteral("Apellidos"), QStringLiteral("Tipo"), QStringLiteral("Total"),
                    QStringLiteral("TotalPdt")},
                   {5, 6});
    // The group is by month text such as "enero 2026". The query is ordered by date, so a month's
    // rows come together. The footer and the summary both sum the Total and TotalPdt columns.
    ReportGroup g;
    g.field = QStringLiteral("Mes");
    g.header.height = kRow + 3;
    ReportElement month = moved(field(0, 100, QStringLiteral("Mes")), 2);
    month.bold = true;
    month.fontSize = 11;
    g.header.elements << month;
    g.footer = totals(QStringLiteral("Total del mes"), QStringLiteral("Total"),
                      QStringLiteral("TotalPdt"), l.printableWidth());
    l.groups << g;
    l.summary = totals(QStringLiteral("Total"), QStringLiteral("Total"), QStringLiteral("TotalPdt"),
                       l.printableWidth());
    return l;
}

ReportLayout reservations()
{
    const Columns cols = {{QStringLiteral("Material"), 40},  {QStringLiteral("Inicio"), 15},
                          {QStringLiteral("Duración"), 17},  {QStringLiteral("Nombre"), 28},
                          {QStringLiteral("Apellidos"), 40}, {QStringLiteral("Móvil"), 25},
                          {QStringLiteral("Comentario"), 32}};
    ReportLayout l = listLayout(QStringLiteral("Reservas de material"), cols,
                                {QStringLiteral("Material"), QStringLiteral("Inicio"),
                                 QStringLiteral("Duracion"), QStringLiteral("Nombre"),
                                 QStringLiteral("Apellidos"), QStringLiteral("TelMovil"),
                                 QStringLiteral("Comentario")});
    // Inicio and Duracion print as times. The date goes in the group header once per day, and the
    // group has no footer.
    for (ReportElement &e : l.detail.elements)
        if (e.field == QLatin1String("Inicio") || e.field == QLatin1String("Duracion"))
            e.format = DisplayFormat::Time;
    ReportGroup g;
    g.field = QStringLiteral("Fecha");
    g.header.height = kRow + 3;
    ReportElement day = moved(field(0, 60, QStringLiteral("Fecha")), 2);
    day.format = DisplayFormat::Date;
    day.bold = true;
    day.fontSize = 11;
    g.header.elements << day;
    g.footer.enabled = false;
    l.groups << g;
    return l;
}

} // namespace

// InstallTemplates walks this list. A name that has no branch in ShippedLayout gets the empty
// default layout.
QStringList TdtmReports::QueryNames()
{
    return {QStringLiteral("qryAsociadosDeudores"), QStringLiteral("qryAsociadosActividad"),
            QStringLiteral("qryEtiquetasAsociados"), QStringLiteral("qryVencimientosAsociados"),
            QStringLiteral("qryReservasMaterial")};
}

ReportLayout TdtmReports::ShippedLayout(const QString &queryName)
{
    if (queryName == QLatin1String("qryAsociadosDeudores"))
        return debtors();
    if (queryName == QLatin1String("qryAsociadosActividad"))
        return byActivity();
    if (queryName == QLatin1String("qryEtiquetasAsociados"))
        return labels();
    if (queryName == QLatin1String("qryVencimientosAsociados"))
        return dueItems();
    if (queryName == QLatin1String("qryReservasMaterial"))
        return reservations();
    return ReportLayout::emptyDefault();
}

// mkpath also succeeds when the folder is already there. Any file already present is skipped
// whatever it holds, so the user's designs survive reinstalls.
bool TdtmReports::InstallTemplates(const QString &folder, QString *error)
{
    if (!QDir().mkpath(folder)) {
        if (error)
            *error = QStringLiteral("No se puede crear la carpeta %1.")
                         .arg(QDir::toNativeSeparators(folder));
        return false;
    }
    for (const QString &name : QueryNames()) {
        const QString file = QDir(folder).filePath(name + QStringLiteral(".rtm"));
        if (QFile::exists(file))
            continue;
        // A template installed with the program is copied; without one the built-in layout is
        // written.
        const QString shipped =
            ShippedDataPath(QStringLiteral("reports/") + name + QStringLiteral(".rtm"));
        // A template installed with the program is copied, unless both paths resolve to the same
        // file. If the copy fails, the built-in layout is written instead.
        if (!shipped.isEmpty() &&
            QFileInfo(shipped).canonicalFilePath() != QFileInfo(file).canonicalFilePath()) {
            if (QFile::copy(shipped, file)) {
                // The copy is made writable by its owner and readable by everyone else, whatever
                // mode the installed file had, so the user can redesign it.
                QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner |
                                                QFile::ReadGroup | QFile::ReadOther);
                continue;
            }
        }
        // The first template that cannot be saved stops the loop with false, and the templates
        // written before it stay in place.
        if (!saveTemplate(file, ShippedLayout(name), error))
            return false;
    }
    return true;
}
