#include "Comunes/ChartDefs.h"

#include "platform/data/Connection.h"
#include "platform/data/DataError.h"

#include <sqlcipher/sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <cmath>

namespace kv::charts
{

namespace
{

constexpr int kFileVersion = 1;
constexpr int kLayoutVersion = 1;
const QString kRoot = QStringLiteral("kovaria-graficos");
const QString kLayoutRoot = QStringLiteral("grafico-diseno");

const char *kindName(ChartKind k)
{
    switch (k) {
    case ChartKind::Line:
        return "lineas";
    case ChartKind::Area:
        return "area";
    case ChartKind::Pie:
        return "circular";
    case ChartKind::Bar:
        break;
    }
    return "barras";
}

std::optional<ChartKind> kindFromName(QStringView name)
{
    for (ChartKind k : {ChartKind::Bar, ChartKind::Line, ChartKind::Area, ChartKind::Pie})
        if (name == QLatin1String(kindName(k)))
            return k;
    return std::nullopt;
}

bool boolAttr(const QXmlStreamAttributes &a, const QString &name, bool def)
{
    return a.hasAttribute(name) ? a.value(name) == QLatin1String("1") : def;
}

// "1.235": whole number with Spanish thousands separators.
QString groupedInteger(qint64 n)
{
    QString digits = QString::number(n < 0 ? -n : n);
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, u'.');
    return n < 0 ? u'-' + digits : digits;
}

// Whole units, rounded half away from zero, with thousands separators.
QString wholeLabel(double value)
{
    const double r = value < 0 ? -std::floor(-value + 0.5) : std::floor(value + 0.5);
    return groupedInteger(qint64(r));
}

} // namespace

QByteArray ChartLayout::toBytes() const
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartElement(kLayoutRoot);
    w.writeAttribute(QStringLiteral("version"), QString::number(kLayoutVersion));
    w.writeAttribute(QStringLiteral("tipo"), QLatin1String(kindName(kind)));
    w.writeAttribute(QStringLiteral("leyenda"), legend ? QStringLiteral("1") : QStringLiteral("0"));
    w.writeAttribute(QStringLiteral("marcas"), labels ? QStringLiteral("1") : QStringLiteral("0"));
    w.writeAttribute(QStringLiteral("horizontal"),
                     horizontal ? QStringLiteral("1") : QStringLiteral("0"));
    w.writeTextElement(QStringLiteral("titulo"), title);
    for (const QColor &c : colours) {
        w.writeEmptyElement(QStringLiteral("serie"));
        w.writeAttribute(QStringLiteral("color"), c.name());
    }
    w.writeEndElement();
    return out;
}

std::optional<ChartLayout> ChartLayout::fromBytes(const QByteArray &bytes)
{
    QXmlStreamReader r(bytes);
    if (!r.readNextStartElement() || r.name() != kLayoutRoot)
        return std::nullopt;
    const QXmlStreamAttributes a = r.attributes();
    bool ok = false;
    const int version = a.value(QStringLiteral("version")).toInt(&ok);
    if (!ok || version < 1 || version > kLayoutVersion)
        return std::nullopt;
    const auto kind = kindFromName(a.value(QStringLiteral("tipo")));
    if (!kind)
        return std::nullopt;
    ChartLayout l;
    l.kind = *kind;
    l.legend = boolAttr(a, QStringLiteral("leyenda"), true);
    l.labels = boolAttr(a, QStringLiteral("marcas"), false);
    l.horizontal = boolAttr(a, QStringLiteral("horizontal"), false);
    while (r.readNextStartElement()) {
        if (r.name() == QLatin1String("titulo")) {
            l.title = r.readElementText();
        } else if (r.name() == QLatin1String("serie")) {
            const QColor c = QColor::fromString(r.attributes().value(QStringLiteral("color")));
            if (!c.isValid())
                return std::nullopt;
            l.colours << c;
            r.skipCurrentElement();
        } else {
            r.skipCurrentElement();
        }
    }
    if (r.hasError())
        return std::nullopt;
    return l;
}

QString ChartDefinitions::FileFor(const QString &chartsFolder, const QString &table)
{
    return chartsFolder + table + QStringLiteral(".xml");
}

int ChartDefinitions::IndexOf(int idGrafico) const
{
    for (std::size_t i = 0; i < Rows.size(); ++i)
        if (Rows[i].IdGrafico == idGrafico)
            return int(i);
    return -1;
}

