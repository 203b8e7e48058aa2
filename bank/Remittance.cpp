#include "bank/Remittance.h"

#include "Comunes/QNTUtils.h"
#include "app/DtmFrm.h"
#include "app/PendingFiles.h"
#include "bank/Iban.h"
#include "bank/QNTNorma19CSB.h"
#include "bank/SepaWriter.h"
#include "bank/TargetDays.h"
#include "platform/data/Connection.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <exception>
#include <future>

namespace
{

const char *const kConfigSql =
    "SELECT AsoNIF, AsoSufijo, AsoPresentador, AsoEntidad, AsoOficina, AsoDC, AsoCuenta "
    "FROM Config LIMIT 1";

// The pending due items of the period whose payment method goes into remittances and that were
// never sent. The dates compared as text hold only the day; the range on the stored text, which
// every date of those days falls in, lets the engine read the period alone from its index
// instead of every due item ever made.
const char *const kDueItemsSql =
    "SELECT V.IdVencimiento, V.IdAsociado, V.Fecha, V.Descripcion, V.Pendiente, "
    "FP.AutoCobrar, A.Empresa, A.Nombre, A.Apellidos, A.Direccion, A.CP, A.Poblacion, "
    "A.BancoEntidad, A.BancoOficina, A.BancoDC, A.BancoCuenta, V.IdFormaPago, FP.Caja, "
    "A.Codigo, A.IBAN, A.BIC, A.MandatoRef, A.MandatoFecha, A.MandatoCobrado, "
    "A.MandatoUltimoCobro, A.MandatoIBANCobrado, A.MandatoRefCobrada "
    "FROM Vencimientos V "
    "INNER JOIN Asociados A ON A.IdAsociado = V.IdAsociado "
    "INNER JOIN FormasPago FP ON FP.IdFormaPago = V.IdFormaPago "
    "WHERE V.Pendiente > 0 AND COALESCE(V.CSB19, 0) = 0 AND COALESCE(FP.CSB19, 0) <> 0 "
    "AND substr(V.Fecha, 1, 10) BETWEEN :From AND :To AND V.Fecha >= :From AND V.Fecha < :After "
    "ORDER BY V.Fecha, V.IdVencimiento";

// The receipts written, in the order of the file; the set-based statements below read them.
// Cobro is the place of the receipt among those collected at once (empty for the others).
const char *const kReceiptsTableSql =
    "CREATE TEMP TABLE IF NOT EXISTS kv_recibos (Orden INTEGER PRIMARY KEY, IdVencimiento "
    "INTEGER, IdAsociado INTEGER, IdFormaPago INTEGER, Importe INTEGER, Accion TEXT, Cobro "
    "INTEGER)";
const char *const kClearReceiptsSql = "DELETE FROM temp.kv_recibos";
const char *const kAddReceiptSql =
    "INSERT INTO temp.kv_recibos (IdVencimiento, IdAsociado, IdFormaPago, Importe, Accion, "
    "Cobro) VALUES (?, ?, ?, ?, ?, ?)";
// Every receipt written is marked as sent; those collected at once are paid in the same pass.
// The common cases, all collected at once or none, need no test per due item.
const char *const kMarkSentSql = "UPDATE Vencimientos SET CSB19 = 1 WHERE IdVencimiento IN "
                                 "(SELECT IdVencimiento FROM temp.kv_recibos)";
const char *const kMarkSentAndPaidSql =
    "UPDATE Vencimientos SET CSB19 = 1, Pendiente = 0, IdVencEstado = 2 WHERE IdVencimiento IN "
    "(SELECT IdVencimiento FROM temp.kv_recibos)";
const char *const kMarkSentSomePaidSql =
    "UPDATE Vencimientos SET CSB19 = 1, "
    "Pendiente = CASE WHEN IdVencimiento IN (SELECT IdVencimiento FROM temp.kv_recibos WHERE "
    "Cobro IS NOT NULL) THEN 0 ELSE Pendiente END, "
    "IdVencEstado = CASE WHEN IdVencimiento IN (SELECT IdVencimiento FROM temp.kv_recibos WHERE "
    "Cobro IS NOT NULL) THEN 2 ELSE IdVencEstado END "
    "WHERE IdVencimiento IN (SELECT IdVencimiento FROM temp.kv_recibos)";
const char *const kHistorySql =
    "INSERT INTO Historico (IdAsociado, Fecha, Accion, Importe) "
    "SELECT IdAsociado, ?, kv_text(Accion, 50), Importe FROM temp.kv_recibos ORDER BY Orden";
// The automatic collection of each receipt whose method collects at once: a payment of what is
// pending, its link, the member's balance raised by what was collected (the due item is paid by
// the marks above).
const char *const kPaymentsSql =
    "INSERT INTO Cobros (IdAsociado, Fecha, Importe, IdFormaPago) "
    "SELECT IdAsociado, ?, Importe, IdFormaPago FROM temp.kv_recibos WHERE Cobro IS NOT NULL "
    "ORDER BY Orden";
const char *const kLinksSql =
    "INSERT INTO CobroVencs (IdCobro, IdVencimiento, Importe) "
    "SELECT ? + Cobro, IdVencimiento, Importe FROM temp.kv_recibos WHERE Cobro IS NOT NULL "
    "ORDER BY Orden";
const char *const kBalancesSql =
    "UPDATE Asociados SET Saldo = COALESCE(Saldo, 0) + (SELECT SUM(c.Importe) FROM Cobros c "
    "WHERE c.IdAsociado = Asociados.IdAsociado AND c.IdCobro > ?1) "
    "WHERE IdAsociado IN (SELECT IdAsociado FROM Cobros WHERE IdCobro > ?1)";
// The same for a SEPA remittance, which records each member's mandate as collected in the same
// pass (the last collection on ?2).
const char *const kBalancesAndMandatesSql =
    "UPDATE Asociados SET Saldo = COALESCE(Saldo, 0) + (SELECT SUM(c.Importe) FROM Cobros c "
    "WHERE c.IdAsociado = Asociados.IdAsociado AND c.IdCobro > ?1), "
    "MandatoCobrado = 1, MandatoUltimoCobro = MAX(COALESCE(MandatoUltimoCobro, ''), ?2), "
    "MandatoRefCobrada = trim(MandatoRef), "
    "MandatoIBANCobrado = upper(replace(replace(replace(IBAN, ' ', ''), '-', ''), '.', '')) "
    "WHERE IdAsociado IN (SELECT IdAsociado FROM Cobros WHERE IdCobro > ?1)";
const char *const kCashSql = "INSERT INTO Caja (IdCobro, Fecha, Concepto, Detalle, Ingreso) "
                             "VALUES (?, ?, kv_text(?, 40), ?, ?)";

// Exactly len characters, each an ASCII digit (a line end is not a digit either).
bool allDigits(const QString &s, int len)
{
    if (s.size() != len)
        return false;
    for (QChar c : s)
        if (c.unicode() < u'0' || c.unicode() > u'9')
            return false;
    return true;
}

// The largest amount of a CSB 19 receipt and of the file's total, in cents: ten digits.
constexpr qint64 kMaxCSB19Cents = 9999999999LL;

bool sameFile(const QString &a, const QString &b)
{
    const QFileInfo fa(a), fb(b);
    const QString ca = fa.exists() ? fa.canonicalFilePath() : fa.absoluteFilePath();
    const QString cb = fb.exists() ? fb.canonicalFilePath() : fb.absoluteFilePath();
    return ca == cb;
}

struct Row {
    int id = 0;
    int idAsociado = 0;
    int idFormaPago = 0;
    QString descripcion;
    kv::Money pendiente;
    bool autoCobrar = false;
    bool toCash = false;
    QString holder, direccion, cp, poblacion;
    QString entidad, oficina, dc, cuenta;
    QString nombre, apellidos, codigo, empresa;
    // SEPA: the member's account and mandate.
    QString iban, bic, mandatoRef, mandatoIbanCobrado, mandatoRefCobrada;
    QDate mandatoFecha, mandatoUltimoCobro;
    bool mandatoCobrado = false;
};

// The marks, history lines and automatic collections of the receipts written, set-based inside
// the caller's transaction: the rows and the order of their ids are those of marking, writing
// the history line of and collecting one receipt after the other.
// withReceipts, when given, records more from the receipts' table before it is emptied. A valid
// mandatesOn records the mandates of the members paid at once as collected on that day.
void recordReceipts(Tdtm &dtm, const std::vector<const Row *> &written,
                    const std::function<void()> &withReceipts = {},
                    const QDate &mandatesOn = QDate())
{
    kv::data::Connection &conn = dtm.Connection();
    conn.exec(QString::fromLatin1(kReceiptsTableSql));
    conn.exec(QString::fromLatin1(kClearReceiptsSql));
    int collected = 0;
    {
        kv::data::Query &add = conn.statement(kAddReceiptSql);
        for (const Row *r : written) {
            add.reset();
            add.bindValues(r->id, r->idAsociado, r->idFormaPago, r->pendiente,
                           QStringLiteral("Nuevo recibo: ") + r->descripcion);
            if (r->autoCobrar)
                add.bind(6, ++collected);
            else
                add.bindNull(6);
            add.exec();
        }
        add.reset();
    }
    const QDate today = QDate::currentDate();
    conn.statement(collected == 0                     ? kMarkSentSql
                   : collected == int(written.size()) ? kMarkSentAndPaidSql
                                                      : kMarkSentSomePaidSql)
        .exec();
    kv::data::Query &history = conn.statement(kHistorySql);
    history.bind(1, kv::data::dateTimeToSql(QDateTime::currentDateTime()));
    history.exec();
    if (collected > 0) {
        kv::data::Query &payments = conn.statement(kPaymentsSql);
        payments.bind(1, today);
        const int made = payments.exec();
        const qint64 before = conn.lastInsertId() - made; // the payments' ids follow it
        kv::data::Query &links = conn.statement(kLinksSql);
        links.bind(1, before);
        links.exec();
        kv::data::Query &balances =
            conn.statement(mandatesOn.isValid() ? kBalancesAndMandatesSql : kBalancesSql);
        balances.bind(1, before);
        if (mandatesOn.isValid())
            balances.bind(2, mandatesOn);
        balances.exec();
        // The cash book, where the method goes there, entry by entry in the same order.
        int k = 0;
        for (const Row *r : written) {
            if (!r->autoCobrar)
                continue;
            ++k;
            if (!r->toCash)
                continue;
            kv::data::Query &cash = conn.statement(kCashSql);
            cash.bindValues(before + k, today,
                            dtm.MemberName(r->nombre, r->apellidos, r->codigo, r->empresa),
                            QStringLiteral("Vencimiento: ") + r->descripcion, r->pendiente);
            cash.exec();
        }
    }
    if (withReceipts)
        withReceipts();
    conn.exec(QString::fromLatin1(kClearReceiptsSql));
}

// SEPA: what the association sends as creditor.
const char *const kSepaConfigSql =
    "SELECT AsoNombre, AsoPresentador, AsoNIF, AsoSufijo, AsoIBAN, AsoBIC, AsoEntidad, "
    "AsoOficina, AsoDC, AsoCuenta FROM Config LIMIT 1";
// The next debits' numbers: those of the debits ever sent are never given again.
const char *const kLastDebitSql =
    "SELECT MAX(COALESCE((SELECT seq FROM sqlite_sequence WHERE name = 'AdeudosSEPA'), 0), "
    "COALESCE((SELECT MAX(IdAdeudoSEPA) FROM AdeudosSEPA), 0))";
// Each debit written, from the receipts' table in the order of the file: its number follows the
// last one (?1), its end-to-end identifier is the day (?2), the number in nine digits (so that
// the identifiers of one day follow each other in their index) and the due item's; the first ?3
// go as the first of their mandates.
const char *const kAddDebitsSql =
    "INSERT INTO AdeudosSEPA (IdAdeudoSEPA, EndToEndId, IdVencimiento, IdAsociado, MandatoRef, "
    "Secuencia, FechaCargo, Importe, Fichero, Devuelto) "
    "SELECT ?1 + r.Orden, ?2 || '-' || printf('%09d', ?1 + r.Orden) || '-' || r.IdVencimiento, "
    "r.IdVencimiento, r.IdAsociado, trim(a.MandatoRef), "
    "CASE WHEN r.Orden <= ?3 THEN 'FRST' ELSE 'RCUR' END, ?4, r.Importe, ?5, 0 "
    "FROM temp.kv_recibos r INNER JOIN Asociados a ON a.IdAsociado = r.IdAsociado "
    "ORDER BY r.Orden";
// The mandates are collected: their later debits go as recurrent ones, and a change of account
// after this one is told to the bank. Those of the members paid at once are already (see
// kBalancesAndMandatesSql): only the others are written.
const char *const kMandatesCollectedSql =
    "UPDATE Asociados SET MandatoCobrado = 1, MandatoUltimoCobro = "
    "MAX(COALESCE(MandatoUltimoCobro, ''), ?1), MandatoRefCobrada = trim(MandatoRef), "
    "MandatoIBANCobrado = upper(replace(replace(replace(IBAN, ' ', ''), '-', ''), '.', '')) "
    "WHERE IdAsociado IN (SELECT IdAsociado FROM temp.kv_recibos) AND ("
    "MandatoCobrado IS NOT 1 OR COALESCE(MandatoUltimoCobro, '') < ?1 OR "
    "MandatoRefCobrada IS NOT trim(MandatoRef) OR MandatoIBANCobrado IS NOT "
    "upper(replace(replace(replace(IBAN, ' ', ''), '-', ''), '.', '')))";
// A member whose IBAN was made from the four parts of the account.
const char *const kIbanCollectedSql =
    "UPDATE Asociados SET MandatoIBANCobrado = ? WHERE IdAsociado = ?";

// How many characters of an IBAN name its bank (after the country and check digits) in the
// countries whose members are likely; 4 elsewhere.
int bankCodeLength(const QString &country)
{
    static const QHash<QString, int> lengths{
        {QStringLiteral("ES"), 4}, {QStringLiteral("DE"), 8}, {QStringLiteral("FR"), 5},
        {QStringLiteral("IT"), 6}, {QStringLiteral("PT"), 4}, {QStringLiteral("BE"), 3},
        {QStringLiteral("NL"), 4}, {QStringLiteral("AT"), 5}, {QStringLiteral("GB"), 4},
        {QStringLiteral("IE"), 4}, {QStringLiteral("LU"), 3}, {QStringLiteral("CH"), 5},
        {QStringLiteral("AD"), 4}};
    return lengths.value(country, 4);
}

bool sameBank(const QString &a, const QString &b)
{
    const QString country = a.left(2);
    if (country != b.left(2))
        return false;
    const int n = bankCodeLength(country);
    return a.mid(4, n) == b.mid(4, n);
}

// A due item on its way into the SEPA file: its row and how its mandate goes.
struct SepaItem {
    const Row *row = nullptr;
    bool first = false;
    QString originalIban; // the account changed within its bank since the last collection
    bool newBank = false; // the account moved to another bank
    QString iban;
    qint64 idAdeudo = 0;
    QString endToEnd;
};

// The remittance's own error for the writer's, the pending files' or the database's error being
// handled: a writer names the temporary it writes, which the user knows by the name they chose.
// Any other exception goes on as it is.
[[noreturn]] void rethrowAsRemittanceError(const QString &temp, const QString &fileName)
{
    try {
        throw;
    } catch (const ECSB19Error &e) {
        throw ERemittanceError(
            QString(e.Mensaje).replace(temp, QDir::toNativeSeparators(fileName)));
    } catch (const ESepaError &e) {
        throw ERemittanceError(
            QString(e.Mensaje).replace(temp, QDir::toNativeSeparators(fileName)));
    } catch (const EPendingFileError &e) {
        throw ERemittanceError(e.Mensaje);
    } catch (const kv::data::DataError &e) {
        throw ERemittanceError(
            QStringLiteral("Error en la base de datos al generar los recibos: %1")
                .arg(e.message()));
    }
}

// Once the marks are committed, the lists read the tables again and the file goes in place,
// replacing any file of that name.
void placeFiles(Tdtm &dtm, TPendingFiles &files, std::initializer_list<const char *> tables)
{
    for (const char *table : tables)
        dtm.MarkForRequery(QString::fromLatin1(table));
    try {
        files.Place();
    } catch (const EPendingFileError &e) {
        throw ERemittanceError(e.Mensaje);
    }
}

} // namespace

