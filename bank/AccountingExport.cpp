#include "bank/AccountingExport.h"

#include "Comunes/QNTUtils.h"
#include "app/DtmFrm.h"
#include "app/PendingFiles.h"
#include "platform/core/HeldFiles.h"
#include "platform/core/OutputText.h"
#include "platform/core/SpanishFormat.h"
#include "platform/core/WholeFile.h"
#include "platform/data/Connection.h"

#include <QDir>
#include <QFile>
#include <cerrno>

namespace
{

// The payments of the period not yet exported, with what their entry needs of their member
// (Miembro is null when the member no longer exists) and of their payment method.
const char *const kPaymentsSql =
    "SELECT C.IdCobro, C.Fecha, C.Importe, FP.Subcuenta, A.IdAsociado, A.SubctaManual, "
    "A.Subcta, A.Codigo "
    "FROM Cobros C INNER JOIN FormasPago FP ON FP.IdFormaPago = C.IdFormaPago "
    "LEFT JOIN Asociados A ON A.IdAsociado = C.IdAsociado "
    "WHERE COALESCE(C.Exportado, 0) = 0 AND substr(C.Fecha, 1, 10) BETWEEN :From AND :To "
    "ORDER BY C.Fecha, C.IdCobro";

// The members to be sent to the accounting product, read from the file as it is now.
const char *const kMembersSql =
    "SELECT IdAsociado, SubctaManual, Subcta, Codigo, Empresa, Nombre, Apellidos, Direccion, CP, "
    "Poblacion, Provincia, Pais, TelPart, TelFax, NIF FROM Asociados "
    "WHERE COALESCE(Exportar, 0) <> 0 AND COALESCE(Exportado, 0) = 0 "
    "ORDER BY Apellidos, IdAsociado";

const char *const kCashSql = "SELECT IdCaja, Fecha, Concepto, Ingreso, Gasto FROM Caja "
                             "WHERE COALESCE(IdCobro, 0) = 0 AND COALESCE(Exportado, 0) = 0 "
                             "AND substr(Fecha, 1, 10) BETWEEN :From AND :To "
                             "ORDER BY Fecha, IdCaja";

const char *const kConfigSql = "SELECT SubctaIngreso, SubctaGasto FROM Config LIMIT 1";
const char *const kCashAccountSql =
    "SELECT Subcuenta FROM FormasPago WHERE COALESCE(Caja, 0) <> 0 ORDER BY IdFormaPago LIMIT 1";

const char *const kMarkPaymentSql = "UPDATE Cobros SET Exportado = 1 WHERE IdCobro = ?";
const char *const kMarkCashSql = "UPDATE Caja SET Exportado = 1 WHERE IdCaja = ?";
const char *const kMarkMemberSql = "UPDATE Asociados SET Exportado = 1 WHERE IdAsociado = ?";

// A value written into a TAB-separated line of a file read as Windows-1252: through the one
// conversion of output texts (a tab, line break or other control character becomes a blank; a
// letter the file cannot carry, its closest Latin form; a symbol with none is left out).
QString clean(const QString &s)
{
    return kv::outputText(s, kv::OutputCharset::Latin1);
}

// A value written between double quotes, which the format cannot escape: its own double quotes
// are left out.
QString quoted(const QString &s)
{
    return '"' + clean(s).remove(QLatin1Char('"')) + '"';
}

// Income amounts in their shortest form (25.5, 100, 0.1); expenses with two decimals (25.50).
QString incomeAmount(kv::Money m)
{
    return m.toPlainText();
}
QString expenseAmount(kv::Money m)
{
    const qint64 c = m.roundedCents();
    const qint64 a = c < 0 ? -c : c;
    return QStringLiteral("%1%2.%3")
        .arg(c < 0 ? "-" : "")
        .arg(a / 100)
        .arg(a % 100, 2, 10, QChar('0'));
}

// One link file being written under its temporary name; errors name the file the user knows.
class LinkFile
{
public:
    explicit LinkFile(const QString &target) : m_target(target) {}
    bool isOpen() const { return m_file.isOpen(); }
    void open(const QString &temp)
    {
        m_file.setFileName(temp);
        errno = 0;
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            const int err = errno;
            throw EExportError(QStringLiteral("No se puede crear el archivo %1: %2 (%3)")
                                   .arg(QDir::toNativeSeparators(m_target),
                                        kv::writeFailureReason(err), m_file.errorString()));
        }
    }
    // Every field goes through clean() here, whatever the caller did: the file's bytes are
    // made nowhere else.
    void line(const QStringList &fields)
    {
        QByteArray bytes;
        for (qsizetype i = 0; i < fields.size(); ++i)
            bytes += (i > 0 ? "\t" : "") + toWindows1252(clean(fields.at(i)));
        bytes += "\r\n";
        errno = 0;
        if (m_file.write(bytes) != bytes.size())
            fail(errno);
    }
    void close()
    {
        errno = 0;
        if (!m_file.flush())
            fail(errno);
        m_file.close();
    }

private:
    // The cause is named from the system's error number (a full disk, say), not from the
    // file's text, which a buffered write leaves as an unknown error.
    [[noreturn]] void fail(int err)
    {
        throw EExportError(
            QStringLiteral("No se puede escribir el archivo %1: %2")
                .arg(QDir::toNativeSeparators(m_target), kv::writeFailureReason(m_file, err)));
    }
    QString m_target;
    QFile m_file;
};

} // namespace

