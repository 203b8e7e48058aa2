// The embedded detail grid and the photo field of record screens.
#include "Comunes/MyApp.h"
#include "Comunes/MyEditPicture.h"
#include "Comunes/MyEditTable.h"
#include "platform/data/Connection.h"
#include "platform/data/DatasetModel.h"
#include "platform/widgets/DataControls.h"
#include "platform/widgets/DataGrid.h"
#include "tests/support/RecordingPrompts.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using kv::data::Connection;
using kv::data::Dataset;

namespace
{

class EditFrames : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Turns off the sound that plays with errors, since several tests below cause error
        // banners on purpose.
        AppObject->SetErrorSoundEnabled(false);
        ASSERT_TRUE(conn.create(tmp.filePath("a.kvr")));
        conn.exec("CREATE TABLE Asociados (IdAsociado INTEGER PRIMARY KEY AUTOINCREMENT, "
                  "Nombre TEXT(40), Foto BLOB)");
        conn.exec("CREATE TABLE Hijos (IdHijo INTEGER PRIMARY KEY AUTOINCREMENT, IdAsociado LONG, "
                  "Nombre TEXT(40))");
        // "Ana" is stored with an 8×8 red PNG, and "Luis" is her one child through IdAsociado 1.
        conn.exec("INSERT INTO Asociados (Nombre, Foto) VALUES ('Ana', ?)", {png(Qt::red)});
        conn.exec("INSERT INTO Hijos (IdAsociado, Nombre) VALUES (1, 'Luis')");
        master.setTable("Asociados");
        master.open();
        detail.setTable("Hijos");
        // The detail follows the master's current row through IdAsociado; it is not opened here,
        // and SetDataSet is expected to leave it active.
        detail.setMaster(&master, "IdAsociado", "IdAsociado");
    }
    // Encodes an 8×8 image of one colour as PNG bytes in memory, so the tests have real, small
    // image files.
    static QByteArray png(Qt::GlobalColor color)
    {
        QImage img(8, 8, QImage::Format_RGB32);
        img.fill(color);
        QByteArray bytes;
        QBuffer b(&bytes);
        b.open(QIODevice::WriteOnly);
        img.save(&b, "PNG");
        return bytes;
    }
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        QFile f(tmp.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return f.fileName();
    }
    // Counts the rows in the database itself, apart from any dataset, so only what was really
    // stored is counted.
    int children()
    {
        kv::data::Query q(conn, "SELECT COUNT(*) FROM Hijos");
        q.next();
        return int(q.toInt64(0));
    }
    // Members are destroyed in reverse order: the datasets go first, then the connection, and the
    // temporary directory last.
    QTemporaryDir tmp;
    Connection conn;
    Dataset master{conn};
    Dataset detail{conn};
    RecordingPrompts prompts;
};

TEST_F(EditFrames, DetailGridButtonsAddCancelAndDelete)
{
    auto *frame = new TMyEditTable;
    frame->setObjectName("Hijos");
    frame->SetDataSet(&detail);
    // Fatal mode stops the test at the first inconsistency the frame's model reports while the
    // rows change.
    QAbstractItemModelTester tester(frame->Model,
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_TRUE(detail.isActive());
    EXPECT_TRUE(frame->btnDelete->isEnabled());
    // With nothing being edited there is nothing to post.
    EXPECT_FALSE(frame->btnPost->isEnabled());

    frame->btnNew->click();
    EXPECT_TRUE(frame->btnPost->isEnabled());
    EXPECT_TRUE(frame->btnCancel->isEnabled());
    EXPECT_TRUE(frame->mnuCancel->isEnabled());
    // Two rows: "Luis" and the new, empty one.
    EXPECT_EQ(frame->DBGrid->rowCount(), 2);
    frame->btnCancel->click(); // the row nobody filled goes again
    EXPECT_EQ(children(), 1);
    EXPECT_FALSE(frame->btnPost->isEnabled());

    // Answered in order: the first delete gets No, the second Yes.
    prompts.confirmAnswers = {false, true};
    frame->btnDelete->click();
    EXPECT_EQ(prompts.messages.back().text, "¿Está seguro de querer eliminar la línea?");
    EXPECT_EQ(children(), 1); // No leaves the row
    frame->btnDelete->click();
    EXPECT_EQ(children(), 0);
    // Once the last row is deleted, delete is off in the button and the menu.
    EXPECT_FALSE(frame->btnDelete->isEnabled()); // nothing left to delete
    EXPECT_FALSE(frame->mnuDelete->isEnabled());

    frame->btnNew->click();
    detail.setValue("Nombre", "Eva");
    delete frame; // a row being edited is posted when the frame goes
    kv::data::Query q(conn, "SELECT Nombre, IdAsociado FROM Hijos");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.toText(0), "Eva");
    // The posted row got IdAsociado 1 from the master link without it being set.
    EXPECT_EQ(q.toInt64(1), 1);
}

