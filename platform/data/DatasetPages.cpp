// Reading a table in pages: the rowids of the visible rows in order, rows fetched by rowid a
// page at a time, conditions, locates, lookups and aggregates asked of the file.
#include "platform/data/Dataset.h"

#include "platform/core/Money.h"

#include "platform/data/SortKey.h"

#include <QElapsedTimer>
#include <QSet>
#include <algorithm>
#include <deque>
#include <limits>
#include <sqlcipher/sqlite3.h>
#include <string_view>
#include <unordered_map>

namespace kv::data
{

namespace
{

const QString kRowidColumn = QStringLiteral("__kv_rowid");

// Rows of a table are fetched by rowid in pages of this many; at most kMaxPages pages are held.
constexpr int kPageRows = 128;
constexpr std::size_t kMaxPages = 32;
// Rows read by key for lookups, held until something is written to the file.
constexpr int kMaxLookupRows = 1024;
// A reading in rowid order that is not done within kFirstReadingMs goes on in slices of rowids,
// each meant to take about kSliceMs, for at most kTurnMs at a time while the program is idle.
constexpr qint64 kSliceMs = 4;
constexpr qint64 kTurnMs = 12;
constexpr qint64 kFirstSpan = 16384;
constexpr qint64 kMinSpan = 1024;
constexpr qint64 kMaxSpan = 1 << 20;
// A reading along an index: entries of the index per slice.
constexpr qint64 kFirstSortedSpan = 2048;
constexpr qint64 kMinSortedSpan = 256;
constexpr qint64 kMaxSortedSpan = 1 << 16;
// A reading along a kept order: rowids looked at by one statement, as many as the engine takes
// as parameters (999) less room for the list's own.
constexpr int kRankedRows = 960;

Dataset::ReadingPace &pace()
{
    static Dataset::ReadingPace p;
    return p;
}

// Interrupts the statements run while it lives once its time is up.
class TimeBox
{
public:
    TimeBox(sqlite3 *db, qint64 ms) : m_db(db), m_ms(ms)
    {
        m_timer.start();
        if (m_db)
            sqlite3_progress_handler(m_db, 1000, &TimeBox::check, this);
    }
    ~TimeBox()
    {
        if (m_db)
            sqlite3_progress_handler(m_db, 0, nullptr, nullptr);
    }
    TimeBox(const TimeBox &) = delete;
    TimeBox &operator=(const TimeBox &) = delete;
    bool expired() const { return m_expired; }

private:
    static int check(void *self)
    {
        auto *box = static_cast<TimeBox *>(self);
        box->m_expired = box->m_timer.elapsed() >= box->m_ms;
        return box->m_expired ? 1 : 0;
    }
    sqlite3 *m_db;
    qint64 m_ms;
    QElapsedTimer m_timer;
    bool m_expired = false;
};

// Steps through the rows of a statement that gives rowids, with the running totals' columns from
// column first on: listed(q) takes the row (and says whether it is listed), and the totals of
// the rows listed are added up. Returns how many rows came.
template <class Listed>
qint64 readKeyRows(Query &q, int first, std::vector<qint64> &totals, Listed listed)
{
    const int n = int(totals.size());
    qint64 rows = 0;
    while (q.next()) {
        ++rows;
        if (!listed(q))
            continue;
        for (int t = 0; t < n; ++t)
            kv::Money::addToTotal(totals[std::size_t(t)], q.toInt64(t + first));
    }
    return rows;
}

// The rowids a statement gives (rowid first, then the running totals' columns), every one.
void readRowids(Query &q, std::vector<qint64> &keys, std::vector<qint64> &totals)
{
    readKeyRows(q, 1, totals, [&](const Query &row) {
        keys.push_back(row.toInt64(0));
        return true;
    });
}

// The same into a set, for rows whose order is known already.
void readKeySet(Query &q, QSet<qint64> &keys, std::vector<qint64> &totals)
{
    readKeyRows(q, 1, totals, [&](const Query &row) {
        keys.insert(row.toInt64(0));
        return true;
    });
}

// Reads the keys a statement gives (rowid first, then the running totals' columns) until
// ms have passed. Returns false when the time ran out first; keys and totals then hold what was
// read.
bool readKeysWithin(Connection &conn, qint64 ms, const QString &sql, const QVariantList &params,
                    std::vector<qint64> &keys, std::vector<qint64> &totals,
                    std::size_t most = std::numeric_limits<std::size_t>::max())
{
    TimeBox box(conn.handle(), ms);
    try {
        Query q(conn, sql, params);
        const std::size_t n = totals.size();
        while (keys.size() < most && q.next()) {
            keys.push_back(q.toInt64(0));
            for (std::size_t t = 0; t < n; ++t)
                kv::Money::addToTotal(totals[t], q.toInt64(int(t) + 1));
        }
        if (keys.size() >= most)
            return false; // the rest in slices
    } catch (const DataError &e) {
        if (!box.expired() || (e.code() & 0xff) != SQLITE_INTERRUPT)
            throw;
        return false;
    }
    return true;
}

// A LIKE pattern that matches text literally.
QString likeLiteral(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\'))
            out.append(QLatin1Char('\\'));
        out.append(c);
    }
    return out;
}

bool matches(const Field &f, const QVariant &typed, const QVariant &wanted, LocateOptions options)
{
    const bool wantNull = !wanted.isValid() || wanted.isNull();
    const bool isNull = !typed.isValid() || typed.isNull();
    if (wantNull || isNull)
        return wantNull && isNull;
    if (f.type() == FieldType::Text || f.type() == FieldType::Memo ||
        (f.type() == FieldType::Unknown && typed.metaType().id() == QMetaType::QString)) {
        const QString have = typed.toString();
        const QString want = wanted.toString();
        const Qt::CaseSensitivity cs =
            (options & LocateCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
        if (options & LocatePartialKey)
            return have.startsWith(want, cs);
        return have.compare(want, cs) == 0;
    }
    QVariant conv;
    try {
        conv = f.convert(wanted);
    } catch (const DataError &) {
        return false;
    }
    return toStorage(typed) == toStorage(conv);
}

// The texts a lookup list shows, by key, as type-to-find compares them: those of the last list
// asked, while it and the file stay as they were (letters typed one after another ask the same
// list again).
struct LookupTexts {
    const Dataset *list = nullptr;
    QString keyField, resultField;
    Connection::TableStamp stamp;
    quint64 generation = 0;
    bool numbers = true; // every key a number (or empty)
    std::vector<std::pair<qint64, QString>> rows;
    qint64 next = 0; // read a part at a time: the rowid read last
    bool complete = false;
};

LookupTexts &lookupTexts()
{
    static LookupTexts texts;
    return texts;
}

// The distinct texts of an indexed column of a large table as type-to-find compares them, each
// with the value it stands for: those of the last column asked, while its table stays as it was.
// A few hundred texts (a month's description on thousands of due items) name the rows that
// begin so, each found along the index.
struct ColumnTexts {
    const Dataset *list = nullptr;
    QString column;
    Connection::TableStamp stamp;
    bool usable = false;
    std::vector<std::pair<QString, QVariant>> rows;
};

ColumnTexts &columnTexts()
{
    static ColumnTexts texts;
    return texts;
}

} // namespace

void forgetLookupTexts(const Dataset *list)
{
    if (lookupTexts().list == list)
        lookupTexts() = LookupTexts();
    if (columnTexts().list == list)
        columnTexts() = ColumnTexts();
}

Dataset::ReadingChoice Dataset::chooseReading() const
{
    ReadingChoice c;
    if (m_filter) {
        c.plan = ReadingPlan::Callback;
        return c;
    }
    const bool search = !m_sqlFilter.isEmpty();
    if (m_orderBy.trimmed().isEmpty()) {
        // Read again without a search while nothing was written to the table (coming back to
        // the list): as the last reading found it.
        c.kept = search ? nullptr : keptOrderKeys();
        c.plan = c.kept ? ReadingPlan::KeptOrder : ReadingPlan::Added;
        return c;
    }
    c.kept = keptOrderKeys();
    if (search && c.kept) {
        // Along the order kept from the reading without the search, rather than ordering every
        // row again at each keystroke or walking an index with a row at each entry.
        c.plan = qint64(c.kept->size()) >= pace().rankedFrom ? ReadingPlan::KeptRanked
                                                             : ReadingPlan::KeptSearch;
        return c;
    }
    const bool oneColumn = orderedByOneColumn(&c.column, &c.descending, &c.text);
    const bool indexed = oneColumn && indexBeginsWith(c.column, &c.alone);
    if (indexed && c.alone && !c.text) {
        // A column alone in an index gives its rows that tie in the order they were added.
        c.plan = ReadingPlan::IndexSlices;
        return c;
    }
    const bool large = oneColumn && largeTable();
    if (indexed && !search && !c.kept && large) {
        c.plan = ReadingPlan::IndexGroups;
        return c;
    }
    if (!search && c.kept)
        c.plan = ReadingPlan::KeptOrder;
    else if (oneColumn && c.text && large)
        c.plan = ReadingPlan::TextGroups;
    else
        c.plan = ReadingPlan::Whole;
    return c;
}

void Dataset::readKeys()
{
    if (m_fields.empty() || !m_fieldsBuilt) {
        Query shape(*m_conn, QStringLiteral("SELECT rowid AS %1, * FROM %2 LIMIT 0")
                                 .arg(kRowidColumn, quoteIdentifier(m_table)));
        buildFields(shape);
        m_fieldsBuilt = true;
    }
    stopReading();
    m_rereadPending = false; // this reading is the one that was due
    m_totals.assign(std::size_t(m_totalColumns.size()), 0);
    m_totalsValid = !m_filter;
    beginNewReading();
    // The table as the reading finds it when it starts: what it keeps is trusted from here on.
    m_reading.stamp = m_conn->stamp(m_table);
    if (m_orderKeys && !keptOrderKeys())
        m_orderKeys.reset(); // written since, or kept for other conditions: let go
    ReadingChoice c = chooseReading();
    m_reading.plan = c.plan;
    switch (c.plan) {
    case ReadingPlan::Added:
        startKeyReading();
        break;
    case ReadingPlan::KeptSearch:
        if (!m_textMatch || !matchAlongKeptOrder(c.kept))
            readAlongKeptOrder(*c.kept);
        break;
    case ReadingPlan::KeptRanked:
        startRankedReading(std::move(c.kept));
        break;
    case ReadingPlan::IndexSlices:
        startSortedReading(c.column, c.descending);
        break;
    case ReadingPlan::IndexGroups:
        if (startIndexGroupReading(c.column, c.descending, c.text, c.alone))
            break;
        // Too many distinct values: ordered otherwise.
        m_reading.plan = c.text ? ReadingPlan::TextGroups : ReadingPlan::Whole;
        readOrdered(c);
        break;
    case ReadingPlan::KeptOrder:
        // The list without a search as its last reading found it, nothing having been written
        // to its table since: a search emptied, another search field chosen.
        appendKeys(*c.kept, m_orderKeysTotals);
        break;
    case ReadingPlan::TextGroups:
    case ReadingPlan::Whole:
        readOrdered(c);
        break;
    case ReadingPlan::Callback:
        readByCallback();
        break;
    }
    if (!m_reading.active)
        finishReading();
}

void Dataset::readOrdered(const ReadingChoice &c)
{
    std::vector<qint64> keys;
    if (m_reading.plan == ReadingPlan::TextGroups &&
        readByTextGroups(c.column, c.descending, keys)) {
        appendKeys(keys, {});
        return;
    }
    m_reading.plan = ReadingPlan::Whole;
    keys.clear();
    std::vector<qint64> totals(m_totals.size(), 0);
    Query q(*m_conn, keysFrom() + conditionSql() + orderSql(), conditionParams());
    readRowids(q, keys, totals);
    appendKeys(keys, totals);
}

void Dataset::readByCallback()
{
    // The callback decides row by row: each row is read once and only its rowid is kept.
    Query q(*m_conn, selectSql(), conditionParams());
    const int columns = q.columnCount();
    std::vector<QVariant> values;
    std::vector<qint64> keys;
    while (q.next()) {
        values.assign(std::size_t(m_storageSize), QVariant());
        for (int c = 0; c < columns && c < m_storageSize; ++c)
            values[std::size_t(c)] = q.value(c);
        computeRow(values);
        if (m_filter(RecordView(*this, values)))
            keys.push_back(rowIdOf(values));
    }
    appendKeys(keys, {});
}

void Dataset::finishReading()
{
    KeyReading &r = m_reading;
    if (std::exchange(r.finished, true))
        return;
    if (r.written || !m_conn->unchangedSince(r.stamp, m_table)) {
        // Written while it was read in slices: what came may miss a row or hold one where it
        // no longer goes. Nothing of it is kept, and the list is read again once idle.
        readAgainWhenIdle();
        return;
    }
    switch (r.plan) {
    case ReadingPlan::Added:
    case ReadingPlan::IndexSlices:
    case ReadingPlan::IndexGroups:
    case ReadingPlan::TextGroups:
    case ReadingPlan::Whole:
        // The list in its order whole, without a search: kept for the searches to come.
        if (m_sqlFilter.isEmpty() && r.keepOrder)
            keepOrderKeys(m_keys);
        break;
    default:
        break;
    }
}

void Dataset::noteWritten()
{
    m_reading.written = true;
    m_totalsValid = false;
    rememberListed();
}

void Dataset::rememberListed()
{
    KeyReading &r = m_reading;
    // Along an index a row moved on in the order may come again: the rows listed are
    // remembered from here on.
    if (!r.remember && (r.plan == ReadingPlan::IndexSlices || r.plan == ReadingPlan::IndexGroups)) {
        r.remember = true;
        r.seen = QSet<qint64>(m_keys.begin(), m_keys.end());
    }
}

bool Dataset::readingUnwritten() const
{
    return m_paged && m_reading.active && !m_reading.written &&
           m_conn->unchangedSince(m_reading.stamp, m_table);
}

void Dataset::wroteWhileReading(bool unwritten)
{
    KeyReading &r = m_reading;
    if (!m_paged || !r.active)
        return;
    // The list holds its own write already: the reading goes on, remembering the rows listed,
    // and its order is not kept (the row written stands where it stood).
    rememberListed();
    r.keepOrder = false;
    if (unwritten)
        r.stamp = m_conn->stamp(m_table);
}

void Dataset::readAgainWhenIdle()
{
    if (m_rereadPending)
        return;
    m_rereadPending = true;
    QTimer::singleShot(0, this, [this] {
        if (!std::exchange(m_rereadPending, false) || !isActive() || m_rowsPending)
            return;
        if (isEditing()) {
            m_followMissed = true; // once the row is posted or cancelled
            return;
        }
        try {
            requery();
        } catch (const DataError &) {
            // The rows stay as they were; the next reading tells what is wrong with the file.
        }
    });
}

void Dataset::setReadingPace(const ReadingPace &p)
{
    pace() = p;
}

QString Dataset::totalsSelect() const
{
    QString out;
    for (const QString &c : m_totalColumns)
        out += QStringLiteral(", COALESCE(%1, 0)").arg(quoteIdentifier(c));
    return out;
}

QString Dataset::keysFrom() const
{
    return QStringLiteral("SELECT rowid%1 FROM %2").arg(totalsSelect(), quoteIdentifier(m_table));
}

bool Dataset::readWholeInTime(const QString &sql, bool keepPart, std::size_t most)
{
    std::vector<qint64> keys;
    std::vector<qint64> totals(m_totals.size(), 0);
    const bool done =
        readKeysWithin(*m_conn, pace().firstMs, sql, conditionParams(), keys, totals, most);
    if (done || keepPart)
        appendKeys(keys, totals);
    return done;
}

void Dataset::startKeyReading()
{
    // In the order the rows were added: what comes within a few milliseconds now, the rest in
    // slices of rowids.
    KeyReading &r = m_reading;
    r.span = pace().span > 0 ? pace().span : kFirstSpan;
    // The slices read the table itself by rowid ranges, never an index that would make each
    // slice go through all the rows of a condition.
    const QString from = keysFrom() + QStringLiteral(" NOT INDEXED");
    r.slice = from + whereAnd(QStringLiteral("rowid > ? AND rowid <= ? ORDER BY rowid"));
    r.tail = from + whereAnd(QStringLiteral("rowid > ? ORDER BY rowid"));
    r.end = maxRowid();
    if (conditionTerms().isEmpty() && r.end > 0 && r.end < (qint64(1) << 26)) {
        // Every row of the table: room for them at once rather than growing by doubling.
        m_keys.reserve(std::size_t(r.end));
        m_view.reserve(std::size_t(r.end));
    }
    // A search needs only its first screenfuls at once: the rest come while the program waits.
    constexpr std::size_t kFirstSearchRows = 2048;
    r.active = !readWholeInTime(
        keysFrom() + conditionSql() + QStringLiteral(" ORDER BY rowid"), true,
        m_sqlFilter.isEmpty() ? std::numeric_limits<std::size_t>::max() : kFirstSearchRows);
    if (r.active)
        readLater();
}

void Dataset::beginNewReading()
{
    m_all.clear();
    m_keys.clear();
    m_view.clear();
    m_loadedRows = 0;
    m_loadedPages.clear();
    m_boundMaster = m_master ? masterValue() : QVariant();
    ++m_generation;
}

void Dataset::readFirstSlices()
{
    // The first rows at once, the rest once the program is idle.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < pace().firstMs && readSlice()) {
    }
    if (m_reading.active && m_reading.plan == ReadingPlan::KeptRanked)
        startSweep();
    if (m_reading.active)
        readLater();
}