struct TRemittance::Creditor {
    SepaCreditor data;
};

QString SepaCreditorProblem(const QString &nif, const QString &iban, const QString &name)
{
    if (nif.trimmed().isEmpty())
        return QStringLiteral("Falta el NIF de la asociación, con el que se forma su "
                              "identificador de acreedor SEPA. Escríbalo en Opciones, «Datos de "
                              "la asociación», campo «N.I.F.».");
    if (!CheckNIF(QString::fromLatin1(CleanCode(nif))))
        return QStringLiteral("El NIF de la asociación (%1) no es correcto, y con él se forma su "
                              "identificador de acreedor SEPA. Corríjalo en Opciones, «Datos de "
                              "la asociación», campo «N.I.F.».")
            .arg(nif.trimmed());
    if (const QString why = kv::sepa::IbanProblem(iban); !why.isEmpty())
        return QStringLiteral("El IBAN de la cuenta de la asociación no es correcto (%1). "
                              "Corríjalo en Opciones, «Datos de la asociación», campo «IBAN».")
            .arg(iban.trimmed().isEmpty() ? QStringLiteral("falta") : why);
    if (name.trimmed().isEmpty())
        return QStringLiteral("Falta el nombre de la asociación. Escríbalo en Opciones, «Datos "
                              "de la asociación», campo «Nombre».");
    return QString();
}

