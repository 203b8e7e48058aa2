/*
 * Sets up the members list over Asociados: lookup fields for the coded attributes, a calculated
 * subaccount, hidden keys, labels, column bands, red negative balances and a footer total, plus
 * three tabs for all members, individuals and companies. Field handlers, installed once the table
 * is open, keep the four Spanish account parts and the IBAN in step and validate IBAN, BIC and
 * mandate reference. They share one file-wide flag so the values one handler writes do not set off
 * the other. Row rules fill a new member's defaults, require a name or company, give direct-debit
 * payers a unique mandate reference and refuse deleting members with money records. AfterCreate
 * relies on the constructor having opened the table.
 */
#include "app/TableAsociadoFrm.h"

#include "Comunes/MyApp.h"
#include "Comunes/QNTUtils.h"
#include "app/DeletionRules.h"
#include "app/DtmFrm.h"
#include "app/EditAsociadoFrm.h"
#include "app/MoneyLists.h"
#include "bank/Iban.h"
#include "platform/data/DatasetModel.h"

#include <QTabBar>
#include <QTableView>

using kv::data::Dataset;
using kv::data::Field;
using kv::data::FieldType;
using kv::data::RecordView;

namespace
{
// The grid's order of the member's fields; the hidden keys go after them.
const QStringList kFieldOrder = {
    "Codigo",       "NIF",          "Tratamiento",  "Empresa",     "Nombre",     "Apellidos",
    "Alta",         "Sexo",         "Nacimiento",   "Direccion",   "CP",         "Poblacion",
    "Provincia",    "Pais",         "Naturaleza",   "Origen",      "Familia",    "Tipo",
    "Saldo",        "Subcuenta",    "TelPart",      "TelTrab",     "TelMovil",   "TelFax",
    "Email",        "Web",          "Hijos",        "Conyuge",     "ConyugeNac", "FormaPago",
    "Banco",        "BancoDir",     "BancoCP",      "BancoPob",    "BancoProv",  "BancoPais",
    "BancoEntidad", "BancoOficina", "BancoDC",      "BancoCuenta", "IBAN",       "BIC",
    "MandatoRef",   "MandatoFecha", "SubctaManual", "Exportar"};

// These stay in the dataset for the rules below but get no grid column, and IsSearchField requires
// visibility, so the search does not offer them either.
const QStringList kHidden = {"IdAsociado", "IdTratamiento", "IdNaturaleza", "IdOrigen", "IdFamilia",
                             "IdTipo", "Subcta", "Notas", "Foto", "IdFormaPago", "Exportado",
                             // What the remittance records of the mandate's collections.
                             "MandatoCobrado", "MandatoUltimoCobro", "MandatoIBANCobrado",
                             "MandatoRefCobrada"};

// Columns of the grid that the search does not offer.
const QStringList kGridOnly = {
    "Hijos",     "Conyuge",   "ConyugeNac",   "Banco",        "BancoDir", "BancoCP",    "BancoPob",
    "BancoProv", "BancoPais", "BancoEntidad", "BancoOficina", "BancoDC",  "BancoCuenta"};

// Captions over groups of the grid's columns.
const std::pair<const char *, QStringList> kBands[] = {
    {"Empresa/Datos personales",
     {"NIF", "Tratamiento", "Empresa", "Nombre", "Apellidos", "Alta", "Sexo", "Nacimiento"}},
    {"Domicilio", {"Direccion", "CP", "Poblacion", "Provincia", "Pais"}},
    {"Asociado", {"Naturaleza", "Origen", "Familia", "Tipo"}},
    {"Contabilidad", {"Saldo", "Subcuenta"}},
    {"Teléfonos", {"TelPart", "TelTrab", "TelMovil", "TelFax"}},
    {"Internet", {"Email", "Web"}},
    {"Familia", {"Hijos", "Conyuge", "ConyugeNac"}},
    {"Datos bancarios",
     {"Banco", "BancoDir", "BancoCP", "BancoPob", "BancoProv", "BancoPais", "BancoEntidad",
      "BancoOficina", "BancoDC", "BancoCuenta"}}};

// Titles of the grid that differ from the field's label (under "Teléfonos").
const std::pair<const char *, const char *> kGridTitles[] = {
    {"TelPart", "Particular"}, {"TelTrab", "Trabajo"}, {"TelMovil", "Móvil"}};

// The labels are UTF-8 literals, decoded with fromUtf8 when applied. Each name must be a field of
// the opened dataset, including the lookup fields added in the constructor.
const std::pair<const char *, const char *> kLabels[] = {{"Codigo", "Código"},
                                                         {"Alta", "F. Alta"},
                                                         {"Direccion", "Dirección"},
                                                         {"Poblacion", "Población"},
                                                         {"Pais", "País"},
                                                         {"TelPart", "Tel. particular"},
                                                         {"TelTrab", "Tel. trabajo"},
                                                         {"TelMovil", "Tel. móvil"},
                                                         {"TelFax", "Fax"},
                                                         {"Web", "Sitio web"},
                                                         {"Conyuge", "Cónyuge"},
                                                         {"ConyugeNac", "Nac. cónyuge"},
                                                         {"FormaPago", "Forma de pago"},
                                                         {"BancoDir", "Dirección"},
                                                         {"BancoCP", "CP"},
                                                         {"BancoPob", "Población"},
                                                         {"BancoProv", "Provincia"},
                                                         {"BancoPais", "País"},
                                                         {"BancoEntidad", "Entidad"},
                                                         {"BancoOficina", "Oficina"},
                                                         {"BancoDC", "DC"},
                                                         {"BancoCuenta", "Cuenta"},
                                                         {"SubctaManual", "Subcuenta manual"},
                                                         {"MandatoRef", "Referencia del mandato"},
                                                         {"MandatoFecha", "Firma del mandato"}};

// One lookup field: its display name, the key column (same name in Asociados and in the lookup
// table) and a pointer to the Tdtm member that holds the lookup dataset, dereferenced against dtm
// when the constructor runs.
struct Lookup {
    const char *name, *key;
    Dataset *Tdtm::*table;
    int size;
};
const Lookup kLookups[] = {{"Tratamiento", "IdTratamiento", &Tdtm::tblTratamiento, 15},
                           {"Naturaleza", "IdNaturaleza", &Tdtm::tblNaturaleza, 40},
                           {"Origen", "IdOrigen", &Tdtm::tblOrigen, 40},
                           {"Familia", "IdFamilia", &Tdtm::tblFamilia, 40},
                           {"Tipo", "IdTipo", &Tdtm::tblTipo, 40},
                           {"FormaPago", "IdFormaPago", &Tdtm::tblFormaPago, 30}};

// Columns 0 to 3 seed a new member's postal and bank places. Column 4 decides whether a new member
// starts with a manual subaccount. Column 5 is the length TableSubctaValidate demands.
const QString kConfigSql = QStringLiteral(
    "SELECT Poblacion, CP, Provincia, Pais, SubctaAso, DigitosSubcta FROM Config LIMIT 1");
// The order matches the arguments of SpanishIban and the slices that ibanChange cuts from a
// Spanish IBAN.
const char *const kAccountParts[] = {"BancoEntidad", "BancoOficina", "BancoDC", "BancoCuenta"};

// The account's IBAN and its four Spanish parts follow each other: four right parts give their
// IBAN, a Spanish IBAN gives its parts, another country's IBAN leaves no Spanish parts. One
// change at a time: the values this sets do not start another round.
bool g_syncingAccount = false;

// The flag is cleared in the destructor, so it is cleared even when a setValue throws. Both
// account handlers test the flag before making a guard, so their guards never nest.
struct SyncGuard {
    SyncGuard() { g_syncingAccount = true; }
    ~SyncGuard() { g_syncingAccount = false; }
};

// Runs when any of the four parts changes. When the parts form a valid IBAN that differs from the
// stored one, it is written. When they no longer form one and the stored IBAN is Spanish, it is
// cleared. A foreign IBAN is left alone.
void accountPartChange(Field &field)
{
    if (g_syncingAccount)
        return;
    Dataset &ds = field.dataset();
    QStringList p;
    for (const char *f : kAccountParts)
        p << ds.fieldByName(QString::fromLatin1(f)).asString().trimmed();
    const QString iban = kv::sepa::SpanishIban(p[0], p[1], p[2], p[3]);
    const QString current =
        kv::sepa::NormalizeIban(ds.fieldByName(QStringLiteral("IBAN")).asString());
    SyncGuard guard;
    // An empty result means the parts could not form an IBAN; the result must also pass
    // IsValidIban before it replaces the stored one.
    if (!iban.isEmpty() && kv::sepa::IsValidIban(iban)) {
        if (current != iban)
            ds.setValue(QStringLiteral("IBAN"), iban);
    } else if (current.startsWith(QLatin1String("ES"))) {
        // Only a Spanish IBAN can contradict the parts just edited; another country's IBAN has no
        // Spanish parts.
        ds.setValue(QStringLiteral("IBAN"), QVariant()); // no longer this account's
    }
}

void ibanValidate(Field &, const QVariant &value)
{
    const QString iban = value.toString();
    // A blank or whitespace-only IBAN passes, so the account stays optional.
    if (iban.trimmed().isEmpty())
        return;
    if (const QString why = kv::sepa::IbanProblem(iban); !why.isEmpty())
        throw kv::data::DataError(
            QStringLiteral("El IBAN %1 no es correcto: %2. Corríjalo en el campo «IBAN».")
                .arg(iban.trimmed(), why));
}

// Runs when the IBAN itself is typed. It writes back the normalized form when it differs, storing
// null for blank. It then rewrites the four parts from a Spanish IBAN, or empties them for another
// country. For example, ES12 1111 2222 33 4444444444 gives entity 1111, office 2222, DC 33 and
// account 4444444444.
void ibanChange(Field &field)
{
    if (g_syncingAccount)
        return;
    Dataset &ds = field.dataset();
    const QString typed = field.asString();
    const QString iban = kv::sepa::NormalizeIban(typed);
    SyncGuard guard;
    // The guard is already set, so this write does not re-enter ibanChange, and the part writes
    // below do not run accountPartChange.
    if (iban != typed)
        ds.setValue(QStringLiteral("IBAN"), iban.isEmpty() ? QVariant() : QVariant(iban));
    // When the normalized IBAN is empty, the parts are left as they were.
    if (iban.isEmpty())
        return;
    const bool spanish = iban.startsWith(QLatin1String("ES"));
    const QStringList parts{iban.mid(4, 4), iban.mid(8, 4), iban.mid(12, 2), iban.mid(14, 10)};
    for (int i = 0; i < 4; ++i) {
        const QString f = QString::fromLatin1(kAccountParts[i]);
        const QString want = spanish ? parts[i] : QString();
        // Only a part that differs is written, so equal values are not set again.
        if (ds.fieldByName(f).asString() != want)
            ds.setValue(f, want.isEmpty() ? QVariant() : QVariant(want));
    }
}

void bicValidate(Field &, const QVariant &value)
{
    // There is no blank check here, unlike the IBAN; whether an empty BIC passes is up to
    // BicProblem.
    if (const QString why = kv::sepa::BicProblem(value.toString()); !why.isEmpty())
        throw kv::data::DataError(QStringLiteral("El BIC %1 no es correcto: %2. Corríjalo en el "
                                                 "campo «BIC».")
                                      .arg(value.toString().trimmed(), why));
}

// Parameter 1 is the trimmed reference, compared case-insensitively with the trimmed stored one.
// Parameter 2 is the member's own id, excluded so the member's own reference does not count. The
// result is the other member's display name: the company, or else name and surnames.
// TableBeforePost runs the same query, where a null result means the reference is free.
const char *const kSameReferenceSql =
    "SELECT COALESCE(NULLIF(Empresa, ''), trim(COALESCE(Nombre, '') || ' ' || "
    "COALESCE(Apellidos, ''))) FROM Asociados WHERE upper(trim(MandatoRef)) = upper(?) AND "
    "IdAsociado <> ? LIMIT 1";

// A mandate's reference: in the SEPA identifiers' set, unique in the association, and never
// changed silently once collected: a new reference is a new mandate, whose first collection goes
// as the first one.
void mandateReferenceValidate(Field &field, const QVariant &value)
{
    // The reference is trimmed, so surrounding spaces neither fail the format check nor hide a
    // duplicate.
    const QString ref = value.toString().trimmed();
    Dataset &ds = field.dataset();
    if (ref.isEmpty())
        return;
    if (const QString why = kv::sepa::MandateReferenceProblem(ref); !why.isEmpty())
        throw kv::data::DataError(QStringLiteral("La referencia del mandato %1. Corríjala en el "
                                                 "campo «Referencia».")
                                      .arg(why));
    kv::data::Query q(ds.connection(), QString::fromLatin1(kSameReferenceSql));
    q.bind(1, ref);
    q.bind(2, ds.fieldByName(QStringLiteral("IdAsociado")).asInteger());
    // Any row means another member already holds this reference, and the message names that
    // member.
    if (q.next())
        throw kv::data::DataError(QStringLiteral("La referencia del mandato «%1» ya es la de %2: "
                                                 "cada mandato tiene la suya. Corríjala en el "
                                                 "campo «Referencia».")
                                      .arg(ref, q.toText(0)));
    // The user is asked only when the mandate has been collected, a collected reference is
    // recorded, the new value differs from it, and the field's present value also differs from the
    // new one. Declining aborts silently, and the old value stays.
    const QString collected = ds.fieldByName(QStringLiteral("MandatoRefCobrada")).asString();
    if (ds.fieldByName(QStringLiteral("MandatoCobrado")).asBool() && !collected.isEmpty() &&
        collected != ref && field.asString().trimmed() != ref &&
        !AppObject->Confirm(
            QStringLiteral("Referencia del mandato"),
            QStringLiteral("Ya se han cobrado recibos con el mandato «%1». Cambiar la referencia "
                           "es empezar un mandato nuevo, que el asociado debe haber firmado: su "
                           "primer cobro se enviará como primero (FRST).")
                .arg(collected),
            QStringLiteral("¿Desea cambiar la referencia a «%1»?").arg(ref)))
        throw kv::data::SilentAbort();
}

} // namespace

