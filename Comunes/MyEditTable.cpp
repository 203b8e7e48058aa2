#include "Comunes/MyEditTable.h"

#include "Comunes/MyFrameTable.h"

#include "Comunes/Config.h"
#include "Comunes/Deletion.h"
#include "Comunes/MyApp.h"
#include "platform/data/Connection.h"
#include "platform/data/DatasetModel.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/StandardIcons.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

using kv::data::Dataset;
using kv::data::DatasetState;

TMyEditTable::TMyEditTable(QWidget *parent) : QFrame(parent)
{
    resize(249, 196);
    auto *lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(2);
    DBGrid = new kv::DataGrid(this);
    DBGrid->setEditable(true);
    DBGrid->setStretch(true);
    lay->addWidget(DBGrid, 1);
    auto *buttons = new QVBoxLayout;
    buttons->setContentsMargins(0, 8, 0, 0);
    auto makeButton = [this, buttons](const QString &hint, int image) {
        auto *b = new QToolButton(this);
        b->setFixedSize(23, 23);
        b->setAutoRaise(true);
        b->setToolTip(hint);
        if (image >= 0)
            b->setIcon(kv::standardIcon(image));
        buttons->addWidget(b);
        return b;
    };
    btnNew = makeButton(QStringLiteral("Añadir"), kv::ImgNew);
    btnPost = makeButton(QStringLiteral("Aceptar"), kv::ImgAccept);
    btnCancel = makeButton(QStringLiteral("Cancelar"), kv::ImgCancel);
    btnDelete = makeButton(QStringLiteral("Eliminar"), kv::ImgDelete);
    btnAux = makeButton(QString(), -1);
    btnAux->hide();
    buttons->addStretch(1);
    lay->addLayout(buttons);

    PopupMenu = DBGrid->popupMenu();
    mnuNew = PopupMenu->addAction(QStringLiteral("&Añadir"));
    mnuPost = PopupMenu->addAction(QStringLiteral("Ace&ptar"));
    mnuCancel = PopupMenu->addAction(QStringLiteral("&Cancelar"));
    mnuDelete = PopupMenu->addAction(QStringLiteral("&Eliminar"));
    for (auto [b, m, f] : {std::tuple{btnNew, mnuNew, &TMyEditTable::Add},
                           std::tuple{btnPost, mnuPost, &TMyEditTable::Post},
                           std::tuple{btnCancel, mnuCancel, &TMyEditTable::Cancel},
                           std::tuple{btnDelete, mnuDelete, &TMyEditTable::Delete}}) {
        connect(b, &QToolButton::clicked, this, f);
        connect(m, &QAction::triggered, this, f);
    }
    connect(DBGrid, &kv::DataGrid::cellEditorAboutToOpen, this, &TMyEditTable::EditRow);
    DBGrid->view()->installEventFilter(this);
    connect(DBGrid, &kv::DataGrid::currentRowChanged, this, [this](int row) {
        if (m_ds && m_ds->isActive() && !m_ds->isEditing() && row >= 0 && row != m_ds->recNo())
            m_ds->setRecNo(row);
    });
    m_store = std::make_unique<TConfigGridLayoutStore>();
    StateChange();
    DataSourceDataChange();
}

TMyEditTable::~TMyEditTable()
{
    // A row Añadir wrote and nobody filled in goes; a row still being edited is posted (a
    // refusal is told in the banner).
    if (m_ds && m_ds->isEditing() && m_freshRow && m_ds->rowId() == m_freshRow &&
        !m_ds->isModified()) {
        m_ds->cancel();
        RemoveFreshRow();
    }
    if (m_ds && m_ds->isEditing()) {
        try {
            m_ds->post();
        } catch (const kv::data::DataError &e) {
            AppObject->ShowError(e.message());
        } catch (...) {
        }
    }
    DBGrid->saveLayout();
}