QString ReturnCode(qint64 idVencimiento)
{
    return QString::number(idVencimiento).right(6);
}

bool IsValidDebtorAccount(const QString &entidad, const QString &oficina, const QString &dc,
                          const QString &cuenta)
{
    return allDigits(entidad, 4) && allDigits(oficina, 4) && allDigits(dc, 2) &&
           allDigits(cuenta, 10) && CheckCCC(entidad + oficina + dc + cuenta);
}

TRemittance::TRemittance(Tdtm &dataModule) : m_dtm(dataModule) {}

RemittanceResult TRemittance::GenerateReceipts(const QDate &from, const QDate &to,
                                               const QString &fileName, const QDate &chargeDate,
                                               const QDate &today)
{
    kv::data::Connection &conn = m_dtm.Connection();
    if (sameFile(fileName, conn.path()))
        throw ERemittanceError(
            QStringLiteral("No se puede escribir el archivo de recibos sobre el archivo de la "
                           "asociación abierto: %1")
                .arg(QDir::toNativeSeparators(fileName)));
    const QFileInfo target(fileName);
    if (!target.absoluteDir().exists())
        throw ERemittanceError(QStringLiteral("No existe la carpeta %1")
                                   .arg(QDir::toNativeSeparators(target.absolutePath())));

    if (Format == RemittanceFormat::Sepa) {
        if (!chargeDate.isValid() || chargeDate <= today || !kv::sepa::IsTargetDay(chargeDate))
            throw ERemittanceError(ChargeDateProblem(chargeDate, today));
        sepaCreditor(); // refuses a creditor the bank would not take
    }

    // A damaged file is not written to: its structure is read whole before anything else.
    try {
        conn.checkIntegrity();
    } catch (const kv::data::DataError &e) {
        throw ERemittanceError(e.message());
    }

    // Read everything first: nothing is written before the selection is known to be usable.
    std::vector<Row> rows;
    {
        kv::data::Query q(conn, QString::fromLatin1(kDueItemsSql));
        q.bind(QStringLiteral(":From"), from)
            .bind(QStringLiteral(":To"), to)
            .bind(QStringLiteral(":After"), to.addDays(1));
        while (q.next()) {
            Row r;
            r.id = int(q.toInt64(0));
            r.idAsociado = int(q.toInt64(1));
            r.descripcion = q.toText(3);
            r.pendiente = q.toMoney(4);
            r.autoCobrar = q.toBool(5);
            r.empresa = q.toText(6);
            r.nombre = q.toText(7);
            r.apellidos = q.toText(8);
            const QString empresa = r.empresa.trimmed();
            r.holder = !empresa.isEmpty() ? empresa : r.nombre + ' ' + r.apellidos;
            r.direccion = q.toText(9);
            r.cp = q.toText(10);
            r.poblacion = q.toText(11);
            r.entidad = q.toText(12);
            r.oficina = q.toText(13);
            r.dc = q.toText(14);
            r.cuenta = q.toText(15);
            r.idFormaPago = int(q.toInt64(16));
            r.toCash = q.toBool(17);
            r.codigo = q.toText(18);
            r.iban = q.toText(19);
            r.bic = q.toText(20);
            r.mandatoRef = q.toText(21).trimmed();
            r.mandatoFecha = q.toDate(22);
            r.mandatoCobrado = q.toBool(23);
            r.mandatoUltimoCobro = q.toDate(24);
            r.mandatoIbanCobrado = q.toText(25);
            r.mandatoRefCobrada = q.toText(26).trimmed();
            rows.push_back(std::move(r));
        }
    }
    if (Format == RemittanceFormat::Sepa)
        return generateSepa(rows, fileName, chargeDate, today);

    QStringList config;
    {
        kv::data::Query q(conn, QString::fromLatin1(kConfigSql));
        if (!q.next())
            throw ERemittanceError(QStringLiteral("Faltan datos de la asociación en opciones para "
                                                  "poder generar un archivo CSB19"));
        for (int i = 0; i < 7; ++i)
            config << q.toText(i);
    }

    // The file is written beside its target under a hidden temporary name and put in place
    // with the marks' commit (see TPendingFiles): a crash at any moment leaves either the whole
    // file in place with every receipt in it marked, or no file and no mark.
    TPendingFiles files(conn, QStringLiteral("Generar recibos"));
    QString temp;
    try {
        temp = files.Add(fileName);
    } catch (const EPendingFileError &e) {
        throw ERemittanceError(e.Mensaje);
    } catch (const kv::data::DataError &e) {
        throw ERemittanceError(
            QStringLiteral("Error en la base de datos al generar los recibos: %1")
                .arg(e.message()));
    }

    RemittanceResult result;
    kv::data::Transaction tx(conn);
    try {
        TQNTNorma19CSB w;
        w.NomFichero = temp;
        w.Norma = 19;
        w.AbrirFichero();
        w.PresentadorNIF = config[0];
        w.PresentadorSufijo = config[1];
        w.PresentadorNombre = config[2];
        w.EntidadReceptora = config[3];
        w.OficinaReceptora = config[4];
        w.FechaConfeccion = today;
        w.CabeceraPresentador();
        w.OrdenanteNIF = config[0];
        w.OrdenanteSufijo = config[1];
        w.OrdenanteNombre = config[2];
        w.EntidadOrdenante = config[3];
        w.OficinaOrdenante = config[4];
        w.DCOrdenante = config[5];
        w.CuentaOrdenante = config[6];
        w.FechaCargo = chargeDate;
        w.CabeceraOrdenante();

        // A due item as the user finds it: its member, its description and its number.
        const auto dueItemName = [this](const Row &r) {
            return m_dtm.MemberName(r.nombre, r.apellidos, r.codigo, r.empresa) +
                   QStringLiteral(": «%1» (nº %2)").arg(r.descripcion.trimmed()).arg(r.id);
        };
        if (OnStart)
            OnStart(int(rows.size()));
        std::vector<const Row *> written;
        written.reserve(rows.size());
        bool quiet = true; // no debit makes the writer ask or tell the user anything
        QSet<int> skippedMembers;
        qint64 writtenCents = 0; // as the file's total counts them
        for (const Row &r : rows) {
            const qint64 cents = r.pendiente.roundedCents();
            if (cents > kMaxCSB19Cents) {
                // A receipt's ten digits hold no more: the due item stays pending, named, and
                // the others go.
                ++result.SkippedOther;
                result.LeftOut << dueItemName(r) +
                                      QStringLiteral(": %1 pasa de %2, lo más que "
                                                     "admite un recibo CSB 19")
                                          .arg(r.pendiente.toSpanishExact(),
                                               kv::Money::fromCents(kMaxCSB19Cents).toSpanish());
            } else if (cents > 0 && writtenCents + cents > kMaxCSB19Cents) {
                ++result.SkippedOther;
                result.LeftOut << dueItemName(r) +
                                      QStringLiteral(": con %1 el total del fichero pasaría de "
                                                     "%2, lo más que admite un fichero CSB 19")
                                          .arg(r.pendiente.toSpanishExact(),
                                               kv::Money::fromCents(kMaxCSB19Cents).toSpanish());
            } else if (cents <= 0) {
                // Less than half a cent pending: a receipt of 0,00 € is no receipt. The due
                // item stays pending, named in the summary.
                ++result.SkippedAmount;
                result.SkippedItems << dueItemName(r) + QStringLiteral(", pendiente ") +
                                           r.pendiente.toSpanishExact();
            } else if (!IsValidDebtorAccount(r.entidad, r.oficina, r.dc, r.cuenta)) {
                ++result.SkippedAccount;
                if (!skippedMembers.contains(r.idAsociado)) {
                    skippedMembers.insert(r.idAsociado);
                    result.Skipped << m_dtm.MemberName(r.nombre, r.apellidos, r.codigo, r.empresa) +
                                          QStringLiteral(": cuenta bancaria incorrecta");
                }
            } else {
                written.push_back(&r);
                ++result.Count;
                result.Total += r.pendiente;
                writtenCents += cents;
                quiet = quiet && !r.holder.trimmed().isEmpty();
            }
            if (OnStep)
                OnStep(result.Count, result.Total);
        }
        if (written.empty()) {
            w.TotalGeneral();
            return result; // the temporary file goes away and nothing was changed
        }
        const auto writeDebits = [&w, &written, &dueItemName] {
            for (const Row *r : written) {
                // A record the writer refuses stops the file: the message names its due item.
                try {
                    w.CodigoReferencia = QStringLiteral("0");
                    w.NombreTitular = r->holder;
                    w.EntidadDomiciliar = r->entidad;
                    w.OficinaDomiciliar = r->oficina;
                    w.DCDomiciliar = r->dc;
                    w.CuentaDomiciliar = r->cuenta;
                    w.DomicilioNombre = r->holder;
                    w.DomicilioDireccion = r->direccion;
                    w.DomicilioPlaza = r->poblacion;
                    w.DomicilioCP = r->cp;
                    w.ImporteEuros = r->pendiente;
                    w.CodigoDevolucion = ReturnCode(r->id);
                    w.Conceptos[0] = r->descripcion;
                    w.RegistroIndividual();
                } catch (const ECSB19Error &e) {
                    if (e.Numero == TQNTNorma19CSB::ErrEscritura)
                        throw; // the file, not the due item
                    throw ECSB19Error(e.Numero, dueItemName(*r) + QStringLiteral(": ") + e.Mensaje);
                }
            }
            w.TotalGeneral();
        };
        // The records are written on a second thread while the marks, payments and history are
        // recorded here, when no debit needs a message box (those must come from this thread).
        // Both end before anything is committed; a failure of the file is told first, as when
        // it was written first.
        std::future<void> file;
        if (quiet)
            file = std::async(std::launch::async, writeDebits);
        else
            writeDebits();
        std::exception_ptr recording;
        try {
            recordReceipts(m_dtm, written);
        } catch (...) {
            recording = std::current_exception();
        }
        if (file.valid())
            file.get();
        if (recording)
            std::rethrow_exception(recording);

        commit(files, tx);
    } catch (...) {
        rethrowAsRemittanceError(temp, fileName);
    }
    placeFiles(m_dtm, files,
               {"Vencimientos", "Historico", "Cobros", "CobroVencs", "Asociados", "Caja"});
    return result;
}

