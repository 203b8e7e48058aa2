#pragma once
// Tdtm: the association data module. It opens an association file (upgrading its schema),
// holds the datasets over the association tables for as long as the file is open, computes the
// member's calculated fields, carries the rules of its data events, and performs the operations
// that move money across tables (due items, payments, links, cash book, member balance) each in
// one transaction.
//
// Usable without any window: create it, OpenFile, OpenTables, call the operations. Messages go
// through AppObject.
//
// Member balance (Asociados.Saldo) always equals the member's payments less the member's due
// items: CreateDueItem lowers it by the due item's amount, PayDueItem raises it by what it
// collects, DeleteDueItem and DeletePayment undo their side, ApplyMemberCredit leaves it alone.
// A screen that appends a due item itself (activity enrolment, agenda) lowers Saldo by its
// amount; a screen that enters a payment raises it by the payment's amount.
//
// "Not charged" in AsociadoAct.IdVencimiento and Reservas.IdVencimiento is 0; an empty value
// reads as 0 too (use COALESCE(IdVencimiento, 0) = 0 in selections).

#include "Comunes/MyDatamodule.h"
#include "platform/core/Money.h"
#include "platform/data/DataError.h"

#include <QDate>
#include <QString>
#include <initializer_list>
#include <memory>
#include <vector>

namespace kv::data
{
class Dataset;
}

class Tdtm : public TMyDatamodule
{
    Q_OBJECT
public:
    explicit Tdtm(QObject *parent = nullptr);
    ~Tdtm() override;

    // Opens the association file at path: the base opening with the password prompt, then the
    // schema upgrade and the version check. The tables are opened by OpenTables afterwards.
    bool OpenFile(const QString &path);
    void Close() override;
    // Writes the running program's version into Version.Programa (done on opening and before
    // the file is closed).
    void StoreProgramVersion();

    // Datasets over the association tables, in the order the module holds them (owned by the
    // module; open while a file is open after OpenTables).
    kv::data::Dataset *tblConfig = nullptr;
    kv::data::Dataset *tblVersion = nullptr;
    kv::data::Dataset *tblTratamiento = nullptr;
    kv::data::Dataset *tblNaturaleza = nullptr;
    kv::data::Dataset *tblOrigen = nullptr;
    kv::data::Dataset *tblFamilia = nullptr;
    kv::data::Dataset *tblTipo = nullptr;
    kv::data::Dataset *tblTipoAct = nullptr;
    kv::data::Dataset *tblAccion = nullptr;
    kv::data::Dataset *tblPeriodicidad = nullptr;
    kv::data::Dataset *tblAsociado =
        nullptr; // ordered by Apellidos; ApeNom, NombreCompleto, Subcuenta
    kv::data::Dataset *tblFormaPago = nullptr; // the cash method (1) cannot be deleted
    kv::data::Dataset *tblVencimiento = nullptr;
    kv::data::Dataset *tblCobro = nullptr;       // master of tblCobrosVencs
    kv::data::Dataset *tblCobrosVencs = nullptr; // links of the current payment
    kv::data::Dataset *tblHistorico = nullptr;   // new rows get the current date and time
    kv::data::Dataset *tblVencEstado = nullptr;
    kv::data::Dataset *tblCaja = nullptr;
    kv::data::Dataset *tblMaterial = nullptr; // ordered by Nombre
    kv::data::Dataset *tblCargo = nullptr;

    // --- Money operations -------------------------------------------------------------------
    // Each runs in its own transaction level (a savepoint inside the caller's transaction) and
    // leaves the file as it was when it fails.

    // Makes a due item for the member, applies the member's credit, lowers the balance and
    // writes the history line. Returns the new IdVencimiento (tblVencimiento is then positioned
    // on it), or 0 when none was made.
    int CreateDueItem(int IdAsociado, const QString &Descripcion, int IdMaterial, int IdActividad,
                      int IdCuota, kv::Money Importe, const QDate &Fecha);
    // Links the current due item of tblVencimiento to the first of the current member's
    // (tblAsociado) payments that is not fully linked, as far as its rest reaches.
    bool ApplyMemberCredit();
    // Records a payment of what is pending on the due item, links it, marks the due item paid,
    // raises the member's balance by the amount, and enters it in the cash book when its
    // payment method goes there. A due item whose member does not exist is not collected.
    bool PayDueItem(int IdVencimiento);
    // Deletes a due item without payment links, gives its amount back to the member's balance
    // and frees the enrolment or reservation it charged.
    bool DeleteDueItem(int IdVencimiento);
    // Deletes a payment and its links (the due items become pending again, or returned), its
    // cash-book entry, and lowers the member's balance by its amount.
    bool DeletePayment(int IdCobro, bool Returned);
    // "Devolver": returns a due item. One with a payment undoes the first payment that covers
    // it (DeletePayment, returned: every due item of that payment shows its amount pending
    // again, returned); one without is marked returned and keeps what is pending. The list's
    // command and the import of the bank's returns both go through here. IdCobro names the
    // payment to undo instead (the bank's return undoes the collection the remittance made, not
    // an earlier partial payment); 0 undoes none. False when nothing changed (why in *error).
    static constexpr int kFirstPayment = -1;
    bool ReturnDueItem(int IdVencimiento, QString *error = nullptr, int IdCobro = kFirstPayment);
    // Why the last money operation that answered false failed: the Spanish message of the
    // database's error (disk full, damaged file…) with the engine's text as its detail, or the
    // rule that stopped it.
    const kv::data::DataError &LastFailure() const { return m_lastFailure; }
    // The one error box of a failed money operation: what could not be done and why in the main
    // line ("No se ha podido devolver el vencimiento: no queda espacio…"), the engine's text in
    // the details.
    void ShowMoneyFailure(const QString &what) const;
    // Enters a payment (0: the current row of tblCobro) in the cash book when its method goes
    // there, with one detail line per due item it pays. No transaction of its own. A payment in
    // cash whose member does not exist raises DataError: nothing is entered for nobody.
    void AddPaymentToCashBook(int IdCobro);
    // Appends a history line (IdAsociado 0: none). No transaction of its own.
    void AddHistory(const QString &Accion, int IdAsociado, kv::Money Importe);

