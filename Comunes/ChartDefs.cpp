/*
 * Stores, checks and reads the data behind charts. ChartLayout turns a chart's look into a small
 * XML element and back. ChartDefinitions loads and saves one XML file of definitions per table,
 * and before saving it confirms that what it wrote reads back unchanged. Chart queries go through
 * CheckReadOnlySelect and ReadOnlyGuard, which install a SQLite authorizer and progress handler
 * while they live, so only reads and listed functions run and a long read can be cancelled.
 * ReadChartData makes the first column the labels and the others series, folding rows past
 * kMaxCategories into one last category; the helpers format Spanish axis labels and pick round
 * tick steps.
 */
#include "Comunes/ChartDefs.h"

#include "platform/core/HeldFiles.h"
#include "platform/core/WholeFile.h"
#include "platform/data/Connection.h"
#include "platform/data/DataError.h"

#include <sqlcipher/sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTextBoundaryFinder>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <cmath>

namespace kv::charts
{

namespace
{

// Readers accept versions from 1 up to these values and refuse any larger one as coming from a
// newer program.
constexpr int kFileVersion = 1;
constexpr int kLayoutVersion = 1;
const QString kRoot = QStringLiteral("kovaria-graficos");
const QString kLayoutRoot = QStringLiteral("grafico-diseno");

// Bar leaves the switch and falls to the final return, so any value that matches no case is also
// written as "barras".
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

// The inverse of kindName, found by trying the four kinds in turn. An unknown name gives nullopt,
// and fromBytes then refuses the whole layout.
std::optional<ChartKind> kindFromName(QStringView name)
{
    for (ChartKind k : {ChartKind::Bar, ChartKind::Line, ChartKind::Area, ChartKind::Pie})
        if (name == QLatin1String(kindName(k)))
            return k;
    return std::nullopt;
}

bool boolAttr(const QXmlStreamAttributes &a, const QString &name, bool def)
{
    // Only the exact text "1" reads as true: "true" or "0" gives false, and an absent attribute
    // gives def.
    return a.hasAttribute(name) ? a.value(name) == QLatin1String("1") : def;
}

// "1.235": whole number with Spanish thousands separators.
QString groupedInteger(qint64 n)
{
    // Digits are grouped from the right: 1234567 becomes "1234567", then "1234.567" after the
    // insert at 4, then "1.234.567" after the insert at 1. The sign is put back in front at the
    // end.
    QString digits = QString::number(n < 0 ? -n : n);
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, u'.');
    return n < 0 ? u'-' + digits : digits;
}

// Whole units, rounded half away from zero, with thousands separators.
QString wholeLabel(double value)
{
    // Halves round away from zero: 2.5 gives 3, -2.5 gives -3 and -2.4 gives -2.
    const double r = value < 0 ? -std::floor(-value + 0.5) : std::floor(value + 0.5);
    return groupedInteger(qint64(r));
}

// A text element whose carriage returns survive: XML readers turn a written CR into LF, so each
// one goes out as a character reference.
void writeText(QXmlStreamWriter &w, const QString &name, const QString &text)
{
    w.writeStartElement(name);
    qsizetype from = 0;
    // Each CR splits the text: "a\rb" is written as "a", then the reference &#13;, then "b". A
    // text without CR is written in one piece after the loop.
    for (qsizetype cr = text.indexOf(u'\r'); cr >= 0; cr = text.indexOf(u'\r', from)) {
        w.writeCharacters(text.mid(from, cr - from));
        w.writeEntityReference(QStringLiteral("#13"));
        from = cr + 1;
    }
    w.writeCharacters(text.mid(from));
    w.writeEndElement();
}

} // namespace