void Dataset::startSweep()
{
    KeyReading &r = m_reading;
    const qint64 end = maxRowid();
    // A table whose rowids are far apart is left to the kept order's slices.
    if (end <= 0 || end > qint64(4) * qint64(r.order->size()) + 1024)
        return;
    r.sweep = true;
    r.sweepLast = 0;
    r.sweepEnd = end;
    r.sweepSpan = pace().span > 0 ? pace().span : kFirstSpan;
    r.swept.assign(std::size_t(end) + 1, false);
    // The rows placed already are counted in the totals: the sweep passes them by.
    r.placed.assign(std::size_t(end) + 1, false);
    for (std::size_t i = 0; i < r.next; ++i)
        if (const qint64 rowid = (*r.order)[i]; rowid >= 0 && rowid <= end)
            r.placed[std::size_t(rowid)] = true;
    r.slice = keysFrom() + QStringLiteral(" NOT INDEXED") +
              whereAnd(QStringLiteral("rowid > ? AND rowid <= ?"));
}

bool Dataset::readSweepSlice()
{
    KeyReading &r = m_reading;
    if (r.sweepLast >= r.sweepEnd) {
        // Swept whole: the rows marked, in the kept order, so many at a time, so that the
        // window answers between the parts of a million rows.
        constexpr std::size_t kPlacedRows = 1 << 17;
        const std::vector<qint64> &order = *r.order;
        const std::size_t end = std::min(order.size(), r.next + kPlacedRows);
        std::vector<qint64> keys;
        for (std::size_t i = r.next; i < end; ++i) {
            const qint64 rowid = order[i];
            if (rowid >= 0 && rowid <= r.sweepEnd && r.swept[std::size_t(rowid)])
                keys.push_back(rowid);
        }
        r.next = end;
        if (end == order.size()) {
            r.active = false;
            r.swept = {};
            r.placed = {};
        }
        appendKeys(keys, {});
        return r.active;
    }
    QVariantList params = r.params;
    params << r.sweepLast << r.sweepLast + r.sweepSpan;
    std::vector<qint64> totals(m_totals.size(), 0);
    QElapsedTimer timer;
    timer.start();
    {
        Query q(*m_conn, r.slice, params);
        readKeyRows(q, 1, totals, [&](const Query &row) {
            const qint64 rowid = row.toInt64(0);
            if (rowid < 0 || rowid > r.sweepEnd || r.placed[std::size_t(rowid)])
                return false;
            r.swept[std::size_t(rowid)] = true;
            return true;
        });
    }
    const qint64 ms = std::max<qint64>(timer.elapsed(), 1);
    r.sweepLast += r.sweepSpan;
    if (pace().span == 0)
        r.sweepSpan = std::clamp(r.sweepSpan * kSliceMs / ms, kMinSpan, kMaxSpan);
    appendKeys({}, totals);
    return true;
}

