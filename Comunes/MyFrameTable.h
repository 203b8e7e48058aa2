#pragma once
// TMyFrameTable: the list screen. It shows the rows of Table in the grid with an incremental
// search (field, mode, text), optional filter tabs, a row count in the footer and the commands
// New, Edit, Delete, Print and Charts allowed by the manager's rights. New and Edit open the
// record screen named by FEditFrameClass in the list's place; without one, rows are edited in the
// grid. Without a descendant it is the generic screen of a lookup table (TMyFrameMgrList::
// RegisterTable).
//
// Descendants: create Table in the constructor (a dataset over their table), set
// FEditFrameClass, give TabControl tabs (the first one means all rows) and override FilterRecord
// calling TableFilterRecord to add the tab's condition; a descendant whose tabs can be said in SQL
// overrides TabCondition too, so that the search and the tabs run in the file.

#include "Comunes/MyFrame.h"

#include "platform/data/Dataset.h"
#include "platform/widgets/DataGrid.h"

#include <QTimer>
#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTabBar;
class QToolButton;
namespace kv
{
class DataGrid;
class GridLayoutStore;
} // namespace kv
namespace kv::data
{
class DatasetModel;
}

// Grid layouts under the settings key, group "DBGrids", one value per section: the store of
// every grid of the screens.
class TConfigGridLayoutStore : public kv::GridLayoutStore
{
public:
    QString readLayout(const QString &section) const override;
    void writeLayout(const QString &section, const QString &layout) override;
};

// Upper case without accents or diaeresis, for every letter (Ñ compares as N): the form in which
// searches compare texts.
QString SearchKey(const QString &text);

class TMyFrameTable : public TMyFrame
{
    Q_OBJECT
public:
    explicit TMyFrameTable(TMyFrameMgr *mgr);
    ~TMyFrameTable() override;

    // Virtual operations added to those of TMyFrame.
    virtual void UpdateActions();
    // Deletes the current row through the one deletion path, without asking (a row that must
    // stay is told in the banner).
    void DeleteCurrent();
    // The keys of the rows "Eliminar" works on: the marked rows, or else the current one.
    QList<qint64> SelectedKeys() const;

    void AfterCreate() override;
    void CreateNavItems() override;
    void FillToolbar() override;
    void Initialize() override;
    void Activate() override;
    void Deactivate() override;
    bool CanClose() override;
    void RefreshData() override;

    void EditCurrent();
    void NewRecord();
    TMyFrame *OpenEditFrame(const FrameFactory &frameClass, kv::data::Dataset *dataSet);
    void PrintCurrent();
    void ShowCharts();
    void ClearSearch();
    void ApplyFilter();
    void ForEachSelected(const QString &message, const std::function<void()> &proc);
    // Runs sql over the rows marked in the list, or over the current row when none is marked, at
    // once in the file: sql names the rows as "rowid IN kv_keys" (kv::data::execOverKeys), and
    // args are bound in order. One transaction, its progress in the wait window, whose
    // "Cancelar" (or Escape) leaves nothing done; the window answers meanwhile. The marks go and
    // the list shows the rows as the file has them. False when stopped or failed (told).
    bool UpdateSelected(const QString &message, const QString &sql, const QVariantList &args = {});
    // How often, in milliseconds, the work above lets the wait window answer (tests: at every
    // step).
    static inline int BulkAnswerMs = 40;
    quint8 Rights() const;
    // Shows the error of a failed post in the banner; the post is abandoned.
    static void TablePostError(const kv::data::DataError &e);
    bool TableFilterRecord(const kv::data::RecordView &row) const;
    // The search of the chosen field as a condition in SQL with its parameters (empty: no
    // search); none when the field is known only to the program (a calculated field), and the
    // rows are then filtered one by one.
    std::optional<QString> SearchCondition(QVariantList &params) const;
    // The search as a match on a text column, when it is one.
    std::optional<kv::data::Dataset::TextMatch> TextSearch() const;
    void DeleteSelected(); // the Delete command
    // Whether a search key (SearchKey of a text) passes the search in force.
    bool SearchMatches(const QString &key) const;