QByteArray ChartLayout::toBytes() const
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartElement(kLayoutRoot);
    w.writeAttribute(QStringLiteral("version"), QString::number(kLayoutVersion));
    w.writeAttribute(QStringLiteral("tipo"), QLatin1String(kindName(kind)));
    // Flags are written as "1" or "0", which is exactly what boolAttr reads back.
    w.writeAttribute(QStringLiteral("leyenda"), legend ? QStringLiteral("1") : QStringLiteral("0"));
    w.writeAttribute(QStringLiteral("marcas"), labels ? QStringLiteral("1") : QStringLiteral("0"));
    w.writeAttribute(QStringLiteral("horizontal"),
                     horizontal ? QStringLiteral("1") : QStringLiteral("0"));
    writeText(w, QStringLiteral("titulo"), title);
    for (const QColor &c : colours) {
        w.writeEmptyElement(QStringLiteral("serie"));
        // The transparency stays: "#aarrggbb" when the colour has one.
        w.writeAttribute(QStringLiteral("color"),
                         c.name(c.alpha() < 255 ? QColor::HexArgb : QColor::HexRgb));
    }
    w.writeEndElement();
    return out;
}

std::optional<ChartLayout> ChartLayout::fromBytes(const QByteArray &bytes)
{
    QXmlStreamReader r(bytes);
    // The first element must be the layout's root; any other document is not a layout.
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
    // Defaults used when an attribute is missing: legend shown, value labels hidden, bars
    // vertical.
    l.legend = boolAttr(a, QStringLiteral("leyenda"), true);
    l.labels = boolAttr(a, QStringLiteral("marcas"), false);
    l.horizontal = boolAttr(a, QStringLiteral("horizontal"), false);
    // Unknown children are skipped, so extra elements do not reject a layout. A single unreadable
    // colour rejects all of it.
    while (r.readNextStartElement()) {
        if (r.name() == QLatin1String("titulo")) {
            l.title = r.readElementText();
        } else if (r.name() == QLatin1String("serie")) {
            const QColor c = QColor::fromString(r.attributes().value(QStringLiteral("color")));
            if (!c.isValid())
                return std::nullopt;
            l.colours << c;
            // Moves past the end of the serie element, whose attribute has already been read.
            r.skipCurrentElement();
        } else {
            r.skipCurrentElement();
        }
    }
    // XML that breaks after a valid start still rejects the layout, rather than returning what was
    // read up to that point.
    if (r.hasError())
        return std::nullopt;
    return l;
}

QString ChartDefinitions::FileFor(const QString &chartsFolder, const QString &table)
{
    // The path is plain concatenation, so chartsFolder must already end with a separator:
    // "graficos/" and "Ventas" give "graficos/Ventas.xml".
    return chartsFolder + table + QStringLiteral(".xml");
}

int ChartDefinitions::IndexOf(int idGrafico) const
{
    // A linear search that returns the position of the first row with that id, or -1 when no row
    // has it.
    for (std::size_t i = 0; i < Rows.size(); ++i)
        if (Rows[i].IdGrafico == idGrafico)
            return int(i);
    return -1;
}

namespace
{

// Reads definitions from XML; an empty text when they are whole, else why not (the file's name
// is added by the caller).
enum class ReadOutcome { Ok, Damaged, Foreign, Newer };

// rows is cleared first, so Foreign and Newer return with it empty too. Damaged also empties any
// rows read before the fault was found.
ReadOutcome readDefinitions(QXmlStreamReader &r, std::vector<ChartDefinition> &rows, QString *why)
{
    rows.clear();
    auto damaged = [&](const QString &reason) {
        rows.clear();
        *why = reason;
        return ReadOutcome::Damaged;
    };
    // An empty document and an XML error before the first element both count as damage, each with
    // its own reason.
    if (!r.readNextStartElement()) {
        if (r.hasError())
            return damaged(r.errorString());
        return damaged(QStringLiteral("está vacío"));
    }
    if (r.name() != kRoot)
        return ReadOutcome::Foreign;
    bool ok = false;
    const int version = r.attributes().value(QStringLiteral("version")).toInt(&ok);
    // A missing, non-numeric or below-1 version is damage; a version above kFileVersion is Newer.
    if (!ok || version < 1)
        return damaged(QStringLiteral("no indica su versión"));
    if (version > kFileVersion)
        return ReadOutcome::Newer;
    // Scans the rows already read, so checking for duplicates costs time proportional to the
    // number of rows so far.
    auto known = [&rows](int id) {
        return std::any_of(rows.begin(), rows.end(),
                           [id](const ChartDefinition &d) { return d.IdGrafico == id; });
    };
    while (r.readNextStartElement()) {
        if (r.name() != QLatin1String("grafico")) {
            r.skipCurrentElement();
            continue;
        }
        ChartDefinition d;
        d.IdGrafico = r.attributes().value(QStringLiteral("IdGrafico")).toInt(&ok);
        // Each id must be a positive number not seen before in the file; one bad or repeated id
        // rejects the whole file.
        if (!ok || d.IdGrafico <= 0 || known(d.IdGrafico))
            return damaged(QStringLiteral("un gráfico no tiene una clave válida"));
        while (r.readNextStartElement()) {
            // Titles are cut to kTitleLength as they are read, the same way Save cuts them, so
            // both paths hold the same text.
            if (r.name() == QLatin1String("Titulo"))
                d.Titulo = CutTitle(r.readElementText());
            else if (r.name() == QLatin1String("SQL"))
                d.SQL = r.readElementText();
            else if (r.name() == QLatin1String("Chart"))
                d.Chart = r.readElementText().toUtf8();
            else
                r.skipCurrentElement();
        }
        rows.push_back(std::move(d));
    }
    if (r.hasError())
        return damaged(r.errorString());
    return ReadOutcome::Ok;
}

} // namespace