void Dataset::readLater()
{
    if (!m_readTimer) {
        m_readTimer = new QTimer(this);
        m_readTimer->setSingleShot(true);
        m_readTimer->setInterval(0);
        connect(m_readTimer, &QTimer::timeout, this, &Dataset::readInBackground);
    }
    m_readTimer->start();
}

bool Dataset::orderedByOneColumn(QString *column, bool *descending, bool *text) const
{
    QString name = m_orderBy.trimmed();
    if (m_table.isEmpty() || name.isEmpty() || name.contains(QLatin1Char(',')) ||
        name.contains(QLatin1Char('.')))
        return false;
    *descending = name.endsWith(QLatin1String(" DESC"), Qt::CaseInsensitive);
    if (*descending)
        name = name.chopped(5).trimmed();
    else if (name.endsWith(QLatin1String(" ASC"), Qt::CaseInsensitive))
        name = name.chopped(4).trimmed();
    if (name.contains(QLatin1Char(' ')))
        return false;
    const Field *f = findField(name);
    if (!f || f->m_kind != FieldKind::Data || f->m_type == FieldType::Unknown)
        return false;
    *column = f->m_name;
    *text = f->m_type == FieldType::Text || f->m_type == FieldType::Memo;
    return true;
}

bool Dataset::indexBeginsWith(const QString &column, bool *alone) const
{
    QStringList indexes;
    {
        Query q(*m_conn, QStringLiteral("PRAGMA index_list(%1)").arg(quoteIdentifier(m_table)));
        const int nameColumn = q.columnIndex(QStringLiteral("name"));
        const int partialColumn = q.columnIndex(QStringLiteral("partial"));
        while (q.next())
            if (nameColumn >= 0 && (partialColumn < 0 || q.toInt64(partialColumn) == 0))
                indexes << q.value(nameColumn).toString();
    }
    bool found = false;
    for (const QString &index : indexes) {
        // The index's columns, then the rowid and its own entries (key 0).
        Query q(*m_conn, QStringLiteral("PRAGMA index_xinfo(%1)").arg(quoteIdentifier(index)));
        const int nameColumn = q.columnIndex(QStringLiteral("name"));
        const int collColumn = q.columnIndex(QStringLiteral("coll"));
        const int keyColumn = q.columnIndex(QStringLiteral("key"));
        if (nameColumn < 0 || !q.next() ||
            q.value(nameColumn).toString().compare(column, Qt::CaseInsensitive) != 0 ||
            (collColumn >= 0 && q.value(collColumn).toString().compare(
                                    QLatin1String("BINARY"), Qt::CaseInsensitive) != 0))
            continue;
        found = true;
        const bool more = q.next() && keyColumn >= 0 && q.toInt64(keyColumn) != 0;
        if (!more) {
            if (alone)
                *alone = true;
            return true;
        }
    }
    if (alone)
        *alone = false;
    return found;
}

bool Dataset::largeTable() const
{
    return maxRowid() >= pace().bucketsFrom;
}

qint64 Dataset::maxRowid() const
{
    return m_conn->scalar(QStringLiteral("SELECT MAX(rowid) FROM %1").arg(quoteIdentifier(m_table)))
        .toLongLong();
}

bool Dataset::textsUnchangedSince(const Connection::TableStamp &stamp,
                                  const QString &resultField) const
{
    const Field *shown = findField(resultField);
    if (shown && shown->m_kind != FieldKind::Lookup)
        return m_conn->unchangedSince(stamp, m_table);
    return stamp.changes == m_conn->changeCount() && stamp.epoch == m_conn->epoch();
}

void Dataset::startSortedReading(const QString &column, bool descending)
{
    KeyReading &r = m_reading;
    if (readWholeInTime(keysFrom() + conditionSql() + orderSql(), false))
        return;
    // Then along the column's index, each slice so many entries whether they are listed or not,
    // going on from the last entry read (its value, then its rowid). Rows that tie are in the
    // order they were added also when the order is descending: the index gives each value's
    // rows by rowid, then the next value down.
    const QString col = quoteIdentifier(column);
    const QString from = QStringLiteral("SELECT rowid, %1, (%2)%3 FROM %4 WHERE ")
                             .arg(col, listedTerm(), totalsSelect(), quoteIdentifier(m_table));
    const QString dir = descending ? QStringLiteral(" DESC") : QString();
    r.descending = descending;
    r.phase = descending ? KeyReading::First : KeyReading::Nulls;
    r.active = true;
    r.params = conditionParams();
    r.span = pace().span > 0 ? pace().span : kFirstSortedSpan;
    r.statements[KeyReading::Nulls] =
        from + col + QStringLiteral(" IS NULL AND rowid > ? ORDER BY rowid LIMIT ?");
    r.statements[KeyReading::First] =
        from + col + QStringLiteral(" IS NOT NULL ORDER BY %1%2, rowid LIMIT ?").arg(col, dir);
    r.statements[KeyReading::After] =
        from + QStringLiteral("(%1, rowid) > (?, ?) ORDER BY %1, rowid LIMIT ?").arg(col);
    r.statements[KeyReading::Ties] =
        from + col + QStringLiteral(" = ? AND rowid > ? ORDER BY rowid LIMIT ?");
    r.statements[KeyReading::Below] =
        from + col + QStringLiteral(" < ? ORDER BY %1 DESC, rowid LIMIT ?").arg(col);
    readFirstSlices();
}

qint64 Dataset::readIndexEntries(Query &q, bool keepValue, std::vector<qint64> &keys,
                                 std::vector<qint64> &totals)
{
    KeyReading &r = m_reading;
    return readKeyRows(q, 3, totals, [&](const Query &entry) {
        r.last = entry.toInt64(0);
        if (keepValue)
            r.lastValue = entry.value(1);
        if (entry.toInt64(2) == 0)
            return false;
        // A row moved on in the order by a write since the reading began is listed once.
        if (r.remember) {
            if (r.seen.contains(r.last))
                return false;
            r.seen.insert(r.last);
        }
        keys.push_back(r.last);
        return true;
    });
}
bool Dataset::readSortedSlice()
{
    KeyReading &r = m_reading;
    QVariantList params = r.params;
    switch (r.phase) {
    case KeyReading::Nulls:
        params << r.last;
        break;
    case KeyReading::After:
    case KeyReading::Ties:
        params << r.lastValue << r.last;
        break;
    case KeyReading::Below:
        params << r.lastValue;
        break;
    default:
        break;
    }
    params << r.span;
    std::vector<qint64> keys;
    std::vector<qint64> totals(m_totals.size(), 0);
    qint64 entries = 0;
    QElapsedTimer timer;
    timer.start();
    {
        Query q(*m_conn, r.statements[r.phase], params);
        entries = readIndexEntries(q, r.phase != KeyReading::Nulls, keys, totals);
    }
    const qint64 ms = std::max<qint64>(timer.elapsed(), 1);
    const bool full = entries >= r.span;
    switch (r.phase) {
    case KeyReading::Nulls:
        if (!full && r.descending)
            r.active = false;
        else if (!full)
            r.phase = KeyReading::First;
        break;
    case KeyReading::First:
    case KeyReading::Below:
        if (full) {
            r.phase = r.descending ? KeyReading::Ties : KeyReading::After;
        } else if (r.descending) {
            r.phase = KeyReading::Nulls; // last in a descending order
            r.last = 0;
        } else {
            r.active = false;
        }
        break;
    case KeyReading::Ties:
        if (!full)
            r.phase = KeyReading::Below;
        break;
    default:
        r.active = full;
        break;
    }
    if (pace().span == 0)
        r.span = std::clamp(r.span * kSliceMs / ms, kMinSortedSpan, kMaxSortedSpan);
    appendKeys(keys, totals);
    return r.active;
}

QString Dataset::orderKeysSignature() const
{
    QString s = m_table + QChar(0x1f) + conditionSql(false) + QChar(0x1f) + orderSql() +
                QChar(0x1f) + m_totalColumns.join(QLatin1Char(','));
    for (const QVariant &v : conditionParams(false))
        s += QChar(0x1f) + QString::fromLatin1(v.typeName()) + QChar(0x1e) + v.toString();
    return s;
}

void Dataset::keepOrderKeys(const std::vector<qint64> &keys)
{
    if (qint64(keys.size()) < pace().keptFrom) {
        m_orderKeys.reset();
        return;
    }
    m_orderKeys = std::make_shared<const std::vector<qint64>>(keys);
    m_orderKeysTotals = m_totals;
    m_orderKeysSignature = orderKeysSignature();
    // As the table was when the reading began: a write while it went on leaves it untrusted.
    m_orderKeysStamp = m_reading.stamp;
}

