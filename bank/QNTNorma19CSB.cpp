/*
 * Builds and writes the fixed-width records of a norm 19 or norm 58 direct-debit file. Each record
 * is assembled field by field through put and its wrappers. escribe then adds FinLinea, holds the
 * record to 164 bytes, writes it to m_file and counts it for the whole file and for the ordering
 * party. The calls must run in this order: AbrirFichero, the two headers, one RegistroIndividual
 * per debit, then TotalGeneral, whose records read the counters and sums built up along the way.
 * compruebaDatos checks each record's data first, and ErrorGeneracion decides whether a problem
 * stops the file.
 */
#include "bank/QNTNorma19CSB.h"

#include "Comunes/MyApp.h"
#include "Comunes/QNTUtils.h"
#include "platform/core/HeldFiles.h"
#include "platform/core/OutputText.h"
#include "platform/core/WholeFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace
{

QByteArray blanks(int n)
{
    return QByteArray(n, ' ');
}

// Appends the field as PadField makes it: converted for bank records (a line break inside a
// value is one blank, every letter in its closest ASCII form), trimmed, upper case, padded with
// fill before the text (right) or after it, cut to its width. Every text of a record goes through
// here. A text the conversion leaves as it is (plain printable ASCII, most of a remittance) is
// written straight into the record, as PadField would write it.
void put(QByteArray &r, const QString &s, int w, bool right, char fill)
{
    // A width of zero or less appends no bytes at all.
    if (w <= 0)
        return;
    if (!kv::outputUnchanged(s, kv::OutputCharset::BankAscii)) {
        r += PadField(s, right ? QStringLiteral("I") : QStringLiteral("D"), w, fill);
        return;
    }
    const QChar *p = s.constData();
    // Only spaces are trimmed here, not other whitespace.
    qsizetype b = 0, e = s.size();
    while (b < e && p[b] == u' ')
        ++b;
    while (e > b && p[e - 1] == u' ')
        --e;
    // Text longer than the field loses its end in either alignment. Example: "  ab " in width 4,
    // right, fill '0' gives b=2, e=4, n=2, and the field becomes "00AB".
    const qsizetype n = std::min<qsizetype>(e - b, w);
    const qsizetype at = r.size();
    r.resize(at + w);
    char *const field = r.data() + at;
    // The whole field is filled first, so only the text's part is overwritten afterwards.
    std::memset(field, fill, std::size_t(w));
    char *out = field + (right ? w - n : 0);
    for (qsizetype i = 0; i < n; ++i) {
        // Each character is taken as one byte, as the check above let it through unchanged; only
        // a-z are raised.
        const char c = char(p[b + i].unicode());
        out[i] = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    }
}

// Field helpers named after their alignment and fill.
QByteArray right0(const QString &s, int w)
{
    QByteArray r;
    put(r, s, w, true, '0');
    return r;
}
QByteArray left0(const QString &s, int w)
{
    QByteArray r;
    put(r, s, w, false, '0');
    return r;
}
QByteArray leftBlank(const QString &s, int w)
{
    QByteArray r;
    put(r, s, w, false, ' ');
    return r;
}

// A date as six digits, six blanks when there is none.
QByteArray ddmmyy(const QDate &d)
{
    return leftBlank(d.isValid() ? d.toString(QStringLiteral("ddMMyy")) : QString(), 6);
}

// The largest count of cents (or pesetas) an amount field of ten digits holds.
constexpr qint64 kMaxUnits = 9999999999LL;

QString latin(const QByteArray &b)
{
    return QString::fromLatin1(b);
}

} // namespace

TQNTNorma19CSB::TQNTNorma19CSB() = default;
TQNTNorma19CSB::~TQNTNorma19CSB() = default;

// Euro and peseta files use different record codes, for example "51" or "01" for the presenter's
// header.
QByteArray TQNTNorma19CSB::codigoRegistro(const char *euros, const char *pesetas) const
{
    return Euros ? QByteArray(euros) : QByteArray(pesetas);
}

// Any other Norma yields no bytes, so each record using it comes out two bytes short and escribe
// reports it.
QByteArray TQNTNorma19CSB::codigoDato() const
{
    if (Norma == 19)
        return "80";
    if (Norma == 58)
        return "70";
    return {};
}