    kv::data::Dataset *Table = nullptr;
    kv::data::DatasetModel *Model = nullptr;
    kv::DataGrid *DBGrid = nullptr;
    QWidget *pnlTop = nullptr;
    QComboBox *cmbSearchField = nullptr;
    QComboBox *cmbSearchType = nullptr;
    QLineEdit *edtSearch = nullptr;
    QToolButton *btnStretch = nullptr;
    QTabBar *TabControl = nullptr;
    QWidget *pnlBottom = nullptr;
    QPushButton *btnNew = nullptr, *btnEdit = nullptr, *btnDelete = nullptr, *btnPrint = nullptr,
                *btnChart = nullptr, *btnClose = nullptr;
    QTimer TimerFilter;
    QTimer FPrimeTimer; // the next part of the search field's lookup texts
    QAction *actSearchClear = nullptr, *actNew = nullptr, *actEdit = nullptr, *actDelete = nullptr,
            *actPrint = nullptr, *actStretch = nullptr, *actColumns = nullptr, *actChart = nullptr,
            *actSelectAll = nullptr, *actUnselectAll = nullptr;
    // Toolbar mode: "Campo", "Modo", "Texto a buscar".
    QComboBox *FBarField = nullptr;
    QComboBox *FBarMode = nullptr;
    QLineEdit *FBarText = nullptr;

    QString SearchText() const { return FSearchText; }
    int SearchMode() const { return FSearchMode; }
    QString SearchField() const { return FSearchField; }
    FrameFactory EditFrameClass() const { return FEditFrameClass; }

protected:
    virtual bool FilterRecord(const kv::data::RecordView &row) const;
    // Whether the search offers the field; by default every visible field.
    virtual bool IsSearchField(const kv::data::Field &f) const { return f.isVisible(); }
    // The rows of a tab as a condition in SQL (empty: every row); none when only FilterRecord
    // knows them. The base knows only the first tab.
    virtual std::optional<QString> TabCondition(int tab, QVariantList &params) const;
    void Dispose() override;
    FrameFactory FEditFrameClass;

private:
    void OpenTable();
    void BindLookupTable(kv::data::Dataset *source);
    void AfterOpen();
    void FillSearchFields();
    void SearchFieldChanged();
    void DataChanged();
    QComboBox *FieldCombo() const;
    void SaveSettings();
    // Removes the row "Nuevo" wrote for the grid when the user left it as it was written.
    void DropAbandonedRow();
    int FLastRecNo = -2;
    qint64 FFreshRow = 0;               // the row "Nuevo" wrote for the grid, by rowid
    std::vector<QVariant> FFreshValues; // what it held when written
    QString FSearchText;
    int FSearchMode = 1;
    QString FSearchField;
    bool FOwnsTable = false;
    bool FSettingsSaved = false;
    std::unique_ptr<kv::GridLayoutStore> FLayoutStore;
    // The keys, as a list for KVINSET, of the looked-up rows whose text passes the search; none
    // when the looked-up table is too large or its keys are not numbers.
    std::optional<QString> MatchingLookupKeys(const kv::data::Field &f) const;
    // Reads the texts of the chosen search field's lookup ahead of the first keystroke, a part
    // at each turn of the program so that the window answers meanwhile.
    void PrimeSearch();
    // Reads the texts f's lookup shows, a part of rows (0: all that are left); false when they
    // cannot be searched so (too many rows, keys that are not numbers, the file unreadable).
    bool ReadLookupTexts(const kv::data::Field &f, int rows) const;
    static constexpr int kMaxLookupSearchRows = 200000;
    static constexpr int kLookupTextsPart = 1500;
    static constexpr int kPrimeTurnMs = 10;
    struct LookupTexts {
        const kv::data::Dataset *source = nullptr;
        QString field;
        kv::data::Connection::TableStamp stamp;       // the file when they were read
        std::vector<std::pair<qint64, QString>> rows; // key, search key of the text shown
        qint64 next = 0;                              // the rowid the next part follows
        bool complete = false;
        bool usable = true;
    };
    mutable LookupTexts FLookupTexts;
};