void Dataset::forgetKeptReadings() const
{
    auto *self = const_cast<Dataset *>(this);
    self->m_orderKeys.reset();
    self->m_orderKeysSignature.clear();
    self->m_searchKeys = SearchKeys();
    m_lookupRows.clear();
    m_lookupChanges = -1;
}

std::shared_ptr<const std::vector<qint64>> Dataset::keptOrderKeys() const
{
    if (!m_orderKeys || qint64(m_orderKeys->size()) < pace().keptFrom)
        return nullptr;
    // Writes to other tables leave the order as it was (the version stamped at opening, the
    // history the daily maintenance trims); a write to this table, a close or a rollback, or
    // other conditions or another order do not.
    if (!m_conn->unchangedSince(m_orderKeysStamp, m_table) ||
        m_orderKeysSignature != orderKeysSignature())
        return nullptr;
    return m_orderKeys;
}

void Dataset::startRankedReading(std::shared_ptr<const std::vector<qint64>> order)
{
    static const QString marks = [] {
        QStringList m;
        for (int i = 0; i < kRankedRows; ++i)
            m << QStringLiteral("?");
        return m.join(QLatin1Char(','));
    }();
    KeyReading &r = m_reading;
    r.active = !order->empty();
    r.order = std::move(order);
    r.params = conditionParams();
    // One statement text for every slice: a short last slice repeats its first rowid.
    r.slice = keysFrom() + QStringLiteral(" WHERE rowid IN (%1) AND (%2)").arg(marks, listedTerm());
    // The first rows along the kept order at once, whatever the time.
    readSlice();
    readFirstSlices();
}

namespace
{

// A value of an indexed column as the file holds it: a text by its bytes, so that a text that is
// not valid UTF-8 (written by another program) is found again by it; anything else as read.
QVariant storedValue(const Query &q, int col)
{
    if (const std::optional<QByteArrayView> text = q.textView(col); text && !text->isNull())
        return QVariant(text->toByteArray());
    return q.value(col);
}

// The parameter for such a value: a text held by its bytes is bound as a blob and compared as
// the text it is.
QString marker(const QVariant &v)
{
    return v.metaType().id() == QMetaType::QByteArray ? QStringLiteral("CAST(? AS TEXT)")
                                                      : QStringLiteral("?");
}

// The distinct values of an indexed column, one step along the index each, in the index's
// order, each with its key in the Spanish order (as the file's own ordering gives it) when
// sortKeys; false when there are more than max.
bool readDistinctValues(Connection &conn, const QString &table, const QString &column,
                        bool sortKeys, int max,
                        std::vector<std::pair<QByteArray, QVariant>> &values)
{
    const QString col = quoteIdentifier(column);
    const auto step = [&](const QString &where, const QVariantList &params) {
        Query q(conn,
                QStringLiteral("SELECT v, %1 FROM (SELECT MIN(%2) AS v FROM %3%4)")
                    .arg(sortKeys ? QStringLiteral("KVSORTKEY(v)") : QStringLiteral("NULL"), col,
                         quoteIdentifier(table), where),
                params);
        if (!q.next() || q.isNull(0))
            return false;
        values.emplace_back(q.toBlob(1), storedValue(q, 0));
        return true;
    };
    if (step(QString(), {}))
        while (step(QStringLiteral(" WHERE %1 > %2").arg(col, marker(values.back().second)),
                    {values.back().second}))
            if (int(values.size()) > max)
                return false;
    return true;
}

} // namespace

bool Dataset::startIndexGroupReading(const QString &column, bool descending, bool text,
                                     bool alone)
{
    KeyReading &r = m_reading;
    if (readWholeInTime(keysFrom() + conditionSql() + orderSql(), false))
        return true;
    // Beyond this many distinct values the list is read otherwise.
    constexpr int kMaxValues = 5000;
    const QString col = quoteIdentifier(column);
    const QString table = quoteIdentifier(m_table);
    // Each value with its key in the Spanish order as the file's own ordering gives it.
    std::vector<std::pair<QByteArray, QVariant>> values;
    if (!readDistinctValues(*m_conn, m_table, column, text, kMaxValues, values))
        return false;
    const bool nulls =
        m_conn->scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM %2 WHERE %1 IS NULL)")
                           .arg(col, table))
            .toBool();
    // Values come in the index's order; texts go in the Spanish order, those that order alike
    // (in case only) read together.
    std::vector<QVariantList> groups;
    if (text) {
        std::stable_sort(values.begin(), values.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (i == 0 || values[i].first != values[i - 1].first)
                groups.emplace_back();
            groups.back() << values[i].second;
        }
    } else {
        for (auto &v : values)
            groups.push_back({std::move(v.second)});
    }
    if (descending)
        std::reverse(groups.begin(), groups.end());
    // No value orders first, before every value.
    if (nulls)
        groups.insert(descending ? groups.end() : groups.begin(), QVariantList());
    r.wholeGroups = !alone;
    r.active = !groups.empty();
    r.params = conditionParams();
    r.span = pace().span > 0 ? pace().span : kFirstSortedSpan;
    r.groups = std::move(groups);
    r.column = col;
    r.from = QStringLiteral("SELECT rowid, 0, (%1)%2 FROM %3 WHERE ")
                 .arg(listedTerm(), totalsSelect(), table);
    readFirstSlices();
    return true;
}

bool Dataset::readIndexGroupSlice()
{
    KeyReading &r = m_reading;
    const QVariantList &texts = r.groups[r.group];
    QString which;
    if (texts.isEmpty()) {
        which = r.column + QStringLiteral(" IS NULL");
    } else if (texts.size() == 1) {
        which = r.column + QStringLiteral(" = ") + marker(texts.front());
    } else {
        QStringList marks;
        for (const QVariant &v : texts)
            marks << marker(v);
        which = r.column + QStringLiteral(" IN (") + marks.join(QLatin1Char(',')) +
                QLatin1Char(')');
    }
    QVariantList params = r.params;
    params << texts;
    if (!r.wholeGroups)
        params << r.last << r.span;
    std::vector<qint64> keys;
    std::vector<qint64> totals(m_totals.size(), 0);
    qint64 entries = 0;
    QElapsedTimer timer;
    timer.start();
    {
        // Along an index of the column alone, so many rows of the group at a time in the order
        // they were added; along a wider one, whose rows of a value come in the order of its
        // other columns, the whole group, put in that order here.
        Query q(*m_conn,
                r.from + which +
                    (r.wholeGroups ? QString()
                                   : QStringLiteral(" AND rowid > ? ORDER BY rowid LIMIT ?")),
                params);
        entries = readIndexEntries(q, false, keys, totals);
    }
    const qint64 ms = std::max<qint64>(timer.elapsed(), 1);
    if (r.wholeGroups)
        std::sort(keys.begin(), keys.end());
    if (r.wholeGroups || entries < r.span) {
        // This group is done: the next one from its first row.
        ++r.group;
        r.last = 0;
        r.active = r.group < r.groups.size();
    }
    if (pace().span == 0)
        r.span = std::clamp(r.span * kSliceMs / ms, kMinSortedSpan, kMaxSortedSpan);
    appendKeys(keys, totals);
    return r.active;
}

void Dataset::readAlongKeptOrder(const std::vector<qint64> &order)
{
    QSet<qint64> listed;
    std::vector<qint64> totals(m_totals.size(), 0);
    {
        Query q(*m_conn, keysFrom() + conditionSql(), conditionParams());
        readKeySet(q, listed, totals);
    }
    std::vector<qint64> keys;
    keys.reserve(std::size_t(listed.size()));
    for (const qint64 rowid : order)
        if (listed.contains(rowid))
            keys.push_back(rowid);
    appendKeys(keys, totals);
}

bool Dataset::matchAlongKeptOrder(const std::shared_ptr<const std::vector<qint64>> &order)
{
    const TextMatch &m = *m_textMatch;
    if (!readSearchKeys(order, m.column))
        return false;
    const SearchKeys &k = m_searchKeys;
    const QByteArray wantedBytes = m.wanted.toUtf8();
    const std::string_view wanted(wantedBytes.constData(), std::size_t(wantedBytes.size()));
    const std::string_view text(k.text);
    const std::size_t columns = m_totals.size();
    std::vector<qint64> keys;
    std::vector<qint64> totals(columns, 0);
    std::uint32_t begin = 0;
    for (std::size_t i = 0; i < order->size(); ++i) {
        const std::uint32_t end = k.ends[i];
        const std::string_view key = text.substr(begin, end - begin);
        begin = end;
        if (!k.present[i] || !searchKeyMatches(key, wanted, m.how))
            continue;
        keys.push_back((*order)[i]);
        for (std::size_t t = 0; t < columns; ++t)
            kv::Money::addToTotal(totals[t], k.totals[i * columns + t]);
    }
    appendKeys(keys, totals);
    return true;
}