qint64 TQNTNorma19CSB::unidades(kv::Money amount) const
{
    // Euros: cents; pesetas: whole units. Both rounded half away from zero from the exact value.
    if (Euros)
        return amount.roundedCents();
    // Integer division truncates toward zero, so the magnitude is rounded and the sign put back:
    // -2.5 units becomes -3, not -2.
    const qint64 raw = amount.raw();
    const qint64 a = raw < 0 ? -raw : raw;
    const qint64 u = (a + kv::Money::kScale / 2) / kv::Money::kScale;
    return raw < 0 ? -u : u;
}

QByteArray TQNTNorma19CSB::importe(kv::Money amount) const
{
    return right0(QString::number(unidades(amount)), 10);
}

QByteArray TQNTNorma19CSB::referencia() const
{
    // The same twelve characters in every record of one debit.
    return left0(CodigoReferencia, 12);
}

void TQNTNorma19CSB::AbrirFichero()
{
    // Reopening closes any previous file first.
    if (m_file.isOpen())
        m_file.close();
    if (const QString why = kv::heldFileRefusal(NomFichero); !why.isEmpty())
        throw ECSB19Error(ErrEscritura, why);
    m_file.setFileName(NomFichero);
    // errno is cleared so that the value read after a failed open belongs to this open.
    errno = 0;
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        const int err = errno;
        throw ECSB19Error(ErrEscritura,
                          QStringLiteral("No se puede crear el fichero %1: %2 (%3)")
                              .arg(NomFichero, kv::writeFailureReason(err), m_file.errorString()));
    }
    // Reset so that a reused writer starts its counts and sums again.
    m_registros = m_domiciliaciones = 0;
    m_total = 0;
    m_registrosOrdenante = m_domiciliacionesOrdenante = 0;
    m_totalOrdenante = 0;
    // These clear the ordering party's and the debit's fields, so the caller sets them after this
    // call, not before.
    iniciaOrdenante();
    iniciaRegistro();
    // CR LF is used only when the caller left FinLinea empty; 162 data bytes plus these two make
    // the 164 escribe expects.
    if (FinLinea.isEmpty())
        FinLinea = "\r\n";
}

void TQNTNorma19CSB::CabeceraPresentador()
{
    compruebaDatos(1);
    // Cleaned in place, so the field keeps the cleaned form after this call.
    PresentadorNIF = latin(CleanCode(PresentadorNIF));
    // Widths 2+2+9+3+6+6+40+20+4+4+66 make the 162 data bytes.
    QByteArray r = codigoRegistro("51", "01") + codigoDato();
    r += right0(PresentadorNIF, 9) + right0(PresentadorSufijo, 3) + ddmmyy(FechaConfeccion);
    r += blanks(6) + leftBlank(PresentadorNombre, 40) + blanks(20);
    r += right0(EntidadReceptora, 4) + right0(OficinaReceptora, 4) + blanks(66);
    escribe(r, ErrPresentador);
}

void TQNTNorma19CSB::CabeceraOrdenante()
{
    compruebaDatos(2);
    OrdenanteNIF = latin(CleanCode(OrdenanteNIF));
    QByteArray r = codigoRegistro("53", "03") + codigoDato();
    r += right0(OrdenanteNIF, 9) + right0(OrdenanteSufijo, 3) + ddmmyy(FechaConfeccion);
    // For a Norma other than 19 or 58, the 6 bytes here and the 2 below are missing, and escribe
    // reports the short record.
    if (Norma == 19)
        r += ddmmyy(FechaCargo);
    else if (Norma == 58)
        r += blanks(6);
    r += leftBlank(OrdenanteNombre, 40);
    r += right0(EntidadOrdenante, 4) + right0(OficinaOrdenante, 4) + right0(DCOrdenante, 2) +
         right0(CuentaOrdenante, 10);
    r += blanks(8);
    if (Norma == 19)
        r += "01";
    else if (Norma == 58)
        r += "06";
    r += blanks(64);
    // Reset before escribe, so this header is the first record the ordering party's total counts.
    m_registrosOrdenante = 0;
    m_domiciliacionesOrdenante = 0;
    m_totalOrdenante = 0;
    escribe(r, ErrOrdenante);
}

