#include "platform/data/Connection.h"

#include "platform/core/HeldFiles.h"
#include "platform/core/SpanishFormat.h"
#include "platform/data/ConnectionCheck.h"
#include "platform/data/OutputTextSql.h"
#include "platform/data/SortKey.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMetaType>
#include <QMutex>
#include <QScopeGuard>
#include <QSet>
#include <QStringDecoder>
#include <QTime>
#include <QVarLengthArray>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sqlcipher/sqlite3.h>
#include <string_view>

namespace kv::data
{

namespace
{

const QString kDbErrorText = QStringLiteral("Error al acceder a los datos del archivo.");

int spanishCollation(void *, int lenA, const void *a, int lenB, const void *b)
{
    return kv::compareSpanish(QString::fromUtf8(static_cast<const char *>(a), lenA),
                              QString::fromUtf8(static_cast<const char *>(b), lenB));
}

void foldFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    const QByteArray folded = foldText(QString::fromUtf8(text)).toUtf8();
    sqlite3_result_text(ctx, folded.constData(), int(folded.size()), SQLITE_TRANSIENT);
}

// The search key of each code point below U+0300, in UTF-8. No combining mark lies below
// U+0300, so the key of a text made only of such code points is their keys one after another.
const std::array<QByteArray, 0x300> &latinSearchKeys()
{
    static const std::array<QByteArray, 0x300> keys = [] {
        std::array<QByteArray, 0x300> k;
        for (char16_t c = 0; c < 0x300; ++c)
            k[c] = searchKey(QString(QChar(c))).toUtf8();
        return k;
    }();
    return keys;
}

// The search key of a text straight from its UTF-8 bytes when it is Latin; false, with out left
// as far as it got, at the first code point of another script or a combining mark.
bool latinSearchKey(const unsigned char *text, int size, QVarLengthArray<char, 256> &out)
{
    const auto &keys = latinSearchKeys();
    for (int i = 0; i < size && text[i] != 0;) {
        const unsigned char b = text[i];
        if (b < 0x80) {
            out.append(char(b >= 'a' && b <= 'z' ? b - ('a' - 'A') : b));
            ++i;
        } else if (b >= 0xC2 && b <= 0xCB && i + 1 < size && (text[i + 1] & 0xC0) == 0x80) {
            const QByteArray &key = keys[std::size_t(((b & 0x1F) << 6) | (text[i + 1] & 0x3F))];
            out.append(key.constData(), key.size());
            i += 2;
        } else {
            return false;
        }
    }
    return true;
}

// A row's search key: Latin text keyed straight from its UTF-8 bytes into out, anything else
// through searchKey into other. The view is on one of the two.
std::string_view rowSearchKey(const unsigned char *text, int size, QVarLengthArray<char, 256> &out,
                              QByteArray &other)
{
    if (latinSearchKey(text, size, out))
        return std::string_view(out.constData(), std::size_t(out.size()));
    other = searchKey(QString::fromUtf8(reinterpret_cast<const char *>(text))).toUtf8();
    return std::string_view(other.constData(), std::size_t(other.size()));
}

// KVSEARCH runs once per row a search reads.
void searchKeyFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    QVarLengthArray<char, 256> out;
    QByteArray other;
    const unsigned char *text = sqlite3_value_text(argv[0]); // before its size is asked
    const std::string_view key = rowSearchKey(text, sqlite3_value_bytes(argv[0]), out, other);
    sqlite3_result_text(ctx, key.data(), int(key.size()), SQLITE_TRANSIENT);
}

// KVMATCH(text, wanted, how): whether the text's search key holds (how 0), begins with (1) or
// is (2) wanted, itself a search key. The row's key is compared where it is made, without
// handing it to the engine or going through a LIKE pattern.
void matchFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (argc != 3 || sqlite3_value_type(argv[0]) == SQLITE_NULL ||
        sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto *wantedText = reinterpret_cast<const char *>(sqlite3_value_text(argv[1]));
    const std::string_view wanted(wantedText, std::size_t(sqlite3_value_bytes(argv[1])));
    QVarLengthArray<char, 256> out;
    QByteArray other;
    const unsigned char *text = sqlite3_value_text(argv[0]); // before its size is asked
    const std::string_view key = rowSearchKey(text, sqlite3_value_bytes(argv[0]), out, other);
    sqlite3_result_int(ctx, searchKeyMatches(key, wanted, sqlite3_value_int(argv[2])) ? 1 : 0);
}

using KeySet = QSet<qint64>;

KeySet *parseKeySet(sqlite3_value *list)
{
    auto *set = new KeySet;
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(list));
    for (const QByteArray &part : QByteArray(text ? text : "").split(','))
        if (bool ok = false; !part.trimmed().isEmpty()) {
            const qint64 key = part.trimmed().toLongLong(&ok);
            if (ok)
                set->insert(key);
        }
    return set;
}

// KVMONEYTEXT(amount, symbol): an amount stored as ten-thousandths written as the lists show it
// ("1.234,50 €", without the symbol when symbol is 0), so that a search compares what is shown.
void moneyTextFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (argc != 2 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    kv::Money amount;
    switch (sqlite3_value_type(argv[0])) {
    case SQLITE_FLOAT:
        amount =
            kv::Money::fromRaw(std::llround(sqlite3_value_double(argv[0]) * kv::Money::kScale));
        break;
    case SQLITE_TEXT:
        amount = kv::Money::parse(
                     QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(argv[0]))))
                     .value_or(kv::Money());
        break;
    default:
        amount = kv::Money::fromRaw(sqlite3_value_int64(argv[0]));
        break;
    }
    const QByteArray text = amount.toSpanish(sqlite3_value_int(argv[1]) != 0).toUtf8();
    sqlite3_result_text(ctx, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

void inSetFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (argc != 2 || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    const qint64 value = sqlite3_value_int64(argv[1]);
    auto *set = static_cast<KeySet *>(sqlite3_get_auxdata(ctx, 0));
    if (!set) {
        sqlite3_set_auxdata(ctx, 0, parseKeySet(argv[0]),
                            [](void *p) { delete static_cast<KeySet *>(p); });
        set = static_cast<KeySet *>(sqlite3_get_auxdata(ctx, 0));
    }
    if (!set) { // not kept by the engine: read for this row alone
        const std::unique_ptr<KeySet> once(parseKeySet(argv[0]));
        sqlite3_result_int(ctx, once->contains(value) ? 1 : 0);
        return;
    }
    sqlite3_result_int(ctx, set->contains(value) ? 1 : 0);
}

bool isMoney(const QVariant &v)
{
    return v.metaType() == QMetaType::fromType<kv::Money>();
}

// Files held open by connections of this process. Another connection must not even read such a
// file through a descriptor of its own: closing that descriptor would drop the locks the
// holder has on the file.
QMutex registryMutex;
QHash<QString, const Connection *> &openFiles()
{
    static QHash<QString, const Connection *> files;
    return files;
}

QString canonicalPath(const QString &path)
{
    const QFileInfo fi(path);
    const QString c = fi.canonicalFilePath();
    return c.isEmpty() ? fi.absoluteFilePath() : c;
}

// True when the bytes are UTF-8 text without control characters other than white space.
bool looksLikeText(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    // A multi-byte character cut at the end of the sample waits in the decoder: no error.
    if (decoder.hasError())
        return false;
    for (const QChar c : text) {
        if (c == QChar::ReplacementCharacter)
            return false;
        if (c.unicode() < 0x20 && c != QLatin1Char('\t') && c != QLatin1Char('\n') &&
            c != QLatin1Char('\r') && c != QLatin1Char('\f'))
            return false;
    }
    return !text.isEmpty();
}

const Connection *holderOf(const QString &path)
{
    QMutexLocker lock(&registryMutex);
    return openFiles().value(canonicalPath(path), nullptr);
}

// What the user is told when the engine fails for a reason that has to do with the file itself,
// naming the file the user chose (never the engine's own working files); empty for any other
// failure.
QString fileFailureText(int rc, const QString &path)
{
    const QString file = QDir::toNativeSeparators(path);
    switch (rc & 0xff) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return QStringLiteral("El archivo está dañado: %1").arg(file);
    case SQLITE_READONLY:
        return QStringLiteral("El archivo \"%1\" es de solo lectura y el programa necesita guardar "
                              "en él. Quítele la marca de solo lectura o cópielo a una carpeta "
                              "en la que pueda escribir.")
            .arg(file);
    case SQLITE_CANTOPEN:
        return QStringLiteral("No se puede escribir en la carpeta \"%1\" del archivo \"%2\": el "
                              "programa necesita crear en ella sus archivos de trabajo para "
                              "guardar. Mueva el archivo a una carpeta en la que pueda escribir.")
            .arg(QDir::toNativeSeparators(QFileInfo(path).absolutePath()), file);
    case SQLITE_FULL:
        return QStringLiteral("No queda espacio en el disco para guardar los cambios del archivo "
                              "\"%1\". Libere espacio e inténtelo de nuevo; no se ha guardado "
                              "nada de esta operación.")
            .arg(file);
    case SQLITE_IOERR:
        return QStringLiteral("Error del disco al leer o escribir el archivo \"%1\"; no se ha "
                              "guardado nada de esta operación.")
            .arg(file);
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return QStringLiteral("No tiene permiso para usar el archivo \"%1\".").arg(file);
    default:
        return {};
    }
}

