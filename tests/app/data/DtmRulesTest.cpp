/*
 * Checks rules the Tdtm attaches to its datasets: which payment method may be deleted, and
 * warnings on the association's tax id and bank account that still let the values be saved. It
 * also covers the time a new history line gets, the member fields computed from the Config
 * formats, and marks that make a dataset requery. Warnings are read from the application's
 * errorShown signal, which RulesTest records from its construction, before SetUp runs.
 */
#include "AssocFixture.h"

class RulesTest : public AssocTest
{
protected:
    QSignalSpy banner{AppObject, &TMyApp::errorShown};
    QString lastBanner() const
    {
        // Returns the first argument of the latest errorShown emission, or an empty string when
        // none was seen since the last clear.
        return banner.isEmpty() ? QString() : banner.last().at(0).toString();
    }
};

TEST_F(RulesTest, CashMethodCannotBeDeleted)
{
    kv::data::Dataset &fp = *dm->tblFormaPago;
    ASSERT_TRUE(fp.locate(QStringLiteral("IdFormaPago"), 1));
    // Deleting method 1 throws SilentAbort after the banner and the row stays. Method 3 is then
    // deleted normally, so the guard covers that one method.
    EXPECT_THROW(fp.remove(), kv::data::SilentAbort);
    EXPECT_TRUE(lastBanner().contains(
        QStringLiteral("La forma de pago \"Efectivo\" no puede ser borrada")));
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM FormasPago WHERE IdFormaPago = 1")), 1);
    ASSERT_TRUE(fp.locate(QStringLiteral("IdFormaPago"), 3));
    fp.remove();
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM FormasPago WHERE IdFormaPago = 3")), 0);
}

TEST_F(RulesTest, AssociationIdentityWarningsKeepTheValues)
{
    kv::data::Dataset &cfg = *dm->tblConfig;
    struct Case {
        const char *nif;
        const char *ccc[4];
        bool nifWarning, cccWarning;
    };
    // Only the control digits differ between the second and third cases, and only the third warns.
    // An empty tax id warns while an empty account does not.
    const Case cases[] = {
        {"", {"", "", "", ""}, true, false},
        {"12345678Z", {"2100", "0418", "45", "0200051332"}, false, false},
        {"12345678Z", {"2100", "0418", "46", "0200051332"}, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.nif);
        banner.clear();
        cfg.edit();
        cfg.setValue(QStringLiteral("AsoNIF"), QString::fromLatin1(c.nif));
        EXPECT_EQ(lastBanner().contains(QStringLiteral("NIF incorrecto")), c.nifWarning);
        const char *fields[] = {"AsoEntidad", "AsoOficina", "AsoDC", "AsoCuenta"};
        for (int i = 0; i < 4; ++i)
            cfg.setValue(QString::fromLatin1(fields[i]), QString::fromLatin1(c.ccc[i]));
        // The tax id warning comes on setValue and the account one on post, so the banner is
        // cleared before each to test them apart.
        banner.clear();
        cfg.post();
        EXPECT_EQ(lastBanner().contains(
                      QStringLiteral("Número de cuenta bancaria de la asociación incorrecto")),
                  c.cccWarning);
        // COALESCE lets an empty tax id compare as ''. The joined text proves both values were
        // stored even when a warning was shown.
        EXPECT_EQ(sql(QStringLiteral("SELECT COALESCE(AsoNIF, '') || AsoDC FROM Config")),
                  QString::fromLatin1(c.nif) + QString::fromLatin1(c.ccc[2]));
    }
}

TEST_F(RulesTest, NewHistoryLineTakesTheCurrentMoment)
{
    kv::data::Dataset &h = *dm->tblHistorico;
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    h.append();
    h.setValue(QStringLiteral("Accion"), QStringLiteral("Prueba"));
    h.post();
    const QDateTime at = h.fieldByName(QStringLiteral("Fecha")).asDateTime();
    EXPECT_GE(at, before);
    EXPECT_LE(at, QDateTime::currentDateTime());
}

