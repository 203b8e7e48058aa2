// The consistency check of an association file's money: a file kept by the money operations
// passes; each way of breaking a rule is named, one case per rule.
#include "AssocFixture.h"

namespace
{

// Builds a file where each rule has something to check: a cash-paying member, a due item of 30
// paid through PayDueItem so that a payment, a link and a cash-book entry exist, a pending one of
// 20, and a reservation on material 1.
class Consistency : public AssocTest
{
protected:
    int member = 0, venc = 0, cobro = 0;

    void SetUp() override
    {
        AssocTest::SetUp();
        // A fatal failure in the base SetUp leaves dm unusable, so the rest is skipped.
        if (HasFatalFailure())
            return;
        member = addMember(QStringLiteral("Ana"), QStringLiteral("Gil"));
        // A due item of 30 paid in cash, and another of 20 still pending.
        venc =
            dm->CreateDueItem(member, QStringLiteral("Cuota"), 0, 0, 0, eur(30), QDate(2026, 1, 1));
        dm->CreateDueItem(member, QStringLiteral("Otra"), 0, 0, 0, eur(20), QDate(2026, 2, 1));
        ASSERT_TRUE(dm->PayDueItem(venc));
        // PayDueItem made the only payment, so the highest id is its id.
        cobro = sql(QStringLiteral("SELECT MAX(IdCobro) FROM Cobros")).toInt();
        db().exec(QStringLiteral("INSERT INTO Material (IdMaterial, Nombre) VALUES (1, 'Sala')"));
        db().exec(QStringLiteral("INSERT INTO Reservas (IdMaterial, IdAsociado, Fecha) "
                                 "VALUES (1, ?, '2026-03-01')"),
                  {member});
    }
};

TEST_F(Consistency, EachBrokenRuleIsNamed)
{
    ASSERT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM Caja")), 1); // "Efectivo" goes there
    expectConsistent();
    struct Case {
        const char *breaks; // the statement that breaks the rule
        const char *problem;
    };
    // Amounts are raw integers where 10000 is one unit, as the expected text for 5 * 10000 shows.
    // The expected member balance is -30 - 20 + 30 = -20. The control characters tried are CR LF,
    // tab, U+2028 and U+0085, each in a one-line column.
    const Case cases[] = {
        {"UPDATE Vencimientos SET Pendiente = 5 * 10000 WHERE Descripcion = 'Cuota'",
         "Vencimiento %v: Pendiente 5, debería ser 0"},
        {"UPDATE Asociados SET Saldo = 0", "Asociado %m: Saldo 0, debería ser -20"},
        {"UPDATE CobroVencs SET Importe = 40 * 10000", "Cobro %c de 30 enlazado por 40"},
        {"DELETE FROM Vencimientos WHERE Descripcion = 'Cuota'",
         "Enlace 1 sin su cobro %c o su vencimiento %v"},
        {"UPDATE Caja SET IdCobro = 99", "Apunte de caja 1 sin su cobro 99"},
        {"UPDATE Vencimientos SET Importe = 10 * 10000, Pendiente = 20 * 10000 "
         "WHERE Descripcion = 'Otra'",
         "Vencimiento 2: Pendiente 20 fuera de 0 a 10"},
        {"UPDATE Cobros SET IdAsociado = 77", "Cobro %c sin su asociado 77"},
        {"UPDATE Vencimientos SET IdAsociado = NULL WHERE Descripcion = 'Otra'",
         "Vencimiento 2 sin su asociado (vacío)"},
        {"UPDATE Reservas SET IdAsociado = 0", "Reserva 1 sin su asociado 0"},
        {"INSERT INTO AsociadoCuota (IdAsociado, IdCuota) VALUES (88, 1)",
         "Suscripción 1 sin su asociado 88"},
        {"INSERT INTO AsociadoAct (IdAsociado, IdTarifaAct, IdVencimiento, Cantidad) "
         "VALUES (88, 1, 0, 1)",
         "Inscripción 1 sin su asociado 88"},
        {"INSERT INTO Hijos (IdAsociado, Nombre) VALUES (88, 'Leo')", "Hijo 1 sin su asociado 88"},
        {"INSERT INTO MaterialAccion (IdAsociado, IdMaterial, IdAccion) VALUES (88, 1, 1)",
         "Movimiento de material 1 sin su asociado 88"},
        {"DELETE FROM Caja", "Cobro %c de 30 en Efectivo sin su apunte de caja"},
        {"UPDATE Historico SET Accion = 'Nuevo vcto: Cuota' || char(13, 10) || 'anual'",
         "Historico.Accion de la fila 1: carácter de control en una columna de una línea"},
        {"UPDATE Vencimientos SET Descripcion = 'Cuota' || char(9) WHERE Descripcion = 'Otra'",
         "Vencimientos.Descripcion de la fila 2: carácter de control en una columna de una "
         "línea"},
        {"UPDATE Caja SET Concepto = 'Gil' || char(8232) || 'Ana'",
         "Caja.Concepto de la fila 1: carácter de control en una columna de una línea"},
        {"UPDATE Asociados SET Nombre = 'Ana' || char(133)",
         "Asociados.Nombre de la fila %m: carácter de control en una columna de una línea"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.breaks);
        // Each break runs in its own transaction and is rolled back, so every case starts from the
        // consistent file, and the final check proves the rollbacks left nothing behind.
        kv::data::Transaction tr(db());
        db().exec(QString::fromUtf8(c.breaks));
        // %v, %m and %c become the due item, member and payment ids kept by SetUp. The fixed
        // numbers are row ids in the fresh file, such as 2 for the second due item.
        const QString expected = QString::fromUtf8(c.problem)
                                     .replace(QLatin1String("%v"), QString::number(venc))
                                     .replace(QLatin1String("%m"), QString::number(member))
                                     .replace(QLatin1String("%c"), QString::number(cobro));
        const kv::ConsistencyReport r = kv::CheckConsistency(db());
        // Only membership is checked, so further problems that a break may cause do not fail the
        // case.
        EXPECT_TRUE(r.problems.contains(expected)) << qPrintable(r.problems.join(u'\n'));
        tr.rollback();
    }
    expectConsistent();
}

// An address typed in a memo keeps its lines; a note (MEMO) too.
TEST_F(Consistency, AnAddressOfSeveralLinesIsNoProblem)
{
    // Direccion and Notas may hold line breaks, so CR LF and LF there must raise no problem,
    // unlike the one-line columns above.
    db().exec(QStringLiteral("UPDATE Asociados SET Direccion = 'Calle Mayor 1' || char(13, 10) || "
                             "'2 B', Notas = 'a' || char(10) || 'b'"));
    expectConsistent();
}

} // namespace