// The cause of a failure as the user sees it: a write the system refused for lack of room (a
// quota, the largest file allowed) is a full disk.
int failureReason(sqlite3 *db, int rc)
{
    const int primary = rc & 0xff;
    if (primary == SQLITE_IOERR && db) {
        const int err = sqlite3_system_errno(db);
        if (err == ENOSPC || err == EDQUOT || err == EFBIG)
            return SQLITE_FULL;
    }
    return primary;
}

// A file killed during a commit keeps the journal of that commit beside it.
bool hasJournal(const QString &path)
{
    return QFileInfo(path + QStringLiteral("-journal")).size() > 0;
}

// Lets the engine roll back the journal a commit left behind: the first read of the file does
// it. Only for a file that no connection holds open.
void recoverJournal(const QString &path)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK)
        sqlite3_exec(db, "PRAGMA cell_size_check=ON; SELECT count(*) FROM sqlite_master", nullptr,
                     nullptr, nullptr);
    sqlite3_close(db);
}

} // namespace

QString foldText(const QString &text)
{
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    for (qsizetype i = 0; i < decomposed.size(); ++i) {
        const QChar c = decomposed.at(i);
        if (c.category() == QChar::Mark_NonSpacing) {
            // The tilde of Ñ makes another letter; other marks are only accents.
            if (c.unicode() == 0x0303 && !out.isEmpty() && out.back().toLower() == QLatin1Char('n'))
                out.append(c);
            continue;
        }
        out.append(c.toLower());
    }
    return out.normalized(QString::NormalizationForm_C);
}

namespace
{

QString decomposedSearchKey(const QString &text)
{
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    for (const QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing)
            out.append(c);
    return out.toUpper();
}

// The key of each code point below U+0300 (no combining mark lies below it).
const std::array<QString, 0x300> &latinKeys()
{
    static const std::array<QString, 0x300> keys = [] {
        std::array<QString, 0x300> k;
        for (char16_t c = 0; c < 0x300; ++c)
            k[c] = decomposedSearchKey(QString(QChar(c)));
        return k;
    }();
    return keys;
}

} // namespace

bool searchKeyMatches(std::string_view key, std::string_view wanted, int how)
{
    switch (how) {
    case 0:
        return key.find(wanted) != std::string_view::npos;
    case 1:
        return key.starts_with(wanted);
    default:
        return key == wanted;
    }
}

QString matchCondition(const QString &text, int how)
{
    return QStringLiteral("%1(%2, ?, %3)")
        .arg(QLatin1String(Connection::kMatchFunction), text)
        .arg(how == 0 || how == 1 ? how : 2);
}

QString searchKey(const QString &text)
{
    // Plain ASCII, by far the most common, needs no decomposition; nor does Latin text (names
    // with accents), keyed letter by letter.
    bool ascii = true, latin = true;
    for (const QChar c : text) {
        ascii = ascii && c.unicode() < 0x80;
        latin = latin && c.unicode() < 0x300;
    }
    if (ascii)
        return text.toUpper();
    if (!latin)
        return decomposedSearchKey(text);
    const auto &keys = latinKeys();
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        out.append(keys[c.unicode()]);
    return out;
}

namespace
{

void putDigits(char *out, int value, int width)
{
    for (int i = width - 1; i >= 0; --i) {
        out[i] = char('0' + value % 10);
        value /= 10;
    }
}

// "2026-12-12" into out (10 characters); false for a year that does not take four digits.
bool putIsoDate(char *out, const QDate &d)
{
    int y = 0, m = 0, day = 0;
    d.getDate(&y, &m, &day);
    if (y < 1 || y > 9999)
        return false;
    putDigits(out, y, 4);
    out[4] = '-';
    putDigits(out + 5, m, 2);
    out[7] = '-';
    putDigits(out + 8, day, 2);
    return true;
}

// " 17:42:05" into out (9 characters).
void putIsoTime(char *out, const QTime &t)
{
    out[0] = ' ';
    putDigits(out + 1, t.hour(), 2);
    out[3] = ':';
    putDigits(out + 4, t.minute(), 2);
    out[6] = ':';
    putDigits(out + 7, t.second(), 2);
}

int twoDigits(const char16_t *p)
{
    if (p[0] < u'0' || p[0] > u'9' || p[1] < u'0' || p[1] > u'9')
        return -1;
    return (p[0] - u'0') * 10 + (p[1] - u'0');
}

// The date at the start of stored text "yyyy-MM-dd..."; invalid when it is not one.
QDate parseIsoDate(const char16_t *p, qsizetype size)
{
    if (size < 10 || p[4] != u'-' || p[7] != u'-')
        return {};
    const int hi = twoDigits(p), lo = twoDigits(p + 2), m = twoDigits(p + 5), d = twoDigits(p + 8);
    if (hi < 0 || lo < 0 || m < 0 || d < 0)
        return {};
    return QDate(hi * 100 + lo, m, d);
}

QDate parseIsoDate(const char *p, int size)
{
    char16_t wide[10];
    if (size < 10)
        return {};
    for (int i = 0; i < 10; ++i)
        wide[i] = char16_t(static_cast<unsigned char>(p[i]));
    return parseIsoDate(wide, 10);
}

} // namespace

