/*
 * Converts report layouts to and from the versioned XML template, and loads and saves them as
 * files. templateToXml writes the page element, then the bands in a fixed order through writeBand,
 * with each group's two bands nested in its group element. The three tables give each name in both
 * directions. Reading goes through Reader, which starts from the empty default with the top-level
 * bands off and accepts page, band and group children in any order. It checks every length, flag
 * and name, and keeps only the first fault as its message. The layout reaches *out only after the
 * whole file and layoutFault have passed.
 */
#include "platform/report/RtmFile.h"

#include "platform/core/HeldFiles.h"
#include "platform/core/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <array>
#include <utility>

namespace kv::report
{

namespace
{

// length() checks this after the per-call minimum, so a width of 6000 fails with the same message
// as a negative one.
constexpr double kMaxLength = 5000; // mm; anything larger is a damaged file

// Used both ways, by nameOf when writing and valueOf when reading; the first entry is also
// nameOf's fallback, so a kind missing from the table would be written as "text".
const std::array<std::pair<ElementKind, const char *>, 11> kKinds{{
    {ElementKind::Text, "text"},
    {ElementKind::Field, "field"},
    {ElementKind::Sum, "sum"},
    {ElementKind::Count, "count"},
    {ElementKind::PageNumber, "page-number"},
    {ElementKind::PageCount, "page-count"},
    {ElementKind::PageOfPages, "page-of-pages"},
    {ElementKind::PrintDate, "print-date"},
    {ElementKind::Line, "line"},
    {ElementKind::Rectangle, "rectangle"},
    {ElementKind::Picture, "picture"},
}};

// A format missing from the table would be written as "auto", the first entry.
const std::array<std::pair<DisplayFormat, const char *>, 8> kFormats{{
    {DisplayFormat::Auto, "auto"},
    {DisplayFormat::Plain, "plain"},
    {DisplayFormat::Money, "money"},
    {DisplayFormat::MoneyNoSymbol, "money-no-symbol"},
    {DisplayFormat::Integer, "integer"},
    {DisplayFormat::Date, "date"},
    {DisplayFormat::DateTime, "date-time"},
    {DisplayFormat::Time, "time"},
}};

// The writer passes these same names as literals to writeBand; only the reader looks them up here,
// through bandKind.
const std::array<std::pair<BandKind, const char *>, 7> kBands{{
    {BandKind::Title, "title"},
    {BandKind::PageHeader, "page-header"},
    {BandKind::GroupHeader, "group-header"},
    {BandKind::Detail, "detail"},
    {BandKind::GroupFooter, "group-footer"},
    {BandKind::PageFooter, "page-footer"},
    {BandKind::Summary, "summary"},
}};

// Linear search; a value not in the table gets the first entry's name rather than failing.
template <typename E, std::size_t N>
const char *nameOf(const std::array<std::pair<E, const char *>, N> &table, E value)
{
    for (const auto &[v, n] : table)
        if (v == value)
            return n;
    return table[0].second;
}

// Exact, case-sensitive match; on a miss *out is left untouched, and a missing attribute (null
// view) matches no entry.
template <typename E, std::size_t N>
bool valueOf(const std::array<std::pair<E, const char *>, N> &table, QStringView name, E *out)
{
    for (const auto &[v, n] : table)
        if (name == QLatin1String(n)) {
            *out = v;
            return true;
        }
    return false;
}

// Ten significant digits: 210 gives "210", 12.5 gives "12.5", and 0.1 + 0.2 gives "0.3", so values
// round-trip only to that precision.
QString num(double v)
{
    return QString::number(v, 'g', 10);
}

// Tested in this order, so AlignRight | AlignHCenter is written as "center"; AlignLeft or no
// horizontal flag gives "left".
QString hAlignName(Qt::Alignment a)
{
    if (a & Qt::AlignHCenter)
        return QStringLiteral("center");
    if (a & Qt::AlignRight)
        return QStringLiteral("right");
    if (a & Qt::AlignJustify)
        return QStringLiteral("justify");
    return QStringLiteral("left");
}

// No vertical flag gives "top", which the reader turns back into AlignTop, so such an alignment
// gains that flag on a round trip.
QString vAlignName(Qt::Alignment a)
{
    if (a & Qt::AlignVCenter)
        return QStringLiteral("middle");
    if (a & Qt::AlignBottom)
        return QStringLiteral("bottom");
    return QStringLiteral("top");
}

// Every attribute is written even at its default, so the reader's optional attributes are always
// present in files written here; only field, text and picture are left out when empty.
void writeBand(QXmlStreamWriter &w, const char *type, const ReportBand &b)
{
    w.writeStartElement(QStringLiteral("band"));
    w.writeAttribute(QStringLiteral("type"), QLatin1String(type));
    w.writeAttribute(QStringLiteral("enabled"),
                     b.enabled ? QStringLiteral("1") : QStringLiteral("0"));
    w.writeAttribute(QStringLiteral("height"), num(b.height));
    for (const ReportElement &e : b.elements) {
        w.writeStartElement(QStringLiteral("element"));
        w.writeAttribute(QStringLiteral("kind"), QLatin1String(nameOf(kKinds, e.kind)));
        w.writeAttribute(QStringLiteral("x"), num(e.rect.x()));
        w.writeAttribute(QStringLiteral("y"), num(e.rect.y()));
        w.writeAttribute(QStringLiteral("width"), num(e.rect.width()));
        w.writeAttribute(QStringLiteral("height"), num(e.rect.height()));
        // An absent field attribute reads back as an empty string, so leaving it out loses
        // nothing.
        if (!e.field.isEmpty())
            w.writeAttribute(QStringLiteral("field"), e.field);
        w.writeAttribute(QStringLiteral("format"), QLatin1String(nameOf(kFormats, e.format)));
        w.writeAttribute(QStringLiteral("font"), e.fontFamily);
        w.writeAttribute(QStringLiteral("size"), num(e.fontSize));
        w.writeAttribute(QStringLiteral("bold"),
                         e.bold ? QStringLiteral("1") : QStringLiteral("0"));
        w.writeAttribute(QStringLiteral("italic"),
                         e.italic ? QStringLiteral("1") : QStringLiteral("0"));
        w.writeAttribute(QStringLiteral("underline"),
                         e.underline ? QStringLiteral("1") : QStringLiteral("0"));
        w.writeAttribute(QStringLiteral("halign"), hAlignName(e.alignment));
        w.writeAttribute(QStringLiteral("valign"), vAlignName(e.alignment));
        w.writeAttribute(QStringLiteral("wrap"),
                         e.wordWrap ? QStringLiteral("1") : QStringLiteral("0"));
        w.writeAttribute(QStringLiteral("auto-height"),
                         e.autoHeight ? QStringLiteral("1") : QStringLiteral("0"));
        w.writeAttribute(QStringLiteral("pen"), num(e.penWidth));
        if (!e.text.isEmpty())
            w.writeTextElement(QStringLiteral("text"), e.text);
        // The picture bytes go out as Base64; the reader decodes them strictly and refuses the
        // file on any bad character.
        if (!e.picture.isEmpty())
            w.writeTextElement(QStringLiteral("picture"),
                               QString::fromLatin1(e.picture.toBase64()));
        w.writeEndElement();
    }
    w.writeEndElement();
}

// Reads one template; every fault becomes a message in m_error.
class Reader
{
public:
    explicit Reader(const QByteArray &xml) : r(xml) {}

