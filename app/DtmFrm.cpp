/*
 * Builds and runs the association data module: the constructor makes one dataset per association
 * table, gives the member table its calculated fields, attaches the data-event rules and the
 * deletion rules, and claims the global dtm when it is still free. A file is opened through
 * OpenFile and the base Open; FinishOpening, the override run on each opening, upgrades the schema
 * step by step, checks the version, adds missing indexes, caches the Config settings and completes
 * interrupted file placements. The cached settings (name format, sub-account prefix and digit
 * count) drive MemberName and MemberSubaccount and are reloaded after every post of the Config
 * row. Daily maintenance purges old history lines and reservations by month options.
 */
#include "app/DtmFrm.h"

#include "Comunes/MyApp.h"
#include "Comunes/Options.h"
#include "Comunes/QNTUtils.h"
#include "app/DeletionRules.h"
#include "app/PendingFiles.h"
#include "app/Schema.h"
#include "app/UserFormat.h"
#include "platform/data/Dataset.h"

#include <QDateTime>
#include <QDir>
#include <QSet>

using kv::data::DataError;
using kv::data::Dataset;
using kv::data::FieldType;
using kv::data::Query;
using kv::data::RecordView;

// Claimed by the first module constructed and released by its destructor only if it still points
// at that module.
Tdtm *dtm = nullptr;

Tdtm::Tdtm(QObject *parent) : TMyDatamodule(parent)
{
    // A second module leaves dtm pointing at the first one.
    if (!dtm)
        dtm = this;
    // setupRules works through the dataset pointers that setupDatasets fills, so the two must run
    // in this order.
    setupDatasets();
    setupRules();
    // What the screens' deletions check and take along, for this module's file.
    kv::RegisterDeletionRules(*this);
    // A large file checked while its first screen shows gets the program's version once sound.
    connect(this, &TMyDatamodule::FileChecked, this, [this](bool sound) {
        // The lambda has this module as its context object, so the connection ends when the module
        // is destroyed; an unsound check writes nothing.
        if (sound)
            stampProgramVersion();
    });
    // At construction no file is open yet.
    emit EnableFrames(false);
}

Tdtm::~Tdtm()
{
    // Only an open connection is closed, so destroying a module that never opened a file does no
    // closing work.
    if (Connection().isOpen())
        TMyDatamodule::Close();
    if (dtm == this)
        dtm = nullptr;
}

kv::data::Query &Tdtm::stmt(const char *sql)
{
    return Connection().statement(sql);
}

