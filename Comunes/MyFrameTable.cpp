#include "Comunes/MyFrameTable.h"
#include "Comunes/AccessibleNames.h"

#include "Comunes/Deletion.h"

#include "platform/widgets/DataControls.h"

#include "Comunes/Config.h"
#include "Comunes/CustomFields.h"
#include "Comunes/FrameMgr.h"
#include "Comunes/MyApp.h"
#include "Comunes/MyDatamodule.h"
#include "Comunes/MyFrameEdit.h"
#include "Comunes/Options.h"
#include "Comunes/WaitDlg.h"
#include "platform/core/SpanishFormat.h"
#include "platform/data/Connection.h"
#include "platform/data/DatasetModel.h"
#include "platform/data/KeySet.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/NavPane.h"
#include "platform/widgets/StandardIcons.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

using kv::data::Dataset;
using kv::data::Field;
using kv::data::RecordView;

namespace
{
const QStringList kSearchModes = {QStringLiteral("Contiene"), QStringLiteral("Comienza por"),
                                  QStringLiteral("Es igual a")};

void markForRequery(const QString &table)
{
    if (TMyDatamodule *dm = AppObject->Datamodule())
        dm->MarkForRequery(table);
}
} // namespace

QString SearchKey(const QString &text)
{
    return kv::data::searchKey(text);
}

TMyFrameTable::TMyFrameTable(TMyFrameMgr *mgr) : TMyFrame(mgr)
{
    resize(653, 397);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);

    pnlTop = new QWidget(this);
    auto *top = new QHBoxLayout(pnlTop);
    top->setContentsMargins(4, 4, 4, 4);
    // The drop-downs show their longest item whole (a field's label, a mode).
    cmbSearchField = new QComboBox(pnlTop);
    cmbSearchField->setMinimumWidth(124);
    cmbSearchField->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    cmbSearchType = new QComboBox(pnlTop);
    cmbSearchType->setMinimumWidth(98);
    cmbSearchType->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    cmbSearchType->addItems(kSearchModes);
    cmbSearchType->setCurrentIndex(1);
    // The search row shows no labels: its drop-downs have names of their own.
    kv::setOwnAccessibleName(cmbSearchField, QStringLiteral("Buscar en"));
    kv::setOwnAccessibleName(cmbSearchType, QStringLiteral("Modo de búsqueda"));
    edtSearch = new QLineEdit(pnlTop);
    edtSearch->setFixedWidth(121);
    edtSearch->setToolTip(QStringLiteral("Texto a buscar"));
    edtSearch->setEnabled(false);
    btnStretch = new QToolButton(pnlTop);
    btnStretch->setAutoRaise(true);
    top->addWidget(cmbSearchField);
    top->addWidget(cmbSearchType);
    top->addWidget(edtSearch);
    top->addStretch(1);
    top->addWidget(btnStretch);
    lay->addWidget(pnlTop);

    TabControl = new QTabBar(this);
    TabControl->setExpanding(false);
    TabControl->hide();
    lay->addWidget(TabControl);
    DBGrid = new kv::DataGrid(this);
    lay->addWidget(DBGrid, 1);

    pnlBottom = new QWidget(this);
    auto *bottom = new QHBoxLayout(pnlBottom);
    bottom->setContentsMargins(4, 4, 4, 4);
    bottom->addStretch(1);
    lay->addWidget(pnlBottom);

    actSearchClear = AddFrameAction(QStringLiteral("Limpiar filtro"), QStringLiteral("Edit"),
                                    kv::ImgClearFilter, QStringLiteral("Limpiar filtro"));
    actSearchClear->setEnabled(false);
    actNew = AddFrameAction(QStringLiteral("&Nuevo"), kCatTable, kv::ImgNew);
    actEdit = AddFrameAction(QStringLiteral("&Modificar"), kCatTable, kv::ImgEdit);
    actDelete = AddFrameAction(QStringLiteral("&Eliminar"), kCatTable, kv::ImgDelete);
    actPrint = AddFrameAction(QStringLiteral("&Imprimir"), kCatTable, kv::ImgPrint);
    actStretch = AddFrameAction(QString(), kCatMain, kv::ImgStretch,
                                QStringLiteral("Mostrar todas las columnas (ajustar)"));
    actStretch->setCheckable(true);
    actColumns = AddFrameAction(QStringLiteral("C&olumnas..."), kCatMain, -1,
                                QStringLiteral("Mostrar u ocultar columnas de la tabla"));
    actChart = AddFrameAction(QStringLiteral("&Gráficos"), kCatTable, kv::ImgCharts);
    actSelectAll = AddFrameAction(QStringLiteral("&Seleccionar todo"), QStringLiteral("Edit"));
    SetActionTag(actSelectAll, kTagNoToolbar);
    actSelectAll->setShortcut(QKeySequence(QStringLiteral("Ctrl+A")));
    actUnselectAll = AddFrameAction(QStringLiteral("&Quitar selección"), QStringLiteral("Edit"));
    SetActionTag(actUnselectAll, kTagNoToolbar);
    // Cerrar comes last, after the list's own commands.
    removeAction(actClose);
    addAction(actClose);
    SetActionCategory(actClose, kCatMain);
    for (QAction *a : {actNew, actEdit, actDelete, actPrint, actChart})
        a->setEnabled(false);
    btnStretch->setDefaultAction(actStretch);

    struct Btn {
        QPushButton **button;
        QAction *action;
    };
    for (const Btn &b :
         {Btn{&btnNew, actNew}, Btn{&btnEdit, actEdit}, Btn{&btnDelete, actDelete},
          Btn{&btnPrint, actPrint}, Btn{&btnChart, actChart}, Btn{&btnClose, actClose}}) {
        // Enabled as the command is from the start: "Nuevo" of a list that allows none is grey.
        QPushButton *pb = ActionButton(b.action, pnlBottom);
        pb->setFixedSize(83, 25);
        bottom->addWidget(pb);
        *b.button = pb;
    }

    // The grid's pop-up menu; descendants add their own commands to DBGrid->popupMenu().
    QMenu *mnuGrid = DBGrid->popupMenu();
    mnuGrid->addAction(actEdit);
    mnuGrid->addAction(actDelete);
    mnuGrid->addSeparator();
    mnuGrid->addAction(actColumns);
    mnuGrid->addSeparator();
    mnuGrid->addAction(actSelectAll);
    mnuGrid->addAction(actUnselectAll);

    FPrimeTimer.setSingleShot(true);
    FPrimeTimer.setInterval(0);
    connect(&FPrimeTimer, &QTimer::timeout, this, &TMyFrameTable::PrimeSearch);
    TimerFilter.setInterval(500);
    TimerFilter.setSingleShot(true);
    connect(&TimerFilter, &QTimer::timeout, this, [this] {
        TimerFilter.stop();
        ApplyFilter();
    });
    connect(edtSearch, &QLineEdit::textChanged, this, [this] { TimerFilter.start(); });
    connect(cmbSearchField, &QComboBox::activated, this, &TMyFrameTable::SearchFieldChanged);
    connect(cmbSearchType, &QComboBox::activated, this, &TMyFrameTable::SearchFieldChanged);
    connect(TabControl, &QTabBar::currentChanged, this, [this] { ApplyFilter(); });

    connect(actNew, &QAction::triggered, this, &TMyFrameTable::NewRecord);
    connect(actEdit, &QAction::triggered, this, &TMyFrameTable::EditCurrent);
    connect(actDelete, &QAction::triggered, this, &TMyFrameTable::DeleteSelected);
    connect(actPrint, &QAction::triggered, this, &TMyFrameTable::PrintCurrent);
    connect(actChart, &QAction::triggered, this, &TMyFrameTable::ShowCharts);
    connect(actStretch, &QAction::toggled, DBGrid, &kv::DataGrid::setStretch);
    connect(DBGrid, &kv::DataGrid::stretchChanged, actStretch, &QAction::setChecked);
    connect(actColumns, &QAction::triggered, DBGrid, &kv::DataGrid::showColumnChooser);
    connect(actSelectAll, &QAction::triggered, this, [this] {
        if (Table && Table->isActive())
            Table->readAllRows(); // every row, also those of a large list still coming in
        DBGrid->markAll();
    });
    connect(actUnselectAll, &QAction::triggered, DBGrid, &kv::DataGrid::clearMarks);
    connect(DBGrid, &kv::DataGrid::marksChanged, this, &TMyFrameTable::UpdateActions);
    connect(DBGrid, &kv::DataGrid::currentRowChanged, this, [this](int row) {
        if (Table && Table->isActive() && !Table->isEditing() && row >= 0 && row != Table->recNo())
            Table->setRecNo(row);
        DataChanged();
    });
    // A double click or Return on a row opens it.
    const auto open = [this] {
        if (actEdit->isEnabled() && actEdit->isVisible())
            EditCurrent();
    };
    connect(DBGrid, &kv::DataGrid::rowDoubleClicked, this, open);
    connect(DBGrid, &kv::DataGrid::rowReturnPressed, this, open);

    FLayoutStore = std::make_unique<TConfigGridLayoutStore>();
}

