#include "bank/Remittance.h"

#include "Comunes/QNTUtils.h"
#include "app/DtmFrm.h"
#include "app/PendingFiles.h"
#include "bank/QNTNorma19CSB.h"
#include "platform/data/Connection.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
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
    "A.Codigo "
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
};

// The marks, history lines and automatic collections of the receipts written, set-based inside
// the caller's transaction: the rows and the order of their ids are those of marking, writing
// the history line of and collecting one receipt after the other.
void recordReceipts(Tdtm &dtm, const std::vector<const Row *> &written)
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
        kv::data::Query &balances = conn.statement(kBalancesSql);
        balances.bind(1, before);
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
    conn.exec(QString::fromLatin1(kClearReceiptsSql));
}

} // namespace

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
            rows.push_back(std::move(r));
        }
    }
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
        for (const Row &r : rows) {
            if (r.pendiente.roundedCents() <= 0) {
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

        files.FinishWriting();
        files.MarkReady();
        if (BeforeCommit)
            BeforeCommit();
        tx.commit();
    } catch (const ECSB19Error &e) {
        // The writer names the file it writes: the user knows it by the name they chose.
        throw ERemittanceError(
            QString(e.Mensaje).replace(temp, QDir::toNativeSeparators(fileName)));
    } catch (const EPendingFileError &e) {
        throw ERemittanceError(e.Mensaje);
    } catch (const kv::data::DataError &e) {
        throw ERemittanceError(
            QStringLiteral("Error en la base de datos al generar los recibos: %1")
                .arg(e.message()));
    }
    for (const char *table :
         {"Vencimientos", "Historico", "Cobros", "CobroVencs", "Asociados", "Caja"})
        m_dtm.MarkForRequery(QString::fromLatin1(table));

    // The marks are committed: the file goes in place, replacing any file of that name.
    try {
        files.Place();
    } catch (const EPendingFileError &e) {
        throw ERemittanceError(e.Mensaje);
    }
    return result;
}