// Colours the text red in one named column when the predicate holds for the cell's money value;
// other columns are drawn unchanged.
TMoneyColourDelegate::TMoneyColourDelegate(const QString &field, std::function<bool(kv::Money)> red,
                                           QObject *parent)
    : QStyledItemDelegate(parent), m_field(field), m_red(std::move(red))
{
}

void TMoneyColourDelegate::initStyleOption(QStyleOptionViewItem *option,
                                           const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // The column is matched by its field's name, not by its position.
    if (index.data(kv::data::DatasetModel::FieldNameRole).toString() != m_field)
        return;
    const QVariant raw = index.data(kv::data::DatasetModel::RawValueRole);
    // A null value (no balance) is never red. The raw integer is the stored CURRENCY value, in
    // ten-thousandths.
    if (!raw.isNull() && m_red(kv::Money::fromRaw(raw.toLongLong())))
        option->palette.setColor(QPalette::Text, Qt::red);
}

TTableAsociado::TTableAsociado(TMyFrameMgr *mgr) : TMyFrameTable(mgr)
{
    SetDesignName(QStringLiteral("TableAsociado"));
    setProperty("HelpContext", 90);
    Table = new Dataset(dtm->Connection());
    Table->setTable(QStringLiteral("Asociados"));
    // Rows written by other screens and dialogs show once the program is idle.
    Table->setFollowsTable(true, true);
    Table->setOrderBy(QStringLiteral("Apellidos, Nombre"));
    // The footer's total of the balances is added up as the rows are read.
    Table->addTotalColumns({QStringLiteral("Saldo")});
    // Each lookup shows the Nombre of the lookup table's row whose key equals the member's key.
    for (const Lookup &l : kLookups)
        Table->addLookupField(QString::fromLatin1(l.name), QString::fromLatin1(l.key),
                              dtm->*(l.table), QString::fromLatin1(l.key),
                              QStringLiteral("Nombre"));
    // A 10-character text computed per row from SubctaManual, Subcta and Codigo by the data
    // module.
    Table->addCalculatedField(QStringLiteral("Subcuenta"), FieldType::Text, 10, &TableCalcFields);
    Table->setFieldOrder(kFieldOrder);
    Table->onNewRecord = &TableNewRecord;
    Table->beforePost = &TableBeforePost;
    Table->beforeDelete = &TableBeforeDelete;
    // The tab indexes matter: TabAccepts and TabCondition treat 1 as individuals and 2 as
    // companies.
    TabControl->addTab(QStringLiteral("Todos"));
    TabControl->addTab(QStringLiteral("Particulares"));
    TabControl->addTab(QStringLiteral("Empresas"));
    TabControl->show();
    FEditFrameClass = FrameClass<TEditAsociado>();
    // The fields exist once the table is open: their rules, labels and visibility are set
    // before the list builds its columns and search fields.
    try {
        Table->open();
    } catch (const kv::data::DataError &) {
        return; // the list's own opening tells why
    }
    Table->fieldByName(QStringLiteral("NIF")).onValidate = &TableNIFValidate;
    Table->fieldByName(QStringLiteral("Subcta")).onValidate = &TableSubctaValidate;
    for (const char *f : kAccountParts)
        Table->fieldByName(QString::fromLatin1(f)).onChange = &accountPartChange;
    Table->fieldByName(QStringLiteral("IBAN")).onValidate = &ibanValidate;
    Table->fieldByName(QStringLiteral("IBAN")).onChange = &ibanChange;
    Table->fieldByName(QStringLiteral("BIC")).onValidate = &bicValidate;
    Table->fieldByName(QStringLiteral("MandatoRef")).onValidate = &mandateReferenceValidate;
    for (int i = 0; i < Table->fieldCount(); ++i) {
        Field *f = Table->fieldAt(i);
        if (kHidden.contains(f->name()))
            f->setVisible(false);
        // Every date-time field, lookups included, shows only the date.
        if (f->type() == FieldType::DateTime)
            f->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    }
    for (const auto &[name, label] : kLabels)
        Table->fieldByName(QString::fromLatin1(name)).setDisplayLabel(QString::fromUtf8(label));
}