TMyFrameTable::~TMyFrameTable()
{
    if (!FSettingsSaved)
        SaveSettings();
}

void TMyFrameTable::CreateNavItems()
{
    // In toolbar mode the record commands (and Cerrar) go to the navigation pane.
    if (ToolbarMode()) {
        for (QAction *a : actions())
            if (ActionCategory(a) == kCatTable)
                SetActionCategory(a, kCatNavBar);
        if (actClose->isVisible())
            SetActionCategory(actClose, kCatNavBar);
    }
    TMyFrame::CreateNavItems();
}

void TMyFrameTable::FillToolbar()
{
    if (!Toolbar())
        return;
    FBarField = AddToolbarCombo(QStringLiteral("Campo"));
    FBarMode = AddToolbarCombo(QStringLiteral("Modo"));
    FBarMode->addItems(kSearchModes);
    FBarMode->setCurrentIndex(0);
    FBarText = AddToolbarEdit(QStringLiteral("Texto a buscar"));
    FBarText->setEnabled(false);
    auto barFieldChanged = [this] {
        FBarText->setEnabled(FBarField->currentIndex() >= 0);
        actSearchClear->setEnabled(!FBarText->text().isEmpty());
        ApplyFilter();
        PrimeSearch();
    };
    connect(FBarField, &QComboBox::activated, this, barFieldChanged);
    // The bar is the main window's: it may drop the field first, and a search primed later
    // goes back to the screen's own.
    connect(FBarField, &QObject::destroyed, this, [this] { FBarField = nullptr; });
    connect(FBarMode, &QComboBox::activated, this, barFieldChanged);
    connect(FBarText, &QLineEdit::textChanged, this, [this](const QString &t) {
        actSearchClear->setEnabled(!t.isEmpty());
        ApplyFilter();
    });
    connect(actSearchClear, &QAction::triggered, FBarText, &QLineEdit::clear);
    Toolbar()->addSeparator();
    TMyFrame::FillToolbar();
}