void Tdtm::setupDatasets()
{
    // Ties the public member pointer to fill to the name the dataset is registered under and the
    // table it reads.
    struct Def {
        Dataset **slot;
        const char *name;
        const char *table;
    };
    const Def defs[] = {
        {&tblConfig, "tblConfig", "Config"},
        {&tblVersion, "tblVersion", "Version"},
        {&tblTratamiento, "tblTratamiento", "Tratamientos"},
        {&tblNaturaleza, "tblNaturaleza", "Naturalezas"},
        {&tblOrigen, "tblOrigen", "Origenes"},
        {&tblFamilia, "tblFamilia", "Familias"},
        {&tblTipo, "tblTipo", "Tipos"},
        {&tblTipoAct, "tblTipoAct", "TiposAct"},
        {&tblAccion, "tblAccion", "Acciones"},
        {&tblPeriodicidad, "tblPeriodicidad", "Periodicidad"},
        {&tblAsociado, "tblAsociado", "Asociados"},
        {&tblFormaPago, "tblFormaPago", "FormasPago"},
        {&tblVencimiento, "tblVencimiento", "Vencimientos"},
        {&tblCobro, "tblCobro", "Cobros"},
        {&tblCobrosVencs, "tblCobrosVencs", "CobroVencs"},
        {&tblHistorico, "tblHistorico", "Historico"},
        {&tblVencEstado, "tblVencEstado", "VencEstados"},
        {&tblCaja, "tblCaja", "Caja"},
        {&tblMaterial, "tblMaterial", "Material"},
        {&tblCargo, "tblCargo", "Cargos"},
    };
    // Each dataset is owned by m_owned, while the public member keeps a raw pointer to it; moving
    // the unique_ptr afterwards does not move the dataset, so that pointer stays valid.
    for (const Def &d : defs) {
        auto ds = std::make_unique<Dataset>(Connection(), this);
        ds->setTable(QString::fromUtf8(d.table));
        *d.slot = ds.get();
        RegisterTable(ds.get(), QString::fromLatin1(d.name), QString::fromUtf8(d.table));
        m_owned.push_back(std::move(ds));
    }
    // Sort orders are set here, before any dataset is opened.
    tblAsociado->setOrderBy(QStringLiteral("Apellidos"));
    tblMaterial->setOrderBy(QStringLiteral("Nombre"));
    // tblCobrosVencs shows only the links whose IdCobro matches the current row of tblCobro.
    tblCobrosVencs->setMaster(tblCobro, QStringLiteral("IdCobro"), QStringLiteral("IdCobro"));

    // Calculated member fields.
    tblAsociado->addCalculatedField(
        QStringLiteral("ApeNom"), FieldType::Text, 100, [this](const RecordView &r) -> QVariant {
            // Built with the cached FormatoAsociado, so it is empty until loadConfig has read
            // Config; it is cut to the field's 100 characters.
            return MemberName(r.text(QStringLiteral("Nombre")), r.text(QStringLiteral("Apellidos")),
                              r.text(QStringLiteral("Codigo")), r.text(QStringLiteral("Empresa")))
                .left(100);
        });
    tblAsociado->addCalculatedField(
        QStringLiteral("NombreCompleto"), FieldType::Text, 50, [](const RecordView &r) -> QVariant {
            // Always "Nombre Apellidos" with one space, whatever the format (Nombre "Ana",
            // Apellidos "Ruiz" gives "Ana Ruiz"); an empty Nombre leaves a leading space, and the
            // result is cut to 50 characters.
            return (r.text(QStringLiteral("Nombre")) + QLatin1Char(' ') +
                    r.text(QStringLiteral("Apellidos")))
                .left(50);
        });
    tblAsociado->addCalculatedField(
        QStringLiteral("Subcuenta"), FieldType::Text, 10, [this](const RecordView &r) -> QVariant {
            // Same rule as GetMemberSubaccount, cut to the field's 10 characters.
            return MemberSubaccount(r.flag(QStringLiteral("SubctaManual")),
                                    r.text(QStringLiteral("Subcta")),
                                    r.text(QStringLiteral("Codigo")))
                .left(10);
        });
}

