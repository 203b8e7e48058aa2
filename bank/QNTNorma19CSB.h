#pragma once
// TQNTNorma19CSB: writes a direct-debit remittance file of the Spanish banks' norm 19 (Cuaderno
// 19), with the variant of norm 58. It knows nothing of the association: the caller fills the
// public fields and calls one operation per record, in the order of the file:
//
//   AbrirFichero; CabeceraPresentador; CabeceraOrdenante; RegistroIndividual...; TotalGeneral
//
// Every record is 162 bytes of data followed by FinLinea (CR LF), written as bytes: letters in
// upper case, "Ñ" as the byte A5, no accents, amounts in euro cents (or whole pesetas).

#include "platform/core/Money.h"

#include <QByteArray>
#include <QDate>
#include <QFile>
#include <QString>
#include <array>
#include <functional>
#include <stdexcept>

// A generation error that stops the file: "Error en la generación del fichero <n>", or a failed
// write. The file is closed; the caller removes it.
class ECSB19Error : public std::runtime_error
{
public:
    ECSB19Error(int number, const QString &message)
        : std::runtime_error(message.toStdString()), Numero(number), Mensaje(message)
    {
    }
    int Numero;
    QString Mensaje;
};

class TQNTNorma19CSB
{
public:
    enum TProcedimiento { prPrimero, prSegundo };

    // Error numbers of ErrorGeneracion.
    enum : int {
        ErrPresentador = 6,
        ErrOrdenante = 18,
        ErrImporteCero = 27,
        ErrImporteNegativo = 28,
        ErrImporteExcesivo = 29,
        ErrTotalOrdenante = 39,
        ErrTotalGeneral = 40,
        ErrEscritura = 50,
        ErrIndividual = 200, // 201..205: concept records 81..85, 206: domicile record
        ErrDomicilio = 206,
        ErrIndividualProc2 = 207,
        ErrDomicilioProc2 = 208,
        ErrDomicilioSinNombre = 210,
    };

    TQNTNorma19CSB();
    virtual ~TQNTNorma19CSB();
    TQNTNorma19CSB(const TQNTNorma19CSB &) = delete;
    TQNTNorma19CSB &operator=(const TQNTNorma19CSB &) = delete;

    // Properties.
    QString NomFichero;
    TProcedimiento Procedimiento = prPrimero;
    bool Euros = true;
    bool Depura = false;
    std::function<void(TQNTNorma19CSB &)> EnCasoError;

    // Fields.
    int Norma = 0; // 19 or 58
    QByteArray FinLinea;
    int UltimoError = 0;
    QString PresentadorNIF, PresentadorSufijo, PresentadorNombre;
    QString EntidadReceptora, OficinaReceptora;
    QString OrdenanteNIF, OrdenanteSufijo, OrdenanteNombre;
    QString EntidadOrdenante, OficinaOrdenante, DCOrdenante, CuentaOrdenante;
    QDate FechaCargo, FechaConfeccion;
    QString CodigoReferencia, NombreTitular;
    QString EntidadDomiciliar, OficinaDomiciliar, DCDomiciliar, CuentaDomiciliar;
    kv::Money ImporteEuros, ImportePesetas;
    QString CodigoDevolucion, ReferenciaInterna;
    std::array<QString, 16> Conceptos;
    QString ConceptoProc2;
    QString DomicilioNombre, DomicilioDireccion, DomicilioPlaza, DomicilioCP;

    // Creates NomFichero (truncating an existing file); throws ECSB19Error when it cannot.
    void AbrirFichero();
    void CabeceraPresentador();
    void CabeceraOrdenante();
    void RegistroIndividual();
    // Writes the ordering party's total and the general total, and closes the file.
    void TotalGeneral();

    // Counters, for the caller's summary.
    int Registros() const { return m_registros; }
    int Domiciliaciones() const { return m_domiciliaciones; }
    // Sum of the amounts written, in cents (or pesetas).
    qint64 TotalImporte() const { return m_total; }

protected:
    virtual void ErrorGeneracion(int numero);

private:
    QByteArray codigoRegistro(const char *euros, const char *pesetas) const;
    QByteArray codigoDato() const;
    QByteArray importe(kv::Money amount) const;
    qint64 unidades(kv::Money amount) const;
    void compruebaDatos(int tipo);
    void escribe(QByteArray record, int errorNumber);
    void iniciaOrdenante();
    void iniciaRegistro();
    QByteArray referencia() const;

    QFile m_file;
    int m_registros = 0;
    int m_domiciliaciones = 0;
    qint64 m_total = 0;
    int m_registrosOrdenante = 0;
    int m_domiciliacionesOrdenante = 0;
    qint64 m_totalOrdenante = 0;
};