QString quoteIdentifier(const QString &name)
{
    QString q = name;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

QString dateToSql(const QDate &d)
{
    char buf[10];
    if (!d.isValid())
        return QString();
    if (!putIsoDate(buf, d))
        return d.toString(QStringLiteral("yyyy-MM-dd"));
    return QString::fromLatin1(buf, 10);
}

QString dateTimeToSql(const QDateTime &d)
{
    char buf[19];
    if (!d.isValid())
        return QString();
    if (!putIsoDate(buf, d.date()))
        return d.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    putIsoTime(buf + 10, d.time());
    return QString::fromLatin1(buf, 19);
}

QDate dateFromSql(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return {};
    if (v.metaType() == QMetaType::fromType<QDate>())
        return v.toDate();
    if (v.metaType() == QMetaType::fromType<QDateTime>())
        return v.toDateTime().date();
    const QString s = v.toString();
    if (const QDate d = parseIsoDate(reinterpret_cast<const char16_t *>(s.utf16()), s.size());
        d.isValid())
        return d;
    return QDate::fromString(s.left(10), QStringLiteral("yyyy-MM-dd"));
}

QDateTime dateTimeFromSql(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return {};
    if (v.metaType() == QMetaType::fromType<QDateTime>())
        return v.toDateTime();
    if (v.metaType() == QMetaType::fromType<QDate>())
        return QDateTime(v.toDate(), QTime(0, 0));
    QString s = v.toString().trimmed();
    s.replace(QLatin1Char('T'), QLatin1Char(' '));
    if (s.size() == 10)
        return QDateTime(QDate::fromString(s, QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
    if (s.size() == 8) // a time of day alone
        return QDateTime(QDate(1899, 12, 30), QTime::fromString(s, QStringLiteral("HH:mm:ss")));
    if (s.size() == 16)
        return QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm"));
    return QDateTime::fromString(s.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QVariant toStorage(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return {};
    if (isMoney(v))
        return QVariant::fromValue<qlonglong>(v.value<kv::Money>().raw());
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        return QVariant::fromValue<qlonglong>(v.toBool() ? 1 : 0);
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return QVariant::fromValue<qlonglong>(v.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return QVariant::fromValue<qlonglong>(qlonglong(v.toULongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return v.toDouble();
    case QMetaType::QByteArray:
        return v;
    case QMetaType::QDate:
        return v.toDate().isValid() ? QVariant(dateToSql(v.toDate())) : QVariant();
    case QMetaType::QDateTime: {
        // A date and time at midnight is the date itself, stored as a date: one value, one text.
        const QDateTime dt = v.toDateTime();
        if (!dt.isValid())
            return {};
        return dt.time() == QTime(0, 0) ? QVariant(dateToSql(dt.date()))
                                        : QVariant(dateTimeToSql(dt));
    }
    case QMetaType::QTime:
        return v.toTime().isValid() ? QVariant(v.toTime().toString(QStringLiteral("HH:mm:ss")))
                                    : QVariant();
    default:
        return v.toString();
    }
}

// ---------------------------------------------------------------------------------------------
// Query

Query::Query(Connection &conn, const QString &sql) : m_conn(&conn), m_sql(sql)
{
    if (!conn.m_db)
        throw DataError(kDbErrorText, QStringLiteral("El archivo no está abierto."));
    m_db = conn.m_db;
    m_stmt = conn.takeStatement(sql);
    if (m_stmt)
        return;
    const QByteArray utf8 = sql.toUtf8();
    const int rc =
        sqlite3_prepare_v2(conn.m_db, utf8.constData(), int(utf8.size()) + 1, &m_stmt, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        throw conn.errorFromDb(rc, sql);
    }
}

Query::Query(Connection &conn, const QString &sql, const QVariantList &args) : Query(conn, sql)
{
    bindAll(args);
}

Query::~Query()
{
    if (m_stmt)
        m_conn->returnStatement(m_sql, m_stmt, m_db);
}

Query::Query(Query &&other) noexcept
    : m_conn(other.m_conn), m_db(other.m_db), m_stmt(other.m_stmt), m_sql(std::move(other.m_sql)),
      m_started(other.m_started), m_hasRow(other.m_hasRow)
{
    other.m_stmt = nullptr;
}

void Query::check(int rc)
{
    if (rc != SQLITE_OK)
        throw m_conn->errorFromDb(rc, m_sql);
}

Query &Query::bindInt64(int position, qint64 value)
{
    check(sqlite3_bind_int64(m_stmt, position, value));
    return *this;
}

Query &Query::bind(int position, double value)
{
    check(sqlite3_bind_double(m_stmt, position, value));
    return *this;
}

Query &Query::bindNull(int position)
{
    check(sqlite3_bind_null(m_stmt, position));
    return *this;
}

Query &Query::bindLatin1(int position, const char *text, int size)
{
    check(sqlite3_bind_text(m_stmt, position, text, size, SQLITE_TRANSIENT));
    return *this;
}

Query &Query::bindUtf16(int position, const QChar *text, qsizetype size)
{
    // Short text is encoded on the stack; the engine copies it.
    char buf[512];
    if (size * 3 <= qsizetype(sizeof buf)) {
        char *out = buf;
        for (qsizetype i = 0; i < size; ++i) {
            char32_t c = text[i].unicode();
            if (c < 0x80) {
                *out++ = char(c);
                continue;
            }
            if (QChar::isHighSurrogate(c) && i + 1 < size && text[i + 1].isLowSurrogate()) {
                c = QChar::surrogateToUcs4(char16_t(c), text[i + 1].unicode());
                ++i;
            } else if (QChar::isSurrogate(c)) {
                c = 0xFFFD; // a lone half of a pair, as Qt writes it
            }
            if (c < 0x800) {
                *out++ = char(0xC0 | (c >> 6));
            } else if (c < 0x10000) {
                *out++ = char(0xE0 | (c >> 12));
                *out++ = char(0x80 | ((c >> 6) & 0x3F));
            } else {
                *out++ = char(0xF0 | (c >> 18));
                *out++ = char(0x80 | ((c >> 12) & 0x3F));
                *out++ = char(0x80 | ((c >> 6) & 0x3F));
            }
            *out++ = char(0x80 | (c & 0x3F));
        }
        return bindLatin1(position, buf, int(out - buf));
    }
    const QByteArray t = QStringView(text, size).toUtf8();
    return bindLatin1(position, t.constData(), int(t.size()));
}

Query &Query::bind(int position, const QString &value)
{
    // An empty text is stored as '' and a null one too, as the program has always written them.
    return bindUtf16(position, value.constData(), value.size());
}

Query &Query::bind(int position, const QDate &value)
{
    char buf[10];
    if (!value.isValid())
        return bindNull(position);
    if (!putIsoDate(buf, value))
        return bind(position, dateToSql(value));
    return bindLatin1(position, buf, 10);
}

Query &Query::bind(int position, kv::Money value)
{
    return bindInt64(position, value.raw());
}

Query &Query::bind(int position, const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return bindNull(position);
    if (isMoney(value))
        return bindInt64(position, value.value<kv::Money>().raw());
    switch (value.metaType().id()) {
    case QMetaType::QString:
        return bind(position, value.toString());
    case QMetaType::QDate:
        return bind(position, value.toDate());
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        char buf[19];
        if (!dt.isValid())
            return bindNull(position);
        if (!putIsoDate(buf, dt.date()))
            return bind(position, dateTimeToSql(dt));
        putIsoTime(buf + 10, dt.time());
        return bindLatin1(position, buf, 19);
    }
    case QMetaType::QByteArray: {
        const QByteArray b = value.toByteArray();
        check(b.isEmpty() ? sqlite3_bind_zeroblob(m_stmt, position, 0)
                          : sqlite3_bind_blob(m_stmt, position, b.constData(), int(b.size()),
                                              SQLITE_TRANSIENT));
        return *this;
    }
    default:
        break;
    }
    const QVariant v = toStorage(value);
    switch (v.metaType().id()) {
    case QMetaType::LongLong:
        return bindInt64(position, v.toLongLong());
    case QMetaType::Double:
        return bind(position, v.toDouble());
    default:
        return bind(position, v.toString());
    }
}

Query &Query::bind(const QString &name, const QVariant &value)
{
    const int index = sqlite3_bind_parameter_index(m_stmt, name.toUtf8().constData());
    if (index == 0)
        throw DataError(kDbErrorText,
                        QStringLiteral("Parámetro desconocido %1 en %2").arg(name, m_sql));
    return bind(index, value);
}

Query &Query::bindAll(const QVariantList &args)
{
    for (int i = 0; i < args.size(); ++i)
        bind(i + 1, args.at(i));
    return *this;
}

void Query::reset()
{
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
    m_started = false;
    m_hasRow = false;
}

bool Query::next()
{
    if (!m_started) {
        // A file is checked before its first write, and nothing more is written to a file
        // found damaged.
        if (!sqlite3_stmt_readonly(m_stmt)) {
            if (m_conn->m_ended)
                throw Connection::operationEndedError();
            m_conn->beforeWrite();
            if (m_conn->m_damaged)
                throw m_conn->damagedError();
        }
        m_conn->checkFault(m_sql);
        m_started = true;
    }
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) {
        m_hasRow = true;
        return true;
    }
    m_hasRow = false;
    if (rc == SQLITE_DONE) {
        m_conn->checkTransactionState(m_sql);
        return false;
    }
    const DataError e = m_conn->errorFromDb(rc, m_sql);
    sqlite3_reset(m_stmt);
    throw e;
}

int Query::exec()
{
    while (next()) {
    }
    return sqlite3_changes(m_conn->m_db);
}

int Query::columnCount() const
{
    return sqlite3_column_count(m_stmt);
}

QString Query::columnName(int col) const
{
    return QString::fromUtf8(sqlite3_column_name(m_stmt, col));
}

QString Query::declaredType(int col) const
{
    return QString::fromUtf8(sqlite3_column_decltype(m_stmt, col));
}

int Query::columnIndex(const QString &name) const
{
    const int n = columnCount();
    for (int i = 0; i < n; ++i)
        if (columnName(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant Query::value(int col) const
{
    if (!m_hasRow)
        return {};
    switch (sqlite3_column_type(m_stmt, col)) {
    case SQLITE_INTEGER:
        return QVariant::fromValue<qlonglong>(sqlite3_column_int64(m_stmt, col));
    case SQLITE_FLOAT:
        return sqlite3_column_double(m_stmt, col);
    case SQLITE_TEXT: {
        const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, col));
        return QString::fromUtf8(t, sqlite3_column_bytes(m_stmt, col));
    }
    case SQLITE_BLOB: {
        const auto *b = static_cast<const char *>(sqlite3_column_blob(m_stmt, col));
        return QByteArray(b, sqlite3_column_bytes(m_stmt, col));
    }
    default:
        return {};
    }
}

QVariant Query::value(const QString &name) const
{
    const int i = columnIndex(name);
    if (i < 0)
        throw DataError(kDbErrorText,
                        QStringLiteral("Columna desconocida %1 en %2").arg(name, m_sql));
    return value(i);
}

bool Query::isNull(int col) const
{
    return !m_hasRow || sqlite3_column_type(m_stmt, col) == SQLITE_NULL;
}

qint64 Query::toInt64(int col) const
{
    if (m_hasRow) {
        switch (sqlite3_column_type(m_stmt, col)) {
        case SQLITE_INTEGER:
            return sqlite3_column_int64(m_stmt, col);
        case SQLITE_NULL:
            return 0;
        default:
            break;
        }
    }
    return value(col).toLongLong();
}

QString Query::toText(int col) const
{
    if (m_hasRow && sqlite3_column_type(m_stmt, col) == SQLITE_TEXT) {
        const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, col));
        return QString::fromUtf8(t, sqlite3_column_bytes(m_stmt, col));
    }
    return value(col).toString();
}

kv::Money Query::toMoney(int col) const
{
    if (m_hasRow && sqlite3_column_type(m_stmt, col) == SQLITE_INTEGER)
        return kv::Money::fromRaw(sqlite3_column_int64(m_stmt, col));
    const QVariant v = value(col);
    if (v.metaType().id() == QMetaType::Double)
        return kv::Money::fromRaw(std::llround(v.toDouble() * kv::Money::kScale));
    if (v.metaType().id() == QMetaType::QString)
        return kv::Money::parse(v.toString()).value_or(kv::Money());
    return kv::Money::fromRaw(v.toLongLong());
}

QDate Query::toDate(int col) const
{
    if (m_hasRow && sqlite3_column_type(m_stmt, col) == SQLITE_TEXT) {
        const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, col));
        if (const QDate d = parseIsoDate(t, sqlite3_column_bytes(m_stmt, col)); d.isValid())
            return d;
    }
    return dateFromSql(value(col));
}
QDateTime Query::toDateTime(int col) const
{
    return dateTimeFromSql(value(col));
}
bool Query::toBool(int col) const
{
    return toInt64(col) != 0;
}
QByteArray Query::toBlob(int col) const
{
    return value(col).toByteArray();
}

std::optional<QByteArrayView> Query::textView(int col) const
{
    if (!m_hasRow)
        return QByteArrayView();
    switch (sqlite3_column_type(m_stmt, col)) {
    case SQLITE_NULL:
        return QByteArrayView();
    case SQLITE_TEXT: {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, col));
        return QByteArrayView(text ? text : "", sqlite3_column_bytes(m_stmt, col));
    }
    default:
        return std::nullopt;
    }
}