QString CutTitle(const QString &title)
{
    // A title at or under the limit is returned unchanged. A longer one is cut at a grapheme
    // boundary, so no accent or surrogate pair is split.
    if (title.size() <= kTitleLength)
        return title;
    // The last boundary between whole characters (a surrogate pair, a letter and its accents)
    // at or before the limit.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, title);
    finder.setPosition(kTitleLength);
    if (!finder.isAtBoundary())
        finder.toPreviousBoundary();
    // toPreviousBoundary can leave a negative position when no boundary exists; the max turns that
    // into an empty title instead of a negative length.
    return title.left(std::max<qsizetype>(0, finder.position()));
}

QString CutLabel(const QString &label)
{
    if (label.size() <= kLabelLength)
        return label;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, label);
    // The cut is made one character before the limit, leaving room for the "…" appended below, so
    // the result is at most kLabelLength UTF-16 units long.
    finder.setPosition(kLabelLength - 1);
    if (!finder.isAtBoundary())
        finder.toPreviousBoundary();
    return label.left(std::max<qsizetype>(0, finder.position())) + QChar(0x2026);
}

bool ChartDefinitions::Load(const QString &path, QString *error)
{
    // Rows is emptied first, so any failure path returns with no definitions loaded.
    Rows.clear();
    // When refuseHeldFile returns true, Load stops and leaves the error text to it.
    if (kv::refuseHeldFile(path, error))
        return false;
    const QString name = QFileInfo(path).fileName();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("No se puede leer el archivo de gráficos %1: %2")
                     .arg(name, f.errorString());
        return false;
    }
    QXmlStreamReader r(&f);
    QString why;
    // Each outcome gets its own message naming only the file, not the full path. Damage also
    // carries the reason that readDefinitions found.
    switch (readDefinitions(r, Rows, &why)) {
    case ReadOutcome::Ok:
        return true;
    case ReadOutcome::Foreign:
        *error =
            QStringLiteral("El archivo %1 no es un archivo de gráficos del programa.").arg(name);
        break;
    case ReadOutcome::Newer:
        *error = QStringLiteral("El archivo de gráficos %1 es de una versión más reciente del "
                                "programa y no se puede abrir.")
                     .arg(name);
        break;
    case ReadOutcome::Damaged:
        *error = QStringLiteral("El archivo de gráficos %1 está dañado: %2").arg(name, why);
        break;
    }
    // Whatever the outcome, a failed load leaves Rows empty.
    Rows.clear();
    return false;
}