bool Dataset::readSearchKeys(const std::shared_ptr<const std::vector<qint64>> &order,
                             const QString &column)
{
    // Beyond this the keys are not kept: each keystroke goes through the file.
    constexpr std::size_t kMaxKeyBytes = std::size_t(32) << 20;
    if (m_searchKeys.order == order && m_searchKeys.column == column)
        return !m_searchKeys.tooLarge;
    // Read whole before they are kept: a read that fails keeps nothing.
    m_searchKeys = SearchKeys();
    SearchKeys k;
    k.order = order;
    k.column = column;
    const std::size_t rows = order->size();
    const std::size_t columns = m_totals.size();
    QHash<qint64, std::uint32_t> place;
    place.reserve(qsizetype(rows));
    for (std::size_t i = 0; i < rows; ++i)
        place.insert((*order)[i], std::uint32_t(i));
    // The keys as the file gives them, then laid out in the order's sequence.
    std::string read;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> spans(rows, {0, 0}); // begin, size
    k.present.assign(rows, false);
    k.totals.assign(rows * columns, 0);
    Query q(*m_conn,
            QStringLiteral("SELECT rowid, %1(%2)%3 FROM %4")
                    .arg(QLatin1String(Connection::kSearchFunction), quoteIdentifier(column),
                         totalsSelect(), quoteIdentifier(m_table)) +
                conditionSql(false),
            conditionParams(false));
    while (q.next()) {
        const auto at = place.constFind(q.toInt64(0));
        if (at == place.constEnd())
            continue;
        const std::size_t i = *at;
        for (std::size_t t = 0; t < columns; ++t)
            k.totals[i * columns + t] = q.toInt64(int(t) + 2);
        const std::optional<QByteArrayView> key = q.textView(1);
        if (!key || key->isNull())
            continue;
        if (read.size() + std::size_t(key->size()) > kMaxKeyBytes) {
            k.tooLarge = true;
            k.present.clear();
            k.totals.clear();
            m_searchKeys = std::move(k);
            return false;
        }
        k.present[i] = true;
        spans[i] = {std::uint32_t(read.size()), std::uint32_t(key->size())};
        read.append(key->data(), std::size_t(key->size()));
    }
    k.text.reserve(read.size());
    k.ends.resize(rows);
    for (std::size_t i = 0; i < rows; ++i) {
        k.text.append(read, spans[i].first, spans[i].second);
        k.ends[i] = std::uint32_t(k.text.size());
    }
    m_searchKeys = std::move(k);
    return true;
}

void Dataset::primeTextSearch(const QString &column)
{
    if (!isActive() || !m_paged || m_filter || !m_sqlFilter.isEmpty() || m_reading.active ||
        m_orderBy.trimmed().isEmpty())
        return;
    const Field *f = findField(column);
    if (!f || f->m_kind != FieldKind::Data)
        return;
    if (const std::shared_ptr<const std::vector<qint64>> kept = keptOrderKeys();
        kept && qint64(kept->size()) < pace().rankedFrom)
        readSearchKeys(kept, f->m_name);
}

bool Dataset::readByTextGroups(const QString &column, bool descending, std::vector<qint64> &keys)
{
    // Beyond this many distinct texts the engine's own ordering is as fast.
    constexpr std::size_t kMaxGroups = 50000;
    // Each row's rowid and the group of its text, in the order read; group 0 holds the rows
    // with no text.
    std::vector<qint64> rowids;
    std::vector<quint32> rowGroups;
    std::deque<QByteArray> texts{QByteArray()}; // never moved: the index looks at them
    std::unordered_map<std::string_view, quint32> index;
    std::vector<qint64> totals(m_totals.size(), 0);
    bool ascending = true; // the rows came in the order they were added
    {
        const qint64 expected = maxRowid();
        if (expected > 0 && expected < (qint64(1) << 26)) {
            rowids.reserve(std::size_t(expected));
            rowGroups.reserve(std::size_t(expected));
        }
        Query q(*m_conn,
                QStringLiteral("SELECT rowid, %1%2 FROM %3")
                        .arg(quoteIdentifier(column), totalsSelect(), quoteIdentifier(m_table)) +
                    conditionSql(),
                conditionParams());
        const int n = int(totals.size());
        // Rows read one after another often share their text.
        QByteArrayView previous;
        quint32 previousGroup = 0;
        while (q.next()) {
            const qint64 rowid = q.toInt64(0);
            for (int t = 0; t < n; ++t)
                kv::Money::addToTotal(totals[std::size_t(t)], q.toInt64(t + 2));
            const std::optional<QByteArrayView> text = q.textView(1);
            if (!text)
                return false; // a number or a blob in the column: the engine orders it
            quint32 group = 0;
            if (!text->isNull()) {
                if (previousGroup != 0 && previous == *text) {
                    group = previousGroup;
                } else {
                    const auto found = index.find(std::string_view(text->data(), text->size()));
                    if (found != index.end()) {
                        group = found->second;
                    } else {
                        if (texts.size() > kMaxGroups)
                            return false;
                        texts.push_back(text->toByteArray());
                        group = quint32(texts.size() - 1);
                        index.emplace(
                            std::string_view(texts.back().constData(), texts.back().size()),
                            group);
                    }
                    previous = texts[group];
                    previousGroup = group;
                }
            }
            if (!rowids.empty() && rowids.back() > rowid)
                ascending = false;
            rowids.push_back(rowid);
            rowGroups.push_back(group);
        }
    }
    // The distinct texts in the Spanish order: each group's place, texts that order alike (they
    // differ in case only) sharing one. NULL orders before every text.
    std::vector<QByteArray> sortKeys(texts.size());
    std::vector<quint32> byKey(texts.size() - 1);
    for (quint32 g = 1; g < texts.size(); ++g) {
        sortKeys[g] = spanishSortKey(QString::fromUtf8(texts[g]));
        byKey[g - 1] = g;
    }
    std::sort(byKey.begin(), byKey.end(),
              [&](quint32 a, quint32 b) { return sortKeys[a] < sortKeys[b]; });
    std::vector<quint32> place(texts.size(), 0);
    quint32 places = 1;
    for (std::size_t i = 0; i < byKey.size(); ++i) {
        if (i > 0 && sortKeys[byKey[i]] != sortKeys[byKey[i - 1]])
            ++places;
        place[byKey[i]] = places;
    }
    ++places;
    if (descending) // the texts from the last, NULL after them
        for (quint32 &p : place)
            p = p == 0 ? places - 1 : places - 1 - p;
    // Each place's rows in the order read: where each place starts, then every row put there.
    std::vector<std::size_t> start(places + 1, 0);
    for (const quint32 g : rowGroups)
        ++start[place[g] + 1];
    for (quint32 p = 1; p <= places; ++p)
        start[p] += start[p - 1];
    keys.assign(rowids.size(), 0);
    {
        std::vector<std::size_t> next(start.begin(), start.end() - 1);
        for (std::size_t i = 0; i < rowids.size(); ++i)
            keys[next[place[rowGroups[i]]]++] = rowids[i];
    }
    // Rows that tie keep the order in which they were added.
    if (!ascending)
        for (quint32 p = 0; p < places; ++p)
            std::sort(keys.begin() + std::ptrdiff_t(start[p]),
                      keys.begin() + std::ptrdiff_t(start[p + 1]));
    for (std::size_t t = 0; t < totals.size() && t < m_totals.size(); ++t)
        kv::Money::addToTotal(m_totals[t], totals[t]);
    return true;
}

bool Dataset::readRankedSlice()
{
    KeyReading &r = m_reading;
    if (r.sweep)
        return readSweepSlice();
    const std::vector<qint64> &order = *r.order;
    const std::size_t end = std::min(order.size(), r.next + std::size_t(kRankedRows));
    QVariantList params;
    params.reserve(kRankedRows + r.params.size());
    for (std::size_t i = r.next; i < end; ++i)
        params << QVariant::fromValue<qlonglong>(order[i]);
    while (params.size() < kRankedRows)
        params << params.front();
    params << r.params;
    QSet<qint64> listed;
    std::vector<qint64> totals(m_totals.size(), 0);
    {
        Query q(*m_conn, r.slice, params);
        readKeySet(q, listed, totals);
    }
    std::vector<qint64> keys;
    keys.reserve(std::size_t(listed.size()));
    for (std::size_t i = r.next; i < end; ++i)
        if (listed.contains(order[i]))
            keys.push_back(order[i]);
    r.next = end;
    r.active = end < order.size();
    appendKeys(keys, totals);
    return r.active;
}

bool Dataset::readSlice()
{
    KeyReading &r = m_reading;
    if (!r.active)
        return false;
    if (!r.written && !m_conn->unchangedSince(r.stamp, m_table))
        noteWritten();
    bool more = false;
    switch (r.plan) {
    case ReadingPlan::Added:
        more = readRowidSlice();
        break;
    case ReadingPlan::KeptRanked:
        more = readRankedSlice();
        break;
    case ReadingPlan::IndexSlices:
        more = readSortedSlice();
        break;
    case ReadingPlan::IndexGroups:
        more = readIndexGroupSlice();
        break;
    default:
        r.active = false;
        break;
    }
    if (!more)
        finishReading();
    return more;
}

bool Dataset::readRowidSlice()
{
    KeyReading &r = m_reading;
    const bool tail = r.last + r.span >= r.end;
    QVariantList params = conditionParams();
    params << r.last;
    if (!tail)
        params << r.last + r.span;
    std::vector<qint64> keys;
    std::vector<qint64> totals(m_totals.size(), 0);
    QElapsedTimer timer;
    timer.start();
    {
        Query q(*m_conn, tail ? r.tail : r.slice, params);
        readRowids(q, keys, totals);
    }
    const qint64 ms = std::max<qint64>(timer.elapsed(), 1);

    if (tail) {
        r.active = false;
    } else {
        r.last += r.span;
        if (pace().span == 0)
            r.span = std::clamp(r.span * kSliceMs / ms, kMinSpan, kMaxSpan);
    }
    appendKeys(keys, totals);
    return r.active;
}