TEST_F(RulesTest, MemberCalculatedFields)
{
    db().exec(QStringLiteral("UPDATE Config SET FormatoAsociado = '%a, %n (%c)', "
                             "SubctaAso = '430', DigitosSubcta = 8"));
    struct Case {
        const char *nombre, *apellidos, *codigo;
        bool manual;
        const char *subcta;
        const char *apeNom, *nombreCompleto, *subcuenta;
    };
    const QString forty(40, u'x');
    // Subcuenta pads a numeric code after 430 to 8 digits, so 27 gives 43000027. An empty or
    // non-numeric code gives No válida, and a manual subaccount counts only when it has 8 digits.
    // Names keep their spaces as typed, and the ' (%c)' part drops out when the code is empty.
    const Case cases[] = {
        {"Ana", "Pérez", "27", false, "", "Pérez, Ana (27)", "Ana Pérez", "43000027"},
        {"Ana", "Pérez", "", false, "", "Pérez, Ana", "Ana Pérez", "No válida"},
        {" Luis ", "Gil", "AB1", false, "", "Gil, Luis (AB1)", " Luis  Gil", "No válida"},
        {"Eva", "Ruiz", "12", true, "4300012", "Ruiz, Eva (12)", "Eva Ruiz", "No válida"},
        {"Eva", "Ruiz", "13", true, "43000120", "Ruiz, Eva (13)", "Eva Ruiz", "43000120"},
        {"", "", "123456", false, "", ",  (123456)", " ", "No válida"},
    };
    for (const Case &c : cases)
        db().exec(QStringLiteral("INSERT INTO Asociados (Nombre, Apellidos, Codigo, SubctaManual, "
                                 "Subcta) VALUES (?, ?, ?, ?, ?)"),
                  {QString::fromUtf8(c.nombre), QString::fromUtf8(c.apellidos),
                   QString::fromUtf8(c.codigo), c.manual, QString::fromUtf8(c.subcta)});
    // Forty plus one plus forty is 81 characters, cut to 50 in NombreCompleto.
    db().exec(QStringLiteral("INSERT INTO Asociados (Nombre, Apellidos) VALUES (?, ?)"),
              {forty, forty});
    dm->tblConfig->requery();
    dm->tblConfig->edit();
    dm->tblConfig->post(); // settings read again
    kv::data::Dataset &a = *dm->tblAsociado;
    a.requery();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.codigo);
        ASSERT_TRUE(a.locate(QStringLiteral("Codigo"), QString::fromUtf8(c.codigo)));
        EXPECT_EQ(a.value(QStringLiteral("ApeNom")).toString(), QString::fromUtf8(c.apeNom));
        EXPECT_EQ(a.value(QStringLiteral("NombreCompleto")).toString(),
                  QString::fromUtf8(c.nombreCompleto));
        EXPECT_EQ(a.value(QStringLiteral("Subcuenta")).toString(), QString::fromUtf8(c.subcuenta));
        EXPECT_EQ(dm->GetMemberSubaccount(a), QString::fromUtf8(c.subcuenta));
    }
    ASSERT_TRUE(a.locate(QStringLiteral("Nombre"), forty));
    EXPECT_EQ(a.value(QStringLiteral("NombreCompleto")).toString(),
              (forty + u' ' + forty).left(50));
    EXPECT_FALSE(a.fieldByName(QStringLiteral("Saldo")).isVisible());
    EXPECT_TRUE(a.fieldByName(QStringLiteral("Subcuenta")).isVisible());
}

TEST_F(RulesTest, StaleMarksFollowTheTableName)
{
    // The mark is given in capitals and still matches the Vencimientos dataset, but not the
    // payments one.
    dm->MarkForRequery(QStringLiteral("VENCIMIENTOS"));
    EXPECT_TRUE(dm->IsMarked(*dm->tblVencimiento));
    EXPECT_FALSE(dm->IsMarked(*dm->tblCobro));
    db().exec(QStringLiteral("INSERT INTO Vencimientos (IdAsociado, Importe) VALUES (1, 0)"));
    dm->RequeryIfMarked(*dm->tblVencimiento);
    EXPECT_FALSE(dm->IsMarked(*dm->tblVencimiento));
    // The template starts with no due items, so one record shows the requery ran.
    EXPECT_EQ(dm->tblVencimiento->recordCount(), 1);
}
