#pragma once
// TfrmMyImport: the import dialog "Importar datos". It reads a delimited text file into a grid
// (row 0 is the mapping row, which names for each column the target field it goes to; rows 1 to
// n are the file's lines), lets the user map columns to the visible, writable fields of the
// target table, and hands every data row to ImportRow, which a descendant implements. The whole
// import is one transaction with a savepoint per row: a row that ImportRow counts as an error
// is rolled back alone, and nothing is stored unless the import reaches its end.

#include "Comunes/Dialog.h"

#include <QAbstractTableModel>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QStackedWidget;
class QTableView;
class QToolButton;
namespace kv::data
{
class Dataset;
}

// The string grid of the import: row 0 the mapping row, then the file's lines. Fixed rows (the
// mapping row, and the title row when there is one) are drawn as titles.
class TImportGridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    void setLines(QList<QStringList> lines); // keeps the mapping row
    // The lines read: none before a file is read, whatever the placeholder row shows.
    qsizetype lineCount() const { return m_lines.size(); }
    void setFixedRows(int rows);
    int fixedRows() const { return m_fixed; }
    QString cell(int column, int row) const;
    void setMapping(int column, const QString &field);
    QString mapping(int column) const { return m_mapping.value(column); }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QList<QStringList> m_lines;
    QStringList m_mapping;
    int m_columns = 1;
    int m_fixed = 1;
};

class TfrmMyImport : public TfrmDialog
{
    Q_OBJECT
public:
    TfrmMyImport(QWidget *owner, kv::data::Dataset *DataSet);

    // Enables "Aceptar": by default when rows were read and any column is mapped.
    virtual void UpdateOk();
    // Whether the grid holds rows read from a file (not only the empty placeholder row).
    bool HasRows() const { return Grid->lineCount() > 0; }
    // Imports grid row Row into TargetDataSet; counts it in ImportedCount or ErrorCount and may
    // log why it failed. Must not throw for an ordinary bad row.
    virtual void ImportRow(int Row) = 0;
    void AddLog(const QString &line);
    // A cell's text as the dialog shows it: whole up to kShownChars characters, cut with "…"
    // beyond (the import itself reads the whole text).
    static constexpr int kShownChars = 200;

    // Reads the file into the grid with the separator in force; false (told) when it cannot.
    bool LoadFile(const QString &fileName);

    // Handlers.
    void btnSelectClick();
    void cmbSeparatorChange(const QString &text);
    void chkTitleRowClick();
    void strGridClick();
    void cmbFieldsChange(int index);
    void btnClearClick();
    void btnOkClick();
    void lbxLogClick();

    // The grid: cell of a column in a row, the mapping of a column, the sizes.
    QString Cell(int column, int row) const { return Grid->cell(column, row); }
    QString Mapping(int column) const { return Grid->mapping(column); }
    int ColCount() const { return Grid->columnCount(); }
    int RowCount() const { return Grid->rowCount(); }
    // The line of the file where a grid row begins (counted from 1): empty lines are no rows,
    // and a quoted cell may span lines.
    int FileLine(int row) const { return m_fileLines.value(row - 1, row); }
    // The first line of the file within the row whose bytes are not UTF-8, in a file read as
    // UTF-8 but for some lines; 0 for none.
    int NonUtf8LineOf(int row) const;

    kv::data::Dataset *TargetDataSet = nullptr;
    int ImportedCount = 0;
    int ErrorCount = 0;
    // Set before each ImportRow: a row counted as an error is rolled back while this says it may
    // have written something; a row that failed before writing may clear it, which spares every
    // open table the reading again that a rollback brings.
    bool RowWroteData = true;
    QChar Separator() const { return m_separator; }
    QString FileName() const { return m_fileName; }

    QToolButton *btnSelect = nullptr, *btnClear = nullptr;
    QComboBox *cmbSeparator = nullptr, *cmbFields = nullptr;
    QCheckBox *chkTitleRow = nullptr;
    QLabel *lblData = nullptr, *lblCol = nullptr;
    QTableView *strGrid = nullptr;
    QListWidget *lbxLog = nullptr;
    TImportGridModel *Grid = nullptr;

    // Where the file name is asked (the open dialog unless a test replaces it).
    std::function<QString()> AskFileName;

    // How often the import moves its progress and lets the window answer.
    static constexpr int kAnswerEveryMs = 100;
    bool Importing() const { return m_importing; }

public slots:
    // Runs the import; the dialog stays open to show its log.
    void accept() override;
    // Stops an import under way (nothing of it is kept); otherwise closes the dialog.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    int SelectedColumn() const;

private:
    void FillFields();
    QStackedWidget *m_pages = nullptr;
    QChar m_separator = u',';
    QList<int> m_fileLines; // by data row
    QList<int> m_nonUtf8Lines; // lines of a file read as UTF-8 whose bytes are not UTF-8
    QString m_askedFile;       // the file whose encoding the user chose (read again: not asked)
    bool m_asked1252 = false;  // the choice: the whole file as Windows-1252
    QString m_fileName;
    bool m_fieldsFilled = false;
    bool m_importing = false;
    bool m_stopAsked = false;
};