void TQNTNorma19CSB::RegistroIndividual()
{
    compruebaDatos(3);
    const kv::Money amount = Euros ? ImporteEuros : ImportePesetas;
    const char *const code = Euros ? "56" : "06";
    const QByteArray amountText = QByteArray::number(unidades(amount));
    // Each record is built in place, field after field.
    QByteArray r;
    r.reserve(166);
    const auto account = [&] {
        put(r, EntidadDomiciliar, 4, true, '0');
        put(r, OficinaDomiciliar, 4, true, '0');
        put(r, DCDomiciliar, 2, true, '0');
        put(r, CuentaDomiciliar, 10, true, '0');
    };
    const auto amountAndReferences = [&] {
        put(r, QString::fromLatin1(amountText), 10, true, '0');
        put(r, CodigoDevolucion, 6, false, ' ');
        put(r, ReferenciaInterna, 10, false, ' ');
    };

    r += code;
    // Procedure one: 2+2+9+3+12+40+20+10+6+10+40+8 = 162 bytes.
    if (Procedimiento == prPrimero) {
        r += codigoDato();
        put(r, OrdenanteNIF, 9, true, '0');
        put(r, OrdenanteSufijo, 3, true, '0');
        put(r, CodigoReferencia, 12, false, '0');
        put(r, NombreTitular, 40, false, ' ');
        account();
        amountAndReferences();
        put(r, Conceptos[0], 40, false, ' ');
        if (Norma == 19)
            r.append(8, ' ');
        else if (Norma == 58)
            r += ddmmyy(FechaCargo) + blanks(2);
        escribe(r, ErrIndividual);
    } else {
        // Procedure two always uses data code "80" whatever the Norma, and pads the NIF with
        // blanks; its widths end in 17+31.
        r += "80";
        put(r, OrdenanteNIF, 9, true, ' ');
        put(r, OrdenanteSufijo, 3, true, '0');
        put(r, CodigoReferencia, 12, false, '0');
        put(r, NombreTitular, 40, false, ' ');
        account();
        amountAndReferences();
        put(r, ConceptoProc2, 17, false, ' ');
        r.append(31, ' ');
        escribe(r, ErrIndividualProc2);
    }
    // The counts and sums grow once per debit; escribe counts the records separately, one per
    // record written.
    ++m_domiciliaciones;
    ++m_domiciliacionesOrdenante;
    m_total += unidades(amount);
    m_totalOrdenante += unidades(amount);

    // The optional records: the same code, the identifier right-aligned among blanks.
    const auto optionalStart = [&](const char *data) {
        r.clear();
        r += code;
        r += data;
        put(r, OrdenanteNIF, 9, true, ' ');
        put(r, OrdenanteSufijo, 3, true, '0');
        put(r, CodigoReferencia, 12, false, '0');
    };
    if (Procedimiento == prPrimero) {
        // Conceptos[0] goes in the main record; entries 1..15 are grouped in threes into records
        // 81..85. A blank group is skipped: if only Conceptos[7..9] are filled (k=2), just record
        // 83 is written, with error number 203.
        for (int k = 0; k < 5; ++k) {
            const QString &a = Conceptos[1 + 3 * k];
            const QString &b = Conceptos[2 + 3 * k];
            const QString &c = Conceptos[3 + 3 * k];
            if (a.trimmed().isEmpty() && b.trimmed().isEmpty() && c.trimmed().isEmpty())
                continue;
            optionalStart(QByteArray::number(81 + k).constData());
            put(r, a, 40, false, ' ');
            put(r, b, 40, false, ' ');
            put(r, c, 40, false, ' ');
            r.append(14, ' ');
            escribe(r, ErrIndividual + 1 + k);
        }
    }
    const bool hasDomicile =
        !(DomicilioNombre.trimmed().isEmpty() && DomicilioDireccion.trimmed().isEmpty() &&
          DomicilioPlaza.trimmed().isEmpty() && DomicilioCP.trimmed().isEmpty());
    if (hasDomicile) {
        // Reported through ErrorGeneracion, which may throw before the domicile record is written.
        if (Procedimiento == prSegundo && DomicilioNombre.trimmed().isEmpty())
            ErrorGeneracion(ErrDomicilioSinNombre);
        optionalStart("86");
        put(r, DomicilioNombre, 40, false, ' ');
        put(r, DomicilioDireccion, 40, false, ' ');
        put(r, DomicilioPlaza, 35, false, ' ');
        put(r, DomicilioCP, 5, false, ' ');
        r.append(14, ' ');
        escribe(r, Procedimiento == prPrimero ? ErrDomicilio : ErrDomicilioProc2);
    }
    // Clears the debit's fields so the next debit starts empty.
    iniciaRegistro();
}

