/*
 * Imports the rows of a delimited text file into a target dataset. TImportGridModel shows the
 * parsed lines under a top row that holds the field mapped to each column; the dialog fills that
 * row through cmbFields, one column at a time. LoadFile is run again whenever the separator
 * changes, and it refuses held, unreadable, non-text or empty files. Once a file is loaded and at
 * least one column is mapped, btnOkClick writes the data rows in one transaction with a savepoint
 * per row and switches to the log page. Until the import ends, reject only asks it to stop, and
 * stopping discards every row.
 */
#include "Comunes/MyImportFrm.h"

#include "Comunes/ImportParser.h"
#include "Comunes/MyApp.h"
#include "platform/core/HeldFiles.h"
#include "platform/core/SpanishFormat.h"
#include "platform/data/Dataset.h"
#include "platform/widgets/StandardIcons.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPalette>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <limits>

namespace
{
// The name under which the tab is offered as a separator; cmbSeparatorChange compares typed text
// with it and writes it back when restoring a tab separator.
const QString kTabName = QStringLiteral("Tabulador");
} // namespace

// ---------------------------------------------------------------------------------------------
// The grid

void TImportGridModel::setLines(QList<QStringList> lines)
{
    // The column count is the widest line, never less than one, so the mapping row keeps a cell
    // with no file; for example, lines of 3 and 5 fields give 5 columns.
    beginResetModel();
    m_lines = std::move(lines);
    m_columns = 1;
    for (const QStringList &l : std::as_const(m_lines))
        m_columns = std::max(m_columns, int(l.size()));
    endResetModel();
}

// The number of top rows drawn as headings: 1 is the mapping row alone, 2 adds the first data line
// as titles. Every cell is repainted because background and font depend on it.
void TImportGridModel::setFixedRows(int rows)
{
    m_fixed = rows;
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

// Row 0 is the mapping row and rows 1 to the line count map to m_lines[row - 1]. value() gives an
// empty text for a column past a short line, and the placeholder row shown without a file is also
// empty.
QString TImportGridModel::cell(int column, int row) const
{
    if (row == 0)
        return mapping(column);
    if (row < 1 || row > m_lines.size())
        return QString();
    return m_lines.at(row - 1).value(column);
}

// m_mapping grows with empty entries up to the column, so columns never mapped read as unmapped;
// only that column's mapping cell is repainted.
void TImportGridModel::setMapping(int column, const QString &field)
{
    if (column < 0)
        return;
    while (m_mapping.size() <= column)
        m_mapping << QString();
    m_mapping[column] = field;
    emit dataChanged(index(0, column), index(0, column));
}

// One mapping row plus the lines, with at least one data row: 3 lines give 4 rows, no lines give
// 2.
int TImportGridModel::rowCount(const QModelIndex &parent) const
{
    // Without a file the grid still has its one empty data row.
    return parent.isValid() ? 0 : 1 + std::max(1, int(m_lines.size()));
}

int TImportGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_columns;
}

QVariant TImportGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        // A cell of megabytes would take the grid seconds to lay out and draw at every action.
        return kv::shortText(cell(index.column(), index.row()), TfrmMyImport::kShownChars);
    // Rows below m_fixed (the mapping row, and the title row when chosen) take the button colour
    // and, below, a bold font.
    case Qt::BackgroundRole:
        if (index.row() < m_fixed)
            return QPalette().brush(QPalette::Button);
        return {};
    case Qt::FontRole:
        if (index.row() < m_fixed) {
            QFont f;
            f.setBold(true);
            return f;
        }
        return {};
    default:
        return {};
    }
}

// Columns are numbered from 1; the vertical header is hidden by the dialog.
QVariant TImportGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    return orientation == Qt::Horizontal ? QString::number(section + 1) : QString();
}

// Cells can be selected but not edited: a column's field is chosen in cmbFields.
Qt::ItemFlags TImportGridModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

// ---------------------------------------------------------------------------------------------
// The dialog

