#pragma once
// A dataset: the rows of a table (or of a SELECT) held in memory with a cursor, typed fields,
// editing with states and events, a filter callback, master-detail links and Spanish ordering.
//
// Events are callbacks that may refuse what is about to happen by throwing DataError (a
// message for the user) or SilentAbort (cancelled without a message); the exception reaches the
// caller of the operation and the dataset is left as it was before the operation. Views follow
// the dataset through its signals.
//
// A dataset over a table is editable: rows are written with bound parameters through their
// rowid. A dataset over a SELECT is read-only. After a transaction on the connection rolls
// back, every open dataset reads its rows again.
//
// A dataset over a table holds only the rowids of its visible rows, in order; the values of a
// row are fetched by rowid, a page of neighbouring rows at a time, when the row is first asked
// for, and the pages read longest ago are let go while many are held. So a table of a million
// rows opens, scrolls and searches at the cost of the rows shown. A table listed in the order its
// rows were added is read in slices of rowids: the rows that come within a few milliseconds are
// there at once, the rest are added while the program waits for the user (rowsAppended), and
// anything that needs them all (recordCount, last, a locate, a new row) reads them first.
// Conditions (setWhere, setSqlFilter) and the order run in the file; a filter callback reads every
// row once to decide which ones stay. A dataset set to read on demand makes its fields when it
// opens and reads no rowid until its rows are first needed.

