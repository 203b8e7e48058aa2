#pragma once
// TdlgEditorFilter: "Filtrar asociados", the choice of the members a letter goes to. Every change
// rewrites the WHERE line of the letters screen's member query (its ids as bound values) and
// requeries it; "Aceptar" is enabled only while some member is chosen. The last filter stays on
// the query after the dialog, also when it was cancelled.

#include "Comunes/Dialog.h"

#include <QStringList>
#include <QVariantList>

class QCheckBox;
class QComboBox;
class QLabel;
class Tdtm;
namespace kv::data
{
class Dataset;
}

// The member query of the letters screen: its SQL in lines (SELECT, FROM, optional WHERE, ORDER
// BY) and the values bound to the WHERE line.
struct TMemberQuery {
    QStringList SQL;
    QVariantList Params;
    kv::data::Dataset *Dataset = nullptr;
    // Sets the SQL and values on the dataset and opens it again.
    void Requery();
};

class TdlgEditorFilter : public TfrmDialog
{
    Q_OBJECT
public:
    TdlgEditorFilter(QWidget *owner, TMemberQuery *query, Tdtm *dm);

    // Rebuilds the WHERE line from the choices and requeries.
    void cmbFormaPagoChange();
    // The WHERE line of the choices (empty for none) and the values it binds.
    QString BuildWhere(QVariantList &params) const;

    QComboBox *cmbFormaPago = nullptr, *cmbTipo = nullptr, *cmbOrigen = nullptr,
              *cmbFamilia = nullptr, *cmbNaturaleza = nullptr;
    QLabel *lblTotal = nullptr;
    QCheckBox *chkOnlyDir = nullptr, *chkEmail = nullptr;
    TMemberQuery *Query;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QComboBox *AddList(const QString &name, const QString &label, const QString &first,
                       kv::data::Dataset *table, const QString &idField, int row, int col);
    void AddComboCondition(const QComboBox *list, QString &where, QVariantList &params) const;
    void ApplyFilter();
};