TfrmMyImport::TfrmMyImport(QWidget *owner, kv::data::Dataset *DataSet)
    : TfrmDialog(owner), TargetDataSet(DataSet)
{
    setWindowTitle(QStringLiteral("Importar datos"));
    resize(720, 520);
    // The file is asked through this member function; an empty answer means nothing was chosen,
    // and the loaded file stays as it is.
    AskFileName = [this] {
        return QFileDialog::getOpenFileName(
            this, QString(), QString(),
            QStringLiteral("Archivos CSV (*.csv);;Archivos de texto (*.txt)"));
    };

    auto *lay = new QVBoxLayout(GroupBox1);
    auto *top = new QHBoxLayout;
    btnSelect = new QToolButton(GroupBox1);
    btnSelect->setText(QStringLiteral("&Seleccionar archivo a importar"));
    btnSelect->setIcon(kv::standardIcon(kv::ImgOpen));
    btnSelect->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    cmbSeparator = new QComboBox(GroupBox1);
    // Editable so that any single character can be typed; cmbSeparatorChange rejects the rest.
    cmbSeparator->setEditable(true);
    // The tab cannot be typed in the box (the key moves the focus): it is offered by name.
    cmbSeparator->addItems({QStringLiteral(","), QStringLiteral(";"), kTabName});
    cmbSeparator->setCurrentIndex(0);
    cmbSeparator->setMinimumWidth(90);
    cmbSeparator->setMaximumWidth(90);
    // Typed separators are used, not added to the list.
    cmbSeparator->setInsertPolicy(QComboBox::NoInsert);
    chkTitleRow = new QCheckBox(QStringLiteral("La primera fila contiene los títulos"), GroupBox1);
    chkTitleRow->setLayoutDirection(Qt::RightToLeft);
    // Enabled by btnSelectClick only when at least two data lines are read.
    chkTitleRow->setEnabled(false);
    top->addWidget(btnSelect);
    top->addSpacing(12);
    top->addWidget(new QLabel(QStringLiteral("Separador"), GroupBox1));
    top->addWidget(cmbSeparator);
    top->addStretch(1);
    top->addWidget(chkTitleRow);
    lay->addLayout(top);

    lblData = new QLabel(QStringLiteral("Datos leídos"), GroupBox1);
    lay->addWidget(lblData);
    m_pages = new QStackedWidget(GroupBox1);
    Grid = new TImportGridModel(this);
    // Page one shows the read data; lbxLog, page two, replaces it once the import starts.
    strGrid = new QTableView(m_pages);
    strGrid->setModel(Grid);
    strGrid->verticalHeader()->hide();
    strGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    strGrid->setSelectionBehavior(QAbstractItemView::SelectItems);
    strGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    strGrid->setWordWrap(false);
    lbxLog = new QListWidget(m_pages);
    m_pages->addWidget(strGrid);
    m_pages->addWidget(lbxLog);
    lay->addWidget(m_pages, 1);

    lblCol = new QLabel(QStringLiteral("Columna"), GroupBox1);
    lay->addWidget(lblCol);
    auto *fields = new QHBoxLayout;
    cmbFields = new QComboBox(GroupBox1);
    cmbFields->setEditable(false);
    cmbFields->setMinimumWidth(200);
    btnClear = new QToolButton(GroupBox1);
    btnClear->setAutoRaise(true);
    btnClear->setIcon(kv::standardIcon(kv::ImgClearFilter));
    btnClear->setToolTip(QStringLiteral("Quitar el campo asignado a la columna"));
    fields->addWidget(cmbFields);
    fields->addWidget(btnClear);
    fields->addStretch(1);
    lay->addLayout(fields);

    // Until a file is read, Ok stays off with this reason; UpdateOk passes an empty reason once a
    // column is mapped.
    SetOkReason(QStringLiteral("Seleccione el archivo a importar."));
    connect(btnSelect, &QToolButton::clicked, this, &TfrmMyImport::btnSelectClick);
    connect(cmbSeparator, &QComboBox::currentTextChanged, this, &TfrmMyImport::cmbSeparatorChange);
    connect(chkTitleRow, &QCheckBox::toggled, this, &TfrmMyImport::chkTitleRowClick);
    // Moving the current cell relabels the column and shows its mapped field.
    connect(strGrid->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TfrmMyImport::strGridClick);
    // activated fires only on the user's choice, so the setCurrentIndex calls in strGridClick and
    // btnClearClick never change a mapping.
    connect(cmbFields, &QComboBox::activated, this, &TfrmMyImport::cmbFieldsChange);
    connect(btnClear, &QToolButton::clicked, this, &TfrmMyImport::btnClearClick);
    connect(lbxLog, &QListWidget::itemClicked, this, &TfrmMyImport::lbxLogClick);
}

void TfrmMyImport::accept()
{
    // "Aceptar" imports and the dialog stays open on the log: only "Cerrar" closes it. Nothing
    // is imported from nothing: the placeholder row before a file is read is no member.
    if (btnOk->isEnabled() && !btnOk->isHidden() && HasRows())
        btnOkClick();
}

// The field list is filled at the first show; m_fieldsFilled keeps it to once.
void TfrmMyImport::showEvent(QShowEvent *event)
{
    FillFields();
    TfrmDialog::showEvent(event);
}