void Dataset::appendKeys(const std::vector<qint64> &keys, const std::vector<qint64> &totals)
{
    for (std::size_t t = 0; t < totals.size() && t < m_totals.size(); ++t)
        kv::Money::addToTotal(m_totals[t], totals[t]);
    if (keys.empty())
        return;
    const int first = int(m_keys.size());
    const int last = first + int(keys.size()) - 1;
    if (m_reading.plan == ReadingPlan::Added && keys.back() > m_reading.last)
        m_reading.last = keys.back();
    if (m_reading.quiet) {
        m_keys.insert(m_keys.end(), keys.begin(), keys.end());
        m_view.resize(m_keys.size());
        return;
    }
    emit rowsAboutToBeAppended(first, last);
    m_keys.insert(m_keys.end(), keys.begin(), keys.end());
    m_view.resize(m_keys.size());
    // The first rows: the first one becomes the current row.
    const bool firstRows = m_cursor < 0 && m_state != DatasetState::Insert;
    if (firstRows) {
        m_cursor = 0;
        m_bof = true;
        m_eof = false;
    }
    emit rowsAppended(first, last);
    if (firstRows) {
        emit scrolled();
        if (afterScroll)
            afterScroll(*this);
    }
}

void Dataset::readInBackground()
{
    if (!m_reading.active)
        return;
    m_reading.quiet = false;
    QElapsedTimer turn;
    turn.start();
    try {
        while (readSlice() && turn.elapsed() < kTurnMs) {
        }
    } catch (const DataError &) {
        // The rows read so far stay; the next reading starts again.
        m_reading.active = false;
    }
    if (m_reading.active)
        m_readTimer->start();
}

void Dataset::readMoreRows(int rows) const
{
    auto *self = const_cast<Dataset *>(this);
    const std::size_t want = m_keys.size() + std::size_t(std::max(rows, 1));
    while (m_reading.active && m_keys.size() < want)
        self->readSlice();
    if (!m_reading.active && m_readTimer)
        m_readTimer->stop();
    if (m_view.empty())
        m_eof = true;
}

void Dataset::readAllRows() const
{
    if (m_reading.active)
        readMoreRows(std::numeric_limits<int>::max() / 2);
}

void Dataset::readRowsUntil(qint64 rowid) const
{
    auto *self = const_cast<Dataset *>(this);
    while (m_reading.active && m_reading.last < rowid)
        self->readSlice();
    if (!m_reading.active && m_readTimer)
        m_readTimer->stop();
}

void Dataset::stopReading() const
{
    m_reading = KeyReading();
    if (m_readTimer)
        m_readTimer->stop();
}

bool Dataset::stillListed(qint64 rowid) const
{
    Query q(*m_conn,
            QStringLiteral("SELECT 1 FROM %1").arg(quoteIdentifier(m_table)) +
                whereAnd(QStringLiteral("rowid = ?")),
            conditionParams() << rowid);
    return q.next();
}

bool Dataset::isEmpty() const
{
    if (knownRecordCount() > 0)
        return false;
    readMoreRows(1);
    return m_view.empty();
}

void Dataset::addTotalColumns(const QStringList &columns)
{
    bool added = false;
    for (const QString &column : columns)
        if (!m_totalColumns.contains(column, Qt::CaseInsensitive)) {
            m_totalColumns << column;
            added = true;
        }
    if (!added)
        return;
    m_totalsValid = false;
    // Added up from the next reading on; an open list reads its rows again now.
    if (isActive() && m_paged && !m_rowsPending && !isEditing())
        reloadKeeping(rowId(), false);
}

qint64 Dataset::total(const QString &column) const
{
    for (int i = 0; i < m_totalColumns.size() && i < int(m_totals.size()); ++i)
        if (m_totalColumns[i].compare(column, Qt::CaseInsensitive) == 0)
            return m_totals[std::size_t(i)];
    return 0;
}

void Dataset::ensureRows() const
{
    if (!m_rowsPending)
        return;
    auto *self = const_cast<Dataset *>(this);
    self->m_rowsPending = false;
    try {
        self->readRows();
        self->applyFilter(); // a query: its rows are all read, the filter chooses
    } catch (...) {
        // Asked for again at the next use.
        self->m_keys.clear();
        m_view.clear();
        self->m_rowsPending = true;
        throw;
    }
    m_cursor = m_view.empty() ? -1 : 0;
    if (m_pendingRowId != 0) {
        // Back on the row it was on before its rows were let go.
        const int row = findViewRow(m_pendingRowId);
        if (row >= 0)
            m_cursor = row;
        self->m_pendingRowId = 0;
    }
    m_bof = m_cursor <= 0;
    m_eof = m_view.empty();
    announceRows();
}

int Dataset::loadedRowCount() const
{
    if (!m_paged)
        return int(m_view.size());
    return m_loadedRows;
}

void Dataset::dropLoadedRows() const
{
    if (!m_paged)
        return;
    for (auto &row : m_view)
        row.reset();
    m_loadedRows = 0;
    m_loadedPages.clear();
}

void Dataset::fetchPage(int row) const
{
    const int size = int(m_view.size());
    const int start = row - row % kPageRows;
    const int end = std::min(start + kPageRows, size);
    // The pages read longest ago make room; the current row stays.
    while (m_loadedPages.size() >= kMaxPages) {
        const int first = m_loadedPages.front();
        m_loadedPages.erase(m_loadedPages.begin());
        for (int i = first; i < std::min(first + kPageRows, size); ++i)
            if (i != m_cursor && m_view[std::size_t(i)]) {
                m_view[std::size_t(i)].reset();
                --m_loadedRows;
            }
    }
    QVariantList args;
    args.reserve(kPageRows);
    for (int i = start; i < end; ++i)
        if (!m_view[std::size_t(i)])
            args << QVariant::fromValue<qlonglong>(m_keys[std::size_t(i)]);
    if (args.isEmpty())
        return;
    // One statement text for every page, so it is prepared once: the list is filled up with
    // the first rowid again.
    while (args.size() < kPageRows)
        args << args.front();
    static const QString marks = [] {
        QStringList m;
        for (int i = 0; i < kPageRows; ++i)
            m << QStringLiteral("?");
        return m.join(QLatin1Char(','));
    }();
    QHash<qint64, std::shared_ptr<Row>> got;
    {
        Query q(*m_conn,
                QStringLiteral("SELECT rowid AS %1, * FROM %2 WHERE rowid IN (%3)")
                    .arg(kRowidColumn, quoteIdentifier(m_table), marks),
                args);
        const int columns = q.columnCount();
        while (q.next()) {
            auto r = std::make_shared<Row>();
            r->values.resize(std::size_t(m_storageSize));
            for (int c = 0; c < columns && c < m_storageSize; ++c)
                r->values[std::size_t(c)] = q.value(c);
            computeRow(r->values);
            got.insert(q.toInt64(0), std::move(r));
        }
    }
    for (int i = start; i < end; ++i) {
        auto &slot = m_view[std::size_t(i)];
        if (slot)
            continue;
        const qint64 key = m_keys[std::size_t(i)];
        slot = got.value(key);
        if (!slot) {
            // Deleted from the file behind the list's back: an empty row until the next reading.
            slot = std::make_shared<Row>();
            slot->values.resize(std::size_t(m_storageSize));
            if (m_rowidSlot >= 0)
                slot->values[std::size_t(m_rowidSlot)] = QVariant::fromValue<qlonglong>(key);
        }
        ++m_loadedRows;
    }
    m_loadedPages.push_back(start);
}

const std::vector<QVariant> &Dataset::valuesAt(int row) const
{
    static const std::vector<QVariant> empty;
    if (row < 0 || row >= int(m_view.size()))
        return empty;
    if (!m_view[std::size_t(row)])
        fetchPage(row);
    const auto &r = m_view[std::size_t(row)];
    return r ? r->values : empty;
}

int Dataset::findMatch(const std::vector<const Field *> &fs, const QVariantList &values,
                       LocateOptions options) const
{
    const auto wantedAt = [&](std::size_t k) {
        return k < std::size_t(values.size()) ? values[qsizetype(k)] : QVariant();
    };
    const auto rowMatches = [&](int i) {
        const std::vector<QVariant> &row = valuesAt(i);
        for (std::size_t k = 0; k < fs.size(); ++k)
            if (!matches(*fs[k], typedValue(*fs[k], row), wantedAt(k), options))
                return false;
        return true;
    };
    if (!m_paged) {
        for (int i = 0; i < int(m_view.size()); ++i)
            if (rowMatches(i))
                return i;
        return -1;
    }
    // A table: the file names the candidate rows, which are then checked in the list's order.
    QStringList conditions;
    QVariantList params;
    bool allData = true;
    for (std::size_t k = 0; k < fs.size() && allData; ++k) {
        const Field &f = *fs[k];
        allData = f.m_kind == FieldKind::Data;
        const QVariant wanted = wantedAt(k);
        if (!allData || !wanted.isValid() || wanted.isNull())
            continue;
        const QString column = quoteIdentifier(f.m_name);
        if (f.m_type == FieldType::Text || f.m_type == FieldType::Memo) {
            if (options == 0) {
                conditions << column + QStringLiteral(" = ?");
                params << wanted.toString();
            } else {
                conditions << QStringLiteral("%1(%2) LIKE ? ESCAPE '\\'")
                                  .arg(QLatin1String(Connection::kFoldFunction), column);
                params << likeLiteral(foldText(wanted.toString())) +
                              ((options & LocatePartialKey) ? QStringLiteral("%") : QString());
            }
        } else if (f.m_type == FieldType::Integer || f.m_type == FieldType::AutoInc ||
                   f.m_type == FieldType::DateTime || f.m_type == FieldType::Bool) {
            QVariant conv;
            try {
                conv = f.convert(wanted);
            } catch (const DataError &) {
                return -1;
            }
            if (f.m_autoKey && fs.size() == 1) // the rowid itself: found among the keys
                return findViewRow(conv.toLongLong());
            conditions << column + QStringLiteral(" = ?");
            params << toStorage(conv);
        }
    }
    readAllRows();
    if (!allData || conditions.isEmpty()) {
        for (int i = 0; i < int(m_view.size()); ++i)
            if (rowMatches(i))
                return i;
        return -1;
    }
    QSet<qint64> candidates;
    {
        Query q(*m_conn,
                QStringLiteral("SELECT rowid FROM %1").arg(quoteIdentifier(m_table)) +
                    whereAnd(conditions.join(QStringLiteral(" AND "))),
                conditionParams() + params);
        while (q.next())
            candidates.insert(q.toInt64(0));
    }
    if (candidates.isEmpty())
        return -1;
    for (int i = 0; i < int(m_view.size()); ++i)
        if (candidates.contains(m_keys[std::size_t(i)]) && rowMatches(i))
            return i;
    return -1;
}

