// Editing a dataset: states, events, writing rows to the file, master-detail links.
#include "platform/data/Dataset.h"

#include "platform/data/Connection.h"

#include <optional>

namespace kv::data
{

// Copies the current row into m_buffer with no column marked touched, so writeUpdate later sends
// only the columns written since. Calling it while already editing does nothing; with no current
// row it starts an append instead.
void Dataset::edit()
{
    if (!isActive())
        throw DataError(QStringLiteral("Los datos no están abiertos."));
    if (isEditing())
        return;
    if (!isEditable())
        throw DataError(QStringLiteral("Estos datos no se pueden modificar."));
    ensureRows();
    if (m_view.empty() || m_cursor < 0) {
        append();
        return;
    }
    if (beforeEdit)
        beforeEdit(*this);
    m_buffer = valuesAt(m_cursor);
    m_touched.assign(m_buffer.size(), false);
    // The row's id is kept apart from the cursor so the post can still find its row after the
    // cursor has moved.
    m_bufferRowId = rowId();
    m_modified = false;
    setState(DatasetState::Edit);
}

void Dataset::append()
{
    beginNew(true);
}
void Dataset::insert()
{
    beginNew(false);
}

// Shared by append and insert: atEnd decides whether the posted row goes after the last row or at
// the cursor. The defaults fill the buffer, padded or cut to the storage width.
void Dataset::beginNew(bool atEnd)
{
    if (!isActive())
        throw DataError(QStringLiteral("Los datos no están abiertos."));
    checkBrowseMode();
    if (!isEditable())
        throw DataError(QStringLiteral("Estos datos no se pueden modificar."));
    // A new row takes its place among all the rows: none may still be coming in.
    readAllRows();
    if (beforeInsert)
        beforeInsert(*this); // may refuse; nothing has changed yet
    m_buffer = m_defaults;
    m_buffer.resize(std::size_t(m_storageSize));
    m_touched.assign(m_buffer.size(), false);
    m_bufferRowId = 0;
    m_appendAtEnd = atEnd;
    // A detail dataset puts the master's current value in its link field and marks it touched, so
    // writeInsert sends it even when it is null.
    if (m_master) {
        const Field &detail = fieldByName(m_detailField);
        m_buffer[std::size_t(detail.m_column)] = toStorage(masterValue());
        m_touched[std::size_t(detail.m_column)] = true;
    }
    computeRow(m_buffer);
    setState(DatasetState::Insert);
    if (onNewRecord) {
        // If the handler throws, the dataset goes back to Browse with no buffer before the
        // exception goes on, so no half-made insert stays open.
        try {
            onNewRecord(*this);
        } catch (...) {
            m_buffer.clear();
            m_touched.clear();
            setState(DatasetState::Browse);
            throw;
        }
    }
    // Cleared after the handler, so values it sets count as defaults and do not mark the row as
    // changed.
    m_modified = false;
}

// Runs after a field is set in the buffer: derived slots are recomputed, then views are told. Only
// an edited row gets rowChanged, because an inserted row is not in m_view until it is posted.
void Dataset::fieldWritten(Field *f)
{
    m_modified = true;
    computeRow(m_buffer);
    emit fieldChanged(f);
    if (m_state == DatasetState::Edit && m_cursor >= 0)
        emit rowChanged(m_cursor);
}

void Dataset::addInputTaker(QObject *owner, std::function<bool()> take)
{
    // Each owner has at most one taker: an earlier one for the same owner is replaced.
    removeInputTaker(owner);
    m_inputTakers.emplace_back(owner, std::move(take));
}

void Dataset::removeInputTaker(QObject *owner)
{
    // Takers whose owner has become null are swept out here as well.
    std::erase_if(m_inputTakers, [owner](const auto &t) { return !t.first || t.first == owner; });
}

// The order is: every input taker hands over pending input, required fields are checked, and then
// one INSERT or UPDATE is sent, with withRow in the same transaction when it is set. Only after
// that does the dataset return to Browse, tell views, and tell the connection.
void Dataset::post()
{
    if (!isEditing())
        return;
    if (!m_takingInput && !m_inputTakers.empty()) {
        // The guard sets m_takingInput for the loop and clears it on any exit, including a throw.
        // A taker that calls post again therefore skips this step instead of recursing.
        struct Taking {
            bool &on;
            ~Taking() { on = false; }
        } taking{m_takingInput = true};
        bool taken = true;
        // The list is copied because a taker may add or remove takers while it runs.
        const auto takers = m_inputTakers;
        for (const auto &[owner, take] : takers)
            if (owner)
                taken = take() && taken;
        if (!taken)
            throw SilentAbort();
        // A taker may itself have posted or cancelled, which leaves nothing to write.
        if (!isEditing())
            return;
    }
    if (beforePost)
        beforePost(*this);
    for (const auto &f : m_fields) {
        // Only stored data fields are checked, and auto keys are skipped because the database
        // gives them their value. A string holding only spaces counts as empty.
        if (!f->m_required || f->m_kind != FieldKind::Data || f->m_autoKey)
            continue;
        const QVariant &v = m_buffer[std::size_t(f->m_column)];
        if (!v.isValid() || v.isNull() ||
            (v.metaType().id() == QMetaType::QString && v.toString().trimmed().isEmpty()))
            throw DataError(
                QStringLiteral("El campo «%1» debe tener un valor.").arg(f->displayLabel()));
    }
    // One statement writes the row, so a failure leaves the file as it was; what must land with
    // it goes in one transaction with it.
    int changedRow = -1;
    // Taken before the write so wroteWhileReading gets the state as it stood before this row
    // landed.
    const bool fresh = readingUnwritten();
    {
        // Without withRow there is no transaction. With it, withRow runs after the row is written
        // and both are committed together; if either throws, commit is never reached.
        std::optional<Transaction> together;
        if (withRow)
            together.emplace(*m_conn);
        if (m_state == DatasetState::Insert)
            writeInsert();
        else
            changedRow = writeUpdate();
        if (together) {
            withRow(*this);
            together->commit();
        }
    }
    wroteWhileReading(fresh);
    m_modified = false;
    m_buffer.clear();
    m_touched.clear();
    // Bumped so anything that remembers an older generation can tell that the rows have changed.
    ++m_generation;
    m_totalsValid = false; // added up again at the next reading
    setState(DatasetState::Browse);
    if (changedRow >= 0)
        emit rowChanged(changedRow);
    m_conn->notifyTableWritten(m_table, this);
    if (afterPost)
        afterPost(*this);
    catchUpWithTable();
}

// Only data fields that were touched or hold a value are sent, so untouched nulls fall to the
// table's defaults. shape has one flag per field; with four fields where only the second and
// fourth are sent it is "0101", and it is the key under which the built INSERT is cached.
void Dataset::writeInsert()
{
    // The statement depends only on which columns are written: it is made once per set.
    QByteArray shape(qsizetype(m_fields.size()), '0');
    QVariantList args;
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        const Field &f = *m_fields[i];
        if (f.m_kind != FieldKind::Data)
            continue;
        const std::size_t slot = std::size_t(f.m_column);
        const QVariant &v = m_buffer[slot];
        if (!m_touched[slot] && (!v.isValid() || v.isNull()))
            continue;
        shape[qsizetype(i)] = '1';
        args << v;
    }
    QString &sql = m_insertSql[shape];
    if (sql.isEmpty()) {
        QStringList names;
        QStringList marks;
        for (std::size_t i = 0; i < m_fields.size(); ++i)
            if (shape[qsizetype(i)] == '1') {
                names << quoteIdentifier(m_fields[i]->m_name);
                marks << QStringLiteral("?");
            }
        const QString table = quoteIdentifier(m_table);
        // With no column to send, DEFAULT VALUES lets the table fill every column.
        sql = names.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table)
                              : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                    .arg(table, names.join(QStringLiteral(", ")),
                                         marks.join(QStringLiteral(", ")));
    }
    m_conn->exec(sql, args);
    const qint64 rowid = m_conn->lastInsertId();

    auto row = std::make_shared<Row>();
    // When some default is not a plain value, the row is read back by rowid so the held copy
    // matches the file. Otherwise the buffer becomes the row, and the rowid slot and any auto key
    // are set from lastInsertId.
    if (m_nonLiteralDefaults) {
        // Only the database knows some defaults: read the row back.
        Query q(*m_conn,
                QStringLiteral("SELECT rowid AS __kv_rowid, * FROM %1 WHERE rowid = ?")
                    .arg(quoteIdentifier(m_table)),
                {rowid});
        if (!q.next())
            throw DataError(QStringLiteral("No se ha podido leer el registro añadido."));
        row->values.resize(std::size_t(m_storageSize));
        for (int c = 0; c < q.columnCount() && c < m_storageSize; ++c)
            row->values[std::size_t(c)] = q.value(c);
    } else {
        row->values = std::move(m_buffer); // the buffer is let go after the post
        if (m_rowidSlot >= 0)
            row->values[std::size_t(m_rowidSlot)] = QVariant::fromValue<qlonglong>(rowid);
        if (Field *k = keyField(); k && k->m_autoKey)
            row->values[std::size_t(k->m_column)] = QVariant::fromValue<qlonglong>(rowid);
    }
    computeRow(row->values);

    // The new row goes to its place in the rows held; from here nothing can fail.
    if (!m_paged)
        m_all.push_back(row);
    // Appends go after the last row, and inserts take the cursor's place, pushing the current row
    // down. In paged mode m_keys stays parallel to m_view and the new row counts as loaded.
    const int at = (m_appendAtEnd || m_cursor < 0) ? int(m_view.size()) : m_cursor;
    emit rowAboutToBeInserted(at);
    m_view.insert(m_view.begin() + at, row);
    if (m_paged) {
        m_keys.insert(m_keys.begin() + at, rowid);
        ++m_loadedRows;
    }
    m_cursor = at;
    m_bof = at == 0;
    m_eof = false;
    emit rowInserted(at);
}