void Tdtm::setupRules()
{
    // Visible fields and their order, as the grids and the member import show them.
    tblAsociado->afterOpen = [](Dataset &ds) {
        const QStringList order{"IdAsociado",
                                "Codigo",
                                "NIF",
                                "IdTratamiento",
                                "Empresa",
                                "Nombre",
                                "Apellidos",
                                "Sexo",
                                "Alta",
                                "Direccion",
                                "CP",
                                "Poblacion",
                                "Provincia",
                                "Pais",
                                "IdNaturaleza",
                                "IdOrigen",
                                "IdFamilia",
                                "IdTipo",
                                "Saldo",
                                "SubctaManual",
                                "Subcuenta",
                                "Subcta",
                                "TelPart",
                                "TelTrab",
                                "TelMovil",
                                "TelFax",
                                "Email",
                                "Web",
                                "Nacimiento",
                                "Hijos",
                                "Conyuge",
                                "ConyugeNac",
                                "Notas",
                                "Foto",
                                "IdFormaPago",
                                "Banco",
                                "BancoDir",
                                "BancoCP",
                                "BancoPob",
                                "BancoProv",
                                "BancoPais",
                                "BancoEntidad",
                                "BancoOficina",
                                "BancoDC",
                                "BancoCuenta",
                                "IBAN",
                                "BIC",
                                "MandatoRef",
                                "MandatoFecha",
                                "ApeNom",
                                "NombreCompleto",
                                "Exportar",
                                "Exportado",
                                "MandatoCobrado",
                                "MandatoUltimoCobro",
                                "MandatoIBANCobrado",
                                "MandatoRefCobrada"};
        // A name in the list that the open table lacks is skipped rather than passed to
        // setFieldOrder; fields not in the list are left out of the order given.
        QStringList present;
        for (const QString &n : order)
            if (ds.findField(n))
                present << n;
        ds.setFieldOrder(present);
        // Hidden fields keep their place in the order; they are only not shown.
        for (const char *hidden :
             {"IdAsociado", "IdTratamiento", "IdNaturaleza", "IdOrigen", "IdFamilia", "IdTipo",
              "Saldo", "IdFormaPago", "ApeNom", "NombreCompleto", "Exportar", "Exportado",
              // What the remittance records of the mandate's collections.
              "MandatoCobrado", "MandatoUltimoCobro", "MandatoIBANCobrado", "MandatoRefCobrada"})
            if (auto *f = ds.findField(QString::fromLatin1(hidden)))
                f->setVisible(false);
    };
    // Leaves only the field named Nombre visible; field 0 is hidden first, so it stays hidden even
    // when it is Nombre, because the loop never shows anything again.
    auto keyHidden = [](Dataset &ds) {
        if (auto *k = ds.fieldAt(0))
            k->setVisible(false);
        for (int i = 0; i < ds.fieldCount(); ++i)
            if (ds.fieldAt(i)->name() != QLatin1String("Nombre"))
                ds.fieldAt(i)->setVisible(false);
    };
    for (Dataset *ds : {tblTratamiento, tblNaturaleza, tblOrigen, tblFamilia, tblTipo, tblTipoAct,
                        tblAccion, tblCargo})
        ds->afterOpen = keyHidden;
    // The lookup tables are edited in screens of their own: the drop-downs and lookup columns
    // over them show every change at once.
    for (Dataset *ds : {tblTratamiento, tblNaturaleza, tblOrigen, tblFamilia, tblTipo, tblTipoAct,
                        tblAccion, tblCargo, tblFormaPago})
        ds->setFollowsTable(true);
    tblFormaPago->afterOpen = [](Dataset &ds) {
        if (auto *f = ds.findField(QStringLiteral("IdFormaPago")))
            f->setVisible(false);
        if (auto *f = ds.findField(QStringLiteral("CSB19")))
            f->setDisplayLabel(QStringLiteral("Generar CSB19"));
        if (auto *f = ds.findField(QStringLiteral("AutoCobrar")))
            f->setDisplayLabel(QStringLiteral("Cobrar autom."));
    };
    // A row of a lookup table that other rows name stays: the user is told how many use it.
    const auto refuseInUse = [](Dataset &ds) {
        // The key value is read with the column name that LookupKey gives for this dataset's
        // table, and the uses are counted on the dataset's own connection.
        const QString key = kv::LookupKey(ds.tableName());
        const QString uses =
            kv::LookupUsesText(ds.connection(), ds.tableName(), ds.value(key).toLongLong());
        // No rows name it: the deletion goes ahead.
        if (uses.isEmpty())
            return;
        AppObject->ShowError(QStringLiteral("No puede borrar \"%1\" porque está en uso en %2")
                                 .arg(ds.value(QStringLiteral("Nombre")).toString(), uses));
        // Throwing is what stops the deletion; the user has already seen the message, so no second
        // one is wanted.
        throw kv::data::SilentAbort();
    };
    for (Dataset *ds : {tblTratamiento, tblNaturaleza, tblOrigen, tblFamilia, tblTipo, tblTipoAct,
                        tblAccion, tblCargo, tblVencEstado, tblPeriodicidad})
        ds->beforeDelete = refuseInUse;
    // The cash method is the one that charges and agenda rely on.
    tblFormaPago->beforeDelete = [refuseInUse](Dataset &ds) {
        // The cash method (key 1) is refused before its uses are counted; any other method still
        // goes through the in-use check.
        if (ds.value(QStringLiteral("IdFormaPago")).toLongLong() == 1) {
            AppObject->ShowError(
                QStringLiteral("La forma de pago \"Efectivo\" no puede ser borrada"));
            throw kv::data::SilentAbort();
        }
        refuseInUse(ds);
    };
    tblHistorico->onNewRecord = [](Dataset &ds) {
        const QDateTime now = QDateTime::currentDateTime();
        // Rebuilding the time from hour, minute and second drops the milliseconds: 10:15:42.731 is
        // stored as 10:15:42.
        ds.setValue(QStringLiteral("Fecha"),
                    QDateTime(now.date(),
                              QTime(now.time().hour(), now.time().minute(), now.time().second())));
    };
    tblConfig->afterOpen = [this](Dataset &ds) {
        if (auto *f = ds.findField(QStringLiteral("AsoNIF")))
            f->onValidate = [](kv::data::Field &, const QVariant &v) {
                if (!CheckNIF(v.toString()))
                    AppObject->ShowError(QStringLiteral("NIF incorrecto"));
            };
        // Reloads the cache from the row just opened, so member names and sub-accounts follow it.
        loadConfig();
    };
    tblConfig->afterPost = [this](Dataset &ds) {
        // The account is the four parts joined without separators; when all of them are blank no
        // check is made.
        const QString ccc = ds.value(QStringLiteral("AsoEntidad")).toString() +
                            ds.value(QStringLiteral("AsoOficina")).toString() +
                            ds.value(QStringLiteral("AsoDC")).toString() +
                            ds.value(QStringLiteral("AsoCuenta")).toString();
        // The post has already happened, so a wrong account is only reported, not undone.
        if (!ccc.trimmed().isEmpty() && !CheckCCC(ccc))
            AppObject->ShowError(
                QStringLiteral("Número de cuenta bancaria de la asociación incorrecto"));
        loadConfig();
        // The calculated member fields read the cache, so an open member table is requeried to
        // show the new format or sub-account settings.
        if (tblAsociado->isActive())
            tblAsociado->requery();
    };
}

