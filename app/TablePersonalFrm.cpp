/*
 * Sets up the staff list over the Personal table, ordered by surnames and then names. The post is
 * shown by name through a lookup, and two calculated columns get their texts from
 * DBGridColGetText. A new row gets today's date plus the town, postal code and province of the
 * first configuration row. Changes to NIF run through a check that warns but does not refuse.
 * AfterCreate applies the stored widths, tells the column design which columns are folded, and
 * draws band headings over groups of columns.
 */
#include "app/TablePersonalFrm.h"

#include "Comunes/MyApp.h"
#include "Comunes/QNTUtils.h"
#include "app/DtmFrm.h"
#include "app/EditPersonalFrm.h"
#include "app/MaterialScreens.h"
#include "platform/data/DatasetModel.h"

using kv::data::Dataset;
using kv::data::Field;
using kv::data::FieldType;
using kv::data::RecordView;

namespace
{
const QString kConfigSql = QStringLiteral("SELECT Poblacion, CP, Provincia FROM Config LIMIT 1");

const QStringList kFieldOrder = {"Alta",      "Cargo",     "Persona",   "NIF",      "Nombre",
                                 "Apellidos", "Domicilio", "Direccion", "CP",       "Poblacion",
                                 "Provincia", "TelPart",   "TelTrab",   "TelMovil", "TelFax",
                                 "Email",     "Web"};
const QStringList kHidden = {"IdPersonal", "IdCargo"};
// The columns that "Persona" and "Domicilio" fold.
const QStringList kFolded = {"NIF", "Nombre",    "Apellidos", "Direccion",
                             "CP",  "Poblacion", "Provincia"};
const std::pair<const char *, const char *> kLabels[] = {{"Alta", "F. Alta"},
                                                         {"Direccion", "Dirección"},
                                                         {"Poblacion", "Población"},
                                                         {"TelPart", "Tel. particular"},
                                                         {"TelTrab", "Tel. trabajo"},
                                                         {"TelMovil", "Tel. móvil"},
                                                         {"TelFax", "Fax"}};
const QList<ColumnDesign> kWidths = {{"Alta", 75},       {"Cargo", 150},   {"Persona", 200},
                                     {"Domicilio", 200}, {"CP", 50},       {"TelPart", 75},
                                     {"TelTrab", 75},    {"TelMovil", 75}, {"TelFax", 75},
                                     {"Email", 150},     {"Web", 150}};
} // namespace

TTablePersonal::TTablePersonal(TMyFrameMgr *mgr) : TMyFrameTable(mgr)
{
    SetDesignName(QStringLiteral("TablePersonal"));
    setProperty("HelpContext", 170);
    Table = new Dataset(dtm->Connection());
    Table->setTable(QStringLiteral("Personal"));
    Table->setOrderBy(QStringLiteral("Apellidos, Nombre"));
    Table->addLookupField(QStringLiteral("Cargo"), QStringLiteral("IdCargo"), dtm->tblCargo,
                          QStringLiteral("IdCargo"), QStringLiteral("Nombre"));
    // The calculated texts are derived from each record through the static DBGridColGetText, so
    // they depend on no screen state.
    Table->addCalculatedField(
        QStringLiteral("Persona"), FieldType::Text, 101,
        [](const RecordView &r) -> QVariant { return DBGridColGetText(ColGroup::Persona, r); });
    Table->addCalculatedField(
        QStringLiteral("Domicilio"), FieldType::Text, 100,
        [](const RecordView &r) -> QVariant { return DBGridColGetText(ColGroup::Domicilio, r); });
    Table->setFieldOrder(kFieldOrder);
    Table->onNewRecord = &TableNewRecord;
    FEditFrameClass = FrameClass<TEditPersonal>();
    try {
        Table->open();
    } catch (const kv::data::DataError &) {
        return; // the list's own opening tells why
    }
    Table->fieldByName(QStringLiteral("NIF")).onValidate = &TableNIFValidate;
    // Each DateTime column shows a date without the time. The hidden key columns remain in the
    // dataset.
    for (int i = 0; i < Table->fieldCount(); ++i) {
        Field *f = Table->fieldAt(i);
        if (kHidden.contains(f->name()))
            f->setVisible(false);
        if (f->type() == FieldType::DateTime)
            f->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    }
    for (const auto &[name, label] : kLabels)
        Table->fieldByName(QString::fromLatin1(name)).setDisplayLabel(QString::fromUtf8(label));
}

void TTablePersonal::AfterCreate()
{
    TMyFrameTable::AfterCreate();
    if (!Table->isActive())
        return;
    // kFolded is passed so the column design knows which columns the two calculated ones stand
    // for.
    ApplyColumnDesign(DBGrid, Model, DesignName(), kWidths, kFolded);
    // Common headings over the columns they gather.
    const std::pair<const char *, QStringList> bands[] = {
        {"Persona", {"NIF", "Nombre", "Apellidos"}},
        {"Domicilio", {"Direccion", "CP", "Poblacion", "Provincia"}},
        {"Teléfonos", {"TelPart", "TelTrab", "TelMovil", "TelFax"}},
        {"Internet", {"Email", "Web"}}};
    for (const auto &[caption, fields] : bands) {
        QList<int> columns;
        // Fields without a column in the model are skipped, so a band covers only the columns that
        // exist. For example, with Web absent, "Internet" spans Email alone.
        for (const QString &f : fields)
            if (const int c = Model->columnOf(f); c >= 0)
                columns << c;
        // The captions are read as UTF-8 because "Teléfonos" contains an accented letter.
        DBGrid->addBand(QString::fromUtf8(caption), columns);
    }
}

QString TTablePersonal::DBGridColGetText(ColGroup group, const RecordView &row)
{
    switch (group) {
    case ColGroup::Persona:
        // The text is the first name, a space, then the surnames. With empty surnames, the text
        // ends in that space.
        return row.text(QStringLiteral("Nombre")) + u' ' + row.text(QStringLiteral("Apellidos"));
    case ColGroup::Domicilio:
        // Only the street line is shown here. The postal code, town and province keep their own
        // columns.
        return row.text(QStringLiteral("Direccion"));
    }
    // An empty text is returned for a group value outside the enum.
    return QString();
}

void TTablePersonal::TableNewRecord(Dataset &ds)
{
    ds.setValue(QStringLiteral("Alta"), QDate::currentDate());
    kv::data::Query q(ds.connection(), kConfigSql);
    // With no configuration row, the three fields stay unset. Otherwise query columns 0 to 2 are
    // copied in the order kConfigSql selects them.
    if (q.next()) {
        const char *fields[] = {"Poblacion", "CP", "Provincia"};
        for (int i = 0; i < 3; ++i)
            ds.setValue(QString::fromLatin1(fields[i]), q.toText(i));
    }
}

void TTablePersonal::TableNIFValidate(Field &, const QVariant &value)
{
    // A warning only: the value stays.
    if (!CheckNIF(value.toString()))
        AppObject->ShowError(QStringLiteral("NIF incorrecto"));
}