TEST_F(EditFrames, ARowAddedAndCancelledAfterTypingOrLeftEmptyIsNotStored)
{
    auto *frame = new TMyEditTable;
    frame->setObjectName("Hijos");
    frame->SetDataSet(&detail);
    const int before = children();
    frame->btnNew->click();
    // Typed, but not posted, so Cancelar drops the whole new row.
    detail.setValue("Nombre", "Eva"); // typed, then Cancelar
    frame->btnCancel->click();
    EXPECT_EQ(children(), before);

    frame->btnNew->click();
    detail.setValue("Nombre", "Eva");
    frame->btnPost->click(); // accepted: it stays, also through a later Cancelar
    detail.edit();
    detail.setValue("Nombre", "Otra");
    // After a post, Cancelar undoes only the later edit, so the row posted with "Eva" is still
    // counted.
    frame->btnCancel->click();
    EXPECT_EQ(children(), before + 1);

    frame->btnNew->click();
    // A new row left empty is dropped, unlike the typed one that was posted when the frame went
    // earlier.
    delete frame; // added and abandoned empty as the screen goes
    EXPECT_EQ(children(), before + 1);
}

TEST_F(EditFrames, BoundControlsShowTheRowAndWriteTheirValues)
{
    // One column for each kind of control bound below.
    conn.exec("CREATE TABLE Cuotas (IdCuota INTEGER PRIMARY KEY AUTOINCREMENT, Nombre TEXT(10), "
              "Alta DATETIME, Activa YESNO, Importe CURRENCY, Tipo LONG, Notas MEMO)");
    conn.exec("INSERT INTO Cuotas (Nombre, Alta, Activa, Importe, Tipo, Notas) "
              "VALUES ('Anual', '2026-01-15', 1, 125000, 2, 'Primera línea')");
    Dataset cuotas(conn);
    cuotas.setTable("Cuotas");
    cuotas.open();
    kv::DataBinder binder;
    QLineEdit nombre, importe;
    kv::NullableDateEdit alta;
    QCheckBox activa;
    QComboBox tipo;
    tipo.addItem("Mensual", 1);
    tipo.addItem("Anual", 2);
    QPlainTextEdit notas;
    binder.bindLineEdit(&nombre, "Nombre");
    binder.bindLineEdit(&importe, "Importe");
    binder.bindDateEdit(&alta, "Alta");
    binder.bindCheckBox(&activa, "Activa");
    binder.bindComboBox(&tipo, "Tipo");
    binder.bindMemo(&notas, "Notas");
    binder.setDataset(&cuotas);

    EXPECT_EQ(nombre.text(), "Anual");
    // The edit takes its maximum length from TEXT(10).
    EXPECT_EQ(nombre.maxLength(), 10);
    EXPECT_EQ(importe.text(), "12,50 €");
    EXPECT_EQ(alta.nullableDate(), QDate(2026, 1, 15));
    EXPECT_TRUE(activa.isChecked());
    EXPECT_EQ(tipo.currentText(), "Anual");
    EXPECT_EQ(notas.toPlainText(), "Primera línea");

    // The first change puts the row in edit; values are written when the control is left.
    QTest::keyClicks(&nombre, "!");
    EXPECT_TRUE(cuotas.isEditing());
    // An empty QDate stands for no date, so "Alta" is written as NULL.
    alta.setNullableDate(QDate());
    tipo.setCurrentIndex(0);
    // Emitted by hand because setCurrentIndex does not emit activated; the item's data 1 is what
    // "Tipo" stores.
    emit tipo.activated(0);
    activa.setChecked(false);
    // Writes the values of the controls that are still pending into the row being edited.
    ASSERT_TRUE(binder.flush());
    cuotas.post();
    kv::data::Query q(conn, "SELECT Nombre, Alta IS NULL, Activa, Tipo FROM Cuotas");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.toText(0), "Anual!");
    EXPECT_TRUE(q.toBool(1));
    EXPECT_FALSE(q.toBool(2));
    EXPECT_EQ(q.toInt64(3), 1);

    // A value the field refuses is told once; the control keeps it as typed, to be corrected,
    // and the field its value.
    QSignalSpy banner(AppObject, &TMyApp::errorShown);
    importe.setText("doce");
    // Emitted by hand because setText does not emit textEdited, which is what marks the value as
    // typed.
    emit importe.textEdited("doce");
    EXPECT_FALSE(binder.flush());
    EXPECT_EQ(banner.count(), 1);
    EXPECT_EQ(importe.text(), "doce");
    EXPECT_EQ(cuotas.fieldByName("Importe").asMoney(), kv::Money::fromCents(1250));
    EXPECT_FALSE(binder.flush()); // still refused, not told again
    EXPECT_EQ(banner.count(), 1);
    importe.setText("13,50 €"); // money is typed as it is shown
    emit importe.textEdited(importe.text());
    EXPECT_TRUE(binder.flush());
    EXPECT_EQ(cuotas.fieldByName("Importe").asMoney(), kv::Money::fromCents(1350));
    // Cancel drops the refused edit; the row keeps what was posted before.
    cuotas.cancel();
}