void TQNTNorma19CSB::TotalGeneral()
{
    // The ordering party's total: its records from its header to this one, both counted.
    QByteArray o = codigoRegistro("58", "08") + codigoDato();
    o += right0(OrdenanteNIF, 9) + right0(OrdenanteSufijo, 3) + blanks(72);
    o += right0(QString::number(m_totalOrdenante), 10) + blanks(6);
    o += right0(QString::number(m_domiciliacionesOrdenante), 10);
    // Example: a header, 3 debits and 3 concept records make 7 counted records, so 8 is written.
    o += right0(QString::number(m_registrosOrdenante + 1), 10) + blanks(38);
    escribe(o, ErrTotalOrdenante);

    PresentadorNIF = latin(CleanCode(PresentadorNIF));
    QByteArray r = codigoRegistro("59", "09") + codigoDato();
    r += right0(PresentadorNIF, 9) + right0(PresentadorSufijo, 3) + blanks(52);
    // The count of ordering parties is written as "0001".
    r += right0(QStringLiteral("1"), 4) + blanks(16);
    r += right0(QString::number(m_total), 10) + blanks(6);
    // The number of records counts this one too.
    r += right0(QString::number(m_domiciliaciones), 10) +
         right0(QString::number(m_registros + 1), 10);
    r += blanks(38);
    escribe(r, ErrTotalGeneral);
    errno = 0;
    // A failed flush is treated like a failed write: the file is closed and ErrEscritura thrown,
    // whatever Depura or EnCasoError say.
    if (!m_file.flush() || m_file.error() != QFileDevice::NoError) {
        const QString why = kv::writeFailureReason(m_file, errno);
        m_file.close();
        throw ECSB19Error(
            ErrEscritura,
            QStringLiteral("No se pudo escribir el fichero %1: %2").arg(NomFichero, why));
    }
    m_file.close();
}

void TQNTNorma19CSB::escribe(QByteArray record, int errorNumber)
{
    record += FinLinea;
    // The check includes FinLinea, so a line end of any length other than two makes every record
    // report.
    if (record.size() != 164)
        ErrorGeneracion(errorNumber);
    // If ErrorGeneracion returns, the record is still forced to 164 bytes. A long record loses its
    // tail, line end included. A short one gets blanks after its line end.
    record = record.left(164);
    if (record.size() < 164)
        record += QByteArray(164 - record.size(), ' ');
    errno = 0;
    // A short write always closes the file and throws ErrEscritura; neither Depura nor EnCasoError
    // can keep the file going.
    if (m_file.write(record) != record.size()) {
        const QString why = kv::writeFailureReason(m_file, errno);
        m_file.close();
        throw ECSB19Error(
            ErrEscritura,
            QStringLiteral("No se pudo escribir el fichero %1: %2").arg(NomFichero, why));
    }
    ++m_registros;
    ++m_registrosOrdenante;
}

void TQNTNorma19CSB::ErrorGeneracion(int numero)
{
    // Set first, so that EnCasoError can read the number. A handler takes precedence over Depura;
    // with neither, the file is closed and the error thrown.
    UltimoError = numero;
    if (EnCasoError) {
        EnCasoError(*this);
        return;
    }
    if (Depura)
        return;
    m_file.close();
    throw ECSB19Error(numero, QStringLiteral("Error en la generación del fichero %1").arg(numero));
}