void TMyFrameTable::AfterCreate()
{
    TMyFrame::AfterCreate();
    DBGrid->setLayoutStore(FLayoutStore.get(), DesignName());
    if (ToolbarMode()) {
        pnlTop->hide();
        pnlBottom->hide();
        BuildToolbar();
    }
    if (Table) {
        DBGrid->setMarkColumn(true);
        OpenTable();
    } else if (auto *tm = qobject_cast<TMyTableMgr *>(Mgr()); tm && tm->Table()) {
        BindLookupTable(tm->Table());
    }
}

void TMyFrameTable::OpenTable()
{
    Table->setParent(this);
    Model = new kv::data::DatasetModel(Table, this);
    DBGrid->setModel(Model);
    connect(Model, &kv::data::DatasetModel::editFailed, this,
            [](const QString &m) { AppObject->ShowError(m); });
    connect(Table, &Dataset::scrolled, this, [this] {
        const int target = Table->recNo();
        if (target >= 0 && DBGrid->currentRow() != target) {
            DBGrid->setCurrentRow(target);
            // Leaving a cell editor writes its row, which moves the dataset back there.
            if (Table->recNo() != target && !Table->isEditing())
                Table->setRecNo(target);
        }
        // Moving off the row "Nuevo" wrote, left as it was, abandons it (once the move is done).
        if (FFreshRow && Table->rowId() != FFreshRow)
            QTimer::singleShot(0, this, [this] {
                if (Table && !Table->isEditing() && Table->rowId() != FFreshRow)
                    DropAbandonedRow();
            });
        DataChanged();
    });
    connect(Table, &Dataset::reset, this, [this] {
        DBGrid->setCurrentRow(Table->recNo());
        FLastRecNo = -2;
        DataChanged();
    });
    connect(Table, &Dataset::rowRemoved, this, [this] { FLastRecNo = -2; });
    // The first rows of a search that found none at once: the first becomes the current row and
    // the commands follow.
    connect(Table, &Dataset::rowsAppended, this, [this](int first) {
        if (first != 0)
            return;
        DBGrid->setCurrentRow(Table->recNo());
        FLastRecNo = -2;
        DataChanged();
    });
    auto chained = Table->afterPost;
    Table->afterPost = [this, chained](Dataset &ds) {
        if (chained)
            chained(ds);
        markForRequery(ds.tableName());
    };
    if (!Table->isActive()) {
        AppObject->BeginProgress(QStringLiteral("Abriendo tabla..."), 0);
        try {
            Table->open();
        } catch (const kv::data::DataError &e) {
            AppObject->EndProgress();
            AppObject->ShowError(e.message());
            return;
        }
        AppObject->EndProgress();
    }
    AfterOpen();
}

void TMyFrameTable::BindLookupTable(Dataset *source)
{
    Table = new Dataset(source->connection(), this);
    FOwnsTable = true;
    Table->setTable(source->tableName());
    Table->beforeDelete = source->beforeDelete;
    Table->setOrderBy(source->orderBy());
    try {
        Table->open();
    } catch (const kv::data::DataError &e) {
        AppObject->ShowError(e.message());
        return;
    }
    for (int i = 0; i < Table->fieldCount() && i < source->fieldCount(); ++i) {
        kv::data::Field *f = Table->fieldAt(i);
        kv::data::Field *s = source->findField(f->name());
        if (!s)
            continue;
        f->setDisplayLabel(s->displayLabel());
        f->setVisible(s->isVisible());
        f->setDisplayFormat(s->displayFormat());
    }
    Table->close();
    OpenTable();
}

void TMyFrameTable::AfterOpen()
{
    kv::LabelCustomFields(*Table);
    Model->refreshColumns();
    FillSearchFields();
    DBGrid->restoreLayout();
    DBGrid->setCountFooter(DBGrid->firstVisibleColumn() >= 0 ? DBGrid->firstVisibleColumn() : 0,
                           QStringLiteral("Total: %d"));
    actStretch->setChecked(DBGrid->isStretch());
    DBGrid->setCurrentRow(Table->recNo());
    QTimer::singleShot(100, this, &TMyFrameTable::PrimeSearch); // once the list is drawn
}

QComboBox *TMyFrameTable::FieldCombo() const
{
    return FBarField ? FBarField : cmbSearchField;
}

void TMyFrameTable::FillSearchFields()
{
    QComboBox *combo = FieldCombo();
    combo->clear();
    for (int i = 0; i < Table->fieldCount(); ++i) {
        kv::data::Field *f = Table->fieldAt(i);
        if (IsSearchField(*f))
            combo->addItem(f->displayLabel(), f->name());
    }
    const int pos =
        AppObject->cfgMain().ReadLocalInt(Table->tableName() + QStringLiteral("SearchField"), -1);
    combo->setCurrentIndex(pos < combo->count() ? pos : -1);
    edtSearch->setEnabled(cmbSearchField->currentIndex() >= 0);
    if (FBarText)
        FBarText->setEnabled(combo->currentIndex() >= 0);
}

void TMyFrameTable::SearchFieldChanged()
{
    edtSearch->setEnabled(cmbSearchField->currentIndex() >= 0);
    if (edtSearch->isEnabled())
        edtSearch->setFocus();
    TimerFilter.stop();
    ApplyFilter();
    PrimeSearch();
}