bool ChartDefinitions::Load(const QString &path, QString *error)
{
    Rows.clear();
    const QString name = QFileInfo(path).fileName();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("No se puede leer el archivo de gráficos %1: %2")
                     .arg(name, f.errorString());
        return false;
    }
    auto damaged = [&](const QString &why) {
        Rows.clear();
        *error = QStringLiteral("El archivo de gráficos %1 está dañado: %2").arg(name, why);
        return false;
    };
    QXmlStreamReader r(&f);
    if (!r.readNextStartElement()) {
        if (r.hasError())
            return damaged(r.errorString());
        return damaged(QStringLiteral("está vacío"));
    }
    if (r.name() != kRoot) {
        *error =
            QStringLiteral("El archivo %1 no es un archivo de gráficos del programa.").arg(name);
        return false;
    }
    bool ok = false;
    const int version = r.attributes().value(QStringLiteral("version")).toInt(&ok);
    if (!ok || version < 1)
        return damaged(QStringLiteral("no indica su versión"));
    if (version > kFileVersion) {
        *error = QStringLiteral("El archivo de gráficos %1 es de una versión más reciente del "
                                "programa y no se puede abrir.")
                     .arg(name);
        return false;
    }
    while (r.readNextStartElement()) {
        if (r.name() != QLatin1String("grafico")) {
            r.skipCurrentElement();
            continue;
        }
        ChartDefinition d;
        d.IdGrafico = r.attributes().value(QStringLiteral("IdGrafico")).toInt(&ok);
        if (!ok || d.IdGrafico <= 0 || IndexOf(d.IdGrafico) >= 0)
            return damaged(QStringLiteral("un gráfico no tiene una clave válida"));
        while (r.readNextStartElement()) {
            if (r.name() == QLatin1String("Titulo"))
                d.Titulo = r.readElementText().left(40);
            else if (r.name() == QLatin1String("SQL"))
                d.SQL = r.readElementText();
            else if (r.name() == QLatin1String("Chart"))
                d.Chart = r.readElementText().toUtf8();
            else
                r.skipCurrentElement();
        }
        Rows.push_back(std::move(d));
    }
    if (r.hasError())
        return damaged(r.errorString());
    return true;
}

bool ChartDefinitions::Save(const QString &path, QString *error) const
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeStartElement(kRoot);
    w.writeAttribute(QStringLiteral("version"), QString::number(kFileVersion));
    for (const ChartDefinition &d : Rows) {
        w.writeStartElement(QStringLiteral("grafico"));
        w.writeAttribute(QStringLiteral("IdGrafico"), QString::number(d.IdGrafico));
        w.writeTextElement(QStringLiteral("Titulo"), d.Titulo);
        w.writeTextElement(QStringLiteral("SQL"), d.SQL);
        w.writeTextElement(QStringLiteral("Chart"), QString::fromUtf8(d.Chart));
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndDocument();

    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(out) != out.size() || !f.commit()) {
        *error = QStringLiteral("No se puede guardar el archivo de gráficos %1: %2")
                     .arg(QFileInfo(path).fileName(), f.errorString());
        return false;
    }
    return true;
}

QString CheckReadOnlySelect(kv::data::Connection &conn, const QString &sql)
{
    const QString refused =
        QStringLiteral("La consulta del gráfico no es una única consulta de lectura (SELECT)");
    static const QRegularExpression startsWithSelect(QStringLiteral("^\\s*(SELECT|WITH)\\b"),
                                                     QRegularExpression::CaseInsensitiveOption);
    if (!startsWithSelect.match(sql).hasMatch())
        return refused;
    if (!conn.handle())
        return QStringLiteral("No hay ningún archivo abierto");
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt *st = nullptr;
    const char *tail = nullptr;
    if (sqlite3_prepare_v2(conn.handle(), text.constData(), int(text.size()), &st, &tail) !=
            SQLITE_OK ||
        !st) {
        const QString why = QString::fromUtf8(sqlite3_errmsg(conn.handle()));
        sqlite3_finalize(st);
        return QStringLiteral("La consulta del gráfico no es válida: %1").arg(why);
    }
    const bool readOnly = sqlite3_stmt_readonly(st) != 0;
    sqlite3_finalize(st);
    if (!readOnly)
        return refused;
    // Nothing but blanks, semicolons and comments may follow the statement.
    sqlite3_stmt *second = nullptr;
    const char *end = text.constData() + text.size();
    while (tail && tail < end) {
        const char *nextTail = nullptr;
        if (sqlite3_prepare_v2(conn.handle(), tail, int(end - tail), &second, &nextTail) !=
            SQLITE_OK) {
            sqlite3_finalize(second);
            return refused;
        }
        if (second) {
            sqlite3_finalize(second);
            return refused;
        }
        if (nextTail == tail)
            break;
        tail = nextTail;
    }
    return {};
}