void TfrmMyImport::FillFields()
{
    if (m_fieldsFilled || !TargetDataSet)
        return;
    m_fieldsFilled = true;
    // What the user can map: the visible fields that take a value (not the calculated ones).
    for (int i = 0; i < TargetDataSet->fieldCount(); ++i) {
        const kv::data::Field *f = TargetDataSet->fieldAt(i);
        if (f->isVisible() && !f->isReadOnly())
            cmbFields->addItem(f->name());
    }
    // No field is shown selected until a column is picked.
    cmbFields->setCurrentIndex(-1);
}

int TfrmMyImport::SelectedColumn() const
{
    const QModelIndex cur = strGrid->currentIndex();
    // -1 when no cell is current; every caller then does nothing.
    return cur.isValid() ? cur.column() : -1;
}

void TfrmMyImport::btnSelectClick()
{
    const QString name = AskFileName ? AskFileName() : QString();
    if (!name.isEmpty()) {
        m_askedFile.clear(); // chosen again (mended, perhaps): its encoding is asked again
        LoadFile(name);
    }
    // Evaluated even when nothing was chosen. More than two grid rows means the mapping row plus
    // at least two data lines, so a title row leaves data to import.
    chkTitleRow->setEnabled(Grid->rowCount() > 2);
}

// Returns true when the grid shows the file. Every refusal clears the file name, lines and grid
// first, so Ok cannot import stale rows.
bool TfrmMyImport::LoadFile(const QString &fileName)
{
    // A file refused leaves no rows of an earlier one to be imported in its name.
    auto refuse = [this](const QString &text, const QString &detail) {
        m_fileName.clear();
        m_fileLines.clear();
        m_nonUtf8Lines.clear();
        Grid->setLines({});
        UpdateOk();
        AppObject->ShowErrorBox(text, detail);
        return false;
    };
    if (const QString why = kv::heldFileRefusal(fileName); !why.isEmpty())
        return refuse(why, fileName);
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return refuse(QStringLiteral("No se puede leer el archivo"),
                      fileName + QStringLiteral("\n") + file.errorString());
    bool isText = true;
    const QByteArray bytes = file.readAll();
    // isText comes back false for a file that is not text; the text holds the decoder's reading,
    // which for non-UTF-8 bytes is Windows-1252.
    QString text = kv::DecodeImportText(bytes, &isText);
    if (!isText)
        return refuse(QStringLiteral("El archivo no es de texto"), fileName);
    // A UTF-8 file with a few bytes of another encoding (a line typed in another program) is
    // read as UTF-8: the whole file is read as Windows-1252 only when the user says so, and the
    // lines that are not UTF-8 are named and not imported.
    QList<int> nonUtf8 = kv::NonUtf8Lines(bytes);
    if (!nonUtf8.isEmpty()) {
        QStringList shown;
        // Only the first ten line numbers are named: 12 lines give the first ten followed by "…".
        for (qsizetype i = 0; i < nonUtf8.size() && i < 10; ++i)
            shown << QString::number(nonUtf8[i]);
        if (nonUtf8.size() > 10)
            shown << QStringLiteral("…");
        // The answer is kept per file name, so reloading the same file after a separator change
        // does not ask again; btnSelectClick clears m_askedFile so that choosing it again asks.
        const bool whole1252 =
            fileName == m_askedFile
                ? m_asked1252
                : AppObject->Confirm(
                      QStringLiteral("Importar datos"),
                      QStringLiteral(
                          "El archivo está en UTF-8 salvo %1 %2, cuyos bytes no son UTF-8. "
                          "¿Leer todo el archivo como Windows-1252?")
                          .arg(nonUtf8.size() == 1 ? QStringLiteral("la línea")
                                                   : QStringLiteral("las líneas"),
                               shown.join(QStringLiteral(", "))),
                      QStringLiteral(
                          "Si responde que no, el archivo se lee como UTF-8 y esas líneas no se "
                          "importan: corríjalas y vuelva a elegir el archivo."));
        m_askedFile = fileName;
        m_asked1252 = whole1252;
        if (whole1252)
            nonUtf8.clear(); // DecodeImportText read it as Windows-1252
        else
            text = kv::FromUtf8Leniently(bytes);
    }
    QList<int> fileLines;
    // fileLines receives, for each parsed row, the file line where it starts, used by
    // NonUtf8LineOf and the log.
    const QList<QStringList> read = kv::ParseDelimitedText(text, m_separator, &fileLines);
    // Lines that are empty or hold only separators and blanks are no rows.
    QList<QStringList> lines;
    QList<int> dataLines;
    for (qsizetype i = 0; i < read.size(); ++i)
        if (!kv::IsBlankRow(read[i])) {
            lines << read[i];
            // dataLines stays aligned with lines once blank rows are dropped.
            dataLines << fileLines.value(i);
        }
    if (lines.isEmpty())
        return refuse(QStringLiteral("El archivo no contiene datos"), fileName);
    m_fileName = fileName;
    m_fileLines = std::move(dataLines);
    m_nonUtf8Lines = std::move(nonUtf8);
    Grid->setLines(std::move(lines));
    // The first data row becomes current, so the label and field box describe column 1.
    strGrid->setCurrentIndex(Grid->index(1, 0));
    strGrid->setFocus();
    UpdateOk();
    return true;
}

