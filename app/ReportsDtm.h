#pragma once
// TdtmReports: the queries behind the association's printed lists. Each is registered as a
// report list (FrameMgr->RegisterReport) and printed by the report screen, whose template is
// "Reports/<query name>.rtm" in the common data folder. The queries are not opened here: the
// report screen opens them when it first produces its report and requeries them on refresh.

#include <QObject>
#include <QStringList>

namespace kv::data
{
class Connection;
class Dataset;
} // namespace kv::data
namespace kv::report
{
struct ReportLayout;
}

class TdtmReports : public QObject
{
    Q_OBJECT
public:
    explicit TdtmReports(kv::data::Connection &conn, QObject *parent = nullptr);

    // Members who owe money (negative balance), by first name and surname.
    kv::data::Dataset *qryAsociadosDeudores = nullptr;
    // Every enrolment with its activity, tariff and member, by activity.
    kv::data::Dataset *qryAsociadosActividad = nullptr;
    // Address labels of the members that have an address, by full name.
    kv::data::Dataset *qryEtiquetasAsociados = nullptr;
    // Due items summed per member, date and kind of origin, by date and surname; Tipo tells the
    // kind ("Cuota", "Actividad", "Material") and the three comparison columns stay hidden.
    kv::data::Dataset *qryVencimientosAsociados = nullptr;
    // Reservations of today and later, by date.
    kv::data::Dataset *qryReservasMaterial = nullptr;

    // SQL that gives the Spanish month and year of a date column ("enero 2026").
    static QString MonthYearSql(const QString &dateColumn);

    // The kind of origin of a due-item row from its comparison columns (-1 true, 0 or empty
    // false): the first that holds wins, empty when none does.
    static QString Tipo(const QVariant &esCuota, const QVariant &esActividad,
                        const QVariant &esMaterial);

    // The names of the five queries, in menu order.
    static QStringList QueryNames();
    // The layout shipped for a query's list (groups with their sums, labels in three columns);
    // the empty default layout for any other name.
    static kv::report::ReportLayout ShippedLayout(const QString &queryName);
    // Writes into folder the shipped templates that are not there yet (the user's own designs
    // are kept); false with *error when one cannot be written.
    static bool InstallTemplates(const QString &folder, QString *error);
};

// The global instance, created by the program's start-up after the data module.
extern TdtmReports *dtmReports;
