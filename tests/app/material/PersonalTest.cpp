// The staff list and record screen: defaults, the tax identifier warning, the folded columns and
// the e-mail, web and map buttons.
#include "ScreenFixture.h"
#include "app/EditPersonalFrm.h"
#include "app/TablePersonalFrm.h"
#include "platform/data/DatasetModel.h"
#include "platform/widgets/DataGrid.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using kv::data::Dataset;

namespace
{

// Drives the staff list and record screens against the association file. The list is made with no
// parent, so the fixture owns it and deletes it in TearDown.
class Personal : public ScreenTest
{
protected:
    // The open staff list. It stays null until openList, and deleting null in TearDown does
    // nothing.
    TTablePersonal *list = nullptr;

    void TearDown() override
    {
        // The list is deleted first, while the base fixture still has dtm set and the banner
        // connected. ScreenTest::TearDown clears both.
        delete list;
        ScreenTest::TearDown();
    }
    void openList()
    {
        list = TMyFrame::Make<TTablePersonal>(nullptr);
        // The list only loads its rows and builds its grid once it is activated. The tests read
        // list->Table and list->Model after this call.
        list->Activate();
    }
    // qobject_cast yields null when no child screen is open or the child is of another type. Tests
    // use that null to check that the record screen has closed.
    TEditPersonal *editScreen() { return qobject_cast<TEditPersonal *>(list->Child()); }
    TEditPersonal *openPerson()
    {
        // The row is inserted before the list opens, so it is the only row and the current one
        // when EditCurrent runs.
        db().exec("INSERT INTO Personal (Nombre, Apellidos) VALUES ('Luis', 'Vidal')");
        openList();
        list->EditCurrent();
        return editScreen();
    }
};

TEST_F(Personal, NewPersonTakesTodayAndTheAssociationsTown)
{
    db().exec("UPDATE Config SET Poblacion = 'Lugo', CP = '27001', Provincia = 'Lugo'");
    db().exec("INSERT INTO Cargos (Nombre) VALUES ('Monitor')");
    // Cargos was filled through SQL behind the data module's table. The requery lets the post
    // combo list "Monitor".
    dm->tblCargo->requery();
    openList();
    // With Fatal mode, any inconsistent signal from the list's model while a record is added and
    // saved aborts the test at once.
    QAbstractItemModelTester tester(list->Model,
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    list->NewRecord();
    TEditPersonal *edit = editScreen();
    ASSERT_NE(edit, nullptr);
    Dataset &t = *list->Table;
    EXPECT_EQ(t.value("Alta").toDate(), QDate::currentDate());
    EXPECT_EQ(t.value("Poblacion").toString(), "Lugo");
    EXPECT_EQ(t.value("CP").toString(), "27001");
    EXPECT_EQ(t.value("Provincia").toString(), "Lugo");

    QTest::keyClicks(edit->edtNIF, "12345678z");
    // The tax identifier field upper-cases what is typed, so the lower-case "z" is stored as "Z".
    EXPECT_EQ(edit->edtNIF->text(), "12345678Z");
    QTest::keyClicks(edit->edtNombre, "Marta");
    QTest::keyClicks(edit->edtApellidos, "Ruiz");
    edit->cmbCargo->setCurrentIndex(edit->cmbCargo->findText("Monitor"));
    // setCurrentIndex does not emit activated, because Qt only emits it for user choices. The test
    // emits it so the screen's handler copies the post into the record.
    emit edit->cmbCargo->activated(edit->cmbCargo->currentIndex());
    edit->btnOk->click();
    // Aceptar saves and closes the record screen, so the list has no child left.
    EXPECT_EQ(list->Child(), nullptr);
    EXPECT_EQ(sql("SELECT p.NIF || '|' || p.Nombre || '|' || c.Nombre FROM Personal p "
                  "JOIN Cargos c ON c.IdCargo = p.IdCargo")
                  .toString(),
              "12345678Z|Marta|Monitor");
    // After the save, the list's Cargo column shows the post's name looked up from IdCargo.
    EXPECT_EQ(t.value("Cargo").toString(), "Monitor");
    // No message may reach the banner during the whole run. The join prints any that did.
    EXPECT_TRUE(takeBanner().isEmpty()) << qPrintable(banner.join('|'));
}

TEST_F(Personal, WrongTaxIdWarnsAndKeepsTheValue)
{
    db().exec("INSERT INTO Personal (Nombre) VALUES ('Luis')");
    openList();
    Dataset &t = *list->Table;
    t.edit();
    t.setValue("NIF", "12345678Z");
    // 12345678Z passes the tax identifier check, so nothing is shown.
    EXPECT_TRUE(takeBanner().isEmpty());
    t.setValue("NIF", "12345678A");
    // A wrong check letter only warns. The value stays in the field and is posted as typed.
    EXPECT_EQ(takeBanner(), QStringList{"NIF incorrecto"});
    t.post();
    EXPECT_EQ(sql("SELECT NIF FROM Personal").toString(), "12345678A");
}

TEST_F(Personal, GroupColumnsShowTheFullNameAndTheAddressLine)
{
    db().exec("INSERT INTO Personal (NIF, Nombre, Apellidos, Direccion, CP, Poblacion) VALUES "
              "('12345678Z', 'Marta', 'Ruiz Gil', 'Mayor 1', '27001', 'Lugo')");
    openList();
    const auto *model = list->Model;
    // Persona joins Nombre and Apellidos with a blank, giving "Marta Ruiz Gil".
    EXPECT_EQ(model->data(model->index(0, model->columnOf("Persona"))).toString(),
              "Marta Ruiz Gil");
    // On this screen Domicilio shows the street only, without the town.
    EXPECT_EQ(model->data(model->index(0, model->columnOf("Domicilio"))).toString(), "Mayor 1");
    // The folded columns wait in the column chooser.
    for (const char *folded : {"NIF", "Nombre", "Apellidos", "Direccion", "CP", "Poblacion"})
        EXPECT_FALSE(list->DBGrid->isColumnVisible(model->columnOf(folded))) << folded;
    for (const char *shown : {"Alta", "Cargo", "TelPart", "Email", "Web"})
        EXPECT_TRUE(list->DBGrid->isColumnVisible(model->columnOf(shown))) << shown;
    // Headers may differ from field names: TelMovil is titled "Tel. móvil".
    EXPECT_EQ(model->headerData(model->columnOf("TelMovil"), Qt::Horizontal).toString(),
              "Tel. móvil");
    // Common headings over the columns they gather.
    const std::pair<const char *, const char *> bands[] = {
        {"Nombre", "Persona"},   {"CP", "Domicilio"}, {"TelPart", "Teléfonos"},
        {"TelFax", "Teléfonos"}, {"Web", "Internet"}, {"Cargo", ""}};
    // Each field must sit under the named band. Cargo's empty band means it has no common heading.
    for (const auto &[field, band] : bands)
        EXPECT_EQ(list->DBGrid->bandOf(model->columnOf(field)), QString::fromUtf8(band)) << field;
}

TEST_F(Personal, MailButtonOpensOnlyOneWellFormedAddress)
{
    struct Case {
        const char *typed, *opened; // "" when refused
    };
    // A surrounding blank is trimmed. Refused forms include a missing user or domain, a domain
    // with no dot, a query part, two addresses, a blank inside, and an empty text.
    for (const Case &c :
         {Case{"ana@x.es", "mailto:ana@x.es"},
          Case{" ana.gil+club@mail.x.es ", "mailto:ana.gil+club@mail.x.es"}, Case{"ana@", ""},
          Case{"@x.es", ""}, Case{"ana@x", ""}, Case{"ana@x.es?subject=hola", ""},
          Case{"ana@x.es,eva@x.es", ""}, Case{"ana gil@x.es", ""}, Case{"", ""}})
        EXPECT_EQ(TEditPersonal::MailAddress(QString::fromUtf8(c.typed)),
                  QString::fromUtf8(c.opened))
            << c.typed;
}

TEST_F(Personal, WebButtonAddsTheSchemeOnlyWhenMissingAndOpensOnlyHttpAndHttps)
{
    struct Case {
        const char *typed, *opened; // "" when refused
    };
    for (const Case &c :
         {Case{"www.x.es", "http://www.x.es"}, Case{"x.es/club?a=1", "http://x.es/club?a=1"},
          Case{"www.x.es:8080/club", "http://www.x.es:8080/club"},
          Case{"localhost:8080", "http://localhost:8080"}, Case{"http://x.es", "http://x.es"},
          Case{"https://x.es/a", "https://x.es/a"}, Case{"HTTPS://x.es", "HTTPS://x.es"},
          Case{"https://", ""}, Case{"javascript:alert(1)", ""}, Case{"file:///etc/passwd", ""},
          Case{"file:/etc/passwd", ""}, Case{"ftp://x.es", ""}, Case{"mailto:ana@x.es", ""},
          Case{"", ""}})
        EXPECT_EQ(TEditPersonal::WebAddress(QString::fromUtf8(c.typed)),
                  QString::fromUtf8(c.opened))
            << c.typed;
}

TEST_F(Personal, ButtonsFollowTheirTextsAndRefuseWithABannerMessage)
{
    TEditPersonal *edit = openPerson();
    ASSERT_NE(edit, nullptr);
    QStringList opened;
    // Both hooks are replaced, so nothing is really launched: each address the screen would open
    // is recorded instead.
    edit->OpenAddress = [&](const QString &a) { opened << a; };
    edit->ShowMap = [&](const QString &a, const QString &t) { opened << a + '|' + t; };
    // The person has no e-mail, web or address yet, so all three buttons start disabled.
    EXPECT_FALSE(edit->btnEmail->isEnabled());
    EXPECT_FALSE(edit->btnWeb->isEnabled());
    EXPECT_FALSE(edit->btnLoc->isEnabled());
    EXPECT_EQ(edit->btnEmail->toolTip(), "Enviar email");
    EXPECT_EQ(edit->btnWeb->toolTip(), "Visitar web");

    QTest::keyClicks(edit->edtEmail, "luis");
    EXPECT_FALSE(edit->btnEmail->isEnabled());
    QTest::keyClicks(edit->edtEmail, "@");
    // The mail button is enabled once the text holds "@". Whether the text is a full address is
    // checked only on click.
    EXPECT_TRUE(edit->btnEmail->isEnabled());
    edit->btnEmail->click(); // "luis@" is no address
    EXPECT_EQ(takeBanner(), QStringList{"Dirección de email incorrecta"});
    QTest::keyClicks(edit->edtEmail, "x.es");
    edit->btnEmail->click();

    QTest::keyClicks(edit->edtWeb, "javascript:alert(1)");
    // The web button is enabled for any text. The scheme is checked on click, which refuses this
    // text and opens nothing.
    EXPECT_TRUE(edit->btnWeb->isEnabled());
    edit->btnWeb->click();
    EXPECT_EQ(takeBanner(), QStringList{"Dirección web incorrecta: solo se pueden abrir "
                                        "direcciones http y https"});
    edit->edtWeb->clear();
    EXPECT_FALSE(edit->btnWeb->isEnabled());
    QTest::keyClicks(edit->edtWeb, "www.x.es");
    edit->btnWeb->click();

    edit->dbmDireccion->setPlainText("Mayor 1\n2º B");
    // The map button follows the address memo alone. It is enabled before any town is typed.
    EXPECT_TRUE(edit->btnLoc->isEnabled());
    edit->edtPoblacion->setText("Lugo");
    edit->btnLoc->click();
    EXPECT_TRUE(edit->btnLoc->isEnabled());
    edit->dbmDireccion->clear();
    EXPECT_FALSE(edit->btnLoc->isEnabled());
    // Only the three accepted clicks reached the hooks. The map gets the address's first line and
    // the town, joined here by "|".
    EXPECT_EQ(opened, (QStringList{"mailto:luis@x.es", "http://www.x.es", "Mayor 1|Lugo"}));
}

} // namespace