void TMyFrameTable::PrimeSearch()
{
    // The texts of a looked-up field, or the search keys of a text, are read when the field is
    // chosen, so that the first keystroke does not wait for them.
    QComboBox *combo = FieldCombo();
    if (!Table || !Table->isActive() || Table->tableName().isEmpty() || combo->currentIndex() < 0)
        return;
    const kv::data::Field *f = Table->findField(combo->currentData().toString());
    if (f && f->holdsText()) {
        // The search keys of a text: read in one go, as one search would read them.
        try {
            Table->primeTextSearch(f->name());
        } catch (const kv::data::DataError &) {
            // The first keystroke reads the file and tells what is wrong with it.
        }
        return;
    }
    if (!f || f->kind() != kv::data::FieldKind::Lookup || !f->lookupDataset)
        return;
    // Parts for a few milliseconds at each turn: read before a hand can go from the mouse to
    // the keys, and the window still answers between turns.
    QElapsedTimer turn;
    turn.start();
    while (ReadLookupTexts(*f, kLookupTextsPart) && !FLookupTexts.complete) {
        if (turn.elapsed() >= kPrimeTurnMs) {
            FPrimeTimer.start();
            return;
        }
    }
}

void TMyFrameTable::Initialize()
{
    if (!FEditFrameClass) {
        // Rows are edited in the grid; Nuevo takes the place of Modificar.
        btnEdit->hide();
        actEdit->setVisible(false);
        SetActionCategory(actEdit, kCatTable);
        DBGrid->setEditable(true);
    }
    if (!(Rights() & RightEdit) && FEditFrameClass) {
        actEdit->setText(QStringLiteral("&Ver"));
        actEdit->setIcon(kv::standardIcon(kv::ImgView));
    }
    FLastRecNo = -2;
    UpdateActions();
}

void TMyFrameTable::Activate()
{
    TMyFrame::Activate();
    if (!Child() && DBGrid->view()->isEnabled())
        DBGrid->view()->setFocus();
}

void TMyFrameTable::Deactivate()
{
    // Leaving the list for another screen writes the row typed in the grid, as closing it does,
    // so that the other screens (the drop-downs over a lookup table) see it; a new row left as
    // it was goes. Opening the list's own record screen leaves its row to that screen.
    if (!Child() && Table && Table->isActive()) {
        DropAbandonedRow();
        if (Table->isEditing()) {
            try {
                Table->post();
            } catch (const kv::data::DataError &e) {
                TablePostError(e);
            } catch (const kv::data::SilentAbort &) {
            }
        }
    }
    TMyFrame::Deactivate();
}

quint8 TMyFrameTable::Rights() const
{
    return Mgr() ? Mgr()->Rights() : 0;
}

void TMyFrameTable::DataChanged()
{
    if (!Table || Table->recNo() == FLastRecNo)
        return;
    AppObject->HideStaleError();
    UpdateActions();
    FLastRecNo = Table->recNo();
}

void TMyFrameTable::UpdateActions()
{
    // The rows read so far: a large list still reading is not made to wait for the rest.
    const int rows = Table && Table->isActive() ? Table->knownRecordCount() : 0;
    const int marked = DBGrid->markedCount();
    const quint8 r = Rights();
    actNew->setEnabled((r & RightNew) && marked <= 1);
    actEdit->setEnabled(rows > 0 && marked <= 1);
    actDelete->setEnabled(rows > 0 && (r & RightDelete));
    actPrint->setEnabled(rows > 0 && marked <= 1 && (r & RightPrint));
    actChart->setEnabled(rows > 0 && marked <= 1 && (r & RightCharts));
}

void TMyFrameTable::EditCurrent()
{
    if (FEditFrameClass) {
        OpenEditFrame(FEditFrameClass, Table);
    } else {
        DBGrid->setCurrentRow(Table ? Table->recNo() : -1);
        DBGrid->view()->setFocus();
    }
}

void TMyFrameTable::NewRecord()
{
    if (!Table)
        return;
    DropAbandonedRow();
    try {
        Table->append();
        if (!FEditFrameClass) {
            // The grid shows the rows of the file: the new row is written with its defaults and
            // edited in place; left as it was written, it goes again.
            Table->post();
            FFreshRow = Table->rowId();
            FFreshValues = Table->currentValues();
            Table->edit();
        }
    } catch (const kv::data::SilentAbort &) {
        if (Table->isEditing())
            Table->cancel();
        return;
    } catch (const kv::data::DataError &e) {
        if (Table->isEditing())
            Table->cancel();
        AppObject->ShowError(e.message());
        return;
    }
    EditCurrent();
}

TMyFrame *TMyFrameTable::OpenEditFrame(const FrameFactory &frameClass, Dataset *dataSet)
{
    TMyFrame *child = CreateChild(frameClass);
    if (auto *edit = qobject_cast<TMyFrameEdit *>(child))
        edit->SetDataSet(dataSet);
    Deactivate();
    child->Activate();
    return child;
}

void TMyFrameTable::PrintCurrent()
{
    if (TMyFrameClasses::Print)
        OpenChild(TMyFrameClasses::Print);
}

void TMyFrameTable::ShowCharts()
{
    if (TMyFrameClasses::Chart)
        OpenChild(TMyFrameClasses::Chart);
}

void TMyFrameTable::ClearSearch()
{
    const QSignalBlocker block(edtSearch);
    edtSearch->clear();
    if (FBarText) {
        // In toolbar mode the toolbar's text is the search in force: it goes too, so that the
        // row asked for can be found.
        const QSignalBlocker blockBar(FBarText);
        FBarText->clear();
        actSearchClear->setEnabled(false);
    }
    TimerFilter.stop();
    if (TabControl->count() > 0)
        TabControl->setCurrentIndex(0);
    ApplyFilter();
}