QString TMyEditTable::LayoutName() const
{
    for (const QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (const auto *screen = qobject_cast<const TMyFrame *>(w))
            return screen->DesignName() + QLatin1Char('.') + objectName();
    return objectName();
}

void TMyEditTable::SetDataSet(Dataset *ds)
{
    m_ds = ds;
    delete Model;
    Model = nullptr;
    if (ds) {
        if (!ds->isActive())
            ds->open();
        Model = new kv::data::DatasetModel(ds, this);
        // A cell typed into puts its row in edit; the row is written by Aceptar (or by leaving
        // it, or by the record screen), and Cancelar or Escape put it back as it was.
        Model->setPostEachEdit(false);
        DBGrid->setModel(Model);
        DBGrid->setLayoutStore(m_store.get(), LayoutName());
        DBGrid->restoreLayout();
        connect(Model, &kv::data::DatasetModel::editFailed, this,
                [](const QString &m) { AppObject->ShowError(m); });
        connect(ds, &Dataset::stateChanged, this, &TMyEditTable::StateChange);
        connect(ds, &Dataset::reset, this, &TMyEditTable::DataSourceDataChange);
        connect(ds, &Dataset::rowInserted, this, &TMyEditTable::DataSourceDataChange);
        connect(ds, &Dataset::rowRemoved, this, &TMyEditTable::DataSourceDataChange);
        connect(ds, &Dataset::scrolled, this, [this] {
            const int target = m_ds->recNo();
            if (target >= 0 && DBGrid->currentRow() != target) {
                DBGrid->setCurrentRow(target);
                if (m_ds->recNo() != target && !m_ds->isEditing())
                    m_ds->setRecNo(target);
            }
        });
    }
    StateChange();
    DataSourceDataChange();
}

void TMyEditTable::DataSourceDataChange()
{
    const bool rows = m_ds && m_ds->isActive() && m_ds->recordCount() > 0;
    btnDelete->setEnabled(rows);
    mnuDelete->setEnabled(rows);
}

void TMyEditTable::StateChange()
{
    const bool editing = m_ds && m_ds->isEditing();
    btnPost->setEnabled(editing);
    btnCancel->setEnabled(editing);
    mnuPost->setEnabled(editing);
    mnuCancel->setEnabled(editing);
}

void TMyEditTable::EditRow(int row)
{
    if (!m_ds || !m_ds->isActive() || row < 0 || (m_ds->isEditing() && m_ds->recNo() == row))
        return;
    try {
        if (m_ds->recNo() != row)
            m_ds->setRecNo(row); // a row being edited is written first
        if (!m_ds->isEditing())
            m_ds->edit();
    } catch (const kv::data::SilentAbort &) {
    } catch (const kv::data::DataError &e) {
        AppObject->ShowError(e.message());
    }
}

bool TMyEditTable::eventFilter(QObject *watched, QEvent *event)
{
    // Escape on the grid (its cell editor closed) puts the row being edited back as it was,
    // as Cancelar does; the next Escape goes on to the screen.
    if (watched == DBGrid->view() &&
        (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
        auto *ke = static_cast<QKeyEvent *>(event);
        if (ke->key() == Qt::Key_Escape && ke->modifiers() == Qt::NoModifier && m_ds &&
            m_ds->isEditing() && !DBGrid->hasOpenEditor()) {
            if (event->type() == QEvent::KeyPress)
                Cancel();
            event->accept();
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

void TMyEditTable::focusInEvent(QFocusEvent *e)
{
    DBGrid->setStretch(true);
    QFrame::focusInEvent(e);
}

void TMyEditTable::Add()
{
    if (!m_ds)
        return;
    try {
        // A detail row needs its master row in the file; the master stays in edit. A dataset
        // with a beforeInsert handler of its own does that there (after its own checks) and
        // may refuse the new row.
        Dataset *master = m_ds->master();
        if (!m_ds->beforeInsert && master && master->state() == DatasetState::Insert) {
            master->post();
            master->edit();
        }
        if (m_ds->isEditing())
            m_ds->post();
        m_ds->append();
        // The grid shows rows of the file: the new row is written at once and stays in edit
        // until Aceptar; Cancelar removes it again while nobody has changed it.
        try {
            m_ds->post();
            m_freshRow = m_ds->rowId();
            m_freshValues = m_ds->currentValues();
            m_ds->edit();
        } catch (...) {
            // A row that cannot be written empty is not added; the message says why.
            m_freshRow = 0;
            if (m_ds->isEditing())
                m_ds->cancel();
            throw;
        }
    } catch (const kv::data::SilentAbort &) {
    } catch (const kv::data::DataError &e) {
        AppObject->ShowError(e.message());
    }
    DBGrid->setCurrentRow(m_ds->recNo());
    DBGrid->view()->setFocus();
    StateChange();
}

void TMyEditTable::Post()
{
    if (!m_ds || !m_ds->isEditing())
        return;
    try {
        m_ds->post();
        m_freshRow = 0;
        m_freshValues.clear();
    } catch (const kv::data::SilentAbort &) {
    } catch (const kv::data::DataError &e) {
        AppObject->ShowError(e.message());
    }
}

bool TMyEditTable::IsFreshRowUntouched() const
{
    return m_freshRow && m_ds && m_ds->recNo() >= 0 && m_ds->rowId() == m_freshRow &&
           m_ds->currentValues() == m_freshValues;
}

void TMyEditTable::RemoveFreshRow()
{
    const bool untouched = IsFreshRowUntouched();
    m_freshRow = 0;
    m_freshValues.clear();
    if (!untouched)
        return;
    try {
        m_ds->remove();
    } catch (const kv::data::DataError &e) {
        AppObject->ShowError(e.message());
    } catch (const kv::data::SilentAbort &) {
    }
}

void TMyEditTable::Cancel()
{
    // What is still being typed in a cell goes with the rest of the row: stored after the row
    // was cancelled (or removed), it would write into a row that is no longer there.
    DBGrid->discardCellEdit();
    if (!m_ds || !m_ds->isEditing())
        return;
    // Cancelling the typing on the row Añadir wrote takes the row back out of the file; a row
    // the user had already accepted with values stays.
    m_ds->cancel();
    RemoveFreshRow();
}

void TMyEditTable::Delete()
{
    if (!m_ds || m_ds->recordCount() == 0)
        return;
    // The marked lines, or else the current one. Once the user says yes, a line still being
    // typed is put back first (a line Añadir wrote simply goes).
    QList<qint64> keys;
    const QList<int> rows = DBGrid->markedRows();
    for (const int row : rows)
        keys << m_ds->rowIdAt(row);
    if (keys.isEmpty() && m_ds->recNo() >= 0)
        keys << m_ds->rowId();
    kv::DeletionQuestion question;
    question.one = QStringLiteral("¿Está seguro de querer eliminar la línea?");
    question.many = QStringLiteral("¿Está seguro de querer eliminar las %1 líneas seleccionadas?");
    question.beforeDeleting = [this] {
        DBGrid->discardCellEdit();
        if (m_ds->isEditing()) {
            m_ds->cancel();
            m_freshRow = 0;
            m_freshValues.clear();
        }
    };
    if (kv::DeleteRows(m_ds->connection(), m_ds->tableName(), keys, question, m_ds) == 0)
        return;
    DBGrid->clearMarks();
    try {
        m_ds->requery();
    } catch (const kv::data::DataError &e) {
        AppObject->ShowError(e.message());
    }
    DataSourceDataChange();
}