    // On every failure this returns before the final move, which is what leaves *out untouched.
    bool read(ReportLayout *out)
    {
        // A file without a page element keeps the default page; groups are appended to whatever
        // the default holds.
        ReportLayout l = ReportLayout::emptyDefault();
        // Bands absent from the file stay out of the report.
        for (ReportBand *b : {&l.title, &l.pageHeader, &l.detail, &l.pageFooter, &l.summary})
            b->enabled = false;
        // False here means the bytes hold no start element at all, as with an empty or non-XML
        // file.
        if (!r.readNextStartElement())
            return fail(QStringLiteral("el archivo no es una plantilla de informe"));
        if (r.name() != QLatin1String("report") ||
            r.attributes().value(QLatin1String("format")) != QLatin1String("kovaria-report"))
            return fail(QStringLiteral("el archivo no es una plantilla de informe"));
        // The version must be an integer from 1 to kTemplateVersion: "0" and "abc" are invalid,
        // and "2" gets the newer-version message while kTemplateVersion is 1.
        bool ok = false;
        const int version = r.attributes().value(QLatin1String("version")).toInt(&ok);
        if (!ok || version < 1)
            return fail(QStringLiteral("la versión de la plantilla no es válida"));
        if (version > kTemplateVersion)
            return fail(QStringLiteral("la plantilla es de una versión más reciente del programa"));
        // Returns false at the end of <report> or on an XML error; the hasError test after the
        // loop tells the two apart. A band or page given twice keeps its last occurrence, since
        // readBand clears the elements first.
        while (r.readNextStartElement()) {
            if (r.name() == QLatin1String("page")) {
                if (!readPage(l))
                    return false;
            } else if (r.name() == QLatin1String("band")) {
                BandKind kind = BandKind::Detail;
                if (!bandKind(&kind))
                    return false;
                // Group bands map to nullptr here: they are valid only inside a group element.
                ReportBand *b = kind == BandKind::Title        ? &l.title
                                : kind == BandKind::PageHeader ? &l.pageHeader
                                : kind == BandKind::Detail     ? &l.detail
                                : kind == BandKind::PageFooter ? &l.pageFooter
                                : kind == BandKind::Summary    ? &l.summary
                                                               : nullptr;
                if (!b)
                    return fail(QStringLiteral("banda de grupo fuera de un grupo"));
                if (!readBand(b))
                    return false;
            } else if (r.name() == QLatin1String("group")) {
                if (!readGroup(l))
                    return false;
            } else {
                return fail(QStringLiteral("elemento desconocido «%1»").arg(r.name()));
            }
        }
        if (r.hasError())
            return fail(r.errorString());
        // Checked before layoutFault, so margins that leave less than 10 across or down give this
        // message first.
        if (l.printableWidth() < 10 || l.printableHeight() < 10)
            return fail(QStringLiteral("los márgenes no dejan sitio para imprimir"));
        if (const QString fault = layoutFault(l); !fault.isEmpty())
            return fail(fault);
        l.numberElements();
        *out = std::move(l);
        return true;
    }