bool ChartDefinitions::Save(const QString &path, QString *error) const
{
    if (kv::refuseHeldFile(path, error))
        return false;
    const QString name = QFileInfo(path).fileName();
    auto fail = [&](const QString &why) {
        *error = QStringLiteral("No se puede guardar el archivo de gráficos %1: %2").arg(name, why);
        return false;
    };
    // A copy, so that cutting the titles does not change Rows. The cut titles are what gets
    // written and also what the read-back below compares against.
    std::vector<ChartDefinition> rows = Rows;
    for (ChartDefinition &d : rows)
        d.Titulo = CutTitle(d.Titulo);

    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeStartElement(kRoot);
    w.writeAttribute(QStringLiteral("version"), QString::number(kFileVersion));
    for (const ChartDefinition &d : rows) {
        w.writeStartElement(QStringLiteral("grafico"));
        w.writeAttribute(QStringLiteral("IdGrafico"), QString::number(d.IdGrafico));
        writeText(w, QStringLiteral("Titulo"), d.Titulo);
        writeText(w, QStringLiteral("SQL"), d.SQL);
        writeText(w, QStringLiteral("Chart"), QString::fromUtf8(d.Chart));
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndDocument();
    if (w.hasError())
        return fail(QStringLiteral("un texto no se puede escribir"));
    // What is written must read back as the same definitions before it replaces the old file:
    // a text that XML cannot hold (a lone half of a character, a control character) would
    // otherwise leave a file that no longer opens.
    {
        QXmlStreamReader r(out);
        std::vector<ChartDefinition> back;
        QString why;
        // The written bytes are parsed again with the same reader Load uses; an outcome other than
        // Ok, or a different row count, stops the save before the file is touched.
        if (readDefinitions(r, back, &why) != ReadOutcome::Ok || back.size() != rows.size())
            return fail(QStringLiteral("un texto de un gráfico no se puede escribir"));
        // Fields are compared row by row in order, and the first row that differs names its title
        // in the error.
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (back[i].IdGrafico != rows[i].IdGrafico || back[i].Titulo != rows[i].Titulo ||
                back[i].SQL != rows[i].SQL || back[i].Chart != rows[i].Chart)
                return fail(QStringLiteral("un texto del gráfico «%1» no se puede escribir")
                                .arg(rows[i].Titulo));
    }

    QString why;
    // The file on disk is written only after every check above has passed; writeWholeFile's
    // failure text becomes the reason shown.
    if (!kv::writeWholeFile(path, out, &why))
        return fail(why);
    return true;
}

const QString kReadCancelled =
    QStringLiteral("Se ha cancelado la lectura de los datos del gráfico");

namespace
{

const QString kRefused =
    QStringLiteral("La consulta del gráfico no es una única consulta de lectura (SELECT)");

// The functions a chart's query may call: SQLite's own functions of text, numbers, dates and
// aggregates, and the program's Spanish sorting and searching. Anything else (exporting the
// file, loading extensions) is refused.
bool chartFunction(const char *name)
{
    // The set is built once, on the first call. The names are lower case and the lookup
    // lower-cases its input, so "SUM" and "sum" both pass.
    static const QSet<QByteArray> allowed = [] {
        const QByteArray names =
            "abs avg char coalesce count cume_dist date datetime dense_rank first_value "
            "format glob group_concat hex ifnull iif instr julianday lag last_value lead "
            "length like likelihood likely lower ltrim max min nth_value ntile nullif "
            "octet_length percent_rank printf quote random rank replace round row_number "
            "rtrim sign soundex strftime string_agg substr substring sum time timediff total "
            "trim typeof unicode unixepoch unlikely upper current_date current_time "
            "current_timestamp acos asin atan atan2 ceil ceiling cos degrees exp floor ln log "
            "log10 log2 mod pi pow power radians sin sqrt tan trunc kvfold kvsearch kvinset "
            "kvsortkey";
        const QList<QByteArray> list = names.split(' ');
        return QSet<QByteArray>(list.begin(), list.end());
    }();
    // A null function name is refused.
    return name && allowed.contains(QByteArray(name).toLower());
}

// a and b are the authorizer's first two detail strings; they are used only to build the text of
// what was refused.
QString actionName(int action, const char *a, const char *b)
{
    switch (action) {
    case SQLITE_FUNCTION:
        return QStringLiteral("la función %1").arg(QString::fromUtf8(b));
    case SQLITE_PRAGMA:
        return QStringLiteral("PRAGMA %1").arg(QString::fromUtf8(a));
    case SQLITE_ATTACH:
        return QStringLiteral("ATTACH");
    case SQLITE_DETACH:
        return QStringLiteral("DETACH");
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
        return QStringLiteral("escribir en %1").arg(QString::fromUtf8(a));
    case SQLITE_TRANSACTION:
    case SQLITE_SAVEPOINT:
        return QStringLiteral("una transacción");
    default:
        return QStringLiteral("cambiar el archivo");
    }
}

} // namespace

ReadOnlyGuard::ReadOnlyGuard(kv::data::Connection &conn, ReadProgress progress)
    : m_db(conn.handle()), m_progress(std::move(progress))
{
    // Without an open handle the guard installs nothing, and its destructor does nothing either.
    if (!m_db)
        return;
    m_clock.start();
    // The authorizer is consulted while statements are prepared on this connection, for as long as
    // the guard lives.
    sqlite3_set_authorizer(m_db, &ReadOnlyGuard::authorize, this);
    if (m_progress)
        sqlite3_progress_handler(m_db, 1000, &ReadOnlyGuard::progress, this);
}

ReadOnlyGuard::~ReadOnlyGuard()
{
    if (!m_db)
        return;
    sqlite3_set_authorizer(m_db, nullptr, nullptr);
    if (m_progress)
        sqlite3_progress_handler(m_db, 0, nullptr, nullptr);
}

int ReadOnlyGuard::authorize(void *self, int action, const char *a, const char *b, const char *,
                             const char *)
{
    auto *guard = static_cast<ReadOnlyGuard *>(self);
    // SELECT, READ and RECURSIVE are allowed, and function calls only for listed names. Every
    // other action is denied.
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_RECURSIVE:
        return SQLITE_OK;
    case SQLITE_FUNCTION:
        if (chartFunction(b))
            return SQLITE_OK;
        break;
    default:
        break;
    }
    // The most recent denied action is stored so that the error text can say what was refused.
    guard->m_refused = actionName(action, a, b);
    return SQLITE_DENY;
}

