#include "bank/AccountingExport.h"

#include "app/DtmFrm.h"
#include "platform/data/Connection.h"
#include "platform/data/Dataset.h"

#include <QDir>
#include <QFile>
#include <QHash>

namespace
{

const char *const kPaymentsSql =
    "SELECT C.IdCobro, C.Fecha, C.Importe, FP.Subcuenta, C.IdAsociado "
    "FROM Cobros C INNER JOIN FormasPago FP ON FP.IdFormaPago = C.IdFormaPago "
    "WHERE COALESCE(C.Exportado, 0) = 0 AND substr(C.Fecha, 1, 10) BETWEEN :From AND :To "
    "ORDER BY C.Fecha, C.IdCobro";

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

// A value written into a TAB-separated line: TAB, CR and LF become a blank.
QString clean(const QString &s)
{
    QString out = s;
    for (QChar &c : out)
        if (c == '\t' || c == '\r' || c == '\n')
            c = ' ';
    return out;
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

class LinkFile
{
public:
    explicit LinkFile(const QString &path) : m_file(path) {}
    void open()
    {
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw EExportError(
                QStringLiteral("No se puede crear el archivo %1: %2")
                    .arg(QDir::toNativeSeparators(m_file.fileName()), m_file.errorString()));
    }
    void line(const QStringList &fields)
    {
        const QByteArray bytes = toWindows1252(fields.join('\t')) + "\r\n";
        if (m_file.write(bytes) != bytes.size())
            fail();
    }
    void close()
    {
        if (!m_file.flush())
            fail();
        m_file.close();
    }
    void remove()
    {
        m_file.close();
        m_file.remove();
    }

private:
    [[noreturn]] void fail()
    {
        throw EExportError(
            QStringLiteral("No se puede escribir el archivo %1: %2")
                .arg(QDir::toNativeSeparators(m_file.fileName()), m_file.errorString()));
    }
    QFile m_file;
};

} // namespace

QByteArray toWindows1252(const QString &text)
{
    static const QHash<char16_t, char> extra = {
        {0x20AC, char(0x80)}, {0x201A, char(0x82)}, {0x0192, char(0x83)}, {0x201E, char(0x84)},
        {0x2026, char(0x85)}, {0x2020, char(0x86)}, {0x2021, char(0x87)}, {0x02C6, char(0x88)},
        {0x2030, char(0x89)}, {0x0160, char(0x8A)}, {0x2039, char(0x8B)}, {0x0152, char(0x8C)},
        {0x017D, char(0x8E)}, {0x2018, char(0x91)}, {0x2019, char(0x92)}, {0x201C, char(0x93)},
        {0x201D, char(0x94)}, {0x2022, char(0x95)}, {0x2013, char(0x96)}, {0x2014, char(0x97)},
        {0x02DC, char(0x98)}, {0x2122, char(0x99)}, {0x0161, char(0x9A)}, {0x203A, char(0x9B)},
        {0x0153, char(0x9C)}, {0x017E, char(0x9E)}, {0x0178, char(0x9F)}};
    QByteArray out;
    out.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
            out += char(u);
        else
            out += extra.value(u, '?');
    }
    return out;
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
            subctaIngreso = q.toText(0);
            subctaGasto = q.toText(1);
        }
    }
    const QString cashAccount = CashAccount();

    ExportResult result;
    std::vector<int> paymentsDone, cashDone, membersDone;
    LinkFile journal(dir.filePath(QLatin1String(kJournalName)));
    LinkFile accounts(dir.filePath(QLatin1String(kAccountsName)));
    bool accountsCreated = false;
    int lineNumber = 1;

    auto entry = [&](const QString &account1, const QString &account2, const QDate &date,
                     const QString &concepto, kv::Money amount, bool income, const QString &doc) {
        const QString a = income ? incomeAmount(amount) : expenseAmount(amount);
        const QString zero = QStringLiteral("0.00");
        const QString kind = income ? QStringLiteral("1") : QStringLiteral("2");
        const QString d = date.toString(QStringLiteral("yyyy-MM-dd"));
        const QString c = '"' + clean(concepto) + '"';
        const QString document = '"' + clean(doc) + '"';
        journal.line({QString::number(lineNumber), d, "00", clean(account1), c, document, a,
                      income ? "1" : "0", income ? zero : a, income ? a : zero, "EUR", kind, "1"});
        ++lineNumber;
        journal.line({QString::number(lineNumber), d, "00", clean(account2), c, document, a,
                      income ? "0" : "1", income ? a : zero, income ? zero : a, "EUR", kind, "1"});
        ++lineNumber;
        ++result.Entries;
    };

    try {
        journal.open();
        journal.line({QStringLiteral("# App=ROZEVUVODO;AppVersion=%1;FileVersion=2")
                          .arg(o.ExeVersion.left(3))});
        kv::data::Dataset &members = *m_dtm.tblAsociado;
        if (o.Cobros) {
            kv::data::Query q(conn, QString::fromLatin1(kPaymentsSql));
            q.bind(QStringLiteral(":From"), o.From).bind(QStringLiteral(":To"), o.To);
            std::vector<std::tuple<int, QDate, kv::Money, QString, int>> rows;
            while (q.next())
                rows.emplace_back(int(q.toInt64(0)), q.toDate(1), q.toMoney(2), q.toText(3),
                                  int(q.toInt64(4)));
            if (OnPhase)
                OnPhase(QStringLiteral("Exportando cobros..."), int(rows.size()));
            for (const auto &[idCobro, fecha, importe, subcuenta, idAsociado] : rows) {
                if (!members.locate(QStringLiteral("IdAsociado"), idAsociado)) {
                    ++result.MissingMember;
                } else {
                    const QString memberAccount = m_dtm.GetMemberSubaccount(members);
                    if (memberAccount.isEmpty() || memberAccount == QStringLiteral("No válida")) {
                        ++result.InvalidSubaccount;
                    } else {
                        entry(memberAccount, subcuenta, fecha, QStringLiteral("Pago del asociado"),
                              importe, true, QString::number(idCobro));
                        paymentsDone.push_back(idCobro);
                    }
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
                if (gasto > kv::Money())
                    entry(subctaGasto, cashAccount, fecha, concepto, gasto, false, QString());
                else
                    entry(subctaIngreso, cashAccount, fecha, concepto, ingreso, true, QString());
                cashDone.push_back(idCaja);
                if (OnStep)
                    OnStep();
            }
        }
        journal.close();

        if (result.Entries > 0) {
            for (members.first(); !members.eof(); members.next()) {
                const QString sub = m_dtm.GetMemberSubaccount(members);
                if (sub.isEmpty() || sub == QStringLiteral("No válida") ||
                    !members.value(QStringLiteral("Exportar")).toBool() ||
                    members.value(QStringLiteral("Exportado")).toBool())
                    continue;
                if (!accountsCreated) {
                    accounts.open();
                    accountsCreated = true;
                }
                const QString empresa =
                    members.value(QStringLiteral("Empresa")).toString().trimmed();
                const QString name =
                    !empresa.isEmpty() ? empresa
                                       : members.value(QStringLiteral("Nombre")).toString() + ' ' +
                                             members.value(QStringLiteral("Apellidos")).toString();
                auto v = [&](const char *f) {
                    return clean(members.value(QLatin1String(f)).toString());
                };
                accounts.line({clean(sub), clean(name), QString(), v("Direccion"), v("CP"),
                               v("Poblacion"), v("Provincia"), QString(), v("Pais"), QString(),
                               v("TelPart"), v("TelFax"), v("NIF"), "1", "0"});
                membersDone.push_back(members.value(QStringLiteral("IdAsociado")).toInt());
                ++result.Accounts;
            }
            if (accountsCreated)
                accounts.close();
        }
        if (result.Entries == 0) {
            journal.remove();
            return result;
        }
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
        tx.commit();
    } catch (const kv::data::DataError &e) {
        journal.remove();
        if (accountsCreated)
            accounts.remove();
        throw EExportError(
            QStringLiteral("Error en la base de datos al exportar: %1").arg(e.message()));
    } catch (...) {
        journal.remove();
        if (accountsCreated)
            accounts.remove();
        throw;
    }
    m_dtm.MarkForRequery(QStringLiteral("Cobros"));
    m_dtm.MarkForRequery(QStringLiteral("Caja"));
    m_dtm.MarkForRequery(QStringLiteral("Asociados"));
    return result;
}