int TfrmMyImport::NonUtf8LineOf(int row) const
{
    const int from = FileLine(row);
    const int to = m_fileLines.value(row, std::numeric_limits<int>::max());
    for (const int line : m_nonUtf8Lines)
        if (line >= from && line < to)
            return line;
    return 0;
}

void TfrmMyImport::cmbSeparatorChange(const QString &text)
{
    if (text.isEmpty())
        return; // being typed
    // The tab name stands for '\t'; any other text is taken by its first character.
    const QChar sep = text == kTabName ? QChar(u'\t') : text.at(0);
    // Longer texts, quotes and line breaks are refused; the blocker keeps restoring the previous
    // separator from re-entering this slot.
    if ((text.size() != 1 && text != kTabName) || sep == u'"' || sep == u'\r' || sep == u'\n') {
        AppObject->ShowErrorBox(QStringLiteral("El separador debe ser un único carácter"),
                                QStringLiteral("Escriba un solo carácter, distinto de las "
                                               "comillas, o elija \",\", \";\" o \"%1\".")
                                    .arg(kTabName));
        const QSignalBlocker block(cmbSeparator);
        cmbSeparator->setEditText(m_separator == u'\t' ? kTabName : QString(m_separator));
        return;
    }
    // The same separator needs no new reading.
    if (sep == m_separator)
        return;
    m_separator = sep;
    // Before a file is chosen there is nothing to read again.
    if (!m_fileName.isEmpty())
        LoadFile(m_fileName);
}

void TfrmMyImport::chkTitleRowClick()
{
    // With two fixed rows the first data line is drawn as a heading and skipped by the import; the
    // label is redone to show its title.
    Grid->setFixedRows(chkTitleRow->isChecked() ? 2 : 1);
    strGridClick();
}

void TfrmMyImport::strGridClick()
{
    const int col = SelectedColumn();
    if (col < 0)
        return;
    // With a title row the column is named by its first data cell, cut to 40 characters; otherwise
    // by its 1-based number.
    const QString title =
        chkTitleRow->isChecked() ? kv::shortText(Grid->cell(col, 1), 40) : QString::number(col + 1);
    lblCol->setText(QStringLiteral("Columna ") + title + QStringLiteral(" asignada al campo"));
    // An unmapped column gives findText -1, which empties the box.
    cmbFields->setCurrentIndex(cmbFields->findText(Grid->mapping(col)));
}

void TfrmMyImport::cmbFieldsChange(int index)
{
    const int col = SelectedColumn();
    if (col < 0 || index < 0)
        return;
    Grid->setMapping(col, cmbFields->itemText(index));
    UpdateOk();
}

void TfrmMyImport::btnClearClick()
{
    // The box is emptied even when no column is current.
    cmbFields->setCurrentIndex(-1);
    const int col = SelectedColumn();
    if (col >= 0)
        Grid->setMapping(col, QString());
    UpdateOk();
}

// Ok needs rows and at least one mapped column; each missing condition leaves Ok off with its own
// reason.
void TfrmMyImport::UpdateOk()
{
    bool any = false;
    if (!HasRows()) {
        SetOkReason(QStringLiteral("Seleccione el archivo a importar."));
        return;
    }
    for (int c = 0; c < Grid->columnCount() && !any; ++c)
        any = !Grid->mapping(c).isEmpty();
    SetOkReason(
        any ? QString()
            : QStringLiteral("Asigne un campo al menos a una columna de los datos leídos."));
}

void TfrmMyImport::AddLog(const QString &line)
{
    lbxLog->addItem(line);
    // The last line is made current so the newest entry is in view.
    lbxLog->setCurrentRow(lbxLog->count() - 1);
}