int ReadOnlyGuard::progress(void *self)
{
    auto *guard = static_cast<ReadOnlyGuard *>(self);
    // Once cancelled, the handler keeps returning nonzero, so the running statement is interrupted
    // and the callback is not asked again.
    if (guard->m_cancelled)
        return 1;
    // The callback is asked a few dozen times a second at most.
    const qint64 now = guard->m_clock.elapsed();
    // Calls are throttled to one every 25 ms: after an ask at 100 ms, a call at 120 ms returns 0
    // without asking, and a call at 126 ms asks.
    if (now - guard->m_lastAsked < 25)
        return 0;
    guard->m_lastAsked = now;
    // A callback that returns false cancels the read.
    if (!guard->m_progress()) {
        guard->m_cancelled = true;
        return 1;
    }
    return 0;
}

QString QueryErrorText(const QString &engineText)
{
    // A denied function is named in the message; any other authorization failure gets the plain
    // refusal text.
    static const QRegularExpression function(
        QStringLiteral("^not authorized to use function: (\\S+)"));
    if (const auto m = function.match(engineText); m.hasMatch())
        return kRefused + QStringLiteral(": no se permite la función %1").arg(m.captured(1));
    if (engineText.startsWith(QLatin1String("not authorized")))
        return kRefused;
    // Known engine messages are matched in order and the first match wins. Where the text has %1,
    // the last captured group, cut by CutLabel, fills it in.
    const struct {
        const char *pattern;
        const char *text;
    } known[] = {
        {"^no such table: (\\S+)", "no existe la tabla «%1»"},
        {"^no such column: (\\S+)", "no existe la columna «%1»"},
        {"^no such function: (\\S+)", "no existe la función «%1»"},
        {"^no such module: (\\S+)", "no existe el módulo «%1»"},
        {"^ambiguous column name: (\\S+)", "el nombre de columna «%1» es ambiguo"},
        {"^near \"(.*)\": syntax error", "hay un error de sintaxis cerca de «%1»"},
        {"^(incomplete input)", "la consulta está incompleta"},
        {"^(unrecognized token): ", "la consulta tiene un símbolo desconocido"},
        {"^wrong number of arguments to function (\\S+)\\(\\)",
         "la función «%1» no tiene los argumentos que necesita"},
        {"^misuse of aggregate( function)?:? (\\S+)", "uso incorrecto de una función de suma"},
        {"^(interrupted)", "se ha interrumpido la consulta"},
    };
    const QString prefix = QStringLiteral("La consulta del gráfico no es válida: ");
    for (const auto &k : known) {
        const QRegularExpression re(QString::fromUtf8(k.pattern));
        const auto m = re.match(engineText);
        if (m.hasMatch()) {
            const QString text = QString::fromUtf8(k.text);
            // For example, "no such table: Ventas" becomes the prefix plus "no existe la tabla
            // «Ventas»". The aggregate entry has no %1, so its captures are ignored.
            return prefix + (text.contains(QLatin1String("%1"))
                                 ? text.arg(CutLabel(m.captured(m.lastCapturedIndex())))
                                 : text);
        }
    }
    // An unknown message gets a generic text; the engine's own wording travels separately in the
    // error's detail.
    return QStringLiteral("La consulta del gráfico no es válida");
}