void TRemittance::commit(TPendingFiles &files, kv::data::Transaction &tx)
{
    files.FinishWriting();
    files.MarkReady();
    if (BeforeCommit)
        BeforeCommit();
    tx.commit();
}

QString TRemittance::ChargeDateProblem(const QDate &chargeDate, const QDate &today)
{
    const QDate first = kv::sepa::FirstCollectionDate(today);
    const QString offer = QStringLiteral("La primera fecha posible es el %1.")
                              .arg(first.toString(QStringLiteral("dd/MM/yyyy")));
    if (!chargeDate.isValid())
        return QStringLiteral("Indique la fecha de cargo. ") + offer;
    if (chargeDate <= today)
        return QStringLiteral("La fecha de cargo de un adeudo SEPA debe ser posterior a hoy. ") +
               offer;
    if (!kv::sepa::IsTargetDay(chargeDate))
        return QStringLiteral("El %1 no es un día hábil para los cobros SEPA (los sábados, los "
                              "domingos, el 1 de enero, el Viernes Santo, el Lunes de Pascua, el "
                              "1 de mayo y el 25 y 26 de diciembre no lo son). El siguiente "
                              "día hábil es el %2.")
            .arg(chargeDate.toString(QStringLiteral("dd/MM/yyyy")),
                 kv::sepa::NextTargetDay(chargeDate).toString(QStringLiteral("dd/MM/yyyy")));
    return QString();
}