// ---------------------------------------------------------------------------------------------
// Connection

Connection::Connection() = default;

Connection::~Connection()
{
    close();
}

FileKind Connection::inspect(const QString &path)
{
    QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return FileKind::Missing;
    if (const Connection *holder = holderOf(path))
        return holder->isEncrypted() ? FileKind::Encrypted : FileKind::Plain;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return FileKind::NotDatabase;
    const qint64 size = f.size();
    const QByteArray head = f.read(100);
    if (size == 0)
        return FileKind::NotDatabase;
    if (head.size() >= 19 && head.mid(4, 15) == QByteArrayLiteral("Standard Jet DB"))
        return FileKind::Jet;
    if (head.startsWith(QByteArray("SQLite format 3\0", 16))) {
        if (head.size() < 100)
            return FileKind::NotDatabase;
        const auto byte = [&](int i) { return quint32(quint8(head.at(i))); };
        qint64 pageSize = (byte(16) << 8) | byte(17);
        if (pageSize == 1)
            pageSize = 65536;
        if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0 || size < pageSize)
            return FileKind::NotDatabase;
        // The page count in the header is valid when the version-valid-for number matches the
        // change counter.
        const quint32 changeCounter =
            (byte(24) << 24) | (byte(25) << 16) | (byte(26) << 8) | byte(27);
        const quint32 validFor = (byte(92) << 24) | (byte(93) << 16) | (byte(94) << 8) | byte(95);
        const quint32 pages = (byte(28) << 24) | (byte(29) << 16) | (byte(30) << 8) | byte(31);
        if (changeCounter == validFor && pages > 0 && qint64(pages) * pageSize > size)
            return FileKind::NotDatabase;
        return FileKind::Plain;
    }
    // An encrypted file has no header of its own: its bytes look random. Text and the usual
    // document and archive formats are told apart so that no password is asked for them.
    f.seek(0);
    const QByteArray start = f.read(1024);
    static const QByteArray magics[] = {
        QByteArrayLiteral("PK\x03\x04"), QByteArrayLiteral("%PDF"),
        QByteArrayLiteral("\x89PNG"),    QByteArrayLiteral("\xFF\xD8\xFF"),
        QByteArrayLiteral("{\\rtf"),     QByteArrayLiteral("\xD0\xCF\x11\xE0"),
        QByteArrayLiteral("\x1F\x8B")};
    for (const QByteArray &m : magics)
        if (start.startsWith(m))
            return FileKind::NotDatabase;
    // An encrypted file begins with its random salt: a first block of zeros is a header wiped
    // out, the file damaged, and no password would open it.
    if (start.size() >= 16 && start.left(16).count('\0') == 16)
        return FileKind::NotDatabase;
    if (looksLikeText(start))
        return FileKind::NotDatabase;
    if (size >= 1024 && size % 512 == 0)
        return FileKind::Encrypted;
    return FileKind::NotDatabase;
}

