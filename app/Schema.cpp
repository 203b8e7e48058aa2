/*
 * Describes the tables of the database file as data: each column carries the program version that
 * introduced it. That one description drives both the statements that create a new file at a
 * chosen version and the upgrade steps between consecutive versions. Tables() builds the list
 * once, and FindTable and Table::column look names up in it without regard to case.
 * CreateStatements emits tables, then indexes, then the seed rows; UpgradeSteps emits per version
 * the new tables and ALTER TABLE additions, with the SEPA index and data fill at kVersion113. A
 * version's place in Versions(), not its text, decides what it includes.
 */
#include "app/Schema.h"

namespace kv::schema
{

namespace
{

// A column introduced in the given version; without one it belongs to kVersion104, the first in
// Versions(). Names are read as UTF-8 so that accented ones such as "Años" keep their letters,
// while types and versions are read as Latin-1.
Column C(const char *name, const char *type, const char *since = kVersion104)
{
    return Column{QString::fromUtf8(name), QString::fromLatin1(type), QString::fromLatin1(since)};
}

// The first column given also marks the table's own version: UpgradeSteps treats a table whose
// first column is new in a version as created in that version.
Table T(const char *name, std::vector<Column> columns)
{
    return Table{QString::fromUtf8(name), std::move(columns)};
}

// A lookup list: a COUNTER key and a Nombre of the given text type, both from kVersion104.
Table Lookup(const char *name, const char *key, const char *nameType)
{
    return T(name, {C(key, "COUNTER"), C("Nombre", nameType)});
}

// An end-to-end identifier names one debit for ever.
const char *const kEndToEndIndexSql =
    "CREATE UNIQUE INDEX IF NOT EXISTS ixAdeudosEndToEnd ON AdeudosSEPA (EndToEndId)";

// Identifiers go in double quotes so that names with non-ASCII letters, such as "Años", are taken
// as identifiers.
QString quoted(const QString &identifier)
{
    return QLatin1Char('"') + identifier + QLatin1Char('"');
}

// The tables in the order they are created. A column's third argument, when present, is the
// version that added it, and a table that is new in a version must give that version to its first
// column too, as AdeudosSEPA does.
std::vector<Table> buildTables()
{
    std::vector<Table> t;
    // Config has no key column; CreateStatements inserts its only seeded row.
    t.push_back(T("Config", {
                                C("CargoCuota", "TEXT(40)"),
                                C("CargoActividad", "TEXT(40)"),
                                C("CargoMaterial", "TEXT(40)"),
                                C("Poblacion", "TEXT(40)"),
                                C("CP", "TEXT(5)"),
                                C("Provincia", "TEXT(40)"),
                                C("Pais", "TEXT(40)"),
                                C("AsoNombre", "TEXT(40)"),
                                C("AsoDir", "TEXT(40)"),
                                C("AsoPob", "TEXT(40)"),
                                C("AsoNIF", "TEXT(9)"),
                                C("AsoEntidad", "TEXT(4)"),
                                C("AsoOficina", "TEXT(4)"),
                                C("AsoDC", "TEXT(2)"),
                                C("AsoCuenta", "TEXT(10)"),
                                C("AsoPresentador", "TEXT(40)"),
                                C("AsoSufijo", "TEXT(3)"),
                                C("AutoNumAso", "YESNO"),
                                C("FmtCodAso", "TEXT(10)"),
                                C("UltCodAso", "LONG"),
                                C("FormatoAsociado", "TEXT(15)"),
                                C("SMTPServer", "TEXT(30)"),
                                C("SMTPUser", "TEXT(30)"),
                                C("SMTPPassword", "TEXT(30)"),
                                C("FromName", "TEXT(40)"),
                                C("FromEmail", "TEXT(40)"),
                                C("AutoGenerar", "YESNO"),
                                C("SubctaIngreso", "TEXT(10)", kVersion11),
                                C("SubctaGasto", "TEXT(10)", kVersion11),
                                C("DigitosSubcta", "LONG", kVersion11),
                                C("SubctaAso", "TEXT(3)", kVersion11),
                                C("AsoIBAN", "TEXT(34)", kVersion113),
                                C("AsoBIC", "TEXT(11)", kVersion113),
                            }));
    t.push_back(T("Version",
                  {C("Archivo", "TEXT(15)"), C("Programa", "TEXT(15)"), C("Fecha", "DATETIME")}));
    t.push_back(Lookup("Tratamientos", "IdTratamiento", "TEXT(15)"));
    t.push_back(Lookup("Naturalezas", "IdNaturaleza", "TEXT(40)"));
    t.push_back(Lookup("Origenes", "IdOrigen", "TEXT(40)"));
    t.push_back(Lookup("Familias", "IdFamilia", "TEXT(40)"));
    t.push_back(Lookup("Tipos", "IdTipo", "TEXT(40)"));
    t.push_back(Lookup("TiposAct", "IdTipoAct", "TEXT(40)"));
    t.push_back(Lookup("Acciones", "IdAccion", "TEXT(40)"));
    t.push_back(Lookup("Cargos", "IdCargo", "TEXT(30)"));
    t.push_back(Lookup("VencEstados", "IdVencEstado", "TEXT(30)"));
    // Each seeded period sets one of Dias, Meses or Años, and "Pago único" sets none.
    t.push_back(T("Periodicidad", {C("IdPeriodicidad", "COUNTER"), C("Nombre", "TEXT(20)"),
                                   C("Dias", "LONG"), C("Meses", "LONG"), C("Años", "LONG")}));
    t.push_back(T("FormasPago", {
                                    C("IdFormaPago", "COUNTER"),
                                    C("Nombre", "TEXT(30)"),
                                    C("CSB19", "YESNO"),
                                    C("AutoCobrar", "YESNO"),
                                    C("Caja", "YESNO"),
                                    C("Subcuenta", "TEXT(10)", kVersion11),
                                }));
    // Saldo is changed in place: InvoiceReservation subtracts each charge from it.
    t.push_back(T("Asociados", {
                                   C("IdAsociado", "COUNTER"),
                                   C("Codigo", "TEXT(20)"),
                                   C("NIF", "TEXT(10)"),
                                   C("IdTratamiento", "LONG"),
                                   C("Empresa", "TEXT(60)"),
                                   C("Nombre", "TEXT(60)"),
                                   C("Apellidos", "TEXT(60)"),
                                   C("Sexo", "TEXT(1)"),
                                   C("Alta", "DATETIME"),
                                   C("Direccion", "TEXT(100)"),
                                   C("CP", "TEXT(5)"),
                                   C("Poblacion", "TEXT(50)"),
                                   C("Provincia", "TEXT(40)"),
                                   C("Pais", "TEXT(40)"),
                                   C("IdNaturaleza", "LONG"),
                                   C("IdOrigen", "LONG"),
                                   C("IdFamilia", "LONG"),
                                   C("IdTipo", "LONG"),
                                   C("Saldo", "CURRENCY"),
                                   C("SubctaManual", "YESNO", kVersion112),
                                   C("Subcta", "TEXT(10)", kVersion111),
                                   C("TelPart", "TEXT(30)"),
                                   C("TelTrab", "TEXT(30)"),
                                   C("TelMovil", "TEXT(30)"),
                                   C("TelFax", "TEXT(30)"),
                                   C("Email", "TEXT(50)"),
                                   C("Web", "TEXT(50)"),
                                   C("Nacimiento", "DATETIME"),
                                   C("Hijos", "BYTE"),
                                   C("Conyuge", "TEXT(50)"),
                                   C("ConyugeNac", "DATETIME"),
                                   C("Notas", "MEMO"),
                                   C("Foto", "BLOB"),
                                   C("IdFormaPago", "LONG"),
                                   C("Banco", "TEXT(40)"),
                                   C("BancoDir", "TEXT(100)"),
                                   C("BancoCP", "TEXT(5)"),
                                   C("BancoPob", "TEXT(50)"),
                                   C("BancoProv", "TEXT(40)"),
                                   C("BancoPais", "TEXT(40)"),
                                   C("BancoEntidad", "TEXT(4)"),
                                   C("BancoOficina", "TEXT(4)"),
                                   C("BancoDC", "TEXT(2)"),
                                   C("BancoCuenta", "TEXT(10)"),
                                   C("Exportar", "YESNO", kVersion112),
                                   C("Exportado", "YESNO", kVersion111),
                                   C("IBAN", "TEXT(34)", kVersion113),
                                   C("BIC", "TEXT(11)", kVersion113),
                                   C("MandatoRef", "TEXT(35)", kVersion113),
                                   C("MandatoFecha", "DATETIME", kVersion113),
                                   // A collection of this mandate was sent and not rejected as
                                   // its first one.
                                   C("MandatoCobrado", "YESNO", kVersion113),
                                   C("MandatoUltimoCobro", "DATETIME", kVersion113),
                                   // The account and reference of the last collection sent: a
                                   // change of either after it is told to the bank.
                                   C("MandatoIBANCobrado", "TEXT(34)", kVersion113),
                                   C("MandatoRefCobrada", "TEXT(35)", kVersion113),
                               }));
    t.push_back(T("Hijos", {C("IdHijo", "COUNTER"), C("IdAsociado", "LONG"),
                            C("Nombre", "TEXT(40)"), C("Nacimiento", "DATETIME")}));
    t.push_back(T("Personal", {
                                  C("IdPersonal", "COUNTER"),
                                  C("NIF", "TEXT(10)"),
                                  C("Nombre", "TEXT(50)"),
                                  C("Apellidos", "TEXT(50)"),
                                  C("Alta", "DATETIME"),
                                  C("IdCargo", "LONG"),
                                  C("Direccion", "TEXT(100)"),
                                  C("CP", "TEXT(5)"),
                                  C("Poblacion", "TEXT(50)"),
                                  C("Provincia", "TEXT(40)"),
                                  C("TelPart", "TEXT(30)"),
                                  C("TelTrab", "TEXT(30)"),
                                  C("TelMovil", "TEXT(30)"),
                                  C("TelFax", "TEXT(30)"),
                                  C("Email", "TEXT(50)"),
                                  C("Web", "TEXT(50)"),
                              }));
    t.push_back(
        T("Cuotas", {C("IdCuota", "COUNTER"), C("Nombre", "TEXT(40)"), C("Importe", "CURRENCY"),
                     C("IdPeriodicidad", "LONG"), C("Inicio", "DATETIME"), C("Manual", "YESNO")}));
    t.push_back(
        T("AsociadoCuota", {C("IdAsociadoCuota", "COUNTER"), C("IdAsociado", "LONG"),
                            C("IdCuota", "LONG"), C("Inicio", "DATETIME"), C("Fin", "DATETIME")}));
    t.push_back(T("Actividades", {
                                     C("IdActividad", "COUNTER"),
                                     C("Nombre", "TEXT(50)"),
                                     C("IdTipoAct", "LONG"),
                                     C("Lugar", "TEXT(50)"),
                                     C("Deposito", "CURRENCY"),
                                     C("Inicio", "DATETIME"),
                                     C("Fin", "DATETIME"),
                                     C("Plazas", "LONG"),
                                     C("Notas", "MEMO"),
                                     C("Foto", "BLOB"),
                                 }));
    t.push_back(T("TarifasAct", {C("IdTarifaAct", "COUNTER"), C("IdActividad", "LONG"),
                                 C("Nombre", "TEXT(30)"), C("Importe", "CURRENCY")}));
    t.push_back(T("AsociadoAct",
                  {C("IdAsociadoAct", "COUNTER"), C("IdAsociado", "LONG"), C("IdTarifaAct", "LONG"),
                   C("IdVencimiento", "LONG"), C("Cantidad", "LONG")}));
    // Alquiler and PorHoras feed ReservationPrice: PorHoras chooses between hourly and flat
    // pricing of Alquiler.
    t.push_back(T("Material", {
                                  C("IdMaterial", "COUNTER"),
                                  C("Nombre", "TEXT(40)"),
                                  C("Descripcion", "MEMO"),
                                  C("Cantidad", "LONG"),
                                  C("Precio", "CURRENCY"),
                                  C("IVA", "LONG"),
                                  C("Alta", "DATETIME"),
                                  C("Alquiler", "CURRENCY"),
                                  C("PorHoras", "YESNO"),
                                  C("Reservas", "YESNO", kVersion11),
                              }));
    t.push_back(T("MaterialAccion", {
                                        C("IdMaterialAccion", "COUNTER"),
                                        C("IdAsociado", "LONG"),
                                        C("IdMaterial", "LONG"),
                                        C("IdAccion", "LONG"),
                                        C("Inicio", "DATETIME"),
                                        C("Fin", "DATETIME"),
                                        C("Comentario", "TEXT(50)"),
                                    }));
    // Inicio and Duracion are DATETIME columns holding times of day; ReservationTime reads either
    // back as a QTime.
    t.push_back(T("Reservas", {
                                  C("IdReserva", "COUNTER"),
                                  C("IdMaterial", "LONG"),
                                  C("IdAsociado", "LONG"),
                                  C("IdVencimiento", "LONG"),
                                  C("Fecha", "DATETIME"),
                                  C("Inicio", "DATETIME"),
                                  C("Duracion", "DATETIME"),
                                  C("Comentario", "TEXT(50)"),
                              }));
    // Importe is the amount charged and Pendiente the amount still owed; InvoiceReservation writes
    // the same price into both.
    t.push_back(T("Vencimientos", {
                                      C("IdVencimiento", "COUNTER"),
                                      C("IdAsociado", "LONG"),
                                      C("IdCuota", "LONG"),
                                      C("IdActividad", "LONG"),
                                      C("IdMaterial", "LONG"),
                                      C("IdFormaPago", "LONG"),
                                      C("IdVencEstado", "LONG"),
                                      C("Fecha", "DATETIME"),
                                      C("Descripcion", "TEXT(50)"),
                                      C("Importe", "CURRENCY"),
                                      C("Pendiente", "CURRENCY"),
                                      C("CSB19", "YESNO"),
                                  }));
    t.push_back(T("Cobros", {C("IdCobro", "COUNTER"), C("IdAsociado", "LONG"),
                             C("Fecha", "DATETIME"), C("Importe", "CURRENCY"),
                             C("IdFormaPago", "LONG"), C("Exportado", "YESNO", kVersion11)}));
    t.push_back(T("CobroVencs", {C("IdCobroVenc", "COUNTER"), C("IdCobro", "LONG"),
                                 C("IdVencimiento", "LONG"), C("Importe", "CURRENCY")}));
    t.push_back(T("Caja", {
                              C("IdCaja", "COUNTER"),
                              C("IdCobro", "LONG"),
                              C("Fecha", "DATETIME"),
                              C("Concepto", "TEXT(40)"),
                              C("Ingreso", "CURRENCY"),
                              C("Gasto", "CURRENCY"),
                              C("Detalle", "MEMO"),
                              C("Exportado", "YESNO", kVersion11),
                          }));
    // Every SEPA direct debit ever sent, found again by its end-to-end identifier when the bank
    // rejects or returns it.
    t.push_back(T("AdeudosSEPA", {
                                     C("IdAdeudoSEPA", "COUNTER", kVersion113),
                                     C("EndToEndId", "TEXT(35)", kVersion113),
                                     C("IdVencimiento", "LONG", kVersion113),
                                     C("IdAsociado", "LONG", kVersion113),
                                     C("MandatoRef", "TEXT(35)", kVersion113),
                                     C("Secuencia", "TEXT(4)", kVersion113),
                                     C("FechaCargo", "DATETIME", kVersion113),
                                     C("Importe", "CURRENCY", kVersion113),
                                     C("Fichero", "TEXT(255)", kVersion113),
                                     C("Devuelto", "YESNO", kVersion113),
                                     C("Motivo", "TEXT(4)", kVersion113),
                                     C("FechaDevolucion", "DATETIME", kVersion113),
                                 }));
    t.push_back(T("Historico",
                  {C("IdHistorico", "COUNTER"), C("IdAsociado", "LONG"), C("Fecha", "DATETIME"),
                   C("Accion", "TEXT(50)"), C("Importe", "CURRENCY")}));
    return t;
}

// Builds the CREATE TABLE for a file of the version at versionIndex, keeping only the columns
// whose version index is at or below it. Example: Config at index 1 (kVersion11) gets the four
// accounting columns but not AsoIBAN or AsoBIC. A table none of whose columns qualify gives an
// empty string, which callers skip.
QString createTable(const Table &table, int versionIndex)
{
    QStringList cols;
    for (const Column &c : table.columns)
        if (VersionIndex(c.since) <= versionIndex)
            cols << c.declaration();
    if (cols.isEmpty())
        return QString(); // the table came later
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(quoted(table.name), cols.join(u", "));
}

// Columns are quoted here. Values are joined in exactly as given, so they must already be SQL
// text: numbers as written, text through lit.
QString insert(const QString &table, const QStringList &columns, const QStringList &values)
{
    QStringList q;
    for (const QString &c : columns)
        q << quoted(c);
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(quoted(table), q.join(u", "), values.join(u", "));
}

// A text literal of the template's own data (never outside input).
QString lit(const QString &s)
{
    // Single quotes are doubled, so it's becomes 'it''s'.
    QString e = s;
    e.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + e + QLatin1Char('\'');
}

} // namespace

// The known versions, oldest first. Every comparison uses a version's index in this list, so the
// order here must be the order of the versions.
const QStringList &Versions()
{
    static const QStringList v{QString::fromLatin1(kVersion104), QString::fromLatin1(kVersion11),
                               QString::fromLatin1(kVersion111), QString::fromLatin1(kVersion112),
                               QString::fromLatin1(kVersion113)};
    return v;
}

// Returns -1 for a text not in Versions(); the match is exact and case-sensitive.
int VersionIndex(const QString &version)
{
    return int(Versions().indexOf(version));
}

// A key column becomes an auto-numbered INTEGER PRIMARY KEY whatever its type text; other columns
// keep their declared type as written.
QString Column::declaration() const
{
    if (isKey())
        return quoted(name) + QLatin1String(" INTEGER PRIMARY KEY AUTOINCREMENT");
    QString d = quoted(name) + QLatin1Char(' ') + type;
    // Numeric and yes/no columns default to 0. A row inserted without them reads 0 rather than
    // NULL, and so does an existing row when ALTER TABLE adds the column.
    if (type == QLatin1String("LONG") || type == QLatin1String("BYTE") ||
        type == QLatin1String("CURRENCY") || type == QLatin1String("YESNO"))
        d += QLatin1String(" DEFAULT 0");
    return d;
}

// Returns the first column whose name matches without regard to case, or null. A pointer taken
// from a Table of Tables() stays valid, as that list is built once and kept.
const Column *Table::column(const QString &columnName) const
{
    for (const Column &c : columns)
        if (c.name.compare(columnName, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

// Built once, on first use; the static's initialisation is thread-safe in C++11 and later.
const std::vector<Table> &Tables()
{
    static const std::vector<Table> tables = buildTables();
    return tables;
}

// Case-insensitive, like Table::column; returns null for an unknown name.
const Table *FindTable(const QString &name)
{
    for (const Table &t : Tables())
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

// Every statement uses IF EXISTS or IF NOT EXISTS, so the list can be run again on a file that
// already has some of these indexes.
QStringList IndexStatements()
{
    return {
        QStringLiteral("CREATE INDEX IF NOT EXISTS ixVencAsociado ON Vencimientos (IdAsociado)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS ixVencCuota ON Vencimientos "
                       "(IdCuota, IdAsociado, Fecha)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS ixCobroVencCobro ON CobroVencs (IdCobro)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS ixCobroVencVenc ON CobroVencs "
                       "(IdVencimiento)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS ixCobroAsociado ON Cobros (IdAsociado)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS ixCajaCobro ON Caja (IdCobro)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS ixHistoricoFecha ON Historico (Fecha)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS ixReservasFecha ON Reservas (Fecha)"),
        // By date, with the amounts: the months of the summary panel are added up from the
        // index alone. It serves every other use of the date's order too, so the narrower index
        // of older files goes.
        QStringLiteral("CREATE INDEX IF NOT EXISTS ixVencFechaImporte ON Vencimientos "
                       "(Fecha, Importe, Pendiente)"),
        QStringLiteral("DROP INDEX IF EXISTS ixVencFecha"),
        // The due items listed by their description, a month's text shared by thousands, are
        // read along it text by text.
        QStringLiteral("CREATE INDEX IF NOT EXISTS ixVencDescripcion ON Vencimientos "
                       "(Descripcion)"),
    };
}

// Statements that make an empty file of the given version: tables, then indexes, then the rows the
// program relies on. An unknown version gives an empty list. Example: kVersion11 (index 1) gets
// the columns up to that version, no AdeudosSEPA table or its index, and DigitosSubcta = 10 in
// Config.
QStringList CreateStatements(const QString &version, const QString &program)
{
    const int vi = VersionIndex(version);
    QStringList s;
    if (vi < 0)
        return s;
    for (const Table &t : Tables())
        if (const QString create = createTable(t, vi); !create.isEmpty())
            s << create;
    s << IndexStatements();
    // The end-to-end index needs AdeudosSEPA, which exists only from kVersion113 on.
    if (vi >= VersionIndex(QString::fromLatin1(kVersion113)))
        s << QString::fromLatin1(kEndToEndIndexSql);

    // The rows the program relies on.
    QStringList configCols{"CargoCuota", "CargoActividad", "CargoMaterial",
                           "Pais",       "FmtCodAso",      "FormatoAsociado"};
    QStringList configVals{lit("Cuota %s"), lit("%s (%s)"), lit("Alquiler %s"),
                           lit("España"),   lit("%.5d"),    lit("%a, %n")};
    // DigitosSubcta is a column only from kVersion11 on, so earlier files leave it out.
    if (vi >= VersionIndex(QString::fromLatin1(kVersion11))) {
        configCols << "DigitosSubcta";
        configVals << "10";
    }
    s << insert("Config", configCols, configVals);
    // Fecha is left out, so the Version row records only the file and program versions.
    s << insert("Version", {"Archivo", "Programa"}, {lit(version), lit(program)});
    // The three payment methods get fixed ids. InvoiceReservation writes IdFormaPago 1, the cash
    // row, and only the row with id 2 has CSB19 and AutoCobrar set.
    s << insert("FormasPago", {"IdFormaPago", "Nombre", "CSB19", "AutoCobrar", "Caja"},
                {"1", lit("Efectivo"), "0", "0", "1"});
    s << insert("FormasPago", {"IdFormaPago", "Nombre", "CSB19", "AutoCobrar", "Caja"},
                {"2", lit("Domiciliación bancaria"), "1", "1", "0"});
    s << insert("FormasPago", {"IdFormaPago", "Nombre", "CSB19", "AutoCobrar", "Caja"},
                {"3", lit("Transferencia"), "0", "0", "0"});
    // States get ids 1 to 3 in this order; InvoiceReservation writes IdVencEstado 1, the pending
    // state.
    const char *states[] = {"Pendiente", "Cobrado", "Devuelto"};
    for (int i = 0; i < 3; ++i)
        s << insert("VencEstados", {"IdVencEstado", "Nombre"},
                    {QString::number(i + 1), lit(QString::fromUtf8(states[i]))});
    struct Period {
        const char *name;
        int days, months, years;
    };
    const Period periods[] = {{"Semanal", 7, 0, 0},       {"Mensual", 0, 1, 0},
                              {"Bimestral", 0, 2, 0},     {"Trimestral", 0, 3, 0},
                              {"Cuatrimestral", 0, 4, 0}, {"Semestral", 0, 6, 0},
                              {"Anual", 0, 0, 1},         {"Pago único", 0, 0, 0}};
    // Periods are numbered 1 to 8 in the array's order.
    int id = 1;
    for (const Period &p : periods)
        s << insert("Periodicidad", {"IdPeriodicidad", "Nombre", "Dias", "Meses", "Años"},
                    {QString::number(id++), lit(QString::fromUtf8(p.name)), QString::number(p.days),
                     QString::number(p.months), QString::number(p.years)});
    // These lookups are inserted without their key, so the COUNTER numbers them in order.
    for (const char *name : {"Sr.", "Sra.", "D.", "Dña."})
        s << insert("Tratamientos", {"Nombre"}, {lit(QString::fromUtf8(name))});
    for (const char *name : {"Préstamo", "Devolución", "Reparación"})
        s << insert("Acciones", {"Nombre"}, {lit(QString::fromUtf8(name))});
    for (const char *name : {"Presidente", "Secretario", "Tesorero", "Vocal"})
        s << insert("Cargos", {"Nombre"}, {lit(QString::fromUtf8(name))});
    return s;
}

namespace
{

// The IBAN of a Spanish account from the columns of its four parts, or NULL when they are not
// 4, 4, 2 and 10 digits. The check digits are 98 minus the remainder by 97 of the 20 digits
// followed by "ES00" as digits ("142800"); the 26 digits are taken as two halves of 13, and
// 10^13 leaves 15 divided by 97.
QString ibanExpression(const char *e, const char *o, const char *d, const char *c)
{
    // The 20-digit account as one SQL expression, repeated in each test and computation below.
    const QString bban =
        QStringLiteral("(%1 || %2 || %3 || %4)")
            .arg(QLatin1String(e), QLatin1String(o), QLatin1String(d), QLatin1String(c));
    // The CASE has no ELSE, so parts of the wrong length, or with a non-digit, give NULL.
    // substr('0' || n, -2) keeps two characters, so a check value of 7 is written 07.
    return QStringLiteral("CASE WHEN length(%1) = 4 AND length(%2) = 4 AND length(%3) = 2 AND "
                          "length(%4) = 10 AND ")
               .arg(QLatin1String(e), QLatin1String(o), QLatin1String(d), QLatin1String(c)) +
           bban +
           QStringLiteral(" NOT GLOB '*[^0-9]*' THEN 'ES' || substr('0' || (98 - "
                          "((CAST(substr(") +
           bban + QStringLiteral(", 1, 13) AS INTEGER) % 97) * 15 + CAST(substr(") + bban +
           QStringLiteral(", 14, 7) || '142800' AS INTEGER)) % 97), -2) || ") + bban +
           QStringLiteral(" END");
}

} // namespace

// Fills, from the older columns, the data that the SEPA columns of kVersion113 need. Each
// statement touches only empty values, so a value already set is kept. IBANs come from the old
// four-part accounts. Members paying by a CSB19 method get a mandate reference: their code in
// upper case when plain, otherwise "KV-" and their id, such as KV-12. A member coded "ab1" gets a
// KV- reference when another is coded "AB1".
QStringList FillSepaStatements()
{
    // A code is the reference as it is when it is made of letters and digits only (upper case),
    // no longer than 35, and no other member's code gives the same reference.
    const QString plain = QStringLiteral(
        "(Codigo IS NOT NULL AND Codigo <> '' AND length(Codigo) <= 35 AND "
        "Codigo NOT GLOB '*[^A-Za-z0-9]*' AND upper(Codigo) IN (SELECT upper(Codigo) FROM "
        "Asociados GROUP BY upper(Codigo) HAVING COUNT(*) = 1))");
    return {
        QStringLiteral("UPDATE Asociados SET IBAN = %1 WHERE COALESCE(IBAN, '') = ''")
            .arg(ibanExpression("BancoEntidad", "BancoOficina", "BancoDC", "BancoCuenta")),
        QStringLiteral("UPDATE Config SET AsoIBAN = %1 WHERE COALESCE(AsoIBAN, '') = ''")
            .arg(ibanExpression("AsoEntidad", "AsoOficina", "AsoDC", "AsoCuenta")),
        QStringLiteral("UPDATE Asociados SET MandatoRef = CASE WHEN %1 THEN upper(Codigo) ELSE "
                       "'KV-' || IdAsociado END, MandatoFecha = '%2' "
                       "WHERE COALESCE(MandatoRef, '') = '' AND IdFormaPago IN "
                       "(SELECT IdFormaPago FROM FormasPago WHERE CSB19 <> 0)")
            .arg(plain, QLatin1String(kMigratedMandateDate)),
    };
}

// One step per pair of consecutive versions, built once. Each step adds only what its target
// version introduced, so reaching a later version takes every step in between, in order.
const std::vector<UpgradeStep> &UpgradeSteps()
{
    static const std::vector<UpgradeStep> steps = [] {
        std::vector<UpgradeStep> r;
        const QStringList &v = Versions();
        // Starting at 1, step i goes from v[i-1] to v[i]; kVersion104 is only ever a starting
        // point.
        for (int i = 1; i < v.size(); ++i) {
            UpgradeStep step{v[i - 1], v[i], {}};
            for (const Table &t : Tables()) {
                // A table whose first column is new in this version did not exist before, so it is
                // created whole, with its columns as of that version, instead of being altered.
                if (t.columns.front().since == v[i]) { // a new table
                    step.statements << createTable(t, i);
                    continue;
                }
                // An existing table gets each column of this version through ALTER TABLE; the
                // default of 0 from Column::declaration fills its existing rows.
                for (const Column &c : t.columns)
                    if (c.since == v[i])
                        step.statements << QStringLiteral("ALTER TABLE %1 ADD COLUMN %2")
                                               .arg(quoted(t.name), c.declaration());
            }
            // The index and the fill come after the table and column additions above because they
            // need them: AdeudosSEPA for the index, the IBAN and mandate columns for the fill.
            if (v[i] == QLatin1String(kVersion113)) {
                step.statements << QString::fromLatin1(kEndToEndIndexSql);
                step.statements << FillSepaStatements();
            }
            r.push_back(step);
        }
        return r;
    }();
    return steps;
}

} // namespace kv::schema