// Sends only touched data fields, caching the UPDATE per shape like writeInsert. The row is the
// cursor's if it still holds the buffer's rowid, otherwise it is searched by id, and it is -1 if
// absent. With nothing touched no statement runs, but the held row still takes the buffer.
int Dataset::writeUpdate()
{
    QByteArray shape(qsizetype(m_fields.size()), '0');
    QVariantList args;
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        const Field &f = *m_fields[i];
        if (f.m_kind != FieldKind::Data || !m_touched[std::size_t(f.m_column)])
            continue;
        shape[qsizetype(i)] = '1';
        args << m_buffer[std::size_t(f.m_column)];
    }
    const bool atCursor =
        m_cursor >= 0 && m_cursor < int(m_view.size()) && rowIdAt(m_cursor) == m_bufferRowId;
    const int row = atCursor ? m_cursor : findViewRow(m_bufferRowId);
    if (!args.isEmpty()) {
        QString &sql = m_updateSql[shape];
        if (sql.isEmpty()) {
            QStringList sets;
            for (std::size_t i = 0; i < m_fields.size(); ++i)
                if (shape[qsizetype(i)] == '1')
                    sets << quoteIdentifier(m_fields[i]->m_name) + QStringLiteral(" = ?");
            sql = QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?")
                      .arg(quoteIdentifier(m_table), sets.join(QStringLiteral(", ")));
        }
        args << m_bufferRowId;
        const int changed = m_conn->exec(sql, args);
        // Zero changed rows means the table had no row with that rowid.
        if (changed == 0)
            throw DataError(QStringLiteral("El registro ya no está en el archivo."));
    }
    if (row >= 0) {
        auto &slot = m_view[std::size_t(row)];
        // A slot may hold no row yet; it is filled now and counted among the loaded rows.
        if (!slot) {
            slot = std::make_shared<Row>();
            ++m_loadedRows;
        }
        slot->values.swap(m_buffer); // the buffer is let go after the post
    }
    return row;
}