// --- Opening -------------------------------------------------------------------------------

bool Tdtm::OpenFile(const QString &path)
{
    // Opening another file closes the current one first.
    if (Connected())
        Close();
    SetFileName(path);
    return Open();
}

bool Tdtm::FinishOpening()
{
    // A failed upgrade or version check ends the opening; every later step relies on the file
    // being at the current version.
    if (!upgradeAndCheck())
        return false;
    ensureIndexes();
    loadConfig();
    completePendingFiles();
    return true;
}

void Tdtm::completePendingFiles()
{
    std::vector<TPendingFiles::Recovery> done;
    try {
        // What Recover returns is what it completed; each entry becomes one information message
        // below.
        done = TPendingFiles::Recover(Connection());
    } catch (const DataError &) {
        return; // the records stay for the next opening
    }
    for (const TPendingFiles::Recovery &r : done) {
        // Placed and missing files are shown with the platform's separators; failed ones are
        // joined as given.
        auto list = [](const QStringList &files) {
            QStringList shown;
            for (const QString &f : files)
                shown << QDir::toNativeSeparators(f);
            return shown.join(u'\n');
        };
        QStringList detail;
        if (!r.Placed.isEmpty())
            detail << QStringLiteral("Archivos en su sitio:\n%1").arg(list(r.Placed));
        if (!r.Missing.isEmpty())
            detail << QStringLiteral("No se encuentran estos archivos, aunque lo que contenían "
                                     "quedó anotado:\n%1")
                          .arg(list(r.Missing));
        if (!r.Failed.isEmpty())
            detail << QStringLiteral("No se han podido poner en su sitio; se intentará de nuevo "
                                     "al abrir el archivo:\n%1")
                          .arg(r.Failed.join(u'\n'));
        AppObject->ShowInfo(r.Operation,
                            QStringLiteral("La última operación se interrumpió después de "
                                           "guardarse y se ha completado ahora."),
                            detail.join(QStringLiteral("\n\n")));
    }
}

void Tdtm::Close()
{
    TMyDatamodule::Close();
}