QByteArray toWindows1252(const QString &text)
{
    return ToWindows1252(text);
}

TAccountingExport::TAccountingExport(Tdtm &dataModule) : m_dtm(dataModule) {}

bool TAccountingExport::FolderHasLinkFiles(const QString &folder)
{
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    for (const QString &n : names)
        if (n.compare(QLatin1String(kJournalName), Qt::CaseInsensitive) == 0 ||
            n.compare(QLatin1String(kAccountsName), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString TAccountingExport::CashAccount()
{
    return m_dtm.Connection().scalar(QString::fromLatin1(kCashAccountSql)).toString();
}

ExportResult TAccountingExport::Export(const ExportOptions &o)
{
    const QDir dir(o.Folder);
    if (o.Folder.isEmpty() || !dir.exists())
        throw EExportError(
            QStringLiteral("No existe la carpeta %1").arg(QDir::toNativeSeparators(o.Folder)));
    for (const char *name : {kJournalName, kAccountsName})
        if (const QString why = kv::heldFileRefusal(dir.filePath(QLatin1String(name)));
            !why.isEmpty())
            throw EExportError(why);
    if (FolderHasLinkFiles(o.Folder))
        throw EExportError(QStringLiteral("La carpeta ya contiene archivos de enlace"));

    kv::data::Connection &conn = m_dtm.Connection();
    // A damaged file is not written to: its structure is read whole before anything else.
    try {
        conn.checkIntegrity();
    } catch (const kv::data::DataError &e) {
        throw EExportError(e.message());
    }
    QString subctaIngreso, subctaGasto;
    {
        kv::data::Query q(conn, QString::fromLatin1(kConfigSql));
        if (q.next()) {
            subctaIngreso = q.toText(0).trimmed();
            subctaGasto = q.toText(1).trimmed();
        }
    }
    const QString cashAccount = CashAccount().trimmed();

    ExportResult result;
    std::vector<int> paymentsDone, cashDone, membersDone;
    const QString journalName = dir.filePath(QLatin1String(kJournalName));
    const QString accountsName = dir.filePath(QLatin1String(kAccountsName));
    LinkFile journal(journalName);
    LinkFile accounts(accountsName);
    int lineNumber = 1;

    auto entry = [&](const QString &account1, const QString &account2, const QDate &date,
                     const QString &concepto, kv::Money amount, bool income, const QString &doc) {
        const QString a = income ? incomeAmount(amount) : expenseAmount(amount);
        const QString zero = QStringLiteral("0.00");
        const QString kind = income ? QStringLiteral("1") : QStringLiteral("2");
        const QString d = date.toString(QStringLiteral("yyyy-MM-dd"));
        const QString c = quoted(concepto);
        const QString document = quoted(doc);
        journal.line({QString::number(lineNumber), d, "00", clean(account1), c, document, a,
                      income ? "1" : "0", income ? zero : a, income ? a : zero, "EUR", kind, "1"});
        ++lineNumber;
        journal.line({QString::number(lineNumber), d, "00", clean(account2), c, document, a,
                      income ? "0" : "1", income ? a : zero, income ? zero : a, "EUR", kind, "1"});
        ++lineNumber;
        ++result.Entries;
    };

    // Both files are written under hidden temporary names and put in place with the marks'
    // commit (see TPendingFiles): after a crash at any moment either both are in place and
    // everything in them is marked, or neither is and nothing is marked.
    TPendingFiles files(conn, QStringLiteral("Enlace contable"));
    try {
        journal.open(files.Add(journalName));
        journal.line({QStringLiteral("# App=ROZEVUVODO;AppVersion=%1;FileVersion=2")
                          .arg(o.ExeVersion.left(3))});
        if (o.Cobros) {
            kv::data::Query q(conn, QString::fromLatin1(kPaymentsSql));
            q.bind(QStringLiteral(":From"), o.From).bind(QStringLiteral(":To"), o.To);
            struct Payment {
                int id;
                QDate fecha;
                kv::Money importe;
                QString methodAccount;
                bool hasMember;
                QString memberAccount;
            };
            std::vector<Payment> rows;
            while (q.next())
                rows.push_back({int(q.toInt64(0)), q.toDate(1), q.toMoney(2), q.toText(3).trimmed(),
                                !q.isNull(4),
                                m_dtm.MemberSubaccount(q.toBool(5), q.toText(6), q.toText(7))});
            if (OnPhase)
                OnPhase(QStringLiteral("Exportando cobros..."), int(rows.size()));
            for (const Payment &p : rows) {
                if (!p.hasMember) {
                    ++result.MissingMember;
                } else if (p.memberAccount.isEmpty() ||
                           p.memberAccount == QStringLiteral("No válida")) {
                    ++result.InvalidSubaccount;
                } else if (p.methodAccount.isEmpty()) {
                    ++result.MissingMethodAccount;
                } else {
                    entry(p.memberAccount, p.methodAccount, p.fecha,
                          QStringLiteral("Pago del asociado"), p.importe, true,
                          QString::number(p.id));
                    paymentsDone.push_back(p.id);
                }
                if (OnStep)
                    OnStep();
            }
        }
        if (o.Caja) {
            kv::data::Query q(conn, QString::fromLatin1(kCashSql));
            q.bind(QStringLiteral(":From"), o.From).bind(QStringLiteral(":To"), o.To);
            std::vector<std::tuple<int, QDate, QString, kv::Money, kv::Money>> rows;
            while (q.next())
                rows.emplace_back(int(q.toInt64(0)), q.toDate(1), q.toText(2), q.toMoney(3),
                                  q.toMoney(4));
            if (OnPhase)
                OnPhase(QStringLiteral("Exportando diario de caja..."), int(rows.size()));
            for (const auto &[idCaja, fecha, concepto, ingreso, gasto] : rows) {
                const bool expense = gasto > kv::Money();
                const QString &account = expense ? subctaGasto : subctaIngreso;
                if (account.isEmpty() || cashAccount.isEmpty()) {
                    ++result.CashWithoutAccount;
                } else {
                    if (expense)
                        entry(account, cashAccount, fecha, concepto, gasto, false, QString());
                    else
                        entry(account, cashAccount, fecha, concepto, ingreso, true, QString());
                    cashDone.push_back(idCaja);
                }
                if (OnStep)
                    OnStep();
            }
        }
        journal.close();
        if (result.Entries == 0)
            return result; // the temporary journal goes away

        kv::data::Query q(conn, QString::fromLatin1(kMembersSql));
        while (q.next()) {
            const QString sub = m_dtm.MemberSubaccount(q.toBool(1), q.toText(2), q.toText(3));
            if (sub.isEmpty() || sub == QStringLiteral("No válida"))
                continue;
            if (!accounts.isOpen())
                accounts.open(files.Add(accountsName));
            const QString empresa = q.toText(4).trimmed();
            const QString name = !empresa.isEmpty() ? empresa : q.toText(5) + ' ' + q.toText(6);
            auto v = [&](int col) { return clean(q.toText(col)); };
            accounts.line({clean(sub), clean(name), QString(), v(7), v(8), v(9), v(10), QString(),
                           v(11), QString(), v(12), v(13), v(14), "1", "0"});
            membersDone.push_back(int(q.toInt64(0)));
            ++result.Accounts;
        }
        if (accounts.isOpen())
            accounts.close();
        files.FinishWriting();
        if (BeforeMarks)
            BeforeMarks();

        kv::data::Transaction tx(conn);
        kv::data::Query markPayment(conn, QString::fromLatin1(kMarkPaymentSql));
        for (int id : paymentsDone) {
            markPayment.reset();
            markPayment.bind(1, id).exec();
        }
        kv::data::Query markCash(conn, QString::fromLatin1(kMarkCashSql));
        for (int id : cashDone) {
            markCash.reset();
            markCash.bind(1, id).exec();
        }
        kv::data::Query markMember(conn, QString::fromLatin1(kMarkMemberSql));
        for (int id : membersDone) {
            markMember.reset();
            markMember.bind(1, id).exec();
        }
        files.MarkReady();
        tx.commit();
    } catch (const kv::data::DataError &e) {
        throw EExportError(
            QStringLiteral("Error en la base de datos al exportar: %1").arg(e.message()));
    } catch (const EPendingFileError &e) {
        throw EExportError(e.Mensaje);
    }
    m_dtm.MarkForRequery(QStringLiteral("Cobros"));
    m_dtm.MarkForRequery(QStringLiteral("Caja"));
    m_dtm.MarkForRequery(QStringLiteral("Asociados"));

    // The marks are committed: the files go in place.
    try {
        files.Place();
    } catch (const EPendingFileError &e) {
        throw EExportError(e.Mensaje);
    }
    return result;
}