OpenResult Connection::open(const QString &path, const QByteArray &key, LockAt lockAt)
{
    close();
    m_lastError.clear();
    if (holderOf(path)) {
        m_lastError = QStringLiteral("El archivo ya está abierto en este programa.");
        return OpenResult::Locked;
    }
    if (QFileInfo fi(path); fi.isFile() && !fi.isReadable()) {
        m_lastError = QStringLiteral("No tiene permiso para leer el archivo.");
        return OpenResult::Failed;
    }
    FileKind kind = inspect(path);
    // A commit cut short may have left the file longer or shorter than its header says; the
    // engine puts it back as it was from the journal before the header can be judged.
    if (kind == FileKind::NotDatabase && hasJournal(path)) {
        recoverJournal(path);
        kind = inspect(path);
    }
    switch (kind) {
    case FileKind::Missing:
        return OpenResult::NotFound;
    case FileKind::Jet:
        return OpenResult::JetFile;
    case FileKind::NotDatabase:
        return OpenResult::NotDatabase;
    case FileKind::Encrypted:
        if (key.isEmpty())
            return OpenResult::NeedsPassword;
        break;
    case FileKind::Plain:
        break;
    }

    sqlite3 *db = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        m_lastError = fileFailureText(rc, path);
        if (m_lastError.isEmpty())
            m_lastError =
                db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(db);
        return OpenResult::Failed;
    }
    if (!key.isEmpty())
        sqlite3_key(db, key.constData(), int(key.size()));
    sqlite3_busy_timeout(db, 0);
    sqlite3_extended_result_codes(db, 0);

    const auto fail = [&](int code) {
        // A file that is not a database under this key is told by the result, not the text.
        if (code != SQLITE_NOTADB)
            m_lastError = fileFailureText(failureReason(db, code), path);
        if (m_lastError.isEmpty())
            m_lastError = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_close(db);
        switch (code) {
        case SQLITE_NOTADB:
            return key.isEmpty() ? OpenResult::NotDatabase : OpenResult::WrongPassword;
        case SQLITE_CORRUPT:
            return OpenResult::NotDatabase;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return OpenResult::Locked;
        default:
            return OpenResult::Failed;
        }
    };

    // Reading the schema proves the key. The lock of a connection in exclusive mode is kept after
    // its first write, so the schema version is written back unchanged.
    // A cell whose size does not fit its page is reported as damage instead of being read.
    int version = 0;
    rc = sqlite3_exec(db, "PRAGMA cell_size_check=ON; PRAGMA locking_mode=EXCLUSIVE", nullptr,
                      nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(
            db, "PRAGMA user_version",
            [](void *out, int, char **values, char **) {
                *static_cast<int *>(out) = values[0] ? atoi(values[0]) : 0;
                return 0;
            },
            &version, nullptr);
    if (rc == SQLITE_OK && lockAt == LockAt::Open) {
        const QByteArray write = "PRAGMA user_version = " + QByteArray::number(version);
        rc = sqlite3_exec(db, write.constData(), nullptr, nullptr, nullptr);
    }
    // A file to be checked before its first write is locked all the same, without writing: an
    // empty exclusive transaction takes the lock, and exclusive mode keeps it.
    // A file or folder the program may not write is opened for reading all the same; its first
    // write tells the user why nothing can be saved.
    if (rc == SQLITE_OK && lockAt == LockAt::FirstWrite) {
        rc = sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK)
            rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK && !sqlite3_get_autocommit(db))
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        if ((rc & 0xff) == SQLITE_READONLY || (rc & 0xff) == SQLITE_CANTOPEN ||
            (rc & 0xff) == SQLITE_PERM)
            rc = SQLITE_OK;
    }
    if (rc != SQLITE_OK)
        return fail(rc);

    m_db = db;
    m_path = path;
    m_encrypted = !key.isEmpty();
    m_checkPending = lockAt == LockAt::FirstWrite;
    if (m_checkPending)
        m_checkKey = key;
    setupConnection();
    registerFile();
    return OpenResult::Ok;
}

bool Connection::create(const QString &path, const QByteArray &key)
{
    close();
    m_lastError.clear();
    if (QFileInfo::exists(path)) {
        m_lastError = QStringLiteral("Ya existe un archivo en %1").arg(path);
        return false;
    }
    sqlite3 *db = nullptr;
    int rc =
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc == SQLITE_OK && !key.isEmpty())
        rc = sqlite3_key(db, key.constData(), int(key.size()));
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db,
                          "PRAGMA cell_size_check=ON; PRAGMA locking_mode=EXCLUSIVE; "
                          "PRAGMA user_version=0",
                          nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        m_lastError =
            db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(db);
        QFile::remove(path);
        return false;
    }
    sqlite3_busy_timeout(db, 0);
    m_db = db;
    m_path = path;
    m_encrypted = !key.isEmpty();
    setupConnection();
    registerFile();
    return true;
}

sqlite3_stmt *Connection::takeStatement(const QString &sql)
{
    const auto it = m_statements.find(sql);
    if (it == m_statements.end() || it->busy)
        return nullptr;
    it->busy = true;
    return it->statement;
}