    QString error() const { return m_error; }

private:
    // Keeps only the first message. If the XML reader holds a parse error of its own, that error
    // and its line number take the place of the message, because the parse error is the cause;
    // fail(QString()) relies on this. It always answers false, so callers can return it.
    bool fail(const QString &message)
    {
        if (m_error.isEmpty())
            m_error = r.hasError() && r.error() != QXmlStreamReader::CustomError
                          ? QStringLiteral("%1 (línea %2)").arg(r.errorString()).arg(r.lineNumber())
                          : message;
        return false;
    }

    // A missing attribute is an error only when required; otherwise *out keeps the caller's
    // default, as columns keeps 1. The value must lie in [min, kMaxLength], and !(d >= min) also
    // refuses NaN; "-3" and "abc" both fail.
    bool length(const char *name, double *out, double min = 0, bool required = true)
    {
        const QStringView v = r.attributes().value(QLatin1String(name));
        if (v.isNull())
            return !required ||
                   fail(QStringLiteral("falta el atributo «%1»").arg(QLatin1String(name)));
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (!ok || !(d >= min) || d > kMaxLength)
            return fail(QStringLiteral("valor no válido en «%1»").arg(QLatin1String(name)));
        *out = d;
        return true;
    }

    // Only "0" or "1" is accepted: "true" fails, and a missing attribute leaves *out unchanged.
    bool flag(const char *name, bool *out)
    {
        const QStringView v = r.attributes().value(QLatin1String(name));
        if (v.isNull())
            return true;
        if (v != QLatin1String("0") && v != QLatin1String("1"))
            return fail(QStringLiteral("valor no válido en «%1»").arg(QLatin1String(name)));
        *out = v == QLatin1String("1");
        return true;
    }

    bool readPage(ReportLayout &l)
    {
        double columns = 1;
        // Width and height must be at least 20 and the margins are required; columns and
        // column-gap are optional.
        if (!length("width", &l.pageWidth, 20) || !length("height", &l.pageHeight, 20) ||
            !length("left", &l.marginLeft) || !length("top", &l.marginTop) ||
            !length("right", &l.marginRight) || !length("bottom", &l.marginBottom) ||
            !length("columns", &columns, 1, false) || !length("column-gap", &l.columnGap, 0, false))
            return false;
        // The column count must be a whole number from 1 to 20, the 1 coming from length's
        // minimum: "2.5" and "21" fail.
        if (columns > 20 || columns != int(columns))
            return fail(QStringLiteral("número de columnas no válido"));
        l.columns = int(columns);
        // Anything nested in <page> is skipped without being checked.
        r.skipCurrentElement();
        return true;
    }