void TfrmMyImport::lbxLogClick()
{
    // A clicked line's full text shows as a tooltip, for lines too long for the list.
    if (QListWidgetItem *it = lbxLog->currentItem())
        lbxLog->setToolTip(it->text());
}

void TfrmMyImport::btnOkClick()
{
    if (!HasRows())
        return;
    // Row 1 is the first data line; with titles it is skipped.
    const int first = chkTitleRow->isChecked() ? 2 : 1;
    const int last = Grid->rowCount() - 1;
    AppObject->BeginProgress(QStringLiteral("Importando datos..."), Grid->rowCount() - 2);
    lblData->setText(QStringLiteral("Resultados de la importación"));
    m_pages->setCurrentWidget(lbxLog);
    // While the rows go in, "Cancelar" is the one control left: it stops the import.
    for (QWidget *w : std::initializer_list<QWidget *>{btnSelect, cmbSeparator, chkTitleRow,
                                                       cmbFields, btnClear, btnOk})
        w->setEnabled(false);
    // ImportRow counts its outcomes into these; a row's errors are read as the change in
    // ErrorCount.
    ImportedCount = 0;
    ErrorCount = 0;
    m_importing = true;
    m_stopAsked = false;
    // A failure of the whole (the transaction could not be written) leaves the file as it was.
    auto failed = [this](const QString &why) {
        AddLog(QStringLiteral("No se ha podido completar la importación: ") + why);
        ErrorCount += ImportedCount;
        ImportedCount = 0;
    };
    bool stopped = false;
    try {
        // An edit in progress on the target is stored before the import's transaction begins.
        if (TargetDataSet->isEditing())
            TargetDataSet->post();
        // All the rows or none: each row has a savepoint of its own inside one transaction.
        kv::data::Transaction all(TargetDataSet->connection());
        QElapsedTimer shown;
        shown.start();
        for (int row = first; row <= last; ++row) {
            // A row holding bytes that are not UTF-8 is logged, counted as an error and gets no
            // savepoint.
            if (const int line = NonUtf8LineOf(row)) {
                AddLog(QStringLiteral("Línea %1: sus bytes no son UTF-8; no se ha importado")
                           .arg(line));
                ++ErrorCount;
                continue;
            }
            kv::data::Transaction one(TargetDataSet->connection());
            const int errors = ErrorCount;
            RowWroteData = true;
            ImportRow(row);
            // The savepoint is kept when ImportRow added no error or cleared RowWroteData;
            // otherwise it is undone so that a half-written row leaves nothing.
            if (ErrorCount == errors || !RowWroteData)
                one.commit();
            else
                one.rollback();
            // After the first row, and then now and then, the progress moves and the window
            // answers (between two rows, with no statement running).
            if (row == first || shown.elapsed() >= kAnswerEveryMs) {
                shown.restart();
                AppObject->StepProgress(row - first + 1);
                // Events run here so that reject can set m_stopAsked, which is checked right
                // after.
                QApplication::processEvents();
                if (m_stopAsked) {
                    stopped = true;
                    break; // the transaction rolls back: nothing of the import is kept
                }
            }
        }
        if (!stopped) {
            all.commit();
            // The target shows what was stored.
            if (ImportedCount > 0 && TargetDataSet->isActive())
                TargetDataSet->requery();
        }
    } catch (const kv::data::DataError &e) {
        failed(e.message());
    } catch (const std::exception &e) {
        failed(QString::fromUtf8(e.what()));
    }
    // Cleared after the loop so that "Cerrar" closes the dialog again.
    m_importing = false;
    if (stopped) {
        AddLog(QStringLiteral("Importación cancelada: no se ha guardado ninguna de las filas."));
        // A stopped import kept nothing, so none count as imported.
        ImportedCount = 0;
    }
    // Hidden so the import runs once: accept also checks that Ok is not hidden.
    btnOk->hide();
    btnCancel->setText(QStringLiteral("Cerrar"));
    btnCancel->setEnabled(true);
    AppObject->EndProgress();
    AddLog(QStringLiteral("Se han importado %1 registros y se han encontrado %2 errores")
               .arg(ImportedCount)
               .arg(ErrorCount));
    // Set only when rows were stored, to flag that the application has data to refresh.
    if (ImportedCount > 0)
        AppObject->RefreshPending = true;
}

void TfrmMyImport::reject()
{
    // During the import "Cancelar" (or Escape, or closing the window) stops it; the dialog stays
    // open on its log.
    if (m_importing) {
        // The stop takes effect at the loop's next answer point; disabling the button keeps it to
        // one request.
        m_stopAsked = true;
        btnCancel->setEnabled(false);
        return;
    }
    TfrmDialog::reject();
}
