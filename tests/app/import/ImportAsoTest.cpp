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
#include <QToolButton>

namespace
{

class ImportAso : public AssocTest
{
protected:
    QPointer<TfrmImportAso> dlg;

    void SetUp() override
    {
        AssocTest::SetUp();
        dtm = dm.get();
        dlg = new TfrmImportAso(nullptr, dm->tblAsociado);
        dlg->show();
    }
    void TearDown() override
    {
        delete dlg;
        dtm = nullptr;
        AssocTest::TearDown();
    }
    void load(const QByteArray &bytes, QChar separator = u';')
    {
        QFile f(path("socios.csv"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        dlg->cmbSeparator->setEditText(QString(separator));
        dlg->AskFileName = [name = f.fileName()] { return name; };
        dlg->btnSelect->click();
    }
    void map(int column, const QString &field)
    {
        dlg->strGrid->setCurrentIndex(dlg->Grid->index(1, column));
        const int i = dlg->cmbFields->findText(field);
        ASSERT_GE(i, 0) << qPrintable(field);
        dlg->cmbFields->setCurrentIndex(i);
        emit dlg->cmbFields->activated(i);
    }
    QString lastLog() const { return dlg->lbxLog->item(dlg->lbxLog->count() - 1)->text(); }
};

TEST_F(ImportAso, OffersTheMemberFieldsInOrderAndNeedsANameColumn)
{
    QStringList offered;
    for (int i = 0; i < dlg->cmbFields->count(); ++i)
        offered << dlg->cmbFields->itemText(i);
    EXPECT_EQ(offered,
              (QStringList{"Codigo",     "NIF",       "Empresa",      "Nombre",       "Apellidos",
                           "Sexo",       "Alta",      "Direccion",    "CP",           "Poblacion",
                           "Provincia",  "Pais",      "SubctaManual", "Subcta",       "TelPart",
                           "TelTrab",    "TelMovil",  "TelFax",       "Email",        "Web",
                           "Nacimiento", "Hijos",     "Conyuge",      "ConyugeNac",   "Notas",
                           "Foto",       "Banco",     "BancoDir",     "BancoCP",      "BancoPob",
                           "BancoProv",  "BancoPais", "BancoEntidad", "BancoOficina", "BancoDC",
                           "BancoCuenta"}));
    load("ana@x.es;Gil\n");
    map(0, "Email");
    EXPECT_FALSE(dlg->btnOk->isEnabled());
    map(1, "Apellidos");
    EXPECT_TRUE(dlg->btnOk->isEnabled());
}

TEST_F(ImportAso, ImportedMemberTakesTheDefaultsAndTheTrimmedCells)
{
    db().exec("UPDATE Config SET Poblacion = 'Lugo', CP = '27001', Provincia = 'Lugo', "
              "Pais = 'España', AutoNumAso = 0");
    load("  Ana  ; Gil Pérez ;Vigo;01/02/1980\n");
    map(0, "Nombre");
    map(1, "Apellidos");
    map(2, "BancoPob");
    dlg->btnOk->click();
    EXPECT_EQ(lastLog(), "Se han importado 1 registros y se han encontrado 0 errores");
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
    EXPECT_TRUE(AppObject->RefreshPending);
    expectConsistent();
}

TEST_F(ImportAso, CodesFollowOnAndFailingRowsOrFileCodesUseNone)
{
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
    EXPECT_TRUE(dlg->lbxLog->item(0)->text().startsWith("Línea 11: «31/02/2020»"))
        << qPrintable(dlg->lbxLog->item(0)->text());
    QStringList codes;
    kv::data::Query q(db(), "SELECT Codigo FROM Asociados ORDER BY IdAsociado");
    while (q.next())
        codes << q.toText(0);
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
    for (const QByteArray &bytes :
         {QByteArray("Nombre;Apellidos;Poblaci\xF3n\r\nJos\xE9;Mu\xF1oz;Pe\xF1\xEDscola\r\n"),
          QByteArray("\xEF\xBB\xBFNombre;Apellidos;Población\nJosé;Muñoz;Peñíscola\n"),
          QByteArray("Nombre;Apellidos;Población\nJosé;Muñoz;Peñíscola\n")}) {
        db().exec("DELETE FROM Asociados");
        delete dlg;
        dlg = new TfrmImportAso(nullptr, dm->tblAsociado);
        dlg->show();
        load(bytes);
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

} // namespace