std::optional<int> Dataset::findTextFrom(const QString &fieldName, const QString &text,
                                         int from) const
{
    const Field *f = findField(fieldName);
    if (!m_paged || !f)
        return std::nullopt;
    const QString wanted = searchKey(text);
    const int known = knownRecordCount();
    if (wanted.isEmpty() || known == 0)
        return -1;
    // The rows whose text begins so, as a condition on this table.
    QString condition;
    QVariant param;
    if (f->m_kind == FieldKind::Data) {
        const QString column = quoteIdentifier(f->m_name);
        if (f->holdsText()) {
            condition = matchCondition(column, 1);
            param = wanted;
        } else if (f->m_type == FieldType::Integer || f->m_type == FieldType::AutoInc) {
            condition = QStringLiteral("CAST(%1 AS TEXT) LIKE ? ESCAPE '\\'").arg(column);
            param = likeLiteral(wanted) + QLatin1Char('%');
        } else {
            return std::nullopt;
        }
    } else if (f->m_kind == FieldKind::Lookup && f->lookupDataset &&
               findField(f->lookupKeyFieldName)) {
        // The list looked up in is the small one: its keys whose text begins so.
        const Dataset &list = *f->lookupDataset;
        if (!list.isActive())
            return std::nullopt;
        lookupTextsRead(*f, 0);
        const LookupTexts &texts = lookupTexts();
        if (!texts.numbers)
            return std::nullopt;
        QStringList keys;
        for (const auto &[key, shown] : texts.rows)
            if (shown.startsWith(wanted))
                keys << QString::number(key);
        if (keys.isEmpty())
            return -1;
        condition = QStringLiteral("%1(?, %2)")
                        .arg(QLatin1String(Connection::kInSetFunction),
                             quoteIdentifier(f->lookupKeyFieldName));
        param = keys.join(QLatin1Char(','));
    } else {
        return std::nullopt;
    }
    const QString select =
        QStringLiteral("SELECT rowid FROM %1").arg(quoteIdentifier(m_table)) + whereAnd(condition);
    from = std::clamp(from, 0, known - 1);
    if (m_orderBy.trimmed().isEmpty() && !m_filter && f->m_kind == FieldKind::Data &&
        (f->m_type == FieldType::Text || f->m_type == FieldType::Memo)) {
        if (const std::optional<int> row = findIndexedTextFrom(*f, wanted, from))
            return *row;
    }
    if (m_orderBy.trimmed().isEmpty() && !m_filter) {
        // A list in the order its rows were added: the first row from there on that begins so,
        // then the first from the top, each found by the file at once.
        const auto first = [&](const QString &range) -> int {
            Query q(*m_conn, select + range + QStringLiteral(" ORDER BY rowid LIMIT 1"),
                    conditionParams() << param << m_keys[std::size_t(from)]);
            if (!q.next())
                return -1;
            const auto end = m_keys.begin() + known;
            const auto it = std::lower_bound(m_keys.begin(), end, q.toInt64(0));
            return it != end && *it == q.toInt64(0) ? int(it - m_keys.begin()) : -1;
        };
        const int after = first(QStringLiteral(" AND rowid >= ?"));
        return after >= 0 ? after : first(QStringLiteral(" AND rowid < ?"));
    }
    std::vector<qint64> found; // in rowid order
    {
        Query q(*m_conn, select + QStringLiteral(" ORDER BY rowid"), conditionParams() << param);
        while (q.next())
            found.push_back(q.toInt64(0));
    }
    if (found.empty())
        return -1;
    const auto matches = [&](int row) {
        return std::binary_search(found.begin(), found.end(), m_keys[std::size_t(row)]);
    };
    for (int row = from; row < known; ++row)
        if (matches(row))
            return row;
    for (int row = 0; row < from; ++row)
        if (matches(row))
            return row;
    return -1;
}

bool Dataset::lookupTextsRead(const Field &f, int part) const
{
    const Dataset &list = *f.lookupDataset;
    LookupTexts &texts = lookupTexts();
    if (texts.list != &list || texts.keyField != f.lookupKeyField ||
        texts.resultField != f.lookupResultField ||
        !list.textsUnchangedSince(texts.stamp, f.lookupResultField) ||
        texts.generation != list.m_generation) {
        texts = LookupTexts();
        texts.list = &list;
        texts.keyField = f.lookupKeyField;
        texts.resultField = f.lookupResultField;
        texts.stamp = list.m_conn->stamp(list.m_table);
        texts.generation = list.m_generation;
    }
    if (!texts.complete) {
        const qint64 last = list.scanTexts(f.lookupKeyField, f.lookupResultField, texts.next, part,
                                           [&](const QVariant &key, const QString &shown) {
                                               bool ok = false;
                                               const qint64 k = key.toLongLong(&ok);
                                               if (ok)
                                                   texts.rows.emplace_back(k, searchKey(shown));
                                               else
                                                   texts.numbers = texts.numbers &&
                                                                   (!key.isValid() || key.isNull());
                                           });
        texts.next = last;
        texts.complete = part <= 0 || last == 0;
    }
    return texts.complete;
}

void Dataset::primeTextFind(const QString &fieldName)
{
    const Field *f = findField(fieldName);
    if (!m_paged || !f || f->m_kind != FieldKind::Lookup || !f->lookupDataset ||
        !f->lookupDataset->isActive())
        return;
    // A part at each turn while the program waits, so that the window answers meanwhile.
    constexpr int kPrimeRows = 2000;
    m_primeField = f->m_name;
    if (!m_primeTimer) {
        m_primeTimer = new QTimer(this);
        m_primeTimer->setSingleShot(true);
        m_primeTimer->setInterval(0);
        connect(m_primeTimer, &QTimer::timeout, this, [this] {
            const Field *field = findField(m_primeField);
            if (!isActive() || !field || !field->lookupDataset || !field->lookupDataset->isActive())
                return;
            try {
                if (!lookupTextsRead(*field, kPrimeRows))
                    m_primeTimer->start();
            } catch (const DataError &) {
                // Read at the first letter typed, which tells what is wrong.
            }
        });
    }
    m_primeTimer->start();
}

std::optional<int> Dataset::findIndexedTextFrom(const Field &f, const QString &wanted,
                                                int from) const
{
    ColumnTexts &texts = columnTexts();
    if (texts.list != this || texts.column != f.m_name ||
        !m_conn->unchangedSince(texts.stamp, m_table)) {
        // Beyond this many distinct texts the file's own search is as fast.
        constexpr int kMaxTexts = 5000;
        ColumnTexts fresh;
        fresh.list = this;
        fresh.column = f.m_name;
        fresh.stamp = m_conn->stamp(m_table);
        bool alone = false;
        std::vector<std::pair<QByteArray, QVariant>> values;
        fresh.usable = largeTable() && indexBeginsWith(f.m_name, &alone) &&
                       readDistinctValues(*m_conn, m_table, f.m_name, false, kMaxTexts, values);
        if (fresh.usable)
            for (auto &[sortKey, value] : values)
                fresh.rows.emplace_back(searchKey(value.metaType().id() == QMetaType::QByteArray
                                                      ? QString::fromUtf8(value.toByteArray())
                                                      : value.toString()),
                                        std::move(value));
        texts = std::move(fresh);
    }
    if (!texts.usable)
        return std::nullopt;
    // The first row of each text that begins so, from the row on (then from the top), is one
    // step along the index; the first of them is the row.
    const auto first = [&](const QString &range) -> qint64 {
        qint64 best = 0;
        for (const auto &[key, value] : texts.rows) {
            if (!key.startsWith(wanted))
                continue;
            Query q(*m_conn,
                    QStringLiteral("SELECT MIN(rowid) FROM %1").arg(quoteIdentifier(m_table)) +
                        whereAnd(quoteIdentifier(f.m_name) + QStringLiteral(" = ") + marker(value) +
                                 range),
                    conditionParams() << value << m_keys[std::size_t(from)]);
            if (q.next() && !q.isNull(0) && (best == 0 || q.toInt64(0) < best))
                best = q.toInt64(0);
        }
        return best;
    };
    qint64 rowid = first(QStringLiteral(" AND rowid >= ?"));
    if (rowid == 0)
        rowid = first(QStringLiteral(" AND rowid < ?"));
    const int known = knownRecordCount();
    const auto end = m_keys.begin() + known;
    const auto it = std::lower_bound(m_keys.begin(), end, rowid);
    return rowid != 0 && it != end && *it == rowid ? int(it - m_keys.begin()) : -1;
}

void Dataset::scanRows(const std::function<void(const RecordView &)> &visit) const
{
    ensureRows();
    if (!m_paged) {
        for (const auto &row : m_view)
            visit(RecordView(*this, row->values));
        return;
    }
    Query q(*m_conn,
            QStringLiteral("SELECT rowid AS %1, * FROM %2")
                    .arg(kRowidColumn, quoteIdentifier(m_table)) +
                conditionSql(),
            conditionParams());
    visitRows(q, visit);
}

