// The member import over a real association file: the offered fields, "Aceptar", the defaults
// of an imported member, codes, failing rows and the encodings spreadsheets write.
#include "AssocFixture.h"
#include "app/ImportAsoFrm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace
{

// Fixture giving each test a fresh, shown import dialog over the members table, plus helpers that
// write and load a file, map columns to fields and read the result log.
class ImportAso : public AssocTest
{
protected:
    // QPointer turns null once the dialog is destroyed, so the deletes in TearDown and reopen
    // never act on a dialog that is already gone.
    QPointer<TfrmImportAso> dlg;

    void SetUp() override
    {
        // The base SetUp has to run first, because dm is used on the next lines.
        AssocTest::SetUp();
        dtm = dm.get();
        // No parent widget; it is shown so that isVisible checks and QTest clicks act on a visible
        // window.
        dlg = new TfrmImportAso(nullptr, dm->tblAsociado);
        dlg->show();
    }
    void TearDown() override
    {
        // Deleted before the base TearDown, which is the reverse of SetUp's order.
        delete dlg;
        dtm = nullptr;
        AssocTest::TearDown();
    }
    // Writes the file and reads it with the separator chosen from the list (or typed).
    void load(const QByteArray &bytes, const QString &separator = ";")
    {
        // Truncate lets a second load in the same test replace the first file completely, as
        // NothingIsImportedFromNothing does.
        QFile f(path("socios.csv"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        // findText gives -1 for a separator that is not in the list, such as one typed by hand; in
        // that case the text goes into the editable field.
        const int listed = dlg->cmbSeparator->findText(separator);
        if (listed >= 0)
            dlg->cmbSeparator->setCurrentIndex(listed);
        else
            dlg->cmbSeparator->setEditText(separator);
        // Replaces the file prompt with a lambda that returns the written path (captured by
        // value), so btnSelect reads the file without asking the user.
        dlg->AskFileName = [name = f.fileName()] { return name; };
        // The separator is chosen before this click, so the file is read with it.
        dlg->btnSelect->click();
    }
    void map(int column, const QString &field)
    {
        // Selects the grid cell of the given column in row 1, which holds the file's first line,
        // as the huge-file test reads it.
        dlg->strGrid->setCurrentIndex(dlg->Grid->index(1, column));
        const int i = dlg->cmbFields->findText(field);
        // A failed fatal assertion here ends only this helper, so the test goes on with the
        // mapping missing; the streamed field name shows which mapping failed.
        ASSERT_GE(i, 0) << qPrintable(field);
        dlg->cmbFields->setCurrentIndex(i);
        // setCurrentIndex does not emit activated, which Qt emits only for user choices, so it is
        // emitted here to make the dialog assign the field.
        emit dlg->cmbFields->activated(i);
    }
    // Needs at least one log line, because it reads the item at count minus one.
    QString lastLog() const { return dlg->lbxLog->item(dlg->lbxLog->count() - 1)->text(); }
    // All log lines in display order; the final summary line comes last.
    QStringList log() const
    {
        QStringList lines;
        for (int i = 0; i < dlg->lbxLog->count(); ++i)
            lines << dlg->lbxLog->item(i)->text();
        return lines;
    }
    // "Aceptar" clicked as the user clicks it, on the shown dialog.
    void clickOk() { QTest::mouseClick(dlg->btnOk, Qt::LeftButton); }
    // Starts a clean dialog on the same table, with no file, mappings or log, so each loop case is
    // independent.
    void reopen()
    {
        delete dlg;
        dlg = new TfrmImportAso(nullptr, dm->tblAsociado);
        dlg->show();
    }
};

TEST_F(ImportAso, OffersTheMemberFieldsInOrderAndNeedsANameColumn)
{
    QStringList offered;
    for (int i = 0; i < dlg->cmbFields->count(); ++i)
        offered << dlg->cmbFields->itemText(i);
    EXPECT_EQ(
        offered,
        (QStringList{"Codigo",      "NIF",       "Empresa",      "Nombre",       "Apellidos",
                     "Sexo",        "Alta",      "Direccion",    "CP",           "Poblacion",
                     "Provincia",   "Pais",      "SubctaManual", "Subcta",       "TelPart",
                     "TelTrab",     "TelMovil",  "TelFax",       "Email",        "Web",
                     "Nacimiento",  "Hijos",     "Conyuge",      "ConyugeNac",   "Notas",
                     "Foto",        "Banco",     "BancoDir",     "BancoCP",      "BancoPob",
                     "BancoProv",   "BancoPais", "BancoEntidad", "BancoOficina", "BancoDC",
                     "BancoCuenta", "IBAN",      "BIC",          "MandatoRef",   "MandatoFecha"}));
    // One line with two columns: Email alone leaves Aceptar disabled, and mapping Apellidos as the
    // name column enables it.
    load("ana@x.es;Gil\n");
    map(0, "Email");
    EXPECT_FALSE(dlg->btnOk->isEnabled());
    map(1, "Apellidos");
    EXPECT_TRUE(dlg->btnOk->isEnabled());
}

TEST_F(ImportAso, ImportedMemberTakesTheDefaultsAndTheTrimmedCells)
{
    // AutoNumAso = 0 turns automatic codes off, so the member keeps an empty Codigo, as checked
    // below.
    db().exec("UPDATE Config SET Poblacion = 'Lugo', CP = '27001', Provincia = 'Lugo', "
              "Pais = 'España', AutoNumAso = 0");
    // The cells have surrounding blanks that must be trimmed, and column 3 is left unmapped, so
    // Nacimiento stays NULL.
    load("  Ana  ; Gil Pérez ;Vigo;01/02/1980\n");
    map(0, "Nombre");
    map(1, "Apellidos");
    map(2, "BancoPob");
    dlg->btnOk->click();
    EXPECT_EQ(lastLog(), "Se han importado 1 registros y se han encontrado 0 errores");
    // Fields missing from the file come from fixed values and Config: IdFormaPago 1, Sexo N, Alta
    // today, and the Config town, CP, province and country, used both for the member and for the
    // bank fields next to the mapped BancoPob.
    EXPECT_EQ(sql("SELECT Nombre || '|' || Apellidos || '|' || IdFormaPago || '|' || Sexo || '|' "
                  "|| Alta || '|' || Poblacion || '|' || CP || '|' || Provincia || '|' || Pais "
                  "|| '|' || BancoPob || '|' || BancoCP || '|' || BancoProv || '|' || BancoPais "
                  "FROM Asociados")
                  .toString(),
              "Ana|Gil Pérez|1|N|" + QDate::currentDate().toString(Qt::ISODate) +
                  "|Lugo|27001|Lugo|España|Vigo|27001|Lugo|España");
    EXPECT_EQ(sql("SELECT COUNT(*) FROM Asociados WHERE Nacimiento IS NULL AND ConyugeNac IS "
                  "NULL AND COALESCE(Codigo, '') = ''")
                  .toInt(),
              1);
    // A finished import marks the application for a refresh.
    EXPECT_TRUE(AppObject->RefreshPending);
    expectConsistent();
}

TEST_F(ImportAso, CodesFollowOnAndFailingRowsOrFileCodesUseNone)
{
    // With format S-%.3d and counter 6, the first automatic code is S-007.
    db().exec("UPDATE Config SET AutoNumAso = 1, FmtCodAso = 'S-%.3d', UltCodAso = 6");
    dm->tblConfig->requery();
    QByteArray csv;
    for (int i = 0; i < 10; ++i)
        csv += QStringLiteral("Socio %1;;01/01/2020\n").arg(i).toUtf8();
    csv += "Malo;;31/02/2020\n";      // no such date: the row fails
    csv += "Propio;X-9;01/01/2020\n"; // its own code
    csv += "Otro;;01/01/2020\n";
    load(csv);
    map(0, "Nombre");
    map(1, "Codigo");
    map(2, "Nacimiento");
    dlg->btnOk->click();
    EXPECT_EQ(lastLog(), "Se han importado 12 registros y se han encontrado 1 errores");
    ASSERT_EQ(dlg->lbxLog->count(), 2);
    // The error names the file line, 11, and quotes the offending cell.
    EXPECT_TRUE(dlg->lbxLog->item(0)->text().startsWith("Línea 11: «31/02/2020»"))
        << qPrintable(dlg->lbxLog->item(0)->text());
    QStringList codes;
    kv::data::Query q(db(), "SELECT Codigo FROM Asociados ORDER BY IdAsociado");
    while (q.next())
        codes << q.toText(0);
    // S-007 to S-016, then X-9, then S-017. The failing row used no code, and X-9 does not move
    // the counter because the format cannot produce it, so the counter ends at 17.
    QStringList expected;
    for (int i = 7; i <= 16; ++i)
        expected << QStringLiteral("S-%1").arg(i, 3, 10, QLatin1Char('0'));
    expected << "X-9"
             << "S-017";
    EXPECT_EQ(codes, expected);
    EXPECT_EQ(sql("SELECT UltCodAso FROM Config").toInt(), 17);
    EXPECT_EQ(sql("SELECT COUNT(*) FROM Asociados WHERE Nombre = 'Malo'").toInt(), 0);
    expectConsistent();
}

TEST_F(ImportAso, NamesWrittenBySpreadsheetsArriveIntact)
{
    // The first file has no BOM and holds bytes that are not valid UTF-8, with CRLF endings; the
    // second is UTF-8 with a BOM; the third is UTF-8 without one.
    for (const QByteArray &bytes :
         {QByteArray("Nombre;Apellidos;Poblaci\xF3n\r\nJos\xE9;Mu\xF1oz;Pe\xF1\xEDscola\r\n"),
          QByteArray("\xEF\xBB\xBFNombre;Apellidos;Población\nJosé;Muñoz;Peñíscola\n"),
          QByteArray("Nombre;Apellidos;Población\nJosé;Muñoz;Peñíscola\n")}) {
        // Each encoding starts with an empty table and a new dialog.
        db().exec("DELETE FROM Asociados");
        delete dlg;
        dlg = new TfrmImportAso(nullptr, dm->tblAsociado);
        dlg->show();
        load(bytes);
        // Set after load, so the first line becomes the column titles. The label proves the title
        // was decoded, and the count of 1 below proves the title row was not imported.
        dlg->chkTitleRow->setChecked(true);
        map(0, "Nombre");
        map(1, "Apellidos");
        map(2, "Poblacion");
        EXPECT_EQ(dlg->lblCol->text(), QStringLiteral("Columna Población asignada al campo"));
        dlg->btnOk->click();
        EXPECT_EQ(
            sql("SELECT Nombre || ' ' || Apellidos || ', ' || Poblacion FROM Asociados").toString(),
            QStringLiteral("José Muñoz, Peñíscola"));
        EXPECT_EQ(sql("SELECT COUNT(*) FROM Asociados").toInt(), 1);
    }
}

TEST_F(ImportAso, ACodeIsNeverGivenTwiceAndTheFilesOwnRepeatsAreRefused)
{
    // Format %d with counter 20185; with 20189 already taken, the trace is Ana 20186 (counter to
    // 20186), Luis 20187, Eva and Rosa refused, Juan 20188, Marta 20190.
    db().exec("UPDATE Config SET AutoNumAso = 1, FmtCodAso = '%d', UltCodAso = 20185");
    dm->tblConfig->requery();
    addMember("Pepe", "Mano", 1, "20189"); // a code given by hand before
    load("Ana;20186\n"                     // above the counter: the automatic codes skip it
         "Luis;\n"                         // 20187
         "Eva;20187\n"                     // given to Luis already
         "Rosa;20186\n"                    // the file's own repeat
         "Juan;\n"                         // 20188
         "Marta;\n");                      // 20189 is in use: 20190
    map(0, "Nombre");
    map(1, "Codigo");
    dlg->btnOk->click();
    // Refusals are logged in line order and point back to the earlier line that got the code, with
    // the summary last.
    EXPECT_EQ(log(),
              (QStringList{"Línea 3: el código 20187 ya se ha dado al asociado de la línea 2",
                           "Línea 4: el código 20186 ya se ha dado al asociado de la línea 1",
                           "Se han importado 4 registros y se han encontrado 2 errores"}));
    EXPECT_EQ(sql("SELECT GROUP_CONCAT(Nombre || '=' || Codigo, ' ') FROM (SELECT * FROM "
                  "Asociados WHERE Nombre <> 'Pepe' ORDER BY IdAsociado)")
                  .toString(),
              "Ana=20186 Luis=20187 Juan=20188 Marta=20190");
    // No code appears twice among all members, including Pepe's.
    EXPECT_EQ(sql("SELECT COUNT(*) FROM (SELECT Codigo FROM Asociados GROUP BY Codigo HAVING "
                  "COUNT(*) > 1)")
                  .toInt(),
              0);
    EXPECT_EQ(sql("SELECT UltCodAso FROM Config").toInt(), 20190);
    expectConsistent();
}

TEST_F(ImportAso, EncodingsSeparatorsBlankLinesAndLongValues)
{
    // Builds UTF-16 bytes: the byte order mark, then each code unit as two bytes in the chosen
    // order.
    auto utf16 = [](const QString &text, bool bigEndian) {
        QByteArray bytes = bigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
        for (QChar c : text) {
            // QString iterates UTF-16 code units, so every QChar becomes exactly two bytes, high
            // and low.
            const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
            bytes += bigEndian ? QByteArray{&hi, 1} + QByteArray{&lo, 1}
                               : QByteArray{&lo, 1} + QByteArray{&hi, 1};
        }
        return bytes;
    };
    const QString unicodeText =
        QStringLiteral("Nombre\tApellidos\r\nJosé\tMuñoz\r\nÁngela\tPeña\r\n");
    // 90 characters, above the 60 that the log reports Apellidos can hold.
    const QString longName(90, u'x');
    // One import scenario: the bytes, the separator and title setting to read them with, and the
    // expected stored names and log.
    const struct Case {
        const char *what;
        QByteArray bytes;
        QString separator;
        bool titleRow;
        QString stored; // "Nombre Apellidos" of the stored members, by "|"
        QStringList log;
    } cases[] = {
        {"UTF-16 LE with its mark, tab-separated",
         utf16(unicodeText, false),
         "Tabulador",
         true,
         "José Muñoz|Ángela Peña",
         {"Se han importado 2 registros y se han encontrado 0 errores"}},
        {"UTF-16 BE with its mark",
         utf16(unicodeText, true),
         "Tabulador",
         true,
         "José Muñoz|Ángela Peña",
         {"Se han importado 2 registros y se han encontrado 0 errores"}},
        {"empty lines and lines of separators and blanks",
         "Ana;Gil\n;;\n  ;  \n\nEva;Sanz\n\n",
         ";",
         false,
         "Ana Gil|Eva Sanz",
         {"Se han importado 2 registros y se han encontrado 0 errores"}},
        {"a value longer than its field",
         "Ana;" + longName.toUtf8() + "\nEva;Sanz\n",
         ";",
         false,
         "Eva Sanz",
         {"Línea 1: «" + longName + "» tiene 90 caracteres y el campo Apellidos admite 60",
          "Se han importado 1 registros y se han encontrado 1 errores"}},
        {"a quoted cell over two lines, taken as one line: the log names the file's line",
         "Ana;\"Gil\nPaz\";01/01/1990\nEva;Sanz;31/02/1990\n",
         ";",
         false,
         "Ana Gil Paz",
         {"Línea 3: «31/02/1990» no es una fecha válida para el campo Nacimiento.",
          "Se han importado 1 registros y se han encontrado 1 errores"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        db().exec("DELETE FROM Asociados");
        reopen();
        load(c.bytes, c.separator);
        dlg->chkTitleRow->setChecked(c.titleRow);
        map(0, "Nombre");
        map(1, "Apellidos");
        // Only the quoted-cell case has a third column, which holds dates.
        if (dlg->ColCount() > 2)
            map(2, "Nacimiento");
        dlg->btnOk->click();
        EXPECT_EQ(sql("SELECT GROUP_CONCAT(Nombre || ' ' || Apellidos, '|') FROM (SELECT * FROM "
                      "Asociados ORDER BY IdAsociado)")
                      .toString(),
                  c.stored);
        EXPECT_EQ(log(), c.log);
        // A NUL inside a stored name would show that the UTF-16 bytes had been read as single-byte
        // text.
        EXPECT_EQ(sql("SELECT COUNT(*) FROM Asociados WHERE instr(Nombre, char(0)) > 0 OR "
                      "instr(Apellidos, char(0)) > 0")
                      .toInt(),
                  0);
    }
    // None of the cases may raise an error prompt, including the refused long value, which goes
    // only to the log.
    EXPECT_EQ(prompts.count("error"), 0);
}

// A quoted cell of several lines goes into a one-line column as one line; the address, typed in
// a memo on the member screen, keeps its lines.
TEST_F(ImportAso, CellsOfSeveralLinesAreOneLineExceptTheAddress)
{
    // Nombre and Poblacion hold newlines, Apellidos holds a tab, and Direccion holds CRLF. The
    // first three collapse to a space and Direccion keeps its line break.
    load("\"Ana\nMaría\";\"Gil\tPaz\";\"Calle Mayor 1\r\n2 B\";\"Ma\ndrid\"\n");
    map(0, "Nombre");
    map(1, "Apellidos");
    map(2, "Direccion");
    map(3, "Poblacion");
    dlg->btnOk->click();
    EXPECT_EQ(sql("SELECT Nombre || '|' || Apellidos || '|' || Direccion || '|' || Poblacion "
                  "FROM Asociados")
                  .toString(),
              QStringLiteral("Ana María|Gil Paz|Calle Mayor 1\r\n2 B|Ma drid"));
}

TEST_F(ImportAso, AFileWithNulBytesThatIsNotUnicodeTextIsRefused)
{
    // The explicit length of 18 keeps the embedded NUL and everything after it, which a plain C
    // string would cut off.
    load(QByteArray("Ana;Gil\nEva\0;Sanz\n", 18));
    ASSERT_EQ(prompts.count("error"), 1);
    // A refused file leaves no file name and no cells, and the title-row checkbox stays disabled.
    EXPECT_EQ(prompts.messages.back().text, "El archivo no es de texto");
    EXPECT_TRUE(dlg->FileName().isEmpty());
    EXPECT_EQ(dlg->Cell(0, 1), QString());
    EXPECT_FALSE(dlg->chkTitleRow->isEnabled());
}

TEST_F(ImportAso, AcceptKeepsTheDialogOpenOnItsLogUntilCerrar)
{
    QByteArray csv;
    // Ten rows; only row 7 has an impossible date.
    for (int i = 1; i <= 10; ++i)
        csv += QStringLiteral("Socio %1;%2\n")
                   .arg(i)
                   .arg(i == 7 ? "31/02/1990" : "01/01/1990")
                   .toUtf8();
    load(csv);
    map(0, "Nombre");
    map(1, "Nacimiento");
    clickOk();
    // The import ran and the dialog is still there, showing what happened to each row.
    EXPECT_TRUE(dlg->isVisible());
    // result() stays 0, so the import did not accept or close the dialog.
    EXPECT_EQ(dlg->result(), 0);
    EXPECT_TRUE(dlg->lbxLog->isVisible());
    EXPECT_FALSE(dlg->strGrid->isVisible());
    EXPECT_EQ(dlg->lblData->text(), "Resultados de la importación");
    EXPECT_EQ(log(), (QStringList{"Línea 7: «31/02/1990» no es una fecha válida para el campo "
                                  "Nacimiento.",
                                  "Se han importado 9 registros y se han encontrado 1 errores"}));
    EXPECT_TRUE(dlg->btnOk->isHidden());
    EXPECT_EQ(sql("SELECT COUNT(*) FROM Asociados").toInt(), 9);
    // Enter does not import again; only "Cerrar" closes.
    QTest::keyClick(dlg, Qt::Key_Return);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(sql("SELECT COUNT(*) FROM Asociados").toInt(), 9);
    ASSERT_EQ(dlg->btnCancel->text(), "Cerrar");
    QTest::mouseClick(dlg->btnCancel, Qt::LeftButton);
    EXPECT_FALSE(dlg->isVisible());
}

// While the rows go in, the dialog answers with "Cancelar" as its one control left; Cancelar,
// Escape or closing the window stops the import and keeps nothing of it, not even the codes the
// counter had moved past.
TEST_F(ImportAso, CancelarDuringTheImportKeepsNothingOfIt)
{
    // Counter 6 with 50 rows: a complete run would move it to 56.
    db().exec("UPDATE Config SET AutoNumAso = 1, FmtCodAso = 'S-%.3d', UltCodAso = 6");
    dm->tblConfig->requery();
    QByteArray csv;
    for (int i = 0; i < 50; ++i)
        csv += QStringLiteral("Socio %1;Gil\n").arg(i).toUtf8();
    // The three ways of stopping, each tried on a fresh dialog.
    const std::pair<const char *, std::function<void()>> stops[] = {
        {"Cancelar", [this] { QTest::mouseClick(dlg->btnCancel, Qt::LeftButton); }},
        {"Escape", [this] { QTest::keyClick(dlg, Qt::Key_Escape); }},
        {"cerrar la ventana", [this] { dlg->close(); }},
    };
    for (const auto &[how, stop] : stops) {
        SCOPED_TRACE(how);
        reopen();
        load(csv);
        map(0, "Nombre");
        map(1, "Apellidos");
        bool answered = false;
        // Runs at the first moment the import lets the window answer.
        QTimer::singleShot(0, dlg, [&, stop = stop] {
            answered = dlg->Importing();
            EXPECT_TRUE(dlg->btnCancel->isEnabled());
            EXPECT_EQ(dlg->btnCancel->text(), "Cancelar");
            EXPECT_FALSE(dlg->btnSelect->isEnabled());
            EXPECT_FALSE(dlg->cmbFields->isEnabled());
            // Stops the import from inside the running import.
            stop();
        });
        clickOk();
        EXPECT_TRUE(answered);
        EXPECT_TRUE(dlg->isVisible());
        EXPECT_EQ(log(), (QStringList{"Importación cancelada: no se ha guardado ninguna de las "
                                      "filas.",
                                      "Se han importado 0 registros y se han encontrado 0 "
                                      "errores"}));
        EXPECT_EQ(dlg->btnCancel->text(), "Cerrar");
        EXPECT_TRUE(dlg->btnCancel->isEnabled());
        EXPECT_EQ(sql("SELECT COUNT(*) FROM Asociados").toInt(), 0);
        // Codes handed out during the stopped run are given back, so the counter is 6 again.
        EXPECT_EQ(sql("SELECT UltCodAso FROM Config").toInt(), 6);
        // The table model shows no rows either, not just the database.
        EXPECT_EQ(dm->tblAsociado->recordCount(), 0);
    }
    // Imported whole when it is left to run.
    reopen();
    load(csv);
    map(0, "Nombre");
    clickOk();
    EXPECT_EQ(lastLog(), "Se han importado 50 registros y se han encontrado 0 errores");
    // 6 plus 50 automatic codes gives 56.
    EXPECT_EQ(sql("SELECT UltCodAso FROM Config").toInt(), 56);
    expectConsistent();
}

// Four code scenarios, each starting with the given format, counter and existing members.
TEST_F(ImportAso, CodesInUseAreRefusedAndTheCounterMovesPastEveryCodeStored)
{
    const struct Case {
        const char *what;
        const char *format;
        int counter;
        QStringList members; // codes members have before the import
        QByteArray csv;      // Nombre;Codigo
        QStringList log;
        QString stored; // "Nombre=Codigo" of the imported members, in order
        int lastCode;   // UltCodAso afterwards
        QString next;   // the code the next member typed by hand gets
    } cases[] = {
        {"a code a member has, in any case, is refused with its line",
         "%.5d",
         150,
         {"00005", "S-1"},
         "Ana;00005\nLuis;s-1\nEva;\n",
         {"Línea 1: el código 00005 ya lo tiene otro asociado",
          "Línea 2: el código s-1 ya lo tiene otro asociado",
          "Se han importado 1 registros y se han encontrado 2 errores"},
         "Eva=00151",
         151,
         "00152"},
        {"a file code equal to the next code moves the counter past it",
         "%.5d",
         150,
         {},
         "Ana;00151\nLuis;\n",
         {"Se han importado 2 registros y se han encontrado 0 errores"},
         "Ana=00151 Luis=00152",
         152,
         "00153"},
        {"a file code far above the counter takes it there; one the format cannot give does not",
         "S-%.3d",
         6,
         {},
         "Ana;S-040\nLuis;X-9\nEva;S-7\nRosa;\n",
         {"Se han importado 4 registros y se han encontrado 0 errores"},
         "Ana=S-040 Luis=X-9 Eva=S-7 Rosa=S-041",
         41,
         "S-042"},
        {"a code below the counter leaves it; a refused row moves nothing",
         "%d",
         20,
         {"25"},
         "Ana;3\nLuis;25\nEva;\n",
         {"Línea 2: el código 25 ya lo tiene otro asociado",
          "Se han importado 2 registros y se han encontrado 1 errores"},
         "Ana=3 Eva=21",
         21,
         "22"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        db().exec("DELETE FROM Asociados");
        db().exec("UPDATE Config SET AutoNumAso = 1, FmtCodAso = ?, UltCodAso = ?",
                  {QString::fromLatin1(c.format), c.counter});
        dm->tblConfig->requery();
        // Existing members are named Antiguo so the stored-code query below can leave them out.
        for (const QString &code : c.members)
            addMember("Antiguo", code, 1, code);
        reopen();
        load(c.csv);
        map(0, "Nombre");
        map(1, "Codigo");
        clickOk();
        EXPECT_EQ(log(), c.log);
        EXPECT_EQ(sql("SELECT GROUP_CONCAT(Nombre || '=' || Codigo, ' ') FROM (SELECT * FROM "
                      "Asociados WHERE Nombre <> 'Antiguo' ORDER BY IdAsociado)")
                      .toString(),
                  c.stored);
        EXPECT_EQ(sql("SELECT UltCodAso FROM Config").toInt(), c.lastCode);
        // The cached Config row must show the same counter as the database, since the next code
        // typed by hand is derived from it.
        EXPECT_EQ(dm->tblConfig->value("UltCodAso").toInt(), c.lastCode);
        EXPECT_EQ(dm->NextMemberCode(), c.next);
        // Codes are unique when compared in upper case.
        EXPECT_EQ(sql("SELECT COUNT(*) FROM (SELECT UPPER(Codigo) FROM Asociados GROUP BY "
                      "UPPER(Codigo) HAVING COUNT(*) > 1)")
                      .toInt(),
                  0);
    }
}

TEST_F(ImportAso, NothingIsImportedFromNothing)
{
    // The placeholder row before any file, after an empty one or after a refused one can be
    // mapped, but "Aceptar" stays disabled and stores no member.
    const struct Case {
        const char *what;
        QByteArray bytes; // empty: no file chosen
    } cases[] = {
        {"no file chosen", {}},
        {"an empty file", "\n\n;;\n"},
        {"a file that is not text", QByteArray("Ana;Gil\nEva\0;Sanz\n", 18)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        reopen();
        if (!c.bytes.isEmpty()) {
            // A good file goes first, so the test shows that an empty or refused file clears the
            // rows that were already loaded.
            load("Ana;Gil\n"); // a good file first: a refused one leaves none of its rows
            load(c.bytes);
        } else {
            // An empty name acts as if the file prompt had been cancelled.
            dlg->AskFileName = [] { return QString(); };
            dlg->btnSelect->click();
        }
        EXPECT_FALSE(dlg->HasRows());
        EXPECT_TRUE(dlg->FileName().isEmpty());
        EXPECT_EQ(dlg->Cell(0, 1), QString());
        // The placeholder column can still be mapped, and Mapping reports it.
        map(0, "Nombre");
        EXPECT_EQ(dlg->Mapping(0), "Nombre");
        EXPECT_FALSE(dlg->btnOk->isEnabled());
        clickOk();
        // Calling accept directly leaves the dialog visible, with no log and no member.
        dlg->accept(); // not even when asked directly
        EXPECT_TRUE(dlg->isVisible());
        EXPECT_EQ(dlg->lbxLog->count(), 0);
        EXPECT_EQ(sql("SELECT COUNT(*) FROM Asociados").toInt(), 0);
    }
}

TEST_F(ImportAso, AHugeOneLineFileIsShownCutAndImportedWhole)
{
    // Ten megabytes in one line: the grid shows the cells cut; the import reads them whole,
    // stores what fits its field and refuses what does not, naming it briefly.
    const QString huge(10'000'000, u'x');
    load("Ana;" + huge.toLatin1() + "\n");
    ASSERT_EQ(dlg->ColCount(), 2);
    // Cell holds all ten million characters, even though the grid shows only part of them.
    EXPECT_EQ(dlg->Cell(1, 1).size(), huge.size());
    const QString shown = dlg->Grid->data(dlg->Grid->index(1, 1)).toString();
    // The grid shows the first kShownChars characters followed by an ellipsis.
    EXPECT_EQ(shown, huge.left(TfrmMyImport::kShownChars) + QStringLiteral("…"));
    EXPECT_EQ(dlg->Grid->data(dlg->Grid->index(1, 0)).toString(), "Ana");
    map(0, "Nombre");
    map(1, "Notas");
    clickOk();
    // Notas receives the whole value.
    EXPECT_EQ(sql("SELECT LENGTH(Notas) FROM Asociados WHERE Nombre = 'Ana'").toInt(), huge.size());

    db().exec("DELETE FROM Asociados");
    reopen();
    load("Ana;" + huge.toLatin1() + "\n");
    map(0, "Nombre");
    map(1, "Apellidos");
    clickOk();
    ASSERT_EQ(log().size(), 2);
    // The message quotes the first 100 characters plus an ellipsis, then states the full length
    // and the 60-character limit.
    EXPECT_EQ(log().first(), "Línea 1: «" + huge.left(100) +
                                 "…» tiene 10000000 caracteres y el "
                                 "campo Apellidos admite 60");
    // The refused line was the only one, so nothing is stored.
    EXPECT_EQ(sql("SELECT COUNT(*) FROM Asociados").toInt(), 0);

    // Mapped to a date, it is refused by its beginning.
    reopen();
    load("Ana;" + huge.toLatin1() + "\n");
    map(0, "Nombre");
    map(1, "Nacimiento");
    // The value is refused as a date, and the message cites only its first 100 characters.
    clickOk();
    ASSERT_EQ(log().size(), 2);
    EXPECT_EQ(log().first(), "Línea 1: «" + huge.left(100) +
                                 "…» no es una fecha válida para el "
                                 "campo Nacimiento.");
}

} // namespace