QString CheckReadOnlySelect(kv::data::Connection &conn, const QString &sql, QString *detail)
{
    // A quick text check first: after leading whitespace the query must begin with SELECT or WITH,
    // so a query that starts with a comment is refused here.
    static const QRegularExpression startsWithSelect(QStringLiteral("^\\s*(SELECT|WITH)\\b"),
                                                     QRegularExpression::CaseInsensitiveOption);
    if (!startsWithSelect.match(sql).hasMatch())
        return kRefused;
    if (!conn.handle())
        return QStringLiteral("No hay ningún archivo abierto");
    // Prepared under the guard: a statement that would do anything but read is refused here.
    ReadOnlyGuard guard(conn);
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt *st = nullptr;
    const char *tail = nullptr;
    const int rc =
        sqlite3_prepare_v2(conn.handle(), text.constData(), int(text.size()), &st, &tail);
    if (rc != SQLITE_OK || !st) {
        const QString why = QString::fromUtf8(sqlite3_errmsg(conn.handle()));
        sqlite3_finalize(st);
        if (detail)
            *detail = why;
        // SQLITE_AUTH means the authorizer denied something, and the guard's Refused text says
        // what.
        if (rc == SQLITE_AUTH)
            return kRefused + QStringLiteral(": no se permite ") + guard.Refused();
        return QueryErrorText(why);
    }
    // Even a statement the authorizer allowed must also count as read-only to SQLite.
    const bool readOnly = sqlite3_stmt_readonly(st) != 0;
    sqlite3_finalize(st);
    if (!readOnly)
        return kRefused;
    // Nothing but blanks, semicolons and comments may follow the statement.
    sqlite3_stmt *second = nullptr;
    const char *end = text.constData() + text.size();
    // The remaining text is prepared piece by piece. Blanks, comments and semicolons give no
    // statement; any real second statement, or text that fails to parse, refuses the query. The
    // loop also stops when preparing consumed nothing.
    while (tail && tail < end) {
        const char *nextTail = nullptr;
        if (sqlite3_prepare_v2(conn.handle(), tail, int(end - tail), &second, &nextTail) !=
            SQLITE_OK) {
            sqlite3_finalize(second);
            return kRefused;
        }
        if (second) {
            sqlite3_finalize(second);
            return kRefused;
        }
        if (nextTail == tail)
            break;
        tail = nextTail;
    }
    // An empty text means the query is accepted.
    return {};
}

void ChartData::addRow(const QString &label, const std::vector<double> &values)
{
    // Once kMaxCategories labels exist, each further row is folded into the last one. With a limit
    // of 3 and labels A, B, C, adding D renames C to kOthersLabel, adds D's values to C's, and
    // sets groupedRows to 2, the rows now held in that category.
    if (labels.size() >= kMaxCategories) {
        // The last category becomes the sum of every row from it on.
        if (groupedRows == 0) {
            labels.back() = kOthersLabel;
            groupedRows = 1;
        }
        ++groupedRows;
        for (std::size_t i = 0; i < series.size(); ++i)
            series[i].values.back() += values.at(i);
        return;
    }
    labels << label;
    for (std::size_t i = 0; i < series.size(); ++i)
        series[i].values.push_back(values.at(i));
}