ChartData ReadChartData(kv::data::Connection &conn, const QString &sql,
                        const QStringList &moneyColumns)
{
    const QString refused = CheckReadOnlySelect(conn, sql);
    if (!refused.isEmpty())
        throw kv::data::DataError(refused);

    // Money columns of the tables the query names.
    QStringList tableMoney;
    static const QRegularExpression word(QStringLiteral("[A-Za-z_][A-Za-z0-9_]*"));
    QStringList words;
    for (auto it = word.globalMatch(sql); it.hasNext();)
        words << it.next().captured(0).toLower();
    {
        kv::data::Query tables(conn, QStringLiteral("SELECT name FROM sqlite_master WHERE type = "
                                                    "'table' AND name NOT LIKE 'sqlite_%'"));
        QStringList named;
        while (tables.next())
            if (words.contains(tables.toText(0).toLower()))
                named << tables.toText(0);
        for (const QString &t : named) {
            // The name comes from the file's own catalogue; quoted as an identifier.
            kv::data::Query cols(
                conn, QStringLiteral("PRAGMA table_info(%1)").arg(kv::data::quoteIdentifier(t)));
            const int name = cols.columnIndex(QStringLiteral("name"));
            const int type = cols.columnIndex(QStringLiteral("type"));
            while (cols.next())
                if (cols.toText(type).compare(QLatin1String("CURRENCY"), Qt::CaseInsensitive) == 0)
                    tableMoney << cols.toText(name).toLower();
        }
    }

    ChartData data;
    kv::data::Query q(conn, sql);
    const bool hasRow = q.next();
    const int n = q.columnCount();
    for (int c = 0; c < n; ++c)
        data.columns << q.columnName(c);
    for (int c = 1; c < n; ++c) {
        ChartSeriesData s;
        s.name = data.columns[c];
        s.money = q.declaredType(c).compare(QLatin1String("CURRENCY"), Qt::CaseInsensitive) == 0 ||
                  moneyColumns.contains(s.name, Qt::CaseInsensitive) ||
                  tableMoney.contains(s.name.toLower());
        data.series.push_back(std::move(s));
    }
    for (bool row = hasRow; row; row = q.next()) {
        if (n > 0) {
            const QVariant v = q.value(0);
            const QDate d = v.typeId() == QMetaType::QString && v.toString().size() >= 10
                                ? QDate::fromString(v.toString().left(10), Qt::ISODate)
                                : QDate();
            data.labels << (d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : v.toString());
        }
        for (int c = 1; c < n; ++c) {
            ChartSeriesData &s = data.series[std::size_t(c - 1)];
            const double raw = q.isNull(c) ? 0.0 : q.value(c).toDouble();
            s.values.push_back(s.money ? raw / 10000.0 : raw);
        }
    }
    return data;
}

QString NumberAxisLabel(double value)
{
    if (std::abs(value - std::round(value)) > 1e-9 && std::abs(value) < 1e12) {
        const double r = std::round(std::abs(value) * 100) / 100; // two decimals
        const qint64 whole = qint64(std::floor(r));
        QString frac =
            QString::number(std::llround((r - double(whole)) * 100)).rightJustified(2, u'0');
        if (frac.endsWith(u'0'))
            frac.chop(1);
        return (value < 0 ? QStringLiteral("-") : QString()) + groupedInteger(whole) + u',' + frac;
    }
    return wholeLabel(value);
}

QString MoneyAxisLabel(double units)
{
    return wholeLabel(units) + QStringLiteral(" €");
}

std::vector<double> NiceTicks(double minValue, double maxValue, int wanted, double minStep)
{
    const double lo = std::min(0.0, minValue);
    const double hi = std::max(0.0, maxValue);
    double span = hi - lo;
    if (span <= 0)
        span = 1;
    const double rough = span / std::max(1, wanted);
    const double mag = std::pow(10.0, std::floor(std::log10(rough)));
    double step = mag;
    for (double m : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        step = m * mag;
        if (step >= rough)
            break;
    }
    step = std::max(step, minStep);
    std::vector<double> ticks;
    const double start = std::floor(lo / step) * step;
    for (double t = start; t < hi + step * 0.999; t += step)
        ticks.push_back(std::abs(t) < step * 1e-9 ? 0.0 : t);
    return ticks;
}

bool InstallChartDefinitions(const QString &resourceFolder, const QString &chartsFolder,
                             QString *error)
{
    if (!QDir().mkpath(chartsFolder)) {
        *error = QStringLiteral("No se puede crear la carpeta de gráficos %1").arg(chartsFolder);
        return false;
    }
    const QDir source(resourceFolder);
    for (const QString &name : source.entryList({QStringLiteral("*.xml")}, QDir::Files)) {
        const QString target = chartsFolder + name;
        if (QFile::exists(target))
            continue;
        if (!QFile::copy(source.filePath(name), target)) {
            *error = QStringLiteral("No se puede copiar el archivo de gráficos %1").arg(name);
            return false;
        }
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                          QFile::ReadOther);
    }
    return true;
}

} // namespace kv::charts