qint64 Dataset::scanRowsAfter(qint64 after, int limit,
                              const std::function<void(const RecordView &)> &visit) const
{
    ensureRows();
    if (!m_paged) {
        if (after == 0)
            scanRows(visit);
        return 0;
    }
    QVariantList params = conditionParams();
    params << after << limit;
    Query q(*m_conn,
            QStringLiteral("SELECT rowid AS %1, * FROM %2")
                    .arg(kRowidColumn, quoteIdentifier(m_table)) +
                whereAnd(QStringLiteral("rowid > ? ORDER BY rowid LIMIT ?")),
            params);
    return visitRows(q, visit);
}

qint64 Dataset::scanTexts(const QString &keyField, const QString &textField, qint64 after,
                          int limit,
                          const std::function<void(const QVariant &, const QString &)> &visit) const
{
    const Field *key = findField(keyField);
    const Field *shown = findField(textField);
    if (!isActive())
        return 0;
    if (!m_paged || m_filter || !key || !shown || key->m_kind != FieldKind::Data ||
        (shown->m_kind != FieldKind::Data && shown->m_kind != FieldKind::Calculated)) {
        const auto each = [&](const RecordView &r) { visit(r.value(keyField), r.text(textField)); };
        if (limit > 0)
            return scanRowsAfter(after, limit, each);
        if (after == 0)
            scanRows(each);
        return 0;
    }
    // The columns to read: the text's own, or those its calculation reads (learned from an
    // empty row, and checked at each row).
    std::vector<bool> needed(std::size_t(m_storageSize), false);
    if (shown->m_kind == FieldKind::Data) {
        needed[std::size_t(shown->m_column)] = true;
    } else {
        std::vector<QVariant> probe(static_cast<std::size_t>(m_storageSize));
        m_trace = &needed;
        computeRow(probe, shown);
        m_trace = nullptr;
    }
    needed[std::size_t(key->m_column)] = true;
    QStringList columns;
    std::vector<int> places; // the slot of each column read
    for (const auto &field : m_fields)
        if (field->m_kind == FieldKind::Data && field->m_column > 0 &&
            needed[std::size_t(field->m_column)]) {
            columns << quoteIdentifier(field->m_name);
            places.push_back(field->m_column);
        }
    const auto rowSql = [&](const QString &list, const QString &range) {
        return QStringLiteral("SELECT rowid AS %1, %2 FROM %3")
                   .arg(kRowidColumn, list, quoteIdentifier(m_table)) +
               whereAnd(range);
    };
    QVariantList params = conditionParams();
    params << after << (limit > 0 ? limit : -1);
    Query q(*m_conn,
            rowSql(columns.join(QStringLiteral(", ")),
                   QStringLiteral("rowid > ? ORDER BY rowid LIMIT ?")),
            params);
    std::vector<QVariant> values;
    std::vector<bool> touched(std::size_t(m_storageSize), false);
    const auto readAll = [&](qint64 rowid) {
        // A calculation that read another column on this row: the whole row.
        Query whole(*m_conn, rowSql(QStringLiteral("*"), QStringLiteral("rowid = ?")),
                    conditionParams() << rowid);
        values.assign(std::size_t(m_storageSize), QVariant());
        if (whole.next())
            for (int c = 0; c < whole.columnCount() && c < m_storageSize; ++c)
                values[std::size_t(c)] = whole.value(c);
        computeRow(values, shown);
    };
    qint64 last = 0;
    // The row's slots are set anew at each row, those read and those worked out; the others
    // stay empty.
    values.assign(std::size_t(m_storageSize), QVariant());
    bool whole = false;
    while (q.next()) {
        last = q.toInt64(0);
        if (std::exchange(whole, false))
            values.assign(std::size_t(m_storageSize), QVariant());
        values[0] = q.value(0);
        for (std::size_t c = 0; c < places.size(); ++c)
            values[std::size_t(places[c])] = q.value(int(c) + 1);
        if (shown->m_kind == FieldKind::Calculated) {
            m_trace = &touched;
            computeRow(values, shown);
            m_trace = nullptr;
            bool more = false;
            for (std::size_t slot = 1; slot < touched.size() && !more; ++slot)
                more = touched[slot] && !needed[slot];
            if (more) {
                readAll(last);
                whole = true;
            }
        }
        const RecordView r(*this, values);
        visit(r.value(keyField), r.text(textField));
    }
    return limit > 0 ? last : 0;
}

qint64 Dataset::visitRows(Query &q, const std::function<void(const RecordView &)> &visit) const
{
    const int columns = q.columnCount();
    std::vector<QVariant> values;
    qint64 last = 0;
    while (q.next()) {
        last = q.toInt64(0);
        values.assign(std::size_t(m_storageSize), QVariant());
        for (int c = 0; c < columns && c < m_storageSize; ++c)
            values[std::size_t(c)] = q.value(c);
        computeRow(values);
        if (!m_filter || m_filter(RecordView(*this, values)))
            visit(RecordView(*this, values));
    }
    return last;
}

QVariant Dataset::lookup(const QString &keyField, const QVariant &key,
                         const QString &resultField) const
{
    const Field &kf = fieldByName(keyField);
    const Field &rf = fieldByName(resultField);
    QVariant wanted;
    try {
        wanted = toStorage(kf.convert(key));
    } catch (const DataError &) {
        return {};
    }
    if (!wanted.isValid())
        return {};
    if (m_paged && kf.m_kind == FieldKind::Data) {
        // A table is asked by key; the rows read stay until something is written to the file,
        // a transaction rolls back or the file is closed.
        const qint64 changes = m_conn->handle() ? sqlite3_total_changes(m_conn->handle()) : -1;
        if (m_lookupGeneration != m_generation || m_lookupChanges != changes ||
            m_lookupEpoch != m_conn->epoch()) {
            m_lookupRows.clear();
            m_lookupGeneration = m_generation;
            m_lookupChanges = changes;
            m_lookupEpoch = m_conn->epoch();
        }
        const QString cacheKey = kf.m_name.toLower() + QChar(0x1f) + wanted.toString();
        auto it = m_lookupRows.find(cacheKey);
        if (it == m_lookupRows.end()) {
            if (m_lookupRows.size() >= kMaxLookupRows)
                m_lookupRows.clear();
            std::vector<QVariant> row;
            try {
                Query q(*m_conn,
                        QStringLiteral("SELECT rowid AS %1, * FROM %2")
                                .arg(kRowidColumn, quoteIdentifier(m_table)) +
                            whereAnd(quoteIdentifier(kf.m_name) + QStringLiteral(" = ? LIMIT 1")),
                        conditionParams() << wanted);
                if (q.next()) {
                    row.resize(std::size_t(m_storageSize));
                    for (int c = 0; c < q.columnCount() && c < m_storageSize; ++c)
                        row[std::size_t(c)] = q.value(c);
                    computeRow(row);
                }
            } catch (const DataError &) {
                return {};
            }
            it = m_lookupRows.insert(cacheKey, std::move(row));
        }
        if (it->empty())
            return {};
        return typedValue(rf, *it);
    }
    ensureRows();
    if (m_lookupGeneration != m_generation) {
        m_lookupIndexes.clear();
        m_lookupGeneration = m_generation;
    }
    // One index per key field, made at its first lookup after the rows changed.
    auto index = m_lookupIndexes.find(kf.m_name);
    if (index == m_lookupIndexes.end()) {
        index = m_lookupIndexes.insert(kf.m_name, {});
        for (std::size_t i = m_view.size(); i-- > 0;)
            index->insert(toStorage(typedValue(kf, m_view[i]->values)).toString(), int(i));
    }
    const auto found = index->constFind(wanted.toString());
    if (found == index->constEnd())
        return {};
    return typedValue(rf, m_view[std::size_t(found.value())]->values);
}

void Dataset::setSqlFilter(const QString &condition, const QVariantList &params, AfterFilter after)
{
    filterBy(condition, params, std::nullopt, after);
}

void Dataset::setTextSearch(const TextMatch &match, AfterFilter after)
{
    filterBy(matchCondition(quoteIdentifier(match.column), match.how), {match.wanted}, match,
             after);
}

void Dataset::filterBy(const QString &condition, const QVariantList &params,
                       std::optional<TextMatch> match, AfterFilter after)
{
    m_sqlFilter = condition;
    m_sqlFilterParams = params;
    m_textMatch = condition.isEmpty() ? std::nullopt : std::move(match);
    if (!isActive() || m_rowsPending)
        return;
    if (isEditing())
        post();
    refilter(true, after == AfterFilter::KeepRow);
}

void Dataset::refilter(bool reread, bool keepRow)
{
    const qint64 id = rowId();
    const int oldCursor = m_cursor;
    emit aboutToReset();
    if (reread) {
        try {
            readRows();
        } catch (...) {
            m_all.clear();
            m_view.clear();
            m_keys.clear();
            m_cursor = -1;
            m_bof = m_eof = true;
            emit reset();
            throw;
        }
    }
    applyFilter();
    ++m_generation;
    int row = keepRow ? findViewRow(id) : (m_view.empty() ? -1 : 0);
    if (row < 0 && !m_view.empty())
        // Where it was; while rows are still coming in, the first.
        row = m_reading.active ? 0 : std::clamp(oldCursor, 0, int(m_view.size()) - 1);
    m_cursor = m_view.empty() ? -1 : row;
    m_bof = m_cursor <= 0;
    m_eof = m_view.empty();
    emit reset();
    announceRows();
    emit scrolled();
    if (afterScroll)
        afterScroll(*this);
}

QVariant Dataset::aggregate(const QString &expression) const
{
    if (!isActive())
        return {};
    const QString from = m_table.isEmpty() ? QStringLiteral("(") + m_sql + QLatin1Char(')')
                                           : quoteIdentifier(m_table);
    Query q(*m_conn, QStringLiteral("SELECT %1 FROM %2").arg(expression, from) + conditionSql(),
            conditionParams());
    return q.next() ? q.value(0) : QVariant();
}

} // namespace kv::data