ChartData ChartData::grouped() const
{
    // Data within the limit, with nothing grouped, is returned as an unchanged copy.
    if (labels.size() <= kMaxCategories && groupedRows == 0)
        return *this;
    ChartData out;
    out.columns = columns;
    for (const ChartSeriesData &s : series)
        out.series.push_back({s.name, {}, s.money});
    // A series shorter than the labels counts 0 for its missing rows.
    std::vector<double> row(series.size());
    for (qsizetype r = 0; r < labels.size(); ++r) {
        for (std::size_t i = 0; i < series.size(); ++i)
            row[i] =
                std::size_t(r) < series[i].values.size() ? series[i].values[std::size_t(r)] : 0.0;
        out.addRow(labels[r], row);
    }
    // The incoming last category already held groupedRows rows, but addRow counted it as one, so
    // the other groupedRows - 1 are added here.
    if (groupedRows > 0) // rows this data had already added up in its last category
        out.groupedRows += groupedRows - 1;
    return out;
}

QString ChartData::groupedMessage() const
{
    if (groupedRows == 0)
        return {};
    // Total rows are labels.size() - 1 + groupedRows, and the shown rows are labels.size() - 1.
    // With 3 labels and groupedRows 5, the message says 7 rows, 2 shown, and the rest summed.
    return QStringLiteral("El gráfico tiene %1 filas: se muestran las %2 primeras y las demás "
                          "se suman en «%3»")
        .arg(groupedInteger(labels.size() - 1 + groupedRows), groupedInteger(labels.size() - 1),
             kOthersLabel);
}

ChartData ReadChartData(kv::data::Connection &conn, const QString &sql,
                        const QStringList &moneyColumns, const ReadProgress &progress)
{
    QString engineText;
    // A refused query throws with the engine's text kept as the error's detail.
    const QString refused = CheckReadOnlySelect(conn, sql, &engineText);
    if (!refused.isEmpty())
        throw kv::data::DataError(refused, engineText);

    // Money columns of the tables the query names.
    QSet<QString> tableMoney;
    // Each identifier in the query text is gathered in lower case. Any table whose name appears
    // among them, even inside a string literal, contributes its CURRENCY columns.
    static const QRegularExpression word(QStringLiteral("[A-Za-z_][A-Za-z0-9_]*"));
    QSet<QString> words;
    for (auto it = word.globalMatch(sql); it.hasNext();)
        words.insert(it.next().captured(0).toLower());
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
                    tableMoney.insert(cols.toText(name).toLower());
        }
    }

    // The definition's statement is prepared and run under the guard: it reads or it fails.
    ReadOnlyGuard guard(conn, progress);
    ChartData data;
    try {
        kv::data::Query q(conn, sql);
        const int n = q.columnCount();
        for (int c = 0; c < n; ++c)
            data.columns << q.columnName(c);
        // Column 0 gives the labels and each later column a series. A series holds money when its
        // declared type is CURRENCY, when moneyColumns names it, or when a CURRENCY column of a
        // named table has its name.
        for (int c = 1; c < n; ++c) {
            ChartSeriesData s;
            s.name = data.columns[c];
            s.money =
                q.declaredType(c).compare(QLatin1String("CURRENCY"), Qt::CaseInsensitive) == 0 ||
                moneyColumns.contains(s.name, Qt::CaseInsensitive) ||
                tableMoney.contains(s.name.toLower());
            data.series.push_back(std::move(s));
        }
        std::vector<double> values(data.series.size());
        while (q.next()) {
            QString label = QStringLiteral(""); // a NULL label is an empty one, still a category
            if (n > 0 && !q.isNull(0)) {
                const QVariant v = q.value(0);
                label = v.toString();
                // Dates stored as ISO text read as Spanish dates.
                const QDate d = v.typeId() == QMetaType::QString && label.size() >= 10
                                    ? QDate::fromString(label.left(10), Qt::ISODate)
                                    : QDate();
                if (d.isValid())
                    label = d.toString(QStringLiteral("dd/MM/yyyy"));
            }
            for (int c = 1; c < n; ++c) {
                // NULL reads as 0. Money columns are divided by 10000, so a stored 12345000
                // becomes 1234.5 units.
                const double v = q.isNull(c) ? 0.0 : q.value(c).toDouble();
                values[std::size_t(c - 1)] =
                    data.series[std::size_t(c - 1)].money ? v / 10000.0 : v;
            }
            data.addRow(label, values);
        }
    } catch (const kv::data::DataError &e) {
        // Cancelling is checked first, because an interrupted read surfaces as an ordinary error.
        if (guard.Cancelled())
            throw kv::data::DataError(kReadCancelled, {}, e.code());
        // The low byte is the primary result code, so extended codes of the same family are
        // matched too.
        if ((e.code() & 0xff) == SQLITE_AUTH)
            throw kv::data::DataError(kRefused + QStringLiteral(": no se permite ") +
                                          guard.Refused(),
                                      e.detail(), e.code());
        // A failure while the rows are read: the engine's text comes first in the detail.
        if ((e.code() & 0xff) == SQLITE_ERROR && !e.detail().isEmpty())
            throw kv::data::DataError(QueryErrorText(e.detail()), e.detail(), e.code());
        // Any other error is rethrown unchanged.
        throw;
    }
    // Infinite or oversized values reject the whole chart after reading, instead of drawing it in
    // part.
    const QString undrawable = UndrawableValues(data);
    if (!undrawable.isEmpty())
        throw kv::data::DataError(undrawable);
    return data;
}