#include "platform/data/Connection.h"
#include "platform/data/Field.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <QVariantList>
#include <functional>
#include <limits>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kv::data
{

enum class DatasetState { Inactive, Browse, Edit, Insert };

enum LocateOption { LocateCaseInsensitive = 1, LocatePartialKey = 2 };
using LocateOptions = int;

// Read access to one row of a dataset by field name, without moving the cursor. Used by
// calculated fields, filters and views.
class RecordView
{
public:
    RecordView(const Dataset &ds, const std::vector<QVariant> &row) : m_ds(&ds), m_row(&row) {}
    const Dataset &dataset() const { return *m_ds; }
    QVariant value(const QString &field) const; // typed as Field::value
    QVariant value(const Field &field) const;   // a field of the row's dataset, by itself
    bool isNull(const QString &field) const;
    qint64 integer(const QString &field) const;
    QString text(const QString &field) const;
    kv::Money money(const QString &field) const;
    QDate date(const QString &field) const;
    QDateTime dateTime(const QString &field) const;
    bool flag(const QString &field) const;
    bool flag(const Field &field) const;
    // The stored value of a field by its position (storage form: qint64, QString, ...).
    const QVariant &raw(int fieldIndex) const;

private:
    const Dataset *m_ds;
    const std::vector<QVariant> *m_row;
};

class Dataset : public QObject, public ConnectionListener
{
    Q_OBJECT
public:
    explicit Dataset(Connection &conn, QObject *parent = nullptr);
    ~Dataset() override;

    Connection &connection() const { return *m_conn; }

    // --- Source (set while inactive) -----------------------------------------------------
    // Every row of a table (editable).
    void setTable(const QString &table);
    const QString &tableName() const { return m_table; }
    // A condition on the table's rows with its parameters ("IdAsociado = ?" or ":id"),
    // bound at each reading. Like the parameters and the order, it takes effect at the next
    // open or requery.
    void setWhere(const QString &condition, const QVariantList &params = {});
    // A read-only SELECT with its parameters.
    void setQuery(const QString &sql, const QVariantList &params = {});
    // The SELECT given to setQuery; empty for a table.
    const QString &querySql() const { return m_sql; }
    void setParams(const QVariantList &params) { m_params = params; }
    const QVariantList &params() const { return m_params; }
    // Order of the rows: field names separated by commas, each optionally followed by " DESC";
    // text is ordered with the Spanish collation. Takes effect at the next reading.
    void setOrderBy(const QString &fields);
    const QString &orderBy() const { return m_orderBy; }
    // A condition in SQL on the rows shown, with its parameters, on top of the source's own
    // (the search and the tabs of a list). Unlike setWhere it applies at once when the dataset
    // is open, keeping the current row when it is still shown, or making the first row current
    // (a list's search, which then need not read on to find where the old row went). Empty: no
    // condition.
    enum class AfterFilter { KeepRow, FirstRow };
    void setSqlFilter(const QString &condition, const QVariantList &params = {},
                      AfterFilter after = AfterFilter::KeepRow);
    const QString &sqlFilter() const { return m_sqlFilter; }
    // A search on a text column alone: the rows whose text's search key holds (how 0), begins
    // with (1) or is (2) wanted, itself a search key. It is the condition
    // "KVMATCH(column, wanted, how)"; a list read along its kept order answers it from the
    // search keys of its rows, read once while nothing is written to its table, instead of
    // going through the table at each keystroke.
    struct TextMatch {
        QString column;
        QString wanted;
        int how = 0;
    };
    void setTextSearch(const TextMatch &match, AfterFilter after = AfterFilter::KeepRow);
    // The search keys of column for the list as it is (without a search) are read now, so that
    // the first keystroke does not wait for them; nothing when the list keeps no order.
    void primeTextSearch(const QString &column);
    // The value of an aggregate over the rows the conditions leave ("COUNT(*)", "SUM(Importe)"),
    // computed in the file; a filter callback is not taken into account.
    QVariant aggregate(const QString &expression) const;
    // Open makes the fields but leaves the rows unread until they are first needed (the data
    // module's tables; a query that a report reads through a RowCursor). Set while inactive.
    void setReadOnDemand(bool on) { m_readOnDemand = on; }
    bool readOnDemand() const { return m_readOnDemand; }
    // True while the rows of an open dataset set to read on demand have not been read yet.
    bool rowsPending() const { return m_rowsPending; }
    // How many rows hold their values in memory (the others are known by rowid only).
    int loadedRowCount() const;
    bool isEditable() const { return !m_table.isEmpty() && !m_readOnly; }
    void setReadOnly(bool r) { m_readOnly = r; }

    // --- Opening -----------------------------------------------------------------------
    // Reads the rows and places the cursor on the first. Fields are made from the columns the
    // first time and kept (with their labels, formats and events) across closing and opening.
    void open();
    void close();
    bool isActive() const { return m_state != DatasetState::Inactive; }
    // Reads the rows again, keeping the cursor on the same row (by rowid) when it is still
    // there. Pending edits are cancelled first. A failure to read the file throws DataError,
    // here and wherever rows are first read (a table read on demand, a page of rows).
    void requery();
    // A free mark for the owner (the data module's stale mark).
    int tag = 0;
    // A small table (a lookup list) that reads its rows again as soon as another dataset of the
    // connection writes rows of its table, so that the drop-downs and lookup columns that show
    // it follow the file. While a row of its own is being edited it waits: it reads them once
    // that row is posted or cancelled. A large list follows whenIdle: it reads its rows again
    // once the program is idle, once for many rows written one after another.
    void setFollowsTable(bool on, bool whenIdle = false)
    {
        m_followsTable = on;
        m_followWhenIdle = whenIdle;
    }
    bool followsTable() const { return m_followsTable; }

    DatasetState state() const { return m_state; }
    bool isEditing() const
    {
        return m_state == DatasetState::Edit || m_state == DatasetState::Insert;
    }
    bool isModified() const { return m_modified; }

    // --- Fields ------------------------------------------------------------------------
    int fieldCount() const { return int(m_fields.size()); }
    Field *fieldAt(int i) const { return m_fields.at(std::size_t(i)).get(); }
    Field *findField(const QString &name) const;   // nullptr when absent; case-insensitive
    Field &fieldByName(const QString &name) const; // throws DataError when absent
    Field &operator[](const QString &name) const { return fieldByName(name); }
    QStringList fieldNames() const;
    // Added before or after opening; the values are computed for every row read.
    Field &addCalculatedField(const QString &name, FieldType type, int size,
                              std::function<QVariant(const RecordView &)> calculate);
    Field &addLookupField(const QString &name, const QString &keyField, Dataset *lookup,
                          const QString &lookupKeyField, const QString &resultField);
    // Columns the owner relies on: opening fails with a DataError naming the first one the
    // table or query lacks.
    void setExpectedColumns(const QStringList &names) { m_expectedColumns = names; }
    // Puts the named fields first, in this order; the others follow in their order.
    void setFieldOrder(const QStringList &names);
    // The table's single-column primary key, nullptr when it has none (rows are then known by
    // their rowid).
    Field *keyField() const;
    // Gives a field of a query its type where the database cannot tell it (an expression such
    // as SUM(Importe) read as money).
    void setFieldType(const QString &name, FieldType type);

    QVariant value(const QString &field) const { return fieldByName(field).value(); }
    void setValue(const QString &field, const QVariant &v) { fieldByName(field).setValue(v); }

    // --- Walking -----------------------------------------------------------------------
    int recordCount() const
    {
        ensureRows();
        readAllRows();
        return int(m_view.size());
    }
    bool isEmpty() const;
    // The rows read so far, without waiting for the others (views use it).
    int knownRecordCount() const
    {
        ensureRows();
        return int(m_view.size());
    }
    // True while the rows of the last reading are still coming in, or are to be read again
    // (the table was written while they came).
    bool isReadingRows() const { return m_reading.active || m_rereadPending; }
    // Reads at once the rows still to come.
    void readAllRows() const;
    // How a reading goes on in slices: the time the first part may take, and the rowids a slice
    // covers (0: as many as take a few milliseconds). Tests make the slices small.
    // A list keeps the order of its rows from its reading without a search, from keptFrom rows
    // on; read again while nothing was written to its table, it is listed so at once (a list
    // come back to). In an order that no index serves (text), a search then reads the rows it
    // leaves with one statement in no order and puts them in the kept order, rather than ordering
    // them again at each keystroke (the members); from rankedFrom rows on (a million due items) it
    // goes along the kept order, so many rowids at a time, so that the first rows come at once.
    // A table of bucketsFrom rows or more ordered by one text column is ordered by the
    // program: its rows are read once in no order and grouped by their text, and only the
    // distinct texts are ordered (a month's description shared by thousands of due items).
    struct ReadingPace {
        qint64 firstMs = 15;
        qint64 span = 0;
        qint64 rankedFrom = 100000;
        qint64 keptFrom = 1000;
        qint64 bucketsFrom = 100000;
    };
    static void setReadingPace(const ReadingPace &pace);
    // Integer columns (money, counts) added up as the rows are read, so that a list's footer
    // needs no second pass over the file. An open dataset reads its rows again to add them up.
    void addTotalColumns(const QStringList &columns);
    // Whether the totals are those of the rows shown (so far): false after a row was written
    // through the dataset, until the rows are read again, and under a filter callback.
    bool hasTotals() const { return m_totalsValid; }
    qint64 total(const QString &column) const;
    void first();
    void last();
    void next();
    void prior();
    bool eof() const
    {
        ensureRows();
        if (m_view.empty() && m_reading.active)
            readMoreRows(1);
        return m_eof;
    }
    bool bof() const
    {
        ensureRows();
        return m_bof;
    }
    // Position of the current row among the visible rows, -1 when there is none.
    int recNo() const
    {
        ensureRows();
        return m_cursor;
    }
    void setRecNo(int row);
    // The rowid of the current row (0 while inserting or when empty). For a query, the key
    // field or else the first column.
    qint64 rowId() const;
    qint64 rowIdAt(int row) const;
    // The current row, or any visible row by its position.
    RecordView current() const;
    RecordView record(int row) const;
    // The key of the current row: the value of the table's single-column primary key, else its
    // rowid; 0 when there is no current row. Not the first field, which a list may show first.
    qint64 currentKey() const;
    // Moves to the row with that key (see currentKey), found by the file's key and not by
    // comparing the rows; false (cursor unchanged) when the list does not show it.
    bool locateKey(qint64 key);
    // Moves to the first row whose field equals value; false (cursor unchanged) when none.
    bool locate(const QString &field, const QVariant &value, LocateOptions options = 0);
    bool locate(const QStringList &fields, const QVariantList &values, LocateOptions options = 0);
    // Type-to-find: the first of the rows read so far, from row from on and then from the first,
    // whose field shows a text that begins with text (compared as searchKey compares). For a
    // table the file names the rows whose text begins so (a lookup field asks its list for the
    // keys whose text begins so), and the list's keys are walked to the first of them, so no
    // row is read or looked up one by one. -1 when no row begins so; none when the field's text
    // cannot be asked of the file (a calculated field, a date, an amount) or the rows are held
    // in memory: the caller then compares the texts it shows.
    std::optional<int> findTextFrom(const QString &field, const QString &text, int from) const;
    // Type-to-find is about to be used on the field (the cursor entered its column): the texts
    // of a lookup field are read while the program waits, a part at a time, so that the first
    // letter typed does not wait for them.
    void primeTextFind(const QString &field);
    // Calls visit with every row the conditions leave, in no particular order and without
    // holding them: one pass over the file for a table (a lookup's texts, a search).
    void scanRows(const std::function<void(const RecordView &)> &visit) const;
    // The same pass a part at a time, so that the program answers between the parts: the rows
    // of a table after the rowid after, in rowid order, at most limit of them. Returns the rowid
    // of the last row visited, 0 once there are no more. A dataset that holds its rows in memory
    // visits them all at once.
    qint64 scanRowsAfter(qint64 after, int limit,
                         const std::function<void(const RecordView &)> &visit) const;
    // The key and the text shown of every row the conditions leave (a lookup list's texts), in
    // rowid order after the rowid after, at most limit of them (0: all); returns the rowid of
    // the last row visited, 0 once there are no more. A table reads only what the text needs:
    // its column, or the row with that one calculated field worked out.
    qint64
    scanTexts(const QString &keyField, const QString &textField, qint64 after, int limit,
              const std::function<void(const QVariant &key, const QString &text)> &visit) const;
    // The value of resultField in the first row whose keyField equals key, without moving.
    QVariant lookup(const QString &keyField, const QVariant &key, const QString &resultField) const;
    // Whether the texts of resultField read when the table was stamped still hold: the texts of
    // its own rows, while nothing is written to its table; texts it looks up in another list in
    // turn, while nothing is written to the file.
    bool textsUnchangedSince(const Connection::TableStamp &stamp,
                             const QString &resultField) const;

    // --- Filter ------------------------------------------------------------------------
    // Rows for which the callback returns false are hidden. nullptr shows every row.
    void setFilter(std::function<bool(const RecordView &)> filter);
    bool isFiltered() const { return bool(m_filter) || !m_sqlFilter.isEmpty(); }
    bool hasFilterCallback() const { return bool(m_filter); }

    // --- Editing -----------------------------------------------------------------------
    void edit();
    // A new row at the end (append) or before the current row (insert); the fields take the
    // column defaults and the master key, then onNewRecord runs.
    void append();
    void insert();
    // Writes the row being edited with one statement (only the fields that were set), so a
    // failure leaves the file as it was and the row still being edited; the new or changed row
    // becomes the current one. Moving the cursor while editing posts first.
    void post();
    void cancel();
    // A control that holds input typed for the row being edited and not yet given to its field
    // (a grid's open cell editor) registers here: post() first asks every such control to give
    // its input, and a control that returns false (its input was refused, and it said so)
    // stops the post with a silent abort. The registration ends with the owner.
    void addInputTaker(QObject *owner, std::function<bool()> take);
    void removeInputTaker(QObject *owner);
    // Deletes the current row.
    void remove();

    // --- Master-detail -----------------------------------------------------------------
    // This dataset shows only the rows whose detailField equals masterField of master's
    // current row; it reads again whenever master scrolls or changes, and new rows take the
    // master's value. Pending edits of this dataset are dropped when the master moves to
    // another key: post them before moving the master.
    void setMaster(Dataset *master, const QString &masterField, const QString &detailField);
    Dataset *master() const { return m_master; }
    const QString &masterField() const { return m_masterField; }
    const QString &detailField() const { return m_detailField; }

    // --- Events ------------------------------------------------------------------------
    // Runs when append or insert starts, after pending edits were posted and before the new
    // row exists. Throwing DataError or SilentAbort refuses the new row and leaves the
    // dataset browsing; a detail dataset may post its master here so the new row takes the
    // master's key.
    std::function<void(Dataset &)> beforeInsert;
    std::function<void(Dataset &)> onNewRecord;
    std::function<void(Dataset &)> beforeEdit;
    std::function<void(Dataset &)> beforePost;
    std::function<void(Dataset &)> afterPost;
    // Statements that must land with the row being posted (a counter the new row took): run
    // right after the row's own statement, in one transaction with it, so that a failure of
    // either leaves neither. The state is still Insert or Edit while it runs.
    std::function<void(Dataset &)> withRow;
    std::function<void(Dataset &)> beforeDelete;
    std::function<void(Dataset &)> afterDelete;
    std::function<void(Dataset &)> beforeCancel;
    std::function<void(Dataset &)> afterCancel;
    std::function<void(Dataset &)> afterScroll;
    std::function<void(Dataset &)> afterOpen;

    // Row storage for fields and views (storage form, by field position).
    const std::vector<QVariant> &rowValues(int row) const;
    const std::vector<QVariant> &currentValues() const;

    // ConnectionListener
    void connectionRolledBack() override;
    void connectionClosing() override;
    void tableWritten(const QString &table, const ConnectionListener *writer) override;

signals:
    void stateChanged(kv::data::DatasetState state);
    // The cursor moved to another row (or the rows were read again).
    void scrolled();
    // Every row may have changed (open, close, requery, filter, order, fields).
    void aboutToReset();
    void reset();
    void rowAboutToBeInserted(int row);
    // Rows of the reading in course came in at the end of the list.
    void rowsAboutToBeAppended(int first, int last);
    void rowsAppended(int first, int last);
    void rowInserted(int row);
    void rowAboutToBeRemoved(int row);
    void rowRemoved(int row);
    // The values of a visible row changed (posted, or a field of the row being edited).
    void rowChanged(int row);
    // A field of the row being edited got a new value.
    void fieldChanged(kv::data::Field *field);

private:
    friend class Field;
    friend class RecordView;
    friend class RowCursor;
    struct Row {
        std::vector<QVariant> values; // storage form, one per field (calculated included)
    };

    QString selectSql() const;
    // " WHERE ..." of the source, master and filter (without the search condition when search is
    // false), or empty.
    QString conditionSql(bool search = true) const;
    // The same conditions joined by AND, empty when there are none; listedTerm gives "1" then.
    QString conditionTerms(bool search = true) const;
    QString listedTerm() const;
    // " WHERE " the conditions and more.
    QString whereAnd(const QString &more) const;
    QVariantList conditionParams(bool search = true) const;
    QString orderSql() const;
    void ensureRows() const; // reads the rows of a dataset opened to read on demand
    const std::vector<QVariant> &valuesAt(int row) const; // fetches the row's page if needed
    void fetchPage(int row) const;
    void dropLoadedRows() const;
    // How one reading of a table's keys goes, chosen once when it starts (chooseReading).
    enum class ReadingPlan {
        Added,       // in the order the rows were added: whole until time is up, then slices
        KeptSearch,  // a search: one statement, its rows put in the kept order
        KeptRanked,  // a search on a large list: along the kept order, then a sweep
        IndexSlices, // along the index of the order's column (alone in it, not text)
        IndexGroups, // along an index the order's column begins, value by value
        KeptOrder,   // no search: the list as its last reading found it
        TextGroups,  // one text column of a large table, ordered by its distinct texts
        Whole,       // one statement in the list's order
        Callback     // a filter callback decides row by row
    };
    struct ReadingChoice {
        ReadingPlan plan = ReadingPlan::Whole;
        QString column; // the order's one column
        bool descending = false, text = false, alone = false;
        std::shared_ptr<const std::vector<qint64>> kept; // the kept order, when it holds
    };
    // The state of the reading in course, all of it.
    struct KeyReading {
        ReadingPlan plan = ReadingPlan::Whole;
        bool active = false;
        bool finished = false;
        Connection::TableStamp stamp; // the table when the reading began
        // The table was written while the reading went on: nothing of it is kept, the list is
        // read again once idle, and the rows listed so far are remembered (seen) so that a row
        // moved on in the order is not listed twice meanwhile.
        bool written = false;
        bool remember = false; // seen holds the rows listed
        QSet<qint64> seen;
        bool keepOrder = true; // false once the list wrote a row of its own meanwhile
        qint64 last = 0; // rowid of the last row read
        qint64 end = 0;  // the largest rowid when the reading began
        qint64 span = 0; // rowids or index entries per slice, adjusted to the time a slice takes
        QString slice;   // the statement of a slice (rowid > ? AND rowid <= ?)
        QString tail;    // the last one (rowid > ?)
        QVariantList params;
        bool quiet = true; // rows come in silently while the reading that began it resets
        // Along the index of the order's column: a slice is so many index entries, each with
        // whether it is listed. The rows whose column is empty come first.
        // Ascending: Nulls, First, After. Descending: First, then Ties and Below in turn, Nulls.
        enum Phase { Nulls, First, After, Ties, Below, Phases };
        bool descending = false;
        int phase = Nulls;
        QVariant lastValue; // the order column's value at the last entry read
        QString statements[Phases];
        // Along an index the order's column begins: its distinct values in the list's order
        // (texts in the Spanish order, those that order alike together), one group of values
        // at a time (an empty group: the rows without a value), each group's rows in the order
        // they were added.
        bool wholeGroups = false; // a group in one slice (the index holds more columns)
        std::vector<QVariantList> groups;
        std::size_t group = 0;
        QString from; // "SELECT rowid, 0, (listed), totals FROM table WHERE "
        QString column;
        // Along the list's order kept from an earlier reading (a search in a text order): a
        // slice is so many of its rowids, of which those still listed are kept.
        std::shared_ptr<const std::vector<qint64>> order;
        std::size_t next = 0; // position in order of the next rowid to look at
        // Once the first rows are there, the rest of the table is swept in slices of rowids,
        // the rows the search leaves marked, and put in the kept order at the end.
        bool sweep = false;
        qint64 sweepLast = 0, sweepEnd = 0, sweepSpan = 0;
        std::vector<bool> swept;  // by rowid: listed, and not among the rows placed already
        std::vector<bool> placed; // by rowid: placed by the kept order's slices before
    };
    void readKeys();
    ReadingChoice chooseReading() const;
    void finishReading(); // keeps the order read, or reads again when written meanwhile
    void noteWritten();
    void rememberListed();
    // Around a write of the dataset's own: whether the reading in course had seen no write,
    // and what the write means to it.
    bool readingUnwritten() const;
    void wroteWhileReading(bool unwritten);
    void readAgainWhenIdle();
    // "SELECT rowid, totals FROM table"
    QString keysFrom() const;
    // The whole reading in one statement, as the engine likes best (an index narrows a detail
    // to a few rows), until the first-read time is up; true when it was done. Its rows are the
    // list's then, or also when it was cut short with keepPart (by the time, or after most rows).
    bool readWholeInTime(const QString &sql, bool keepPart,
                         std::size_t most = std::numeric_limits<std::size_t>::max());
    void startKeyReading();
    bool readRowidSlice();
    void startSortedReading(const QString &column, bool descending);
    bool readSortedSlice();
    // The entries of a slice along an index: rowid, the order column's value (kept when
    // keepValue), whether the row is listed, then the running totals; returns how many came.
    qint64 readIndexEntries(Query &q, bool keepValue, std::vector<qint64> &keys,
                            std::vector<qint64> &totals);
    // The rowids of the rows the source and master list (no search), in the list's order, as the
    // last reading without a search found them; null when something was written to the table
    // since that reading began, when the order or the conditions changed, or when the list is
    // small.
    std::shared_ptr<const std::vector<qint64>> keptOrderKeys() const;
    QString orderKeysSignature() const;
    void keepOrderKeys(const std::vector<qint64> &keys);
    void startRankedReading(std::shared_ptr<const std::vector<qint64>> order);
    void startSweep();
    bool readSweepSlice();
    // The rows a search leaves, read in one statement and put in the kept order.
    void readAlongKeptOrder(const std::vector<qint64> &order);
    // The text search answered from the kept keys; false when they cannot be kept (too large).
    bool matchAlongKeptOrder(const std::shared_ptr<const std::vector<qint64>> &order);
    bool readSearchKeys(const std::shared_ptr<const std::vector<qint64>> &order,
                        const QString &column);
    // The one column of the order, when a table is ordered by one of its columns.
    bool orderedByOneColumn(QString *column, bool *descending, bool *text) const;
    // Whether an index of the table begins with the column (compared as bytes), and whether
    // one holds that column alone.
    bool indexBeginsWith(const QString &column, bool *alone) const;
    // A table of ReadingPace::bucketsFrom rows or more.
    bool largeTable() const;
    qint64 maxRowid() const; // the table's largest rowid, 0 when empty
    // Along the column's index (see KeyReading); false when it holds too many distinct values.
    bool startIndexGroupReading(const QString &column, bool descending, bool text, bool alone);
    bool readIndexGroupSlice();
    // The rowids in the order of one text column, grouped by their text (see ReadingPace);
    // false when the column holds too many distinct texts or something else than text.
    bool readByTextGroups(const QString &column, bool descending, std::vector<qint64> &keys);
    // One statement in the list's order (by text groups for TextGroups).
    void readOrdered(const ReadingChoice &c);
    void readByCallback();
    bool readRankedSlice();
    void beginNewReading(); // the rows of the last reading forgotten, the master bound again
    void readFirstSlices(); // what comes within the first-read time, then the rest while idle
    void readLater();       // the next slices once the program is idle
    bool readSlice(); // one slice; false when the reading is done
    void appendKeys(const std::vector<qint64> &keys, const std::vector<qint64> &totals);
    void readMoreRows(int rows) const; // until that many more rows came or the reading ends
    void readRowsUntil(qint64 rowid) const;
    void stopReading() const;
    void announceRows() const { m_reading.quiet = false; } // the reset that began it is over
    bool stillListed(qint64 rowid) const;                  // still in the file under the conditions
    void readInBackground();
    QString totalsSelect() const; // ", COALESCE(col, 0), ..." of the total columns
    // Visits the rows a "SELECT rowid AS ..., *" statement gives; returns the last rowid.
    qint64 visitRows(Query &q, const std::function<void(const RecordView &)> &visit) const;
    // Type-to-find along an index of a text column with few distinct texts in a large table
    // listed in the order its rows were added; none when the column is not so.
    std::optional<int> findIndexedTextFrom(const Field &f, const QString &wanted, int from) const;
    // Reads the texts of a lookup field's list as type-to-find compares them, part rows more
    // (0: all); true once they are all read (they stay while its table is unchanged).
    bool lookupTextsRead(const Field &f, int part) const;
    int findMatch(const std::vector<const Field *> &fields, const QVariantList &values,
                  LocateOptions options) const;
    // Applies changed conditions, keeping the current row (or making the first one current).
    void refilter(bool reread, bool keepRow = true);
    void applyFieldOrder();
    void indexFields();
    void checkBrowseMode(); // posts pending edits before the cursor moves
    qint64 rowIdOf(const std::vector<QVariant> &values) const;
    void readRows(); // fills m_all from the file
    void buildFields(Query &q);
    void applyFilter();
    // The calculated fields of a row; with upTo, only those made up to that one (the one field
    // a scan of texts needs).
    void computeRow(std::vector<QVariant> &values, const Field *upTo = nullptr) const;
    void setCursor(int row, bool notify = true);
    // Makes a visible row current, as a move of the user's does; false (nothing moved) for -1.
    bool moveTo(int row);
    void setState(DatasetState s);
    void beginNew(bool atEnd);
    void writeInsert();
    int writeUpdate(); // returns the visible row written, -1 when it is not shown
    void reloadKeeping(qint64 rowid, bool keepEdit);
    QVariant masterValue() const;
    void masterMoved();      // re-reads when the master's key changed
    void catchUpWithTable(); // reads the rows again after a write missed while editing
    void fieldWritten(Field *f);
    int findViewRow(qint64 rowid) const;
    QVariant typedValue(const Field &f, const std::vector<QVariant> &row) const;

    Connection *m_conn;
    QString m_table;
    QString m_where;
    QVariantList m_whereParams;
    QString m_sql;
    QVariantList m_params;
    QString m_orderBy;
    QString m_orderRead; // the order of the last reading
    bool m_readOnly = false;
    bool m_followsTable = false;
    bool m_followWhenIdle = false;
    bool m_followMissed = false; // the table was written while a row of its own was edited

    std::vector<std::unique_ptr<Field>> m_fields;
    QHash<QString, Field *> m_fieldIndex; // lower-case name -> field
    bool m_hasCalculated = false;
    QHash<QByteArray, QString> m_insertSql; // by the fields written ('1' per field position)
    QHash<QByteArray, QString> m_updateSql;
    int m_rowidSlot = -1; // storage slot of the rowid
    int m_storageSize = 0;
    std::vector<QVariant> m_defaults; // column defaults, storage form
    QHash<QString, int> m_columnSlot; // column name (lower case) -> storage slot

    std::vector<std::shared_ptr<Row>> m_all;
    // Visible rows; for a table, a row not fetched yet (or let go) is null and known by its
    // rowid in m_keys.
    mutable std::vector<std::shared_ptr<Row>> m_view;
    std::vector<qint64> m_keys; // paged: the rowid of each visible row
    bool m_paged = false;       // a table: rows are fetched by rowid in pages
    mutable int m_loadedRows = 0;
    mutable std::vector<int> m_loadedPages; // first rows of the pages held, oldest first
    bool m_readOnDemand = false;
    mutable bool m_rowsPending = false;
    qint64 m_pendingRowId = 0; // the row to be current when rows let go are read again
    QString m_sqlFilter;
    QVariantList m_sqlFilterParams;
    mutable int m_cursor = -1;
    mutable bool m_eof = true;
    mutable bool m_bof = true;

    DatasetState m_state = DatasetState::Inactive;
    std::vector<QVariant> m_buffer;
    std::vector<bool> m_touched;
    bool m_modified = false;
    bool m_appendAtEnd = true;

    std::function<bool(const RecordView &)> m_filter;
    Dataset *m_master = nullptr;
    QString m_masterField;
    QString m_detailField;
    QMetaObject::Connection m_masterScroll;
    QMetaObject::Connection m_masterReset;
    QMetaObject::Connection m_masterChanged;
    QMetaObject::Connection m_masterDestroyed;
    QVariant m_boundMaster;
    bool m_fieldsBuilt = false;
    bool m_nonLiteralDefaults = false;
    QHash<QString, FieldType> m_typeOverrides;
    QStringList m_fieldOrder;
    QStringList m_expectedColumns;
    qint64 m_bufferRowId = 0; // rowid of the row being edited
    quint64 m_generation = 0; // changes whenever the rows change
    mutable quint64 m_lookupGeneration = ~quint64(0);
    mutable QHash<QString, QHash<QString, int>> m_lookupIndexes; // key field -> value -> row
    // Lookups by key on a table: rows read by key, kept while nothing was written to the file.
    mutable QHash<QString, std::vector<QVariant>> m_lookupRows;
    mutable qint64 m_lookupChanges = -1;
    mutable quint64 m_lookupEpoch = 0; // the connection's epoch() when they were read
    mutable KeyReading m_reading;
    bool m_rereadPending = false; // read again once idle (readAgainWhenIdle)
    QTimer *m_readTimer = nullptr;
    std::shared_ptr<const std::vector<qint64>> m_orderKeys;
    std::vector<qint64> m_orderKeysTotals; // the totals of the reading that kept them
    QString m_orderKeysSignature;
    Connection::TableStamp m_orderKeysStamp;
    // Lets go of what is kept between readings (the kept order, the lookup rows): it belongs to
    // the file as it was, which a rollback or a close leaves behind.
    void forgetKeptReadings() const;
    QStringList m_totalColumns;
    std::vector<qint64> m_totals;
    bool m_totalsValid = false;
    std::vector<std::pair<QPointer<QObject>, std::function<bool()>>> m_inputTakers;
    bool m_takingInput = false;
    // While set, the storage slots of the fields a calculation reads are marked in it (scanTexts
    // learns which columns a calculated field needs).
    mutable std::vector<bool> *m_trace = nullptr;
    QTimer *m_primeTimer = nullptr; // primeTextFind
    QString m_primeField;
    std::optional<TextMatch> m_textMatch; // the search is this, said as m_sqlFilter too
    // The search keys of a column's rows along the kept order, and each row's totals. They hold
    // while that order is the one kept: it is let go at any write to the table and at any other
    // condition, order or totals.
    struct SearchKeys {
        std::shared_ptr<const std::vector<qint64>> order;
        QString column;
        std::string text;              // every key, one after another
        std::vector<std::uint32_t> ends; // where each row's key ends in text
        std::vector<bool> present;      // false for a row whose text is null
        std::vector<qint64> totals;     // m_totals.size() per row
        bool tooLarge = false;          // not kept: searched in the file
    };
    SearchKeys m_searchKeys;
    void filterBy(const QString &condition, const QVariantList &params,
                  std::optional<TextMatch> match, AfterFilter after);
};

// Goes once through rows shaped like a dataset's own, one at a time and without keeping them:
// for reading a large query once (a report). Each row is seen as the dataset's rows are, with its
// calculated fields computed and its filter callback applied. The dataset must be open (to read
// on demand is enough) and outlive the cursor.
class RowCursor
{
public:
    // The dataset's own rows, with its conditions and order.
    explicit RowCursor(const Dataset &ds);
    // The rows of sql, a SELECT giving the dataset's columns in the same order, with params.
    RowCursor(const Dataset &ds, const QString &sql, const QVariantList &params);
    // Steps to the next row; false when there are no more.
    bool next();
    RecordView row() const { return RecordView(*m_ds, m_values); }

private:
    const Dataset *m_ds;
    Query m_query;
    std::vector<QVariant> m_values;
};

} // namespace kv::data