void TTableAsociado::AfterCreate()
{
    TMyFrameTable::AfterCreate();
    // When the constructor's open failed, no handlers, delegate or bands are set up.
    if (!Table->isActive())
        return;
    // After the list's own after-save step (the stale mark), the bank account is checked.
    auto chained = Table->afterPost;
    // The earlier handler is captured by value, so it still runs after afterPost is replaced.
    Table->afterPost = [chained](Dataset &ds) {
        if (chained)
            chained(ds);
        TableAfterPost(ds);
    };
    // A negative balance shows red. The delegate is parented to the grid, which deletes it along
    // with itself.
    DBGrid->view()->setItemDelegate(new TMoneyColourDelegate(
        QStringLiteral("Saldo"), [](kv::Money m) { return m < kv::Money(); }, DBGrid));
    DBGrid->clearBands();
    // Bands use the model's column positions. A field with no column (columnOf below 0) is
    // skipped, so a band keeps only the columns that exist.
    for (const auto &[caption, fields] : kBands) {
        QList<int> columns;
        for (const QString &f : fields)
            if (const int c = Model->columnOf(f); c >= 0)
                columns << c;
        DBGrid->addBand(QString::fromUtf8(caption), columns);
    }
    for (const auto &[field, title] : kGridTitles)
        if (const int c = Model->columnOf(QString::fromLatin1(field)); c >= 0)
            DBGrid->setColumnTitle(c, QString::fromUtf8(title));
    // The total of the balances of the members shown, added up by the reading of the rows.
    kv::KeepMoneyFooters(this, {QStringLiteral("Saldo")});
}