    bool bandKind(BandKind *kind)
    {
        if (!valueOf(kBands, r.attributes().value(QLatin1String("type")), kind))
            return fail(QStringLiteral("tipo de banda desconocido"));
        return true;
    }

    bool readGroup(ReportLayout &l)
    {
        // A group's header and footer stay off unless the group element contains them.
        ReportGroup g;
        g.header.enabled = g.footer.enabled = false;
        g.field = r.attributes().value(QLatin1String("field")).toString();
        if (g.field.isEmpty())
            return fail(QStringLiteral("grupo sin campo"));
        if (!flag("new-page", &g.newPage))
            return false;
        while (r.readNextStartElement()) {
            BandKind kind = BandKind::Detail;
            // For an unknown type, bandKind has already failed, and fail keeps that first message
            // rather than this one.
            if (r.name() != QLatin1String("band") || !bandKind(&kind))
                return fail(QStringLiteral("contenido no válido en un grupo"));
            if (kind != BandKind::GroupHeader && kind != BandKind::GroupFooter)
                return fail(QStringLiteral("banda no válida en un grupo"));
            if (!readBand(kind == BandKind::GroupHeader ? &g.header : &g.footer))
                return false;
        }
        // Groups are appended in file order, and only after their whole content has been read
        // without fault.
        l.groups.append(g);
        return !r.hasError() || fail(QString());
    }

    bool readBand(ReportBand *b)
    {
        b->elements.clear();
        // A band present in the file is on unless it says enabled="0"; its height is required and
        // may not be negative.
        b->enabled = true;
        if (!flag("enabled", &b->enabled) || !length("height", &b->height))
            return false;
        while (r.readNextStartElement()) {
            if (r.name() != QLatin1String("element"))
                return fail(QStringLiteral("elemento desconocido «%1»").arg(r.name()));
            ReportElement e;
            if (!readElement(&e))
                return false;
            b->elements.append(e);
        }
        return !r.hasError() || fail(QString());
    }

    bool readElement(ReportElement *e)
    {
        const QXmlStreamAttributes a = r.attributes();
        if (!valueOf(kKinds, a.value(QLatin1String("kind")), &e->kind))
            return fail(QStringLiteral("tipo de elemento desconocido"));
        double x = 0, y = 0, w = 0, h = 0;
        // All four coordinates are required and none may be negative.
        if (!length("x", &x) || !length("y", &y) || !length("width", &w) || !length("height", &h))
            return false;
        e->rect = QRectF(x, y, w, h);
        e->field = a.value(QLatin1String("field")).toString();
        // A missing format keeps the element's default, but a name not in kFormats refuses the
        // file.
        const QStringView format = a.value(QLatin1String("format"));
        if (!format.isNull() && !valueOf(kFormats, format, &e->format))
            return fail(QStringLiteral("formato desconocido"));
        if (a.hasAttribute(QLatin1String("font")))
            e->fontFamily = a.value(QLatin1String("font")).toString();
        // Optional, from 1 to 400: "0.5" fails inside length with its own message, which fail
        // keeps, and "500" passes length but fails this check.
        if (!length("size", &e->fontSize, 1, false) || e->fontSize > 400)
            return fail(QStringLiteral("tamaño de letra no válido"));
        if (!flag("bold", &e->bold) || !flag("italic", &e->italic) ||
            !flag("underline", &e->underline) || !flag("wrap", &e->wordWrap) ||
            !flag("auto-height", &e->autoHeight) || !length("pen", &e->penWidth, 0, false))
            return false;
        // Unlike the format, an unknown or missing halign or valign is not an error: it falls back
        // to left or top.
        const QStringView h1 = a.value(QLatin1String("halign"));
        const QStringView v1 = a.value(QLatin1String("valign"));
        Qt::Alignment align = h1 == QLatin1String("center")    ? Qt::AlignHCenter
                              : h1 == QLatin1String("right")   ? Qt::AlignRight
                              : h1 == QLatin1String("justify") ? Qt::AlignJustify
                                                               : Qt::AlignLeft;
        align |= v1 == QLatin1String("middle")   ? Qt::AlignVCenter
                 : v1 == QLatin1String("bottom") ? Qt::AlignBottom
                                                 : Qt::AlignTop;
        e->alignment = align;
        // Only text and picture children are allowed; given twice, the last one is kept. An empty
        // picture decodes to empty bytes and is accepted.
        while (r.readNextStartElement()) {
            if (r.name() == QLatin1String("text")) {
                e->text = r.readElementText();
            } else if (r.name() == QLatin1String("picture")) {
                const QByteArray b64 = r.readElementText().toLatin1();
                auto decoded =
                    QByteArray::fromBase64Encoding(b64, QByteArray::AbortOnBase64DecodingErrors);
                if (!decoded)
                    return fail(QStringLiteral("imagen dañada"));
                e->picture = *decoded;
            } else {
                return fail(QStringLiteral("elemento desconocido «%1»").arg(r.name()));
            }
        }
        return !r.hasError() || fail(QString());
    }