// Drops the buffer without writing and does nothing when not editing. An edited row gets
// rowChanged so views stop showing the unposted values.
void Dataset::cancel()
{
    if (!isEditing())
        return;
    if (beforeCancel)
        beforeCancel(*this);
    const bool wasEdit = m_state == DatasetState::Edit;
    m_buffer.clear();
    m_touched.clear();
    m_modified = false;
    setState(DatasetState::Browse);
    if (wasEdit && m_cursor >= 0)
        emit rowChanged(m_cursor);
    if (afterCancel)
        afterCancel(*this);
    catchUpWithTable();
}

void Dataset::remove()
{
    if (!isActive())
        throw DataError(QStringLiteral("Los datos no están abiertos."));
    // An unposted insert is only cancelled. A pending edit is cancelled first, so the delete acts
    // on the row as stored.
    if (m_state == DatasetState::Insert) {
        cancel();
        return;
    }
    if (m_state == DatasetState::Edit)
        cancel();
    ensureRows();
    if (m_view.empty() || m_cursor < 0)
        throw DataError(QStringLiteral("No hay ningún registro que borrar."));
    if (!isEditable())
        throw DataError(QStringLiteral("Estos datos no se pueden modificar."));
    if (beforeDelete)
        beforeDelete(*this);
    const qint64 rowid = rowId();
    const bool fresh = readingUnwritten();
    m_conn->exec(QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(quoteIdentifier(m_table)),
                 {rowid});
    wroteWhileReading(fresh);
    m_totalsValid = false;
    const int at = findViewRow(rowid);
    if (at >= 0) {
        // The pointer is kept so m_all can still be searched after the view entry is erased.
        const std::shared_ptr<Row> gone = m_view[std::size_t(at)];
        emit rowAboutToBeRemoved(at);
        m_view.erase(m_view.begin() + at);
        if (m_paged) {
            m_keys.erase(m_keys.begin() + at);
            if (gone)
                --m_loadedRows;
        } else {
            m_all.erase(std::remove(m_all.begin(), m_all.end(), gone), m_all.end());
        }
        emit rowRemoved(at);
    }
    ++m_generation;
    // The cursor stays at the same index, clamped: deleting the last of five rows leaves it on
    // index 3. If the row was not in the view, at is -1 and the cursor goes to 0.
    m_cursor = m_view.empty() ? -1 : std::min(std::max(at, 0), int(m_view.size()) - 1);
    m_bof = m_cursor <= 0;
    m_eof = m_view.empty();
    m_conn->notifyTableWritten(m_table, this);
    if (afterDelete)
        afterDelete(*this);
    emit scrolled();
    if (afterScroll)
        afterScroll(*this);
}