bool TTableAsociado::IsSearchField(const Field &f) const
{
    // Visibility already excludes the hidden keys; kGridOnly further drops family and old bank
    // columns shown in the grid.
    return f.isVisible() && !kGridOnly.contains(f.name());
}

// With Nombre "N", Apellidos "A" and Empresa "E" the personal group reads "N A (E)". Without names
// it reads "E", and without a company it reads "N A".
QString TTableAsociado::DBGridColGetText(ColGroup group, const RecordView &row)
{
    switch (group) {
    case ColGroup::Personal: {
        const QString empresa = row.text(QStringLiteral("Empresa"));
        const QString nombre = row.text(QStringLiteral("Nombre"));
        const QString apellidos = row.text(QStringLiteral("Apellidos"));
        if (empresa.isEmpty())
            return nombre + u' ' + apellidos;
        if ((nombre + apellidos).isEmpty())
            return empresa;
        return nombre + u' ' + apellidos + QStringLiteral(" (") + empresa + u')';
    }
    case ColGroup::Domicilio: {
        const QString dir = row.text(QStringLiteral("Direccion"));
        const QString pob = row.text(QStringLiteral("Poblacion"));
        // The town follows the address in parentheses, only when a town is known.
        return pob.isEmpty() ? dir : dir + QStringLiteral(" (") + pob + u')';
    }
    case ColGroup::Banco:
        // The four parts are joined by single spaces, so empty parts still leave their separators.
        return QStringList{
            row.text(QStringLiteral("BancoEntidad")), row.text(QStringLiteral("BancoOficina")),
            row.text(QStringLiteral("BancoDC")), row.text(QStringLiteral("BancoCuenta"))}
            .join(u' ');
    }
    return QString();
}