void TMyFrameTable::ApplyFilter()
{
    if (!Table || !Table->isActive())
        return;
    QComboBox *field = FieldCombo();
    if (field->currentIndex() >= 0) {
        FSearchText = FBarText ? FBarText->text() : edtSearch->text();
        FSearchMode = FBarMode ? FBarMode->currentIndex() : cmbSearchType->currentIndex();
        FSearchField = field->currentData().toString();
    }
    FSearchText = SearchKey(FSearchText);
    const int tab = TabControl->currentIndex();
    // The search and the tab run in the file when both can be said in SQL; otherwise every
    // row is read and tried by FilterRecord.
    QVariantList params;
    std::optional<QString> condition = SearchCondition(params);
    // A search on a text alone can be answered from the search keys the list keeps.
    std::optional<kv::data::Dataset::TextMatch> match = TextSearch();
    if (condition) {
        QVariantList tabParams;
        const std::optional<QString> tabCondition = TabCondition(std::max(tab, 0), tabParams);
        if (!tabCondition) {
            condition.reset();
        } else if (!tabCondition->isEmpty()) {
            match.reset();
            *condition = condition->isEmpty()
                             ? *tabCondition
                             : QLatin1Char('(') + *condition + QStringLiteral(") AND (") +
                                   *tabCondition + QLatin1Char(')');
            params << tabParams;
        }
    }
    DropAbandonedRow();
    try {
        if (Table->isEditing())
            Table->post();
        if (condition) {
            if (Table->hasFilterCallback())
                Table->setFilter(nullptr);
            // As a requery does, the search leaves the first row current.
            if (match)
                Table->setTextSearch(*match, kv::data::Dataset::AfterFilter::FirstRow);
            else
                Table->setSqlFilter(*condition, params, kv::data::Dataset::AfterFilter::FirstRow);
        } else {
            if (!Table->sqlFilter().isEmpty())
                Table->setSqlFilter(QString());
            if (Table->hasFilterCallback())
                Table->requery();
            else
                Table->setFilter([this](const RecordView &r) { return FilterRecord(r); });
        }
    } catch (const kv::data::DataError &e) {
        AppObject->ShowError(e.message());
    } catch (const kv::data::SilentAbort &) {
    }
    FLastRecNo = -2;
    DataChanged();
}

std::optional<QString> TMyFrameTable::TabCondition(int tab, QVariantList &) const
{
    if (tab <= 0)
        return QString();
    return std::nullopt;
}

std::optional<kv::data::Dataset::TextMatch> TMyFrameTable::TextSearch() const
{
    if (FSearchText.isEmpty() || FSearchField.isEmpty() || !Table)
        return std::nullopt;
    const kv::data::Field *f = Table->findField(FSearchField);
    if (!f || !f->holdsText())
        return std::nullopt;
    return kv::data::Dataset::TextMatch{f->name(), FSearchText, FSearchMode};
}

std::optional<QString> TMyFrameTable::SearchCondition(QVariantList &params) const
{
    if (FSearchText.isEmpty() || FSearchField.isEmpty() || !Table)
        return QString();
    const kv::data::Field *f = Table->findField(FSearchField);
    if (!f)
        return QString();
    const auto quote = &kv::data::quoteIdentifier;
    using kv::data::FieldKind;
    using kv::data::FieldType;
    // The text the row shows for the field, in SQL.
    QString text;
    if (f->kind() == FieldKind::Data) {
        const QString column = quote(f->name());
        switch (f->type()) {
        case FieldType::Text:
        case FieldType::Memo:
        case FieldType::Unknown:
            text = column;
            break;
        case FieldType::Integer:
        case FieldType::AutoInc:
            text = QStringLiteral("CAST(%1 AS TEXT)").arg(column);
            break;
        case FieldType::Money:
            // As the list shows it: with the currency symbol unless the field has a format.
            text = QStringLiteral("%1(%2, %3)")
                       .arg(QLatin1String(kv::data::Connection::kMoneyTextFunction), column)
                       .arg(f->displayFormat().isEmpty() ? 1 : 0);
            break;
        case FieldType::Bool:
            text = QStringLiteral("CASE WHEN %1 IS NULL THEN NULL WHEN (CASE WHEN typeof(%1) = "
                                  "'text' THEN %1 = '1' ELSE %1 <> 0 END) THEN 'Sí' ELSE 'No' END")
                       .arg(column);
            break;
        case FieldType::DateTime:
            // Dates shown day/month/year (with no format, a date and time shows its time too:
            // such rows are left to the plain date's form).
            if (f->displayFormat() == QLatin1String("dd/MM/yyyy"))
                text = QStringLiteral("CASE WHEN length(%1) >= 10 THEN substr(%1, 9, 2) || '/' || "
                                      "substr(%1, 6, 2) || '/' || substr(%1, 1, 4) END")
                           .arg(column);
            else if (f->displayFormat().isEmpty())
                text = QStringLiteral("CASE WHEN length(%1) = 10 THEN substr(%1, 9, 2) || '/' || "
                                      "substr(%1, 6, 2) || '/' || substr(%1, 1, 4) END")
                           .arg(column);
            else
                return std::nullopt;
            break;
        default:
            return std::nullopt;
        }
    } else if (f->kind() == FieldKind::Lookup && f->lookupDataset &&
               !Table->tableName().isEmpty()) {
        // The looked-up table is the small one: the keys of its rows whose text matches are
        // found there, and the file gives the rows of the list that hold one of them.
        const std::optional<QString> keys = MatchingLookupKeys(*f);
        if (!keys)
            return std::nullopt;
        params << *keys;
        return QStringLiteral("%1(?, %2)")
            .arg(QLatin1String(kv::data::Connection::kInSetFunction), quote(f->lookupKeyFieldName));
    } else {
        return std::nullopt;
    }
    // "Contiene", "Empieza por", "Igual a": compared as SearchMatches compares.
    params << FSearchText;
    return kv::data::matchCondition(text, FSearchMode);
}