    QXmlStreamReader r;
    QString m_error;
};

} // namespace

// Bands go out in the order title, page-header, groups, detail, summary, page-footer, although the
// reader accepts any order. The document is written into a QByteArray, so it comes out UTF-8.
QByteArray templateToXml(const ReportLayout &l)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(1);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("report"));
    w.writeAttribute(QStringLiteral("format"), QStringLiteral("kovaria-report"));
    w.writeAttribute(QStringLiteral("version"), QString::number(kTemplateVersion));
    w.writeStartElement(QStringLiteral("page"));
    w.writeAttribute(QStringLiteral("width"), num(l.pageWidth));
    w.writeAttribute(QStringLiteral("height"), num(l.pageHeight));
    w.writeAttribute(QStringLiteral("left"), num(l.marginLeft));
    w.writeAttribute(QStringLiteral("top"), num(l.marginTop));
    w.writeAttribute(QStringLiteral("right"), num(l.marginRight));
    w.writeAttribute(QStringLiteral("bottom"), num(l.marginBottom));
    w.writeAttribute(QStringLiteral("columns"), QString::number(l.columns));
    w.writeAttribute(QStringLiteral("column-gap"), num(l.columnGap));
    w.writeEndElement();
    writeBand(w, "title", l.title);
    writeBand(w, "page-header", l.pageHeader);
    for (const ReportGroup &g : l.groups) {
        w.writeStartElement(QStringLiteral("group"));
        w.writeAttribute(QStringLiteral("field"), g.field);
        w.writeAttribute(QStringLiteral("new-page"),
                         g.newPage ? QStringLiteral("1") : QStringLiteral("0"));
        writeBand(w, "group-header", g.header);
        writeBand(w, "group-footer", g.footer);
        w.writeEndElement();
    }
    writeBand(w, "detail", l.detail);
    writeBand(w, "summary", l.summary);
    writeBand(w, "page-footer", l.pageFooter);
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

// *error is written only on failure and only when non-null; *out changes only on success.
bool templateFromXml(const QByteArray &xml, ReportLayout *out, QString *error)
{
    Reader reader(xml);
    if (reader.read(out))
        return true;
    if (error)
        *error = reader.error();
    return false;
}

// A refusal from refuseHeldFile is passed on with its own message and without the prefix below; an
// open error or a parse fault gets the prefix with the native path.
bool loadTemplate(const QString &path, ReportLayout *out, QString *error)
{
    const QString name = QDir::toNativeSeparators(path);
    if (kv::refuseHeldFile(path, error))
        return false;
    QFile f(path);
    QString why;
    if (!f.open(QIODevice::ReadOnly))
        why = f.errorString();
    else if (templateFromXml(f.readAll(), out, &why))
        return true;
    if (error)
        *error = QStringLiteral("No se puede leer la plantilla de informe «%1»: %2").arg(name, why);
    return false;
}

// error is cleared first, so after the call an empty message means no fault. A missing file gives
// the default silently; a refused one gives the default plus the reason.
ReportLayout loadTemplateOrEmpty(const QString &path, QString *error)
{
    ReportLayout layout = ReportLayout::emptyDefault();
    if (error)
        error->clear();
    if (QFileInfo::exists(path) && !loadTemplate(path, &layout, error))
        layout = ReportLayout::emptyDefault();
    return layout;
}

bool saveTemplate(const QString &path, const ReportLayout &layout, QString *error)
{
    const QFileInfo info(path);
    // The result of mkpath is not checked; a folder that cannot be made shows up as the write's
    // own failure.
    QDir().mkpath(info.absolutePath());
    QString why;
    if (writeWholeFile(path, templateToXml(layout), &why))
        return true;
    if (error)
        *error = QStringLiteral("No se puede guardar la plantilla de informe «%1»: %2")
                     .arg(QDir::toNativeSeparators(path), why);
    return false;
}

} // namespace kv::report
