// The import dialog over a small table: reading the file, the mapping, the title row, the
// separator, and the import with its log, counts and transaction.
#include "Comunes/MyImportFrm.h"
#include "RecordingPrompts.h"
#include "TempDir.h"
#include "platform/data/Connection.h"
#include "platform/data/Dataset.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>

using kv::data::Dataset;

namespace
{

// Stores the mapped cells of a row; a row whose "Nombre" is "MAL" fails after it was written,
// and one whose "Nombre" is "ROTO" throws what no ordinary bad row throws.
class TestImport : public TfrmMyImport
{
public:
    using TfrmMyImport::TfrmMyImport;
    // Each row index ImportRow is called with, in call order, so a test can check which grid rows
    // the import visited and that a title row was skipped.
    QList<int> rows;
    // The record is appended and posted before the "Nombre" checks, so "MAL" and "ROTO" rows are
    // already written when they fail; only what the dialog does afterwards decides whether they
    // stay in the table.
    void ImportRow(int Row) override
    {
        rows << Row;
        Dataset &ds = *TargetDataSet;
        ds.append();
        // Columns whose Mapping is empty are skipped, so an unmapped column never reaches the
        // dataset.
        for (int c = 0; c < ColCount(); ++c)
            if (!Mapping(c).isEmpty())
                ds.setValue(Mapping(c), Cell(c, Row));
        ds.post();
        const QString nombre = ds.value("Nombre").toString();
        // This leaves ImportedCount and ErrorCount as they were for this row;
        // AnImportThatCannotEndStoresNothing checks what the dialog then reports and keeps.
        if (nombre == "ROTO")
            throw std::runtime_error("roto");
        // Unlike "ROTO", this returns normally after logging and counting an error, so the import
        // goes on with the next row.
        if (nombre == "MAL") {
            AddLog("Fila mala");
            ++ErrorCount;
            return;
        }
        ++ImportedCount;
    }
};

// Each test gets a new database file in its own temporary directory, a "Gente" table opened
// through a Dataset, and a shown dialog over that dataset.
class ImportDialog : public TempDirTest
{
protected:
    RecordingPrompts prompts;
    kv::data::Connection conn;
    std::unique_ptr<Dataset> table;
    // A QPointer turns null if the dialog is destroyed elsewhere, and deleting null in TearDown
    // does nothing.
    QPointer<TestImport> dlg;