bool TMyFrameTable::ReadLookupTexts(const kv::data::Field &f, int rows) const
{
    Dataset *source = f.lookupDataset;
    if (FLookupTexts.source != source || FLookupTexts.field != f.name() ||
        !source->textsUnchangedSince(FLookupTexts.stamp, f.lookupResultField)) {
        FLookupTexts = {};
        FLookupTexts.source = source;
        FLookupTexts.field = f.name();
        FLookupTexts.stamp = source->connection().stamp(source->tableName());
        try {
            FLookupTexts.usable = source->isActive() &&
                                  source->aggregate(QStringLiteral("COUNT(*)")).toLongLong() <=
                                      kMaxLookupSearchRows;
        } catch (const kv::data::DataError &) {
            FLookupTexts.usable = false;
        }
    }
    while (FLookupTexts.usable && !FLookupTexts.complete) {
        bool numbers = true;
        try {
            FLookupTexts.next =
                source->scanTexts(f.lookupKeyField, f.lookupResultField, FLookupTexts.next,
                                  rows > 0 ? rows : kLookupTextsPart,
                                  [&](const QVariant &value, const QString &text) {
                                      bool ok = false;
                                      const qint64 key = value.toLongLong(&ok);
                                      numbers =
                                          numbers && (ok || !value.isValid() || value.isNull());
                                      if (ok)
                                          FLookupTexts.rows.emplace_back(key, SearchKey(text));
                                  });
        } catch (const kv::data::DataError &) {
            FLookupTexts.usable = false;
        }
        // Keys that are not numbers: the search goes row by row.
        FLookupTexts.usable = FLookupTexts.usable && numbers;
        FLookupTexts.complete = FLookupTexts.next == 0;
        if (rows > 0)
            break;
    }
    if (!FLookupTexts.usable)
        FLookupTexts.rows.clear();
    return FLookupTexts.usable;
}

std::optional<QString> TMyFrameTable::MatchingLookupKeys(const kv::data::Field &f) const
{
    if (!ReadLookupTexts(f, 0))
        return std::nullopt;
    QStringList keys;
    for (const auto &[key, text] : FLookupTexts.rows)
        if (SearchMatches(text))
            keys << QString::number(key);
    return keys.join(QLatin1Char(','));
}

bool TMyFrameTable::SearchMatches(const QString &key) const
{
    switch (FSearchMode) {
    case 0:
        return key.contains(FSearchText);
    case 1:
        return key.startsWith(FSearchText);
    default:
        return key == FSearchText;
    }
}

bool TMyFrameTable::FilterRecord(const RecordView &row) const
{
    return TableFilterRecord(row);
}

bool TMyFrameTable::TableFilterRecord(const RecordView &row) const
{
    if (FSearchText.isEmpty() || FSearchField.isEmpty())
        return true;
    return SearchMatches(SearchKey(row.text(FSearchField)));
}

void TMyFrameTable::TablePostError(const kv::data::DataError &e)
{
    AppObject->ShowError(e.message());
}

QList<qint64> TMyFrameTable::SelectedKeys() const
{
    QList<qint64> keys;
    if (!Table || !Table->isActive())
        return keys;
    const QList<int> rows = DBGrid->markedRows();
    if (rows.isEmpty()) {
        if (Table->recNo() >= 0)
            keys << Table->rowId();
        return keys;
    }
    for (const int row : rows)
        keys << Table->rowIdAt(row);
    return keys;
}

void TMyFrameTable::DeleteSelected()
{
    if (!Table || !Table->isActive())
        return;
    // Every selected row is checked by the table's rule, whatever the current row enabled.
    kv::DeletionQuestion question;
    question.beforeDeleting = [this] {
        if (Table->isEditing())
            Table->cancel();
    };
    const int went =
        kv::DeleteRows(Table->connection(), Table->tableName(), SelectedKeys(), question, Table);
    if (went == 0)
        return;
    DBGrid->clearMarks();
    markForRequery(Table->tableName());
    RefreshData();
}

void TMyFrameTable::DeleteCurrent()
{
    if (!Table || !Table->isActive() || Table->recNo() < 0)
        return;
    kv::DeletionQuestion none;
    none.ask = false;
    if (kv::DeleteRows(Table->connection(), Table->tableName(), {Table->rowId()}, none, Table) == 0)
        return;
    markForRequery(Table->tableName());
    RefreshData();
}

void TMyFrameTable::ForEachSelected(const QString &message, const std::function<void()> &proc)
{
    const QList<int> rows = DBGrid->markedRows();
    if (rows.isEmpty()) {
        proc();
    } else {
        AppObject->BeginProgress(message, int(rows.size()));
        setEnabled(false);
        // From the last row up, so that removing a row does not move the ones still to do.
        int step = 0;
        try {
            for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
                Table->setRecNo(*it);
                proc();
                AppObject->StepProgress(++step);
            }
        } catch (...) {
            DBGrid->clearMarks();
            setEnabled(true);
            AppObject->EndProgress();
            throw;
        }
        DBGrid->clearMarks();
        setEnabled(true);
    }
    if (Table)
        markForRequery(Table->tableName());
    AppObject->EndProgress();
}