QString UndrawableValues(const ChartData &data)
{
    // The first offending value is reported, with its row counted from 1. NaN passes both tests
    // and is simply not drawn.
    for (const ChartSeriesData &s : data.series)
        for (std::size_t r = 0; r < s.values.size(); ++r) {
            const double v = s.values[r];
            // A missing or non-numeric value is no value (NaN): it is simply not drawn.
            if (std::isinf(v))
                return QStringLiteral("El gráfico no se puede dibujar: la columna «%1» tiene un "
                                      "valor infinito en la fila %2")
                    .arg(CutLabel(s.name))
                    .arg(r + 1);
            if (std::abs(v) > kMaxChartValue)
                return QStringLiteral("El gráfico no se puede dibujar: la columna «%1» tiene en la "
                                      "fila %2 un valor demasiado grande (%3)")
                    .arg(CutLabel(s.name))
                    .arg(r + 1)
                    .arg(QString::number(v, 'g', 3).replace(u'.', u','));
        }
    return {};
}

QString NumberAxisLabel(double value)
{
    // Fractional values below 1e12 keep up to two decimals; everything else is rounded to a whole
    // number. For example, 1234.5 gives "1.234,5" and -0.25 gives "-0,25".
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
    // Money is always shown in whole units followed by the euro sign.
    return wholeLabel(units) + QStringLiteral(" €");
}

// The range always includes 0, and the step is 1, 2, 2.5, 5 or 10 times a power of ten, but never
// below minStep. For 0 to 1234 with 5 ticks wanted, rough is 246.8, mag is 100, the step is 250,
// and the ticks are 0, 250, …, 1250.
std::vector<double> NiceTicks(double minValue, double maxValue, int wanted, double minStep)
{
    const double lo = std::min(0.0, minValue);
    const double hi = std::max(0.0, maxValue);
    // Infinite bounds, or a span that overflows, give no ticks at all.
    if (!std::isfinite(lo) || !std::isfinite(hi) || !std::isfinite(hi - lo))
        return {}; // no round ticks cover it
    double span = hi - lo;
    // When every value is 0, a span of 1 still gives an axis.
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
    // Only files missing from chartsFolder are copied, so a file already there is never replaced.
    for (const QString &name : source.entryList({QStringLiteral("*.xml")}, QDir::Files)) {
        const QString target = chartsFolder + name;
        if (QFile::exists(target))
            continue;
        if (!QFile::copy(source.filePath(name), target)) {
            *error = QStringLiteral("No se puede copiar el archivo de gráficos %1").arg(name);
            return false;
        }
        // The copy is left writable by its owner and readable by others; the result of this call
        // is not checked.
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                          QFile::ReadOther);
    }
    return true;
}

} // namespace kv::charts