void Connection::returnStatement(const QString &sql, sqlite3_stmt *st, sqlite3 *db)
{
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    // Kept for the next query with the same text, while the connection that made it is open.
    if (db != m_db) {
        sqlite3_finalize(st);
        return;
    }
    const auto it = m_statements.find(sql);
    if (it != m_statements.end()) {
        if (it->statement != st) {
            sqlite3_finalize(st); // a second statement with the same text
        } else if (it->stale) {
            sqlite3_finalize(st);
            m_statements.erase(it);
        } else {
            it->busy = false;
        }
        return;
    }
    if (m_statements.size() >= 200) {
        sqlite3_finalize(st);
        return;
    }
    m_statements.insert(sql, CachedStatement{st, false});
}

void Connection::forgetPreparedStatements()
{
    for (auto it = m_statements.begin(); it != m_statements.end();) {
        if (it->busy) {
            it->stale = true;
            ++it;
        } else {
            sqlite3_finalize(it->statement);
            it = m_statements.erase(it);
        }
    }
}

void Connection::registerFile()
{
    QMutexLocker lock(&registryMutex);
    m_registeredAs = canonicalPath(m_path);
    openFiles().insert(m_registeredAs, this);
    kv::holdFile(m_registeredAs);
}

void Connection::rowWritten(void *self, int, const char *db, const char *table, qint64)
{
    auto *c = static_cast<Connection *>(self);
    ++c->m_rowsWritten;
    if (qstrcmp(db, "main") != 0)
        return;
    auto &rows = c->m_tableRows;
    if (c->m_lastTable < rows.size() && rows[c->m_lastTable].first == table) {
        ++rows[c->m_lastTable].second;
        return;
    }
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].first == table) {
            c->m_lastTable = i;
            ++rows[i].second;
            return;
        }
    c->m_lastTable = rows.size();
    rows.emplace_back(QByteArray(table), 1);
}

Connection::TableStamp Connection::stamp(const QString &table) const
{
    return {changeCount(), rowsWritten(), rowsWritten(table), m_epoch};
}

bool Connection::unchangedSince(const TableStamp &stamp, const QString &table) const
{
    if (stamp.changes < 0 || stamp.epoch != m_epoch)
        return false;
    const bool unannounced = changeCount() - stamp.changes > rowsWritten() - stamp.rowsWritten;
    return !unannounced && rowsWritten(table) == stamp.tableRows;
}

qint64 Connection::rowsWritten(const QString &table) const
{
    const QByteArray name = table.toUtf8();
    for (const auto &[t, n] : m_tableRows)
        if (t.compare(name, Qt::CaseInsensitive) == 0)
            return n;
    return 0;
}

