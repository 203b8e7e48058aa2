// The remittance and the accounting export on a file whose structure is damaged where none of
// their statements reads (the opening told the user and keeps the file for reading), and a read
// that fails in the middle of their work: nothing is written, and the dialog tells why.
#include "bank/AccountingExport.h"
#include "bank/CSB19Dlg.h"
#include "bank/ExportContaDlg.h"
#include "bank/Remittance.h"

#include "Comunes/WaitDlg.h"
#include "tests/app/data/AssocFixture.h"

#include <QDir>
#include <QLineEdit>

namespace
{

// Checks that the remittance and the accounting export write no file and no mark when the
// association file is damaged, and that their dialogs report a read that fails mid-run. SetUp
// creates one member with a bank account and one due item of 10. damage breaks a chosen table's
// first page and reopens the file. otherFiles and sentMark then show whether anything was written
// to the folder or to the due item.
class DamagedFile : public AssocTest
{
protected:
    void SetUp() override
    {
        AssocTest::SetUp();
        db().exec("UPDATE Config SET AsoNIF = 'G12345678', AsoSufijo = '000', "
                  "AsoPresentador = 'Club', AsoEntidad = '2100', AsoOficina = '0123', "
                  "AsoDC = '45', AsoCuenta = '1234567890'");
        const int ana = addMember(QStringLiteral("Ana"), QStringLiteral("Ruiz"), 2);
        db().exec("UPDATE Asociados SET BancoEntidad = '1234', BancoOficina = '5678', "
                  "BancoDC = '06', BancoCuenta = '1234567890' WHERE IdAsociado = ?",
                  {ana});
        due = dm->CreateDueItem(ana, QStringLiteral("Cuota"), 0, 0, 0, eur(10), QDate(2010, 1, 5));
        ASSERT_GT(due, 0);
    }
    // Writes a byte that is no page type at the start of the table's first page, then opens the
    // file again as the program does.
    void damage(const QString &table)
    {
        // rootpage is the table's first page. Pages are numbered from 1, so with root 5 and a page
        // size of 4096 the write goes at offset 16384.
        const qint64 root =
            sql(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = ?"), {table})
                .toLongLong();
        const qint64 pageSize = sql(QStringLiteral("PRAGMA page_size")).toLongLong();
        file = db().path();
        // Closed first, so the write goes to the file on disk and not around an open connection.
        dm->Close();
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(f.seek((root - 1) * pageSize));
            ASSERT_EQ(f.write("\x55", 1), 1);
        }
        // The check at opening finds the damage, says so, and keeps the file for reading.
        ASSERT_TRUE(dm->OpenFile(file));
        dm->OpenTables();
        // Exactly one error prompt, naming the file in native form. The module stays connected so
        // both operations can be tried.
        ASSERT_EQ(prompts.count("error"), 1);
        EXPECT_EQ(prompts.messages.back().text,
                  QStringLiteral("El archivo está dañado: ") + QDir::toNativeSeparators(file));
        ASSERT_TRUE(dm->Connected());
    }
    QStringList otherFiles()
    {
        QStringList out;
        // Skips the association file and anything whose name begins with it, such as its journal,
        // so only outputs are counted.
        for (const QString &f : QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden))
            if (!f.startsWith("asoc.kvr"))
                out << f;
        return out;
    }
    int sentMark()
    {
        // A NULL mark counts as 0.
        return sql(QStringLiteral("SELECT COALESCE(CSB19, 0) FROM Vencimientos WHERE "
                                  "IdVencimiento = ?"),
                   {due})
            .toInt();
    }
    int due = 0;
    QString file;
};

} // namespace

TEST_F(DamagedFile, ARemittanceAndAnExportWriteNothingIntoADamagedFile)
{
    // Personal is read by neither operation, yet both must refuse to run on the damaged file with
    // the same message the opening gave.
    damage(QStringLiteral("Personal"));
    const QString expected =
        QStringLiteral("El archivo está dañado: ") + QDir::toNativeSeparators(file);
    try {
        TRemittance(*dm).GenerateReceipts(QDate(2010, 1, 1), QDate(2010, 1, 31), path("remesa.txt"),
                                          QDate(2010, 1, 15), QDate(2010, 1, 10));
        ADD_FAILURE() << "the remittance was written";
    } catch (const ERemittanceError &e) {
        EXPECT_EQ(e.Mensaje, expected);
    }
    ExportOptions o;
    o.Folder = tmp.path();
    o.From = QDate(2000, 1, 1);
    o.To = QDate(2030, 12, 31);
    o.Cobros = o.Caja = true;
    o.ExeVersion = QStringLiteral("1.1.2.0");
    try {
        TAccountingExport(*dm).Export(o);
        ADD_FAILURE() << "the export was written";
    } catch (const EExportError &e) {
        EXPECT_EQ(e.Mensaje, expected);
    }
    EXPECT_EQ(otherFiles(), QStringList());
    EXPECT_EQ(sentMark(), 0);
    // The due item is still wholly pending at 10.
    EXPECT_EQ(pendiente(due), eur(10));
}

TEST_F(DamagedFile, AReadThatFailsIsToldInTheDialogThatStartedTheWork)
{
    struct Case {
        const char *name;
        const char *failingSql;
        std::function<bool()> run;
        QString title;
    } cases[] = {
        {"remittance", "FROM Vencimientos V",
         [&] {
             TdlgCSB19 dlg(*dm);
             dlg.cmbFormato->setCurrentIndex(TdlgCSB19::FormatoCSB19);
             return dlg.GenerateReceipts(path("remesa.txt"), QDate(2010, 1, 15));
         },
         QStringLiteral("No se ha generado el archivo de recibos")},
        {"export", "FROM Config",
         [&] {
             TdlgExportConta dlg(*dm);
             dlg.edtFolder->setText(tmp.path());
             return dlg.Export();
         },
         QStringLiteral("No se ha exportado nada a contabilidad")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        prompts.messages.clear();
        const QString failing = QString::fromLatin1(c.failingSql);
        // Makes fail only the statements that contain this fragment, so the failure comes during
        // the work after it has started.
        db().setFaultHook([failing](const QString &s) { return s.contains(failing); });
        bool done = true;
        EXPECT_NO_THROW(done = c.run());
        db().setFaultHook(nullptr);
        EXPECT_FALSE(done);
        ASSERT_EQ(prompts.count("error"), 1);
        EXPECT_EQ(prompts.messages.back().text, c.title);
        EXPECT_EQ(prompts.messages.back().detail,
                  QStringLiteral("Error al acceder a los datos del archivo."));
        // The wait dialog must be closed even though the work failed.
        EXPECT_FALSE(AppObject->WaitDlg().IsShowing());
        EXPECT_EQ(otherFiles(), QStringList());
        EXPECT_EQ(sentMark(), 0);
    }
}