bool TMyFrameTable::UpdateSelected(const QString &message, const QString &sql,
                                   const QVariantList &args)
{
    if (!Table || !Table->isActive())
        return false;
    std::vector<qint64> keys;
    const QList<int> rows = DBGrid->markedRows();
    if (rows.isEmpty()) {
        if (Table->recNo() < 0)
            return false;
        keys.push_back(Table->rowId());
    } else {
        keys.reserve(std::size_t(rows.size()));
        for (const int row : rows)
            keys.push_back(Table->rowIdAt(row));
    }
    if (Table->isEditing()) {
        try {
            Table->post();
        } catch (const kv::data::DataError &e) {
            TablePostError(e);
            return false;
        } catch (const kv::data::SilentAbort &) {
            return false;
        }
    }
    // The statement runs in the file while the wait window answers: it takes clicks and keys
    // but runs no timers and draws no other window, since nothing else may use the file
    // meanwhile.
    TWaitDlg wait;
    wait.HoldOtherWindows();
    wait.Start(message, QString());
    wait.AllowCancel();
    QElapsedTimer clock;
    clock.start();
    qint64 answered = -BulkAnswerMs;
    const auto progress = [&](qint64 done, qint64 total) {
        if (clock.elapsed() - answered < BulkAnswerMs)
            return !wait.Cancelled();
        answered = clock.elapsed();
        // The bar counts in thousandths, whatever the number of rows.
        return wait.SetProgress(int(done * 1000 / std::max<qint64>(1, total)), 1000);
    };
    bool done = false;
    QString failure;
    try {
        kv::data::execOverKeys(Table->connection(), sql, keys, args, progress);
        done = true;
    } catch (const kv::data::SilentAbort &) {
    } catch (const kv::data::DataError &e) {
        failure = e.message();
    }
    wait.Stop();
    if (!failure.isEmpty())
        AppObject->ShowError(failure);
    if (done) {
        DBGrid->clearMarks();
        // The other lists and lookups of the table read it again, this one at once.
        Table->connection().notifyTableWritten(Table->tableName(), Table);
        markForRequery(Table->tableName());
        RefreshData();
    }
    UpdateActions();
    return done;
}

void TMyFrameTable::RefreshData()
{
    if (!Table || !Table->isActive())
        return;
    // A record screen open over the list, or a new row not yet accepted, is the user's to accept
    // or cancel: the refresh does not post it nor move the list off it, and the list refreshes
    // when it comes back.
    if (Child() || Table->state() == kv::data::DatasetState::Insert)
        return;
    try {
        // The row is found again by its key, which the file finds: not by the first field shown,
        // and never by comparing every row.
        const qint64 keep = Table->currentKey();
        if (Table->isEditing())
            Table->post();
        Table->requery();
        Table->tag = 0;
        if (keep != 0 && Table->currentKey() != keep)
            Table->locateKey(keep);
    } catch (...) {
        // The list stays as the requery left it.
    }
    FLastRecNo = -2;
    DataChanged();
}

void TMyFrameTable::DropAbandonedRow()
{
    if (!FFreshRow || !Table || !Table->isActive())
        return;
    if (Table->isEditing()) {
        if (Table->rowId() != FFreshRow || Table->isModified())
            return; // being typed: the user's to accept or cancel
        Table->cancel();
    }
    const qint64 fresh = std::exchange(FFreshRow, 0);
    int row = -1;
    for (int i = 0; i < Table->recordCount() && row < 0; ++i)
        if (Table->rowIdAt(i) == fresh)
            row = i;
    if (row < 0 || Table->rowValues(row) != FFreshValues)
        return; // gone, or the user gave it values
    const qint64 current = Table->rowId();
    try {
        Table->setRecNo(row);
        Table->remove();
    } catch (const kv::data::SilentAbort &) {
    } catch (const kv::data::DataError &e) {
        AppObject->ShowError(e.message());
    }
    for (int i = 0; i < Table->recordCount(); ++i)
        if (current != fresh && Table->rowIdAt(i) == current) {
            Table->setRecNo(i);
            break;
        }
}

bool TMyFrameTable::CanClose()
{
    if (!TMyFrame::CanClose())
        return false;
    // A cell typed into and not yet left is taken first, or refused and the list kept open.
    if (!kv::takeTypedValues(this))
        return false;
    DropAbandonedRow();
    if (Table && Table->isEditing()) {
        try {
            Table->post();
        } catch (const kv::data::DataError &e) {
            TablePostError(e);
            return false;
        } catch (...) {
            return false;
        }
    }
    return true;
}

void TMyFrameTable::SaveSettings()
{
    FSettingsSaved = true;
    if (!Table)
        return;
    AppObject->cfgMain().WriteLocal(Table->tableName() + QStringLiteral("SearchField"),
                                    FieldCombo()->currentIndex());
    DBGrid->saveLayout();
}

void TMyFrameTable::Dispose()
{
    SaveSettings();
    TMyFrame::Dispose();
}

// ---------------------------------------------------------------------------------------------
// The parts of the manager that reach the list screen.

Dataset *TMyTableMgr::GetTable() const
{
    if (auto *t = qobject_cast<TMyFrameTable *>(FFrame.data()); t && t->Table)
        return t->Table;
    return FTable;
}