void TTableAsociado::TableNewRecord(Dataset &ds)
{
    ds.setValue(QStringLiteral("Codigo"), dtm->NextMemberCode());
    ds.setValue(QStringLiteral("Alta"), QDate::currentDate());
    // 1970-01-01 is a fixed starting value for both dates, to be replaced by the user.
    ds.setValue(QStringLiteral("Nacimiento"), QDate(1970, 1, 1));
    ds.setValue(QStringLiteral("ConyugeNac"), QDate(1970, 1, 1));
    // The same four Config values, in the same order, seed both the member's and the bank's town,
    // postcode, province and country. Without a Config row they stay unset and subctaAso stays
    // empty.
    kv::data::Query q(ds.connection(), kConfigSql);
    QString subctaAso;
    if (q.next()) {
        const char *postal[] = {"Poblacion", "CP", "Provincia", "Pais"};
        const char *bank[] = {"BancoPob", "BancoCP", "BancoProv", "BancoPais"};
        for (int i = 0; i < 4; ++i)
            ds.setValue(QString::fromLatin1(postal[i]), q.toText(i));
        for (int i = 0; i < 4; ++i)
            ds.setValue(QString::fromLatin1(bank[i]), q.toText(i));
        subctaAso = q.toText(4);
    }
    Dataset *formas = dtm->tblFormaPago;
    // The default form of payment is the current row of the forms-of-payment dataset, when it is
    // open and not empty.
    if (formas && formas->isActive() && !formas->isEmpty())
        ds.setValue(QStringLiteral("IdFormaPago"), formas->value(QStringLiteral("IdFormaPago")));
    ds.setValue(QStringLiteral("Sexo"), QStringLiteral("N"));
    ds.setValue(QStringLiteral("Hijos"), 0);
    // A new member starts with a manual subaccount when Config gives no SubctaAso.
    ds.setValue(QStringLiteral("SubctaManual"), subctaAso.isEmpty());
    ds.setValue(QStringLiteral("Exportar"), true);
}