void TQNTNorma19CSB::compruebaDatos(int tipo)
{
    std::vector<QString *> fields;
    if (tipo == 1)
        fields = {&PresentadorNIF, &PresentadorNombre, &EntidadReceptora, &OficinaReceptora};
    else if (tipo == 2)
        fields = {&OrdenanteNIF, &OrdenanteNombre, &EntidadOrdenante, &OficinaOrdenante,
                  &CuentaOrdenante};
    else
        fields = {&CodigoReferencia, &NombreTitular, &EntidadDomiciliar, &OficinaDomiciliar,
                  &CuentaDomiciliar};
    bool missing = false;
    for (QString *f : fields) {
        // Blank required fields become "<--". That marker then goes into the record, zero-padded
        // where the field is numeric. Missing data by itself shows a box, when AppObject exists,
        // but never calls ErrorGeneracion.
        if (f->trimmed().isEmpty()) {
            *f = QStringLiteral("<--");
            missing = true;
        }
    }
    if (missing && AppObject) {
        // The box lists every field, not only those checked for this tipo, joined by FinLinea.
        const QString eol = QString::fromLatin1(FinLinea);
        const QStringList lines = {
            QStringLiteral("Código Cli/Pro:     ") + CodigoReferencia,
            QStringLiteral("Nombre Titular:     ") + NombreTitular,
            QStringLiteral("Entidad Domiciliar: ") + EntidadDomiciliar,
            QStringLiteral("Oficina Domiciliar: ") + OficinaDomiciliar,
            QStringLiteral("Cuenta  Domiciliar: ") + CuentaDomiciliar,
            QStringLiteral("Presentador:        ") + PresentadorNIF,
            QStringLiteral("Nombre Cliente Pres:") + PresentadorNombre,
            QStringLiteral("Entidad Receptora P:") + EntidadReceptora,
            QStringLiteral("Oficina Receptora P:") + OficinaReceptora,
            QStringLiteral("Ordenante:          ") + OrdenanteNIF,
            QStringLiteral("Nombre Cliente Ord.:") + OrdenanteNombre,
            QStringLiteral("Entidad Ordenante:  ") + EntidadOrdenante,
            QStringLiteral("Oficina Ordenante:  ") + OficinaOrdenante,
            QStringLiteral("Cuenta Ordenante:   ") + CuentaOrdenante,
        };
        AppObject->ShowErrorBox(QStringLiteral("Faltan datos al procesar el siguiente registro:"),
                                lines.join(eol));
    }
    if (tipo == 3) {
        // A debit must be a positive amount that fits the ten digits of its field.
        const kv::Money amount = Euros ? ImporteEuros : ImportePesetas;
        const qint64 u = unidades(amount);
        if (u == 0) {
            if (AppObject)
                AppObject->ShowErrorBox(QStringLiteral("¡¡¡ El importe no puede ser cero !!!"));
            ErrorGeneracion(ErrImporteCero);
        } else if (u < 0) {
            ErrorGeneracion(ErrImporteNegativo);
        } else if (u > kMaxUnits || m_total + u > kMaxUnits) {
            // The totals of the file carry the same ten digits as a single amount.
            ErrorGeneracion(ErrImporteExcesivo);
        }
    }
}

// OrdenanteSufijo is left as it was set.
void TQNTNorma19CSB::iniciaOrdenante()
{
    OrdenanteNIF.clear();
    OrdenanteNombre.clear();
    EntidadOrdenante.clear();
    OficinaOrdenante.clear();
    DCOrdenante.clear();
    CuentaOrdenante.clear();
}

// CodigoReferencia and ConceptoProc2 are not cleared and carry over to the next debit.
void TQNTNorma19CSB::iniciaRegistro()
{
    NombreTitular.clear();
    EntidadDomiciliar.clear();
    OficinaDomiciliar.clear();
    DCDomiciliar.clear();
    CuentaDomiciliar.clear();
    ImporteEuros = ImportePesetas = kv::Money();
    CodigoDevolucion.clear();
    ReferenciaInterna.clear();
    for (QString &c : Conceptos)
        c.clear();
    DomicilioNombre.clear();
    DomicilioDireccion.clear();
    DomicilioPlaza.clear();
    DomicilioCP.clear();
}