void TMyTableMgr::OpenRecord(qint64 key, const QString &caption)
{
    FList->ShowFrame(FIndex);
    Dataset *table = GetTable();
    if (table && table->isEditing()) {
        AppObject->ShowError(
            QStringLiteral("Ya está modificando este registro, no se puede abrir \"") + caption +
            QStringLiteral("\" hasta que termine con él"));
        return;
    }
    auto *list = qobject_cast<TMyFrameTable *>(FFrame.data());
    if (!list || !table || table->fieldCount() == 0)
        return;
    list->ClearSearch();
    if (table->locateKey(key))
        list->EditCurrent();
    else // the record went since the last check: its item goes once its click is over
        QTimer::singleShot(0, FList, [list = QPointer<TMyFrameMgrList>(FList)] {
            if (list)
                list->PruneRecentItems();
        });
}

// ---------------------------------------------------------------------------------------------
// Recent items: one per record, and only of records still in the file.

namespace
{
// What a recent item keeps of its record: its screen (the manager's index), its table and the
// name of its key field, so that it is checked against the file with its screen closed.
const char *const kRecentScreen = "RecentScreen";
const char *const kRecentTable = "RecentTable";
const char *const kRecentKeyField = "RecentKeyField";
} // namespace

kv::NavItem *TMyFrameMgrList::RecentItem(const TMyTableMgr *mgr, qint64 key) const
{
    if (!FRecentGroup || !mgr)
        return nullptr;
    for (kv::NavItem *it : FRecentGroup->items())
        if (it->tag() == key && it->property(kRecentScreen).toInt() == mgr->Index())
            return it;
    return nullptr;
}

void TMyFrameMgrList::AddRecentItem(TMyTableMgr *mgr, qint64 key, const QString &whole)
{
    const QString caption = kv::shownText(whole);
    kv::NavGroup *g = FRecentGroup;
    if (!g || !mgr)
        return;
    if (kv::NavItem *it = RecentItem(mgr, key)) {
        it->setText(caption);
        g->moveItem(it, 0);
        return;
    }
    QString hint = mgr->Caption();
    hint.remove(hint.indexOf(QLatin1Char('&')), hint.contains(QLatin1Char('&')) ? 1 : 0);
    kv::NavItem *item = g->insertItem(0, caption, mgr->NavIcon(), hint, key);
    item->setProperty(kRecentScreen, mgr->Index());
    if (Dataset *table = mgr->GetTable(); table && table->fieldCount() > 0) {
        item->setProperty(kRecentTable, table->tableName());
        item->setProperty(kRecentKeyField,
                          (table->keyField() ? table->keyField() : table->fieldAt(0))->name());
    }
    QPointer<TMyTableMgr> owner(mgr);
    connect(item, &QToolButton::clicked, mgr, [owner, item] {
        if (owner)
            owner->OpenRecord(item->tag(), item->text());
    });
    const int limit = AppObject->Options().IntValue(QStringLiteral("ItmRec"), 0, kMaxRecentItems);
    while (g->count() > limit)
        g->removeItem(g->item(g->count() - 1));
}

void TMyFrameMgrList::PruneRecentItems()
{
    TMyDatamodule *dm = AppObject ? AppObject->Datamodule() : nullptr;
    if (!FRecentGroup || !dm || !dm->Connection().isOpen())
        return;
    for (kv::NavItem *it : FRecentGroup->items()) {
        const QString table = it->property(kRecentTable).toString();
        const QString key = it->property(kRecentKeyField).toString();
        if (table.isEmpty() || key.isEmpty())
            continue;
        try {
            const QVariant found = dm->Connection().scalar(
                QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ? LIMIT 1")
                    .arg(kv::data::quoteIdentifier(table), kv::data::quoteIdentifier(key)),
                {it->tag()});
            if (!found.isValid() || found.isNull())
                FRecentGroup->removeItem(it);
        } catch (const kv::data::DataError &) {
            // Unreadable now: the item stays, and its click tells.
        }
    }
}

void TMyFrameMgrList::PruneWhenChanged()
{
    if (!FRecentGroup || FRecentGroup->count() == 0 || !AppObject)
        return;
    TMyDatamodule *dm = AppObject->Datamodule();
    if (!dm || !dm->Connection().isOpen())
        return;
    const qint64 changes = dm->Connection().changeCount();
    if (changes == FPrunedAt)
        return;
    FPrunedAt = changes;
    PruneRecentItems();
}

TMyTableMgr *TMyFrameMgrList::RegisterTable(QAction *button, Dataset *table)
{
    quint8 rights = RightAll;
    const QString charts = AppObject->CommonDataPath() + QStringLiteral("Charts/") +
                           (table ? table->tableName() : QString()) + QStringLiteral(".xml");
    if (!QFile::exists(charts))
        rights &= ~RightCharts;
    auto *mgr =
        new TMyTableMgr(this, FPanel, FRecentGroup, button, FrameClass<TMyFrameTable>(), rights);
    mgr->FTable = table;
    RegisterMgr(button, mgr);
    return mgr;
}

QString TConfigGridLayoutStore::readLayout(const QString &section) const
{
    return AppObject->cfgMain().ReadLocalStr(QStringLiteral("DBGrids/") + section, QString());
}

void TConfigGridLayoutStore::writeLayout(const QString &section, const QString &layout)
{
    AppObject->cfgMain().WriteLocal(QStringLiteral("DBGrids/") + section, layout);
}