bool Tdtm::upgradeAndCheck()
{
    auto &conn = Connection();
    QString archivo, programa;
    try {
        // An empty Version table is turned into a DataError so that it reaches the same
        // damaged-file message as a failing query.
        Query q(conn, QStringLiteral("SELECT Archivo, Programa FROM Version LIMIT 1"));
        if (!q.next())
            throw DataError(QStringLiteral("Falta la versión del archivo."));
        archivo = q.toText(0);
        programa = q.toText(1);
    } catch (const DataError &e) {
        // The engine's detail is preferred; the plain message is used only when there is none.
        AppObject->ShowErrorBox(QStringLiteral("No se puede abrir el archivo"),
                                QStringLiteral("El archivo está dañado o no es un archivo de "
                                               "asociación (%1).")
                                    .arg(e.detail().isEmpty() ? e.message() : e.detail()));
        return false;
    }
    // Each step runs in one transaction together with the new version number: a failing step
    // leaves the file at the version it had.
    for (const kv::schema::UpgradeStep &step : kv::schema::UpgradeSteps()) {
        if (archivo != step.from)
            continue;
        try {
            // Leaving this block by an exception without commit ends the transaction unsaved,
            // together with the version update.
            kv::data::Transaction tr(conn);
            for (const QString &sql : step.statements)
                conn.exec(sql);
            conn.exec(QStringLiteral("UPDATE Version SET Archivo = ?"), {step.to});
            tr.commit();
            archivo = step.to;
        } catch (const DataError &e) {
            AppObject->ShowErrorBox(
                QStringLiteral("No se puede abrir el archivo"),
                QStringLiteral("No se ha podido actualizar el archivo de la versión %1 a la "
                               "%2: %3")
                    .arg(step.from, step.to, e.detail().isEmpty() ? e.message() : e.detail()));
            return false;
        }
    }
    // After the upgrades the file must sit exactly at the current version; an unknown or newer
    // version reaches this message with the program version stored in the file.
    if (archivo != QLatin1String(kv::schema::kCurrentVersion)) {
        AppObject->ShowErrorBox(
            QStringLiteral("Su archivo no puede ser abierto por esta versión del programa"),
            QStringLiteral("El archivo ha sido creado con la versión %1 del programa y esta es "
                           "la %2")
                .arg(programa, AppObject->ExeVersion()));
        return false;
    }
    // The version of the program is only informative: it is written once the file has been
    // checked (a file still being checked gets it when the check ends).
    if (!conn.writePending())
        stampProgramVersion();
    return true;
}

void Tdtm::stampProgramVersion()
{
    // Nothing is written to a closed or damaged file, and a failure is ignored because the value
    // is only informative; unlike StoreProgramVersion it does not requery tblVersion.
    if (!Connected() || Connection().isDamaged())
        return;
    try {
        Connection().exec(QStringLiteral("UPDATE Version SET Programa = ?"),
                          {AppObject->ExeVersion()});
    } catch (const DataError &) {
    }
}