TRemittance::Creditor TRemittance::sepaCreditor()
{
    kv::data::Query q(m_dtm.Connection(), QString::fromLatin1(kSepaConfigSql));
    if (!q.next())
        throw ERemittanceError(
            QStringLiteral("Faltan los datos de la asociación en Opciones para poder generar "
                           "un archivo de adeudos SEPA."));
    Creditor c;
    const QString nombre = q.toText(0).trimmed();
    c.data.Name = nombre.isEmpty() ? q.toText(1).trimmed() : nombre;
    const QString nif = q.toText(2);
    QString iban = kv::sepa::NormalizeIban(q.toText(4));
    if (iban.isEmpty()) // a file whose account was typed in its four parts only
        iban = kv::sepa::SpanishIban(q.toText(6), q.toText(7), q.toText(8), q.toText(9));
    if (const QString why = SepaCreditorProblem(nif, iban, c.data.Name); !why.isEmpty())
        throw ERemittanceError(why);
    c.data.Iban = iban;
    c.data.Bic = q.toText(5).trimmed().toUpper();
    c.data.Identifier = kv::sepa::CreditorIdentifier(nif, q.toText(3));
    return c;
}

template <class Rows>
RemittanceResult TRemittance::generateSepa(Rows &rows, const QString &fileName,
                                           const QDate &chargeDate, const QDate &today)
{
    kv::data::Connection &conn = m_dtm.Connection();
    const Creditor creditor = sepaCreditor();
    const auto dueItemName = [this](const Row &r) {
        return m_dtm.MemberName(r.nombre, r.apellidos, r.codigo, r.empresa) +
               QStringLiteral(": «%1» (nº %2)").arg(r.descripcion.trimmed()).arg(r.id);
    };

    // Which due items go, and how their mandates go: the first collection of a mandate (never
    // collected, or its reference changed since) is FRST, a later one RCUR; a mandate with no
    // collection in 36 months has expired.
    RemittanceResult result;
    std::vector<SepaItem> items;
    items.reserve(rows.size());
    if (OnStart)
        OnStart(int(rows.size()));
    const QDate expiredBefore = chargeDate.addMonths(-36);
    for (const Row &r : rows) {
        QString why;
        SepaItem it;
        it.row = &r;
        it.iban = kv::sepa::NormalizeIban(r.iban);
        if (it.iban.isEmpty())
            it.iban = kv::sepa::SpanishIban(r.entidad, r.oficina, r.dc, r.cuenta);
        const qint64 raw = r.pendiente.raw();
        if (r.mandatoRef.isEmpty() || !r.mandatoFecha.isValid()) {
            why = QStringLiteral("sin mandato (referencia y fecha de firma en «Datos bancarios»)");
        } else if (const QString bad = kv::sepa::MandateReferenceProblem(r.mandatoRef);
                   !bad.isEmpty()) {
            why = QStringLiteral("la referencia del mandato %1").arg(bad);
        } else if (r.mandatoFecha > chargeDate) {
            why = QStringLiteral("el mandato se firmó el %1, después de la fecha de cargo")
                      .arg(r.mandatoFecha.toString(QStringLiteral("dd/MM/yyyy")));
        } else if (const QString badIban = kv::sepa::IbanProblem(it.iban); !badIban.isEmpty()) {
            why = it.iban.isEmpty() ? QStringLiteral("sin IBAN")
                                    : QStringLiteral("IBAN incorrecto: %1").arg(badIban);
        } else if (raw <= 0 || r.pendiente.roundedCents() <= 0) {
            why = QStringLiteral("sin importe que cobrar (pendiente %1)")
                      .arg(r.pendiente.toSpanishExact());
        } else if (raw % (kv::Money::kScale / 100) != 0) {
            why = QStringLiteral("el pendiente, %1, tiene fracciones de céntimo")
                      .arg(r.pendiente.toSpanishExact());
        } else if (r.pendiente > TSepaWriter::MaxAmount()) {
            why = QStringLiteral("%1 pasa de %2, lo más que admite un adeudo SEPA")
                      .arg(r.pendiente.toSpanish(), TSepaWriter::MaxAmount().toSpanish());
        } else {
            it.first = !r.mandatoCobrado || r.mandatoRefCobrada != r.mandatoRef;
            if (!it.first && r.mandatoUltimoCobro.isValid() &&
                r.mandatoUltimoCobro < expiredBefore) {
                why = QStringLiteral("mandato caducado: sin cobros desde el %1; el asociado "
                                     "debe firmar uno nuevo")
                          .arg(r.mandatoUltimoCobro.toString(QStringLiteral("dd/MM/yyyy")));
            } else if (!it.first) {
                const QString was = kv::sepa::NormalizeIban(r.mandatoIbanCobrado);
                if (!was.isEmpty() && was != it.iban) {
                    // The first collection from another bank goes as a first one.
                    it.newBank = !sameBank(was, it.iban);
                    if (it.newBank)
                        it.first = true;
                    else
                        it.originalIban = was;
                }
            }
        }
        if (!why.isEmpty()) {
            ++result.SkippedOther;
            result.LeftOut << dueItemName(r) + QStringLiteral(": ") + why;
        } else {
            items.push_back(std::move(it));
            ++result.Count;
            result.Total += r.pendiente;
            ++(items.back().first ? result.First : result.Recurrent);
        }
        if (OnStep)
            OnStep(result.Count, result.Total);
    }
    if (items.empty())
        return result;
    // The first ones, then the recurrent ones: one batch each.
    std::stable_partition(items.begin(), items.end(), [](const SepaItem &i) { return i.first; });

    TPendingFiles files(conn, QStringLiteral("Generar recibos"));
    QString temp;
    try {
        temp = files.Add(fileName);
    } catch (const EPendingFileError &e) {
        throw ERemittanceError(e.Mensaje);
    } catch (const kv::data::DataError &e) {
        throw ERemittanceError(
            QStringLiteral("Error en la base de datos al generar los recibos: %1")
                .arg(e.message()));
    }

    kv::data::Transaction tx(conn);
    try {
        // Each debit's number, and from it its end-to-end identifier: unique for ever, it
        // names the due item when the bank gives the debit back.
        const qint64 last = conn.scalar(QString::fromLatin1(kLastDebitSql)).toLongLong();
        const QDateTime created = QDateTime::currentDateTime();
        const QString stamp = today.toString(QStringLiteral("yyyyMMdd"));
        qint64 n = last;
        for (SepaItem &it : items) {
            it.idAdeudo = ++n;
            it.endToEnd = QStringLiteral("%1-%2-%3")
                              .arg(stamp)
                              .arg(it.idAdeudo, 9, 10, QLatin1Char('0'))
                              .arg(it.row->id);
        }
        const QString messageId = QStringLiteral("KV-%1-%2")
                                      .arg(created.toString(QStringLiteral("yyyyMMddHHmmss")))
                                      .arg(last + 1);

        const auto writeFile = [&] {
            TSepaWriter w;
            w.Open(temp);
            w.Begin(messageId, created, result.Count, result.Total, creditor.data);
            auto batchStart = items.begin();
            while (batchStart != items.end()) {
                const bool first = batchStart->first;
                auto batchEnd = batchStart;
                int count = 0;
                kv::Money sum;
                while (batchEnd != items.end() && batchEnd->first == first) {
                    ++count;
                    sum += batchEnd->row->pendiente;
                    ++batchEnd;
                }
                const QString seq = first ? QStringLiteral("FRST") : QStringLiteral("RCUR");
                w.BeginBatch(messageId + u'-' + seq, seq, chargeDate, count, sum);
                SepaDebit d;
                for (auto i = batchStart; i != batchEnd; ++i) {
                    const Row &r = *i->row;
                    d.EndToEndId = i->endToEnd;
                    d.Amount = r.pendiente;
                    d.MandateId = r.mandatoRef;
                    d.MandateSigned = r.mandatoFecha;
                    d.OriginalIban = i->originalIban;
                    d.NewBank = i->newBank;
                    d.DebtorName = r.holder;
                    d.DebtorIban = i->iban;
                    d.DebtorBic = r.bic;
                    d.Remittance = r.descripcion;
                    w.Debit(d);
                }
                w.EndBatch();
                batchStart = batchEnd;
            }
            w.Finish();
        };
        // The file is written on a second thread while the marks are recorded here, as for
        // CSB 19; both end before anything is committed, a failure of the file told first.
        std::future<void> file = std::async(std::launch::async, writeFile);
        std::exception_ptr recording;
        try {
            std::vector<const Row *> written;
            written.reserve(items.size());
            for (const SepaItem &it : items)
                written.push_back(it.row);
            const QString shownName =
                QDir::toNativeSeparators(QFileInfo(fileName).absoluteFilePath()).left(255);
            recordReceipts(
                m_dtm, written,
                [&] {
                    kv::data::Query &add = conn.statement(kAddDebitsSql);
                    add.bindValues(last, stamp, result.First, chargeDate, shownName);
                    add.exec();
                    // Members paid at once had their mandates recorded with their balances.
                    if (!std::all_of(items.begin(), items.end(),
                                     [](const SepaItem &i) { return i.row->autoCobrar; })) {
                        kv::data::Query &mandates = conn.statement(kMandatesCollectedSql);
                        mandates.bind(1, chargeDate);
                        mandates.exec();
                    }
                },
                chargeDate);
            for (const SepaItem &it : items) {
                if (kv::sepa::NormalizeIban(it.row->iban) == it.iban)
                    continue;
                kv::data::Query &iban = conn.statement(kIbanCollectedSql);
                iban.bindValues(it.iban, it.row->idAsociado);
                iban.exec();
            }
        } catch (...) {
            recording = std::current_exception();
        }
        file.get();
        if (recording)
            std::rethrow_exception(recording);

        commit(files, tx);
    } catch (...) {
        rethrowAsRemittanceError(temp, fileName);
    }
    placeFiles(m_dtm, files,
               {"Vencimientos", "Historico", "Cobros", "CobroVencs", "Asociados", "Caja",
                "AdeudosSEPA"});
    return result;
}