TEST_F(EditFrames, PictureLoadPasteDeleteAndCancel)
{
    kv::DataBinder binder;
    binder.setDataset(&master);
    TMyEditPicture pic;
    pic.SetDataSource(&binder);
    const QByteArray original = master.fieldByName("Foto").asBlob();
    EXPECT_TRUE(pic.DBImage->hasPicture());

    // Cargar keeps the bytes of the file as they are.
    const QByteArray blue = png(Qt::blue);
    // Replaces the file dialog with a file that holds the blue PNG.
    pic.PickFile = [&](QWidget *) { return writeFile("azul.png", blue); };
    pic.btnOpen->click();
    EXPECT_TRUE(master.isEditing());
    EXPECT_EQ(master.fieldByName("Foto").asBlob(), blue);
    master.cancel();
    EXPECT_EQ(master.fieldByName("Foto").asBlob(), original);
    // The picture control shows the restored bytes, not just the field.
    EXPECT_EQ(pic.DBImage->data(), original); // Cancelar brings the photo back

    // Refused files leave the record alone.
    QSignalSpy banner(AppObject, &TMyApp::errorShown);
    struct Refused {
        const char *name;
        QByteArray bytes;
    } refused[] = {{"nota.txt", "no soy una imagen"},
                   {"enorme.png", png(Qt::green) + QByteArray(TMyEditPicture::kMaxBytes, '\0')}};
    for (const Refused &r : refused) {
        EXPECT_FALSE(pic.LoadFile(writeFile(r.name, r.bytes))) << r.name;
        EXPECT_FALSE(master.isEditing()) << r.name;
    }
    // One error banner for each refused file.
    EXPECT_EQ(banner.count(), 2);

    QApplication::clipboard()->setImage(QImage::fromData(blue));
    ASSERT_TRUE(pic.Paste());
    // A pasted picture is stored as PNG: the 8-pixel-wide image comes back when the bytes are read
    // as PNG.
    EXPECT_TRUE(QImage::fromData(master.fieldByName("Foto").asBlob(), "PNG").width() == 8);
    master.post();

    pic.btnDelete->click();
    EXPECT_TRUE(master.isEditing());
    // Deleting the photo puts the record in edit and makes the field null, so after posting the
    // column holds NULL.
    EXPECT_TRUE(master.fieldByName("Foto").isNull());
    EXPECT_FALSE(pic.DBImage->hasPicture());
    master.post();
    kv::data::Query q(conn, "SELECT Foto IS NULL FROM Asociados");
    q.next();
    EXPECT_TRUE(q.toBool(0));
}

} // namespace