// ---------------------------------------------------------------------------------------------
// Master-detail

void Dataset::setMaster(Dataset *master, const QString &masterField, const QString &detailField)
{
    // The old links are cut before re-pointing, so only one master drives this dataset.
    if (m_master) {
        disconnect(m_masterScroll);
        disconnect(m_masterReset);
        disconnect(m_masterChanged);
        disconnect(m_masterDestroyed);
    }
    m_master = master;
    m_masterField = masterField;
    m_detailField = detailField;
    if (!master)
        return;
    // The detail reloads when the master scrolls, when its state changes, or when its current row
    // changes while browsing. It closes if the master is destroyed.
    m_masterScroll = connect(master, &Dataset::scrolled, this, &Dataset::masterMoved);
    m_masterReset = connect(master, &Dataset::stateChanged, this, &Dataset::masterMoved);
    m_masterChanged = connect(master, &Dataset::rowChanged, this, [this](int row) {
        if (m_master && row == m_master->recNo() && m_master->state() == DatasetState::Browse)
            masterMoved();
    });
    m_masterDestroyed = connect(master, &QObject::destroyed, this, [this] {
        m_master = nullptr;
        close();
    });
    // An open dataset reloads at once for the new link, unless rows are still coming in.
    if (isActive() && !m_rowsPending)
        reloadKeeping(0, false);
}

// Gives an invalid value when there is no open master or the master has no field of that name.
QVariant Dataset::masterValue() const
{
    if (!m_master || !m_master->isActive())
        return {};
    const Field *f = m_master->findField(m_masterField);
    if (!f)
        return {};
    return f->value();
}

// Reloads only when the master's value differs from m_boundMaster in storage form or in validity,
// so a null value and a missing master are told apart. A pending edit is cancelled first.
void Dataset::masterMoved()
{
    if (!isActive() || !m_master || m_rowsPending)
        return;
    const QVariant now = masterValue();
    if (toStorage(now) == toStorage(m_boundMaster) && now.isValid() == m_boundMaster.isValid())
        return;
    if (isEditing())
        cancel();
    reloadKeeping(0, false);
}

} // namespace kv::data