void Connection::setupConnection()
{
    ++m_epoch;
    m_tableRows.clear();
    m_lastTable = 0;
    m_rowsWritten = 0;
    sqlite3_update_hook(m_db, &Connection::rowWritten, this);
    sqlite3_create_collation_v2(m_db, kSpanishCollation, SQLITE_UTF8, nullptr, &spanishCollation,
                                nullptr);
    sqlite3_create_function_v2(m_db, kFoldFunction, 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                               &foldFunction, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(m_db, kSearchFunction, 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                               nullptr, &searchKeyFunction, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(m_db, kMatchFunction, 3, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                               nullptr, &matchFunction, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(m_db, kInSetFunction, 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                               &inSetFunction, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(m_db, kMoneyTextFunction, 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                               nullptr, &moneyTextFunction, nullptr, nullptr, nullptr);
    registerSortKeyFunction(m_db);
    registerOutputTextFunction(m_db);
    // Room for every page a large run changes (a month's fees and remittance for tens of
    // thousands of members): with the default 2 MB the engine spills changed pages into the file
    // before the commit, syncing the journal each time and writing some pages twice. The memory
    // is taken only as pages are read or changed.
    sqlite3_exec(m_db, "PRAGMA cache_size = -65536", nullptr, nullptr, nullptr);
}

qint64 Connection::changeCount() const
{
    return m_db ? sqlite3_total_changes(m_db) : -1;
}

void Connection::close()
{
    // The check's connection is let go only after this one (see startIntegrityCheck).
    sqlite3 *checkDb = stopIntegrityCheck();
    const auto closeCheck = qScopeGuard([&] {
        if (checkDb)
            sqlite3_close(checkDb);
        if (m_spentCheck) {
            sqlite3_close(m_spentCheck);
            m_spentCheck = nullptr;
        }
    });
    m_checkPending = false;
    m_checkKey.clear();
    if (!m_db)
        return;
    ++m_epoch;
    const auto listeners = m_listeners;
    for (ConnectionListener *l : listeners)
        l->connectionClosing();
    m_kept.clear();
    for (const Level &l : m_levels) {
        sqlite3_finalize(l.begin);
        sqlite3_finalize(l.release);
        sqlite3_finalize(l.rollbackTo);
    }
    m_levels.clear();
    // A statement still held by a query is finalized when that query lets it go.
    for (const CachedStatement &c : std::as_const(m_statements))
        if (!c.busy)
            sqlite3_finalize(c.statement);
    m_statements.clear();
    if (!sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    {
        QMutexLocker lock(&registryMutex);
        openFiles().remove(m_registeredAs);
        kv::releaseFile(m_registeredAs);
        m_registeredAs.clear();
    }
    m_depth = 0;
    m_ended = false;
    m_encrypted = false;
    m_damaged = false;
    m_path.clear();
}

DataError Connection::errorFromDb(int rc, const QString &what)
{
    noteEngineState();
    const int primary = rc & 0xff;
    if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) {
        m_damaged = true;
        return damagedError();
    }
    const QString known = fileFailureText(failureReason(m_db, rc), m_path);
    // The text says all there is to say: no detail repeats it under it.
    if (!known.isEmpty())
        return DataError(known, QString(), rc);
    const QString text =
        m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
    return DataError(kDbErrorText,
                     what.isEmpty() ? text : text + QStringLiteral(" (") + what + QLatin1Char(')'),
                     rc);
}

DataError Connection::damagedError() const
{
    return DataError(fileFailureText(SQLITE_CORRUPT, m_path), QString(), SQLITE_CORRUPT);
}

void Connection::checkTransactionState(const QString &sql)
{
    const bool open = !sqlite3_get_autocommit(m_db);
    if (m_depth == 0 && open) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw DataError(kDbErrorText,
                        QStringLiteral("La instrucción abre una transacción: %1").arg(sql));
    }
    if (m_depth > 0 && !open) {
        // Known already: the operation is over, reading goes on while its levels go.
        if (m_ended)
            return;
        m_ended = true;
        notifyRolledBack();
        throw DataError(
            kDbErrorText,
            QStringLiteral("La instrucción termina la transacción en curso: %1").arg(sql));
    }
}

void Connection::checkIntegrity()
{
    if (!m_db)
        throw DataError(kDbErrorText, QStringLiteral("El archivo no está abierto."));
    QString result;
    {
        Query q(*this, QStringLiteral("PRAGMA quick_check(1)"));
        if (q.next())
            result = q.toText(0);
    }
    if (result != QLatin1String("ok")) {
        m_damaged = true;
        throw damagedError();
    }
}

void Connection::noteEngineState()
{
    if (m_db && m_depth > 0 && sqlite3_get_autocommit(m_db))
        m_ended = true;
}

DataError Connection::operationEndedError()
{
    return DataError(QStringLiteral("La operación se ha detenido por un error anterior y no se ha "
                                    "guardado nada de ella."),
                     QString(), SQLITE_ABORT);
}

void Connection::checkFault(const QString &sql)
{
    if (m_faultHook && m_faultHook(sql))
        throw DataError(kDbErrorText, QStringLiteral("Fallo provocado en: %1").arg(sql),
                        SQLITE_ERROR);
}

void Connection::execInternal(const char *sql)
{
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw errorFromDb(rc, QString::fromUtf8(sql));
}

int Connection::exec(const QString &sql, const QVariantList &args)
{
    Query q(*this, sql, args);
    return q.exec();
}

void Connection::execScript(const QString &sql)
{
    if (!m_db)
        throw DataError(kDbErrorText, QStringLiteral("El archivo no está abierto."));
    if (m_ended)
        throw operationEndedError();
    if (m_depth == 0)
        beforeWrite();
    if (m_damaged)
        throw damagedError();
    checkFault(sql);
    const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
    const std::optional<DataError> error =
        rc == SQLITE_OK ? std::nullopt : std::optional<DataError>(errorFromDb(rc, {}));
    // A script changes tables: what was prepared before is prepared again.
    forgetPreparedStatements();
    if (error)
        throw *error;
    checkTransactionState(sql);
}

QVariant Connection::scalar(const QString &sql, const QVariantList &args)
{
    Query q(*this, sql, args);
    return q.next() ? q.value(0) : QVariant();
}

qint64 Connection::lastInsertId() const
{
    return m_db ? sqlite3_last_insert_rowid(m_db) : 0;
}
int Connection::changes() const
{
    return m_db ? sqlite3_changes(m_db) : 0;
}

int Connection::userVersion()
{
    return int(scalar(QStringLiteral("PRAGMA user_version")).toLongLong());
}

void Connection::setUserVersion(int version)
{
    exec(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

bool Connection::tableExists(const QString &table)
{
    return scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name "
                                 "= ?1 COLLATE NOCASE"),
                  {table})
               .toLongLong() > 0;
}

QStringList Connection::tableColumns(const QString &table)
{
    QStringList out;
    Query q(*this, QStringLiteral("PRAGMA table_info(%1)").arg(quoteIdentifier(table)));
    while (q.next())
        out << q.toText(1);
    return out;
}

namespace
{

// Calls an export's progress from inside the statement: soon after it starts, then at most every
// kEveryMs.
class ExportWatch
{
public:
    static constexpr qint64 kEveryMs = 40;
    ExportWatch(sqlite3 *db, const QString &source, const QString &target,
                const Connection::ExportProgress &progress)
        : m_db(db), m_target(target), m_total(QFileInfo(source).size()), m_progress(progress)
    {
        if (!m_progress)
            return;
        sqlite3_progress_handler(m_db, 2000, &ExportWatch::check, this);
    }
    ~ExportWatch()
    {
        if (m_progress)
            sqlite3_progress_handler(m_db, 0, nullptr, nullptr);
    }
    ExportWatch(const ExportWatch &) = delete;
    ExportWatch &operator=(const ExportWatch &) = delete;
    bool stopped() const { return m_stopped; }

private:
    static int check(void *self)
    {
        auto *watch = static_cast<ExportWatch *>(self);
        if (watch->m_clock.isValid() && watch->m_clock.elapsed() < kEveryMs)
            return 0;
        watch->m_clock.start();
        const qint64 written = QFileInfo(watch->m_target).size();
        watch->m_stopped = !watch->m_progress(std::min(written, watch->m_total), watch->m_total);
        return watch->m_stopped ? 1 : 0;
    }
    sqlite3 *m_db;
    QString m_target;
    qint64 m_total;
    const Connection::ExportProgress &m_progress;
    QElapsedTimer m_clock;
    bool m_stopped = false;
};

} // namespace

void Connection::exportTo(const QString &targetPath, const QByteArray &newKey,
                          const ExportProgress &progress,
                          const std::optional<kv::WriteOptions> &replacing)
{
    if (!m_db)
        throw DataError(kDbErrorText, QStringLiteral("El archivo no está abierto."));
    if (!replacing && QFileInfo::exists(targetPath))
        throw DataError(QStringLiteral("Ya existe un archivo en «%1»; no se escribe encima.")
                            .arg(QDir::toNativeSeparators(targetPath)));
    const int version = userVersion();
    // The copy goes to the one writer's temporary, made empty beside the target (this
    // connection may not create files, and neither may what it attaches); the engine fills it
    // by its name and the writer puts it in place.
    kv::WholeFileWriter out(targetPath, replacing.value_or(kv::WriteOptions{}));
    if (!out.open())
        throw DataError(out.errorText(), out.errorDetail());
    const QString copy = out.temporaryPath();
    bool attached = false;
    try {
        {
            Query attach(*this, QStringLiteral("ATTACH DATABASE ?1 AS kvexport KEY ?2"));
            attach.bind(1, copy);
            // An empty text key makes a file without password; a NULL would reuse ours.
            attach.bind(2, newKey.isEmpty() ? QVariant(QStringLiteral("")) : QVariant(newKey));
            attach.exec();
            attached = true;
        }
        {
            ExportWatch watch(m_db, m_path, copy, progress);
            try {
                exec(QStringLiteral("SELECT sqlcipher_export('kvexport')"));
            } catch (const DataError &) {
                if (watch.stopped())
                    throw DataError(QStringLiteral("Se ha cancelado la copia del archivo."));
                throw;
            }
        }
        exec(QStringLiteral("PRAGMA kvexport.user_version = %1").arg(version));
        attached = false;
        execInternal("DETACH DATABASE kvexport");
    } catch (const DataError &e) {
        // The copy's own failure comes back from the export as the engine's text alone: a disk
        // that fills up is told in Spanish, with the engine's text as the detail.
        const int err = sqlite3_system_errno(m_db);
        const bool full = failureReason(m_db, e.code()) == SQLITE_FULL || err == ENOSPC ||
                          err == EDQUOT || err == EFBIG ||
                          QString::fromUtf8(sqlite3_errmsg(m_db))
                              .contains(QString::fromUtf8(sqlite3_errstr(SQLITE_FULL)));
        if (attached)
            sqlite3_exec(m_db, "DETACH DATABASE kvexport", nullptr, nullptr, nullptr);
        out.discard();
        if (full)
            throw DataError(QStringLiteral("No queda espacio en el disco para escribir la copia "
                                           "del archivo \"%1\". Libere espacio e inténtelo de "
                                           "nuevo; el archivo sigue como estaba.")
                                .arg(QDir::toNativeSeparators(m_path)),
                            e.detail(), SQLITE_FULL);
        // What the engine says stays in the detail: the message is the program's own.
        if (e.message() == kDbErrorText || e.message().isEmpty())
            throw DataError(QStringLiteral("No se ha podido escribir la copia del archivo "
                                           "\"%1\"; el archivo sigue como estaba.")
                                .arg(QDir::toNativeSeparators(m_path)),
                            e.detail().isEmpty() ? e.message() : e.detail(), e.code());
        throw;
    } catch (...) {
        if (attached)
            sqlite3_exec(m_db, "DETACH DATABASE kvexport", nullptr, nullptr, nullptr);
        out.discard();
        throw;
    }
    if (!out.commit())
        throw DataError(out.errorText(), out.errorDetail());
}

void Connection::addListener(ConnectionListener *l)
{
    if (std::find(m_listeners.begin(), m_listeners.end(), l) == m_listeners.end())
        m_listeners.push_back(l);
}

void Connection::removeListener(ConnectionListener *l)
{
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), l), m_listeners.end());
}