    void SetUp() override
    {
        conn.create(path("t.db"));
        conn.exec("CREATE TABLE Gente (Id INTEGER PRIMARY KEY AUTOINCREMENT, Nombre TEXT(40), "
                  "Ciudad TEXT(40), Edad LONG, Calculado TEXT(10))");
        table = std::make_unique<Dataset>(conn);
        table->setTable("Gente");
        // A calculated field takes no value, so OffersTheVisibleFieldsThatTakeAValue expects
        // "Doble" to be missing from the field combo.
        table->addCalculatedField("Doble", kv::data::FieldType::Text, 80,
                                  [](const kv::data::RecordView &r) -> QVariant {
                                      return r.text("Nombre") + r.text("Nombre");
                                  });
        table->open();
        // Hidden, "Id" is not offered either; "Calculado" is an ordinary column despite its name
        // and is offered.
        table->fieldByName("Id").setVisible(false);
        // Cleared so a test can tell whether the import set it: the partly failed import sets it,
        // the one that cannot end leaves it false.
        AppObject->RefreshPending = false;
        dlg = new TestImport(nullptr, table.get());
        dlg->show();
    }
    void TearDown() override
    {
        delete dlg;
        table.reset();
        conn.close();
    }
    QString writeFile(const QByteArray &bytes, const QString &name = "datos.csv")
    {
        // The bytes are written as given, so a test controls separators and line ends exactly; the
        // full path is returned for choose().
        QFile f(path(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return f.fileName();
    }
    void choose(const QString &file)
    {
        // Replaces the file dialog, so clicking "btnSelect" reads the given path at once.
        dlg->AskFileName = [file] { return file; };
        dlg->btnSelect->click();
    }
    void map(int column, const QString &field)
    {
        // Putting the grid's current cell in the column is what tells the dialog which column the
        // combo's choice applies to.
        dlg->strGrid->setCurrentIndex(dlg->Grid->index(1, column));
        const int i = dlg->cmbFields->findText(field);
        // An ASSERT in a void helper only returns from map, not from the test, so the caller
        // carries on after a missing field.
        ASSERT_GE(i, 0) << qPrintable(field);
        dlg->cmbFields->setCurrentIndex(i);
        // setCurrentIndex alone does not emit activated, so the signal is emitted by hand as a
        // user's choice would.
        emit dlg->cmbFields->activated(i);
    }
    QStringList log() const
    {
        QStringList out;
        for (int i = 0; i < dlg->lbxLog->count(); ++i)
            out << dlg->lbxLog->item(i)->text();
        return out;
    }
    QStringList stored()
    {
        QStringList out;
        // COALESCE keeps a row without a city as "Ana|" instead of a null, and ORDER BY Id gives
        // the order the rows were inserted in.
        kv::data::Query q(conn, "SELECT Nombre || '|' || COALESCE(Ciudad, '') FROM Gente "
                                "ORDER BY Id");
        while (q.next())
            out << q.toText(0);
        return out;
    }
};

TEST_F(ImportDialog, OffersTheVisibleFieldsThatTakeAValue)
{
    QStringList offered;
    for (int i = 0; i < dlg->cmbFields->count(); ++i)
        offered << dlg->cmbFields->itemText(i);
    EXPECT_EQ(offered, (QStringList{"Nombre", "Ciudad", "Edad", "Calculado"}));
    EXPECT_FALSE(dlg->btnOk->isEnabled());
    EXPECT_FALSE(dlg->chkTitleRow->isEnabled());
    // RowCount counts the mapping row, so a grid with no file still has 2 rows.
    EXPECT_EQ(dlg->RowCount(), 2); // the mapping row and one empty data row
}

TEST_F(ImportDialog, SeparatorDecidesTheColumnsAndKeepsTheMapping)
{
    const QString file = writeFile("Ana;Lugo;30\nEva;Vigo;41\n");
    choose(file);
    // With no comma in the file, each whole line ends up in a single cell.
    EXPECT_EQ(dlg->ColCount(), 1); // "," is the first separator
    EXPECT_EQ(dlg->Cell(0, 1), "Ana;Lugo;30");
    map(0, "Nombre");
    dlg->cmbSeparator->setCurrentIndex(1); // ";"
    // Re-split on ";": 3 fields per line, and 2 lines plus the mapping row give RowCount 3.
    EXPECT_EQ(dlg->ColCount(), 3);
    EXPECT_EQ(dlg->RowCount(), 3);
    EXPECT_EQ(dlg->Cell(1, 2), "Vigo");
    EXPECT_EQ(dlg->Mapping(0), "Nombre");
    EXPECT_TRUE(dlg->btnOk->isEnabled());

    // A typed separator of one character reads the file again; a longer one is refused.
    dlg->cmbSeparator->setEditText("|");
    EXPECT_EQ(dlg->ColCount(), 1);
    EXPECT_EQ(prompts.count("error"), 0);
    // ";;" has two characters: one error is shown, and the combo and Separator() go back to "|".
    dlg->cmbSeparator->setEditText(";;");
    ASSERT_EQ(prompts.count("error"), 1);
    EXPECT_EQ(prompts.messages.back().text, "El separador debe ser un único carácter");
    EXPECT_EQ(dlg->cmbSeparator->currentText(), "|");
    EXPECT_EQ(dlg->Separator(), u'|');
}

TEST_F(ImportDialog, SeparatorBeforeAFileAndAnEmptyFileAreHandled)
{
    // Changing the separator with no file read yet shows no error and leaves the empty grid as it
    // was.
    dlg->cmbSeparator->setCurrentIndex(1);
    EXPECT_EQ(prompts.count("error"), 0);
    EXPECT_EQ(dlg->RowCount(), 2);
    // An empty file is refused: no file name is kept, so a title row stays unavailable.
    choose(writeFile(""));
    ASSERT_EQ(prompts.count("error"), 1);
    EXPECT_EQ(prompts.messages.back().text, "El archivo no contiene datos");
    EXPECT_TRUE(dlg->FileName().isEmpty());
    EXPECT_FALSE(dlg->chkTitleRow->isEnabled());
    choose(path("no-existe.csv"));
    EXPECT_EQ(prompts.count("error"), 2);
}

TEST_F(ImportDialog, GridIsAsWideAsTheLongestLine)
{
    // Lines of 4, 1 and 2 fields give 4 columns; shorter lines get empty cells, so Cell(3, 2) for
    // "e" is "".
    choose(writeFile("a;b;c;d\ne\nf;g\n"));
    dlg->cmbSeparator->setCurrentIndex(1);
    EXPECT_EQ(dlg->ColCount(), 4);
    EXPECT_EQ(dlg->Cell(3, 1), "d");
    EXPECT_EQ(dlg->Cell(3, 2), "");
}

TEST_F(ImportDialog, TitleRowNeedsTwoLinesNamesTheColumnAndIsNotImported)
{
    // A file of one line cannot have a title row, since no data line would be left.
    choose(writeFile("Nombre;Ciudad\n"));
    EXPECT_FALSE(dlg->chkTitleRow->isEnabled());
    choose(writeFile("Nombre;Ciudad\nAna;Lugo\nEva;Vigo\n", "dos.csv"));
    dlg->cmbSeparator->setCurrentIndex(1);
    EXPECT_TRUE(dlg->chkTitleRow->isEnabled());

    dlg->strGrid->setCurrentIndex(dlg->Grid->index(1, 1));
    // Column index 1 is shown as the 1-based number 2 until the title row is checked; then the
    // title line's own text names it.
    EXPECT_EQ(dlg->lblCol->text(), "Columna 2 asignada al campo");
    dlg->chkTitleRow->setChecked(true);
    EXPECT_EQ(dlg->lblCol->text(), "Columna Ciudad asignada al campo");
    // Two fixed rows: the mapping row and the title row.
    EXPECT_EQ(dlg->Grid->fixedRows(), 2);
    map(0, "Nombre");
    map(1, "Ciudad");
    // The combo follows the mapping of whichever column holds the current cell: "Ciudad" for
    // column 1, "Nombre" for column 0.
    EXPECT_EQ(dlg->cmbFields->currentText(), "Ciudad");
    dlg->strGrid->setCurrentIndex(dlg->Grid->index(2, 0));
    EXPECT_EQ(dlg->cmbFields->currentText(), "Nombre");
    dlg->btnOk->click();
    // Row 1 holds the title line, so only rows 2 and 3 are imported.
    EXPECT_EQ(dlg->rows, (QList<int>{2, 3}));
    EXPECT_EQ(stored(), (QStringList{"Ana|Lugo", "Eva|Vigo"}));
}

TEST_F(ImportDialog, ClearButtonUnmapsTheColumn)
{
    choose(writeFile("Ana;Lugo\n"));
    dlg->cmbSeparator->setCurrentIndex(1);
    map(1, "Ciudad");
    EXPECT_TRUE(dlg->btnOk->isEnabled());
    // With the only mapped column cleared, nothing is left to import and OK is disabled.
    dlg->btnClear->click();
    EXPECT_EQ(dlg->Mapping(1), "");
    EXPECT_EQ(dlg->cmbFields->currentIndex(), -1);
    EXPECT_FALSE(dlg->btnOk->isEnabled());
}

TEST_F(ImportDialog, FailingRowIsLoggedAndRolledBackAlone)
{
    // "," is the first separator, so the file splits into two columns without touching the combo.
    choose(writeFile("Ana,Lugo\nMAL,Vigo\nEva,Ourense\nLuis,Lugo\n"));
    map(0, "Nombre");
    map(1, "Ciudad");
    dlg->btnOk->click();
    // "MAL" was posted by ImportRow, yet it is missing: only that row is undone, and the rows
    // before and after it stay.
    EXPECT_EQ(stored(), (QStringList{"Ana|Lugo", "Eva|Ourense", "Luis|Lugo"}));
    EXPECT_EQ(log(), (QStringList{"Fila mala",
                                  "Se han importado 3 registros y se han encontrado 1 errores"}));
    // The log's current row is the summary, the last of its 2 lines.
    EXPECT_EQ(dlg->lbxLog->currentRow(), 1);
    EXPECT_TRUE(AppObject->RefreshPending);
    // After an import the dialog can only be closed: OK is hidden, Cancel reads "Cerrar", and the
    // file and field controls are disabled.
    EXPECT_TRUE(dlg->btnOk->isHidden());
    EXPECT_EQ(dlg->btnCancel->text(), "Cerrar");
    EXPECT_TRUE(dlg->btnCancel->isEnabled());
    EXPECT_FALSE(dlg->btnSelect->isEnabled());
    EXPECT_FALSE(dlg->cmbFields->isEnabled());
    // A depth of 0 means the import left no transaction open on the connection.
    EXPECT_EQ(conn.transactionDepth(), 0);
}

TEST_F(ImportDialog, AnImportThatCannotEndStoresNothing)
{
    choose(writeFile("Ana\nEva\nROTO\nLuis\n"));
    map(0, "Nombre");
    dlg->btnOk->click();
    // "ROTO" is third, so "Ana" and "Eva" had already been posted; none of them is stored, nor is
    // "Luis".
    EXPECT_TRUE(stored().isEmpty());
    EXPECT_EQ(log().size(), 2);
    // The summary reports 0 imported and 2 errors for this run.
    EXPECT_EQ(log().last(), "Se han importado 0 registros y se han encontrado 2 errores");
    EXPECT_FALSE(AppObject->RefreshPending);
    EXPECT_EQ(table->recordCount(), 0);
}

} // namespace