void Tdtm::ensureIndexes()
{
    // A file made before an index was added gets it at its first opening (the lists, searches
    // and summaries of a large file rely on them); a file that cannot take it works without.
    // Only a missing index is made: opening a file that has them all writes nothing.
    try {
        // Index names are compared in lower case on both sides, so the comparison ignores case.
        QSet<QString> present;
        {
            Query q(Connection(),
                    QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index'"));
            while (q.next())
                present.insert(q.toText(0).toLower());
        }
        // The index name must be the sixth space-separated word (index 5) of each statement, as in
        // "CREATE INDEX IF NOT EXISTS Name ON ..."; the first failure stops the remaining indexes
        // silently.
        for (const QString &sql : kv::schema::IndexStatements())
            if (!present.contains(sql.section(u' ', 5, 5).toLower()))
                Connection().exec(sql);
    } catch (const DataError &) {
    }
}

void Tdtm::StoreProgramVersion()
{
    // Nothing is written to a damaged file.
    if (!Connected() || Connection().isDamaged())
        return;
    try {
        Connection().exec(QStringLiteral("UPDATE Version SET Programa = ?"),
                          {AppObject->ExeVersion()});
    } catch (const DataError &) {
        return; // found damaged only now, or held by another program
    }
    // Requeried so that an open Version grid shows the new value.
    if (tblVersion->isActive())
        tblVersion->requery();
}

void Tdtm::loadConfig()
{
    // Reset first: when there is no file, no row or a failed read, names come out empty and every
    // sub-account reads 0 digits.
    m_cfg = ConfigCache{};
    if (!Connected())
        return;
    try {
        Query q(Connection(),
                QStringLiteral("SELECT FormatoAsociado, SubctaAso, DigitosSubcta FROM Config "
                               "LIMIT 1"));
        if (q.next()) {
            m_cfg.FormatoAsociado = q.toText(0);
            m_cfg.SubctaAso = q.toText(1);
            m_cfg.DigitosSubcta = int(q.toInt64(2));
        }
    } catch (const DataError &) {
        // A file being upgraded may lack the sub-account columns: names still work.
    }
}

// --- Member code, name and sub-account ----------------------------------------------------

QString Tdtm::NextMemberCode()
{
    // Only reads the counter: UltCodAso 41 gives the format applied to 42, and nothing is consumed
    // until CommitMemberCode; a DataError from this query is not caught here.
    if (!Connected())
        return QString();
    Query q(Connection(),
            QStringLiteral("SELECT AutoNumAso, FmtCodAso, UltCodAso FROM Config LIMIT 1"));
    if (!q.next() || !q.toBool(0))
        return QString();
    try {
        return kv::UserFormat(q.toText(1), {q.toInt64(2) + 1});
    } catch (const kv::UserFormatError &) {
        AppObject->ShowError(QStringLiteral(
            "Error al asignar el código de asociado, revise el formato en opciones"));
        return QString();
    }
}

void Tdtm::CommitMemberCode()
{
    // COALESCE makes an empty counter count as 0, so the first commit stores 1; with automatic
    // numbering off nothing changes.
    Connection().exec(QStringLiteral("UPDATE Config SET UltCodAso = COALESCE(UltCodAso, 0) + 1 "
                                     "WHERE AutoNumAso <> 0"));
}

void Tdtm::MemberCodeCommitted()
{
    // Skipped while the Config row is being edited, so that row is not reread under the user.
    if (tblConfig->isActive() && !tblConfig->isEditing())
        tblConfig->requery();
}

QString Tdtm::MemberName(const QString &nombre, const QString &apellidos, const QString &codigo,
                         const QString &empresa) const
{
    // Each mark is matched without regard to case, and only its first occurrence is replaced.
    QString s = m_cfg.FormatoAsociado;
    const std::pair<const char *, QString> parts[] = {
        {"%n", nombre.trimmed()},
        {"%a", apellidos.trimmed()},
        {"%c", codigo.trimmed()},
        {"%e", empresa.trimmed()},
    };
    // With format "%a, %n (%c)", Apellidos "Ruiz", Nombre "Ana" and no code, this gives "Ruiz, Ana
    // ()", the next loop removes "()", and trimming leaves "Ruiz, Ana".
    for (const auto &[mark, text] : parts) {
        const auto at = s.indexOf(QLatin1String(mark), 0, Qt::CaseInsensitive);
        if (at >= 0)
            s.replace(at, 2, text);
    }
    // "( )" is tried before "()", and only the first of each is removed.
    for (const char *empty : {"( )", "()"}) {
        const auto at = s.indexOf(QLatin1String(empty));
        if (at >= 0)
            s.remove(at, qsizetype(qstrlen(empty)));
    }
    return s.trimmed();
}

QString Tdtm::MemberSubaccount(bool manual, const QString &subcta, const QString &codigo) const
{
    const QString invalid = QStringLiteral("No válida");
    const int digits = m_cfg.DigitosSubcta;
    // With no prefix configured, or a manual sub-account, the stored Subcta counts only when its
    // length equals the digit count exactly.
    if (m_cfg.SubctaAso.isEmpty() || manual)
        return subcta.size() == digits ? subcta : invalid;
    bool ok = false;
    const qint64 n = codigo.toLongLong(&ok);
    // The code must be a nonzero number that leaves room for three characters of prefix within the
    // digit count.
    if (!ok || n == 0 || digits < codigo.size() + 3)
        return invalid;
    QString code = codigo;
    // Pads the code to three short of the digit count: prefix "430", 10 digits and code "57" give
    // "0000057" and so "4300000057"; only a three-character prefix makes the result exactly the
    // digit count long.
    while (code.size() + 3 < digits)
        code.prepend(QLatin1Char('0'));
    return m_cfg.SubctaAso + code;
}

QString Tdtm::GetMemberSubaccount(const kv::data::Dataset &ds)
{
    // Reads the row on which ds stands now, with the cached settings.
    const RecordView r = ds.current();
    return MemberSubaccount(r.flag(QStringLiteral("SubctaManual")),
                            r.text(QStringLiteral("Subcta")), r.text(QStringLiteral("Codigo")));
}

QString Tdtm::FormatMemberName(const kv::data::Dataset &ds)
{
    const RecordView r = ds.current();
    return MemberName(r.text(QStringLiteral("Nombre")), r.text(QStringLiteral("Apellidos")),
                      r.text(QStringLiteral("Codigo")), r.text(QStringLiteral("Empresa")));
}

// --- Config formats -----------------------------------------------------------------------

namespace
{
QString configText(kv::data::Connection &conn, const char *column)
{
    // The column name is spliced into the SQL text, so callers pass fixed column names.
    return conn
        .scalar(QStringLiteral("SELECT %1 FROM Config LIMIT 1").arg(QString::fromLatin1(column)))
        .toString();
}
} // namespace

QString Tdtm::FeeDescription(const QString &cuota)
{
    // CargoCuota takes the fee's name as its only argument.
    return kv::UserFormat(configText(Connection(), "CargoCuota"), {cuota});
}

QString Tdtm::ActivityDescription(const QString &actividad, const QString &tarifa)
{
    // CargoActividad takes the activity and the tariff, in that order.
    return kv::UserFormat(configText(Connection(), "CargoActividad"), {actividad, tarifa});
}

QString Tdtm::MaterialDescription(const QString &material)
{
    return kv::UserFormat(configText(Connection(), "CargoMaterial"), {material});
}

// --- Daily maintenance ---------------------------------------------------------------------

namespace
{
int monthsOption(const char *name, int fallback)
{
    const QString option = QString::fromLatin1(name);
    TOptions &options = AppObject->Options();
    // An undefined option takes the fallback; a value that is not a number reads as 0, which turns
    // the purge off.
    return options.IsDefined(option) ? options.Value(option).toInt() : fallback;
}
} // namespace

void Tdtm::PurgeHistory()
{
    const int n = monthsOption("MesesHistorico", 3);
    if (n <= 0)
        return;
    // The cutoff is today less n months; with the default of 3, rows dated before the same day
    // three months ago go.
    Connection().exec(QStringLiteral("DELETE FROM Historico WHERE Fecha < ?"),
                      {QDate::currentDate().addMonths(-n)});
    MarkForRequery(QStringLiteral("Historico"));
}

// Defaults to one month when the option is not defined.
void Tdtm::PurgeReservations()
{
    const int n = monthsOption("MesesReservas", 1);
    if (n <= 0)
        return;
    // A past reservation of rented material is kept until it is charged.
    Connection().exec(QStringLiteral("DELETE FROM Reservas WHERE Fecha < ? AND NOT "
                                     "(COALESCE(IdVencimiento, 0) = 0 AND IdMaterial IN "
                                     "(SELECT IdMaterial FROM Material WHERE Alquiler > 0))"),
                      {QDate::currentDate().addMonths(-n)});
    // Marks the module's views over Reservas for requery, as PurgeHistory does for Historico.
    MarkForRequery(QStringLiteral("Reservas"));
}
