#include "bank/Remittance.h"

#include "Comunes/QNTUtils.h"
#include "app/DtmFrm.h"
#include "app/PendingFiles.h"
#include "bank/QNTNorma19CSB.h"
#include "platform/data/Connection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace
{

const char *const kConfigSql =
    "SELECT AsoNIF, AsoSufijo, AsoPresentador, AsoEntidad, AsoOficina, AsoDC, AsoCuenta "
    "FROM Config LIMIT 1";

// The pending due items of the period whose payment method goes into remittances and that were
// never sent.
const char *const kDueItemsSql =
    "SELECT V.IdVencimiento, V.IdAsociado, V.Fecha, V.Descripcion, V.Pendiente, "
    "FP.AutoCobrar, A.Empresa, A.Nombre, A.Apellidos, A.Direccion, A.CP, A.Poblacion, "
    "A.BancoEntidad, A.BancoOficina, A.BancoDC, A.BancoCuenta "
    "FROM Vencimientos V "
    "INNER JOIN Asociados A ON A.IdAsociado = V.IdAsociado "
    "INNER JOIN FormasPago FP ON FP.IdFormaPago = V.IdFormaPago "
    "WHERE V.Pendiente > 0 AND COALESCE(V.CSB19, 0) = 0 AND COALESCE(FP.CSB19, 0) <> 0 "
    "AND substr(V.Fecha, 1, 10) BETWEEN :From AND :To "
    "ORDER BY V.Fecha, V.IdVencimiento";

const char *const kMarkSentSql = "UPDATE Vencimientos SET CSB19 = 1 WHERE IdVencimiento = ?";

bool allDigits(const QString &s, int len)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    return s.size() == len && digits.match(s).hasMatch();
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
    QString descripcion;
    kv::Money pendiente;
    bool autoCobrar = false;
    QString holder, direccion, cp, poblacion;
    QString entidad, oficina, dc, cuenta;
};

} // namespace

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
        q.bind(QStringLiteral(":From"), from).bind(QStringLiteral(":To"), to);
        while (q.next()) {
            Row r;
            r.id = int(q.toInt64(0));
            r.idAsociado = int(q.toInt64(1));
            r.descripcion = q.toText(3);
            r.pendiente = q.toMoney(4);
            r.autoCobrar = q.toBool(5);
            const QString empresa = q.toText(6).trimmed();
            r.holder = !empresa.isEmpty() ? empresa : q.toText(7) + ' ' + q.toText(8);
            r.direccion = q.toText(9);
            r.cp = q.toText(10);
            r.poblacion = q.toText(11);
            r.entidad = q.toText(12);
            r.oficina = q.toText(13);
            r.dc = q.toText(14);
            r.cuenta = q.toText(15);
            if (r.id > 999999)
                throw ERemittanceError(
                    QStringLiteral("El vencimiento %1 no cabe en el código de devolución de seis "
                                   "cifras: no se ha generado el archivo.")
                        .arg(r.id));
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

        if (OnStart)
            OnStart(int(rows.size()));
        kv::data::Query mark(conn, QString::fromLatin1(kMarkSentSql));
        for (const Row &r : rows) {
            if (!IsValidDebtorAccount(r.entidad, r.oficina, r.dc, r.cuenta)) {
                ++result.SkippedAccount;
            } else {
                w.CodigoReferencia = QStringLiteral("0");
                w.NombreTitular = r.holder;
                w.EntidadDomiciliar = r.entidad;
                w.OficinaDomiciliar = r.oficina;
                w.DCDomiciliar = r.dc;
                w.CuentaDomiciliar = r.cuenta;
                w.DomicilioNombre = r.holder;
                w.DomicilioDireccion = r.direccion;
                w.DomicilioPlaza = r.poblacion;
                w.DomicilioCP = r.cp;
                w.ImporteEuros = r.pendiente;
                w.CodigoDevolucion = QString::number(r.id);
                w.Conceptos[0] = r.descripcion;
                w.RegistroIndividual();

                mark.reset();
                mark.bind(1, r.id);
                mark.exec();
                m_dtm.AddHistory(QStringLiteral("Nuevo recibo: %1").arg(r.descripcion),
                                 r.idAsociado, r.pendiente);
                if (r.autoCobrar && !m_dtm.PayDueItem(r.id))
                    throw ERemittanceError(
                        QStringLiteral("No se ha podido cobrar el vencimiento %1: no se ha "
                                       "generado el archivo.")
                            .arg(r.id));
                ++result.Count;
                result.Total += r.pendiente;
            }
            if (OnStep)
                OnStep(result.Count, result.Total);
        }
        w.TotalGeneral();
        if (result.Count == 0)
            return result; // the temporary file goes away and nothing was changed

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
    m_dtm.MarkForRequery(QStringLiteral("Vencimientos"));

    // The marks are committed: the file goes in place, replacing any file of that name.
    try {
        files.Place();
    } catch (const EPendingFileError &e) {
        throw ERemittanceError(e.Mensaje);
    }
    return result;
}