void TTableAsociado::TableBeforePost(Dataset &ds)
{
    // The three fields are checked without trimming.
    if (ds.fieldByName(QStringLiteral("Nombre")).asString().isEmpty() &&
        ds.fieldByName(QStringLiteral("Apellidos")).asString().isEmpty() &&
        ds.fieldByName(QStringLiteral("Empresa")).asString().isEmpty()) {
        AppObject->ShowError(QStringLiteral(
            "Como mínimo debe indicar nombre, apellidos o empresa para guardar el asociado"));
        throw kv::data::SilentAbort();
    }
    // A saved member goes to the accounts file again at the next accounting export.
    ds.setValue(QStringLiteral("Exportado"), false);
    // A member who pays by direct debit has a mandate: by default its reference is made from
    // the code and its date is the day the member joined (or today).
    const QVariant forma = ds.value(QStringLiteral("IdFormaPago"));
    // A reference is made only when none is set, a form of payment is set, and that form's CSB19
    // flag is true.
    if (ds.fieldByName(QStringLiteral("MandatoRef")).asString().trimmed().isEmpty() &&
        !forma.isNull() &&
        ds.connection()
            .scalar(QStringLiteral("SELECT CSB19 FROM FormasPago WHERE IdFormaPago = ?"), {forma})
            .toBool()) {
        const QString base =
            kv::sepa::MandateReferenceFromCode(ds.fieldByName(QStringLiteral("Codigo")).asString());
        QString ref = base.isEmpty() ? QStringLiteral("KV") : base;
        // The base is tried first, then base-2, base-3 and so on, until no other member holds it.
        // For example, when A001 is taken, A001-2 is tried next. An empty base uses KV, and the
        // base is cut to 30 characters when a suffix is added.
        for (int n = 2;
             !ds.connection()
                  .scalar(QString::fromLatin1(kSameReferenceSql),
                          {ref, ds.fieldByName(QStringLiteral("IdAsociado")).asInteger()})
                  .isNull();
             ++n)
            ref = (base.isEmpty() ? QStringLiteral("KV") : base.left(30)) +
                  QStringLiteral("-%1").arg(n);
        SyncGuard guard;
        ds.setValue(QStringLiteral("MandatoRef"), ref);
        // An existing signature date is kept; otherwise the joining date is used, or today when it
        // is not valid.
        if (ds.fieldByName(QStringLiteral("MandatoFecha")).isNull()) {
            const QDate alta = ds.fieldByName(QStringLiteral("Alta")).asDate();
            ds.setValue(QStringLiteral("MandatoFecha"),
                        alta.isValid() ? alta : QDate::currentDate());
        }
    }
}