Connection::Level &Connection::level(int depth)
{
    if (int(m_levels.size()) < depth)
        m_levels.resize(std::size_t(depth));
    Level &l = m_levels[std::size_t(depth - 1)];
    if (!l.begin) {
        // Transaction statements bypass the fault hook; they are prepared once for each level.
        const QByteArray name = "kv" + QByteArray::number(depth);
        const auto prepare = [&](const QByteArray &sql) {
            sqlite3_stmt *st = nullptr;
            const int rc = sqlite3_prepare_v2(m_db, sql.constData(), -1, &st, nullptr);
            if (rc != SQLITE_OK) {
                sqlite3_finalize(st);
                throw errorFromDb(rc, QString::fromLatin1(sql));
            }
            return st;
        };
        Level made;
        try {
            made.begin = prepare("SAVEPOINT " + name);
            made.release = prepare("RELEASE " + name);
            made.rollbackTo = prepare("ROLLBACK TO " + name);
        } catch (...) {
            sqlite3_finalize(made.begin);
            sqlite3_finalize(made.release);
            throw;
        }
        l = made;
    }
    return l;
}

void Connection::stepLevel(sqlite3_stmt *st)
{
    const int rc = sqlite3_step(st);
    sqlite3_reset(st);
    if (rc != SQLITE_DONE)
        throw errorFromDb(rc, QString::fromUtf8(sqlite3_sql(st)));
}

void Connection::beginLevel()
{
    if (!m_db)
        throw DataError(kDbErrorText, QStringLiteral("El archivo no está abierto."));
    // The lock of the first write is taken outside any transaction, so that it stays.
    if (m_ended)
        throw operationEndedError();
    if (m_depth == 0)
        beforeWrite();
    if (m_damaged)
        throw damagedError();
    checkLevelFromEvent();
    stepLevel(level(m_depth + 1).begin);
    ++m_depth;
}

namespace
{
thread_local int t_eventDepth = 0;
Connection::NestedWriteReporter &nestedWriteReporter()
{
    static Connection::NestedWriteReporter r;
    return r;
}
} // namespace

Connection::LoopEventScope::LoopEventScope()
{
    ++t_eventDepth;
}

Connection::LoopEventScope::~LoopEventScope()
{
    --t_eventDepth;
}

Connection::NestedWriteReporter Connection::setNestedWriteReporter(NestedWriteReporter reporter)
{
    return std::exchange(nestedWriteReporter(), std::move(reporter));
}

void Connection::checkLevelFromEvent()
{
    if (m_depth == 0) {
        m_eventDepthAtBegin = t_eventDepth;
        return;
    }
    if (t_eventDepth > m_eventDepthAtBegin && nestedWriteReporter())
        nestedWriteReporter()(
            QStringLiteral("Se abre una escritura desde un evento dentro de la transacción de otra "
                           "operación (nivel %1) en %2")
                .arg(m_depth)
                .arg(m_path));
}

void Connection::releaseLevel()
{
    noteEngineState();
    if (m_ended)
        throw DataError(kDbErrorText,
                        QStringLiteral("La operación ya se había deshecho por un error anterior."));
    if (m_damaged)
        throw damagedError();
    stepLevel(level(m_depth).release);
    --m_depth;
    if (m_depth == 0 && !sqlite3_get_autocommit(m_db)) {
        // Something opened a transaction around ours: what was committed here would only be
        // stored when that one ends, and lost if it never does. Nothing is kept.
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        notifyRolledBack();
        throw DataError(kDbErrorText,
                        QStringLiteral("Los cambios no se han guardado: quedaba abierta una "
                                       "transacción ajena."));
    }
}

void Connection::rollbackLevel()
{
    noteEngineState();
    // A transaction the engine has already ended has nothing left to roll back: only the level
    // goes, and the operation stays refused until its outermost level has gone.
    if (m_db && !m_ended && m_depth > 0 && !sqlite3_get_autocommit(m_db)) {
        bool ok = false;
        try {
            Level &l = level(m_depth);
            stepLevel(l.rollbackTo);
            stepLevel(l.release);
            ok = true;
        } catch (const DataError &) {
        }
        if (!ok) {
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            if (m_depth > 1)
                m_ended = true;
        }
    }
    m_depth = std::max(0, m_depth - 1);
    if (m_depth == 0)
        m_ended = false;
    notifyRolledBack();
}

Query &Connection::statement(const char *sql)
{
    std::unique_ptr<Query> &q = m_kept[sql];
    if (!q)
        q = std::make_unique<Query>(*this, QString::fromUtf8(sql));
    else
        q->reset();
    return *q;
}

void Connection::notifyTableWritten(const QString &table, const ConnectionListener *writer)
{
    const auto listeners = m_listeners;
    for (ConnectionListener *l : listeners) {
        if (l == writer ||
            std::find(m_listeners.begin(), m_listeners.end(), l) == m_listeners.end())
            continue;
        l->tableWritten(table, writer);
    }
}

void Connection::notifyRolledBack()
{
    ++m_epoch;
    // Reading again must not trip a fault meant for the operation that just failed.
    FaultHook hook = std::move(m_faultHook);
    m_faultHook = nullptr;
    const auto listeners = m_listeners;
    for (ConnectionListener *l : listeners) {
        if (std::find(m_listeners.begin(), m_listeners.end(), l) == m_listeners.end())
            continue;
        try {
            l->connectionRolledBack();
        } catch (...) {
        }
    }
    m_faultHook = std::move(hook);
}

// ---------------------------------------------------------------------------------------------
// Transaction

Transaction::Transaction(Connection &conn) : m_conn(conn)
{
    m_conn.beginLevel();
    m_level = m_conn.m_depth;
}

Transaction::~Transaction()
{
    if (m_active) {
        try {
            rollback();
        } catch (...) {
        }
    }
}

void Transaction::commit()
{
    if (!m_active)
        return;
    if (m_conn.m_depth < m_level || m_conn.m_ended)
        throw DataError(kDbErrorText,
                        QStringLiteral("La operación ya se había deshecho por un error anterior."));
    if (m_conn.m_depth > m_level)
        throw DataError(kDbErrorText, QStringLiteral("Queda una operación interior sin terminar."));
    m_conn.releaseLevel();
    m_active = false;
}

void Transaction::rollback()
{
    if (!m_active)
        return;
    m_active = false;
    // An inner level left open is rolled back with this one.
    while (m_conn.m_depth > m_level)
        m_conn.rollbackLevel();
    if (m_conn.m_depth == m_level)
        m_conn.rollbackLevel();
}

} // namespace kv::data