    // --- Member code, sub-account and name ----------------------------------------------------
    // The next automatic member code (FmtCodAso with UltCodAso + 1), empty when automatic
    // numbering is off or the format is wrong (told in the error banner).
    QString NextMemberCode();
    // Consumes the code of a new member: called inside the transaction that writes the member,
    // so that the member and the counter land together (raises DataError).
    void CommitMemberCode();
    // Reads the counter again once the member's transaction is over.
    void MemberCodeCommitted();
    // The accounting sub-account of the member on which ds is positioned, or "No válida".
    QString GetMemberSubaccount(const kv::data::Dataset &ds);
    // The member's display name by the FormatoAsociado of Config.
    QString FormatMemberName(const kv::data::Dataset &ds);

    // --- Daily maintenance ----------------------------------------------------------------------
    // Delete history lines (reservations) older than the option "MesesHistorico"
    // ("MesesReservas") in months; 0 or less keeps everything.
    void PurgeHistory();
    void PurgeReservations();
    // Charges the past reservations of rented material that have no due item yet; returns how
    // many due items were made. A wrong CargoMaterial format raises kv::UserFormatError.
    int GenerateReservationDueItems();

    // The texts of the Config formats, applied through the association's own formatter
    // (raise kv::UserFormatError when the format does not fit).
    QString FeeDescription(const QString &cuota);
    QString ActivityDescription(const QString &actividad, const QString &tarifa);
    QString MaterialDescription(const QString &material);

    // What the last successful CreateDueItem made (also readable on tblVencimiento).
    struct DueItemResult {
        int IdVencimiento = 0;
        kv::Money Importe;
        kv::Money Pendiente;
    };
    const DueItemResult &LastDueItem() const { return m_lastDueItem; }

    // The member display name and sub-account from their parts, by the Config row's settings.
    QString MemberName(const QString &nombre, const QString &apellidos, const QString &codigo,
                       const QString &empresa) const;
    QString MemberSubaccount(bool manual, const QString &subcta, const QString &codigo) const;

protected:
    // Every opening of a file (opened, new, or replaced by a change of password): the schema
    // upgrade and the version check, the missing indexes, the settings, the files a crash left
    // half placed.
    bool FinishOpening() override;

private:
    struct ConfigCache {
        QString FormatoAsociado;
        QString SubctaAso;
        int DigitosSubcta = 0;
    };
    struct Member {
        int id = 0;
        int idFormaPago = 0;
        kv::Money saldo;
        QString nombre, apellidos, codigo, empresa;
    };
    QString apeNom(const Member &m) const;

    void setupDatasets();
    void setupRules();
    bool upgradeAndCheck();
    void ensureIndexes();
    void stampProgramVersion();
    // Completes the files a crash left between their commit and their place (tells the user).
    void completePendingFiles();
    void loadConfig();
    // A prepared statement of this module, reset and ready for new bindings.
    kv::data::Query &stmt(const char *sql);
    bool readMember(int id, Member &m, bool withNames = true);
    // The member's display name, empty when it cannot be read.
    QString memberNameById(int id);
    // The first of the member's payments not fully linked: its id and what is left of it.
    bool findCreditPayment(int idAsociado, int &idCobro, kv::Money &rest);
    void appendDueItem(int idAsociado, const QString &descripcion, int idMaterial, int idActividad,
                       int idCuota, int idFormaPago, kv::Money importe, kv::Money pendiente,
                       const QDate &fecha, int &newId);
    void addHistoryRow(const QString &accion, int idAsociado, kv::Money importe);
    // DeletePayment's work inside the caller's transaction; false when there is no such
    // payment. Throws DataError.
    bool deletePayment(int IdCobro, bool Returned);
    // Marks the module's datasets over the changed tables for requery.
    void afterChange(std::initializer_list<kv::data::Dataset *> datasets);

    std::vector<std::unique_ptr<kv::data::Dataset>> m_owned;
    ConfigCache m_cfg;
    DueItemResult m_lastDueItem;
    kv::data::DataError m_lastFailure{QString()};
    // Notes why an operation failed (see LastFailure) and answers false.
    bool failed(const kv::data::DataError &e);
    bool failed(const QString &reason);
};

// The one association data module of the program (set by its creator).
extern Tdtm *dtm;