void TTableAsociado::TableAfterPost(Dataset &ds)
{
    QString ccc;
    for (const char *f : {"BancoEntidad", "BancoOficina", "BancoDC", "BancoCuenta"})
        ccc += ds.fieldByName(QString::fromLatin1(f)).asString();
    // This runs after the row is saved, so a wrong account number only warns, and the saved row
    // stays as it is.
    if (!ccc.trimmed().isEmpty() && !CheckCCC(ccc))
        AppObject->ShowError(QStringLiteral("Número de cuenta bancaria del asociado incorrecto"));
}

void TTableAsociado::TableBeforeDelete(Dataset &ds)
{
    const qint64 id = ds.fieldByName(QStringLiteral("IdAsociado")).asInteger();
    // Money records refuse the deletion; the message is shown first, so the abort is silent.
    if (kv::MemberHasMoney(ds.connection(), id)) {
        AppObject->ShowError(QStringLiteral(
            "No puede borrar el asociado ya que tiene vencimientos, cobros o apuntes de caja"));
        throw kv::data::SilentAbort();
    }
    // The caller's transaction holds these and the member's own deletion.
    kv::DeleteMemberDetails(ds.connection(), id);
    // These dependent lists are marked to be read again, and only when the data module exists.
    if (dtm)
        for (const char *table :
             {"AsociadoCuota", "AsociadoAct", "Reservas", "Hijos", "MaterialAccion", "Historico"})
            dtm->MarkForRequery(QString::fromLatin1(table));
}

QVariant TTableAsociado::TableCalcFields(const RecordView &row)
{
    // Without the data module the subaccount shows blank.
    if (!dtm)
        return QString();
    return dtm->MemberSubaccount(row.flag(QStringLiteral("SubctaManual")),
                                 row.text(QStringLiteral("Subcta")),
                                 row.text(QStringLiteral("Codigo")));
}

void TTableAsociado::TableNIFValidate(Field &, const QVariant &value)
{
    // A warning only: the value stays.
    if (!CheckNIF(value.toString()))
        AppObject->ShowError(QStringLiteral("NIF/NIE incorrecto"));
}

void TTableAsociado::TableSubctaValidate(Field &field, const QVariant &value)
{
    kv::data::Query q(field.dataset().connection(), kConfigSql);
    // Column 5 of Config gives the required length. Without a Config row it is 0, so any non-empty
    // value is refused. Only the length is compared: with 8 digits configured, any 8 characters
    // pass.
    const int digits = q.next() ? int(q.toInt64(5)) : 0;
    if (value.toString().size() != digits) {
        AppObject->ShowError(
            QStringLiteral("El número de subcuenta debe tener %1 dígitos").arg(digits));
        throw kv::data::SilentAbort();
    }
}

bool TTableAsociado::TabAccepts(int tab, const RecordView &row)
{
    // A company is one whose Empresa is not blank after trimming, so a whitespace-only Empresa
    // counts as an individual.
    const bool company = !row.text(QStringLiteral("Empresa")).trimmed().isEmpty();
    switch (tab) {
    case 1:
        return !company;
    case 2:
        return company;
    default:
        return true;
    }
}

// Returns the SQL condition of a tab, matching TabAccepts in memory. For tab 0 it returns an empty
// condition, which keeps every member.
std::optional<QString> TTableAsociado::TabCondition(int tab, QVariantList &) const
{
    // A company is a member with a name of a company (not only blanks).
    switch (tab) {
    case 1:
        return QStringLiteral("trim(COALESCE(Empresa, ''), ' \t\r\n') = ''");
    case 2:
        return QStringLiteral("trim(COALESCE(Empresa, ''), ' \t\r\n') <> ''");
    default:
        return QString();
    }
}

bool TTableAsociado::FilterRecord(const RecordView &row) const
{
    // A row is shown only when it passes both the search filter and the current tab.
    return TableFilterRecord(row) && TabAccepts(TabControl->currentIndex(), row);
}
