#pragma once
// Pieces shared by the money list screens (due items, payments, cash book): the payments dataset
// with its lookups as the payment list and the due-item list's "&Cobrar" use it, the footers
// that total money columns over the rows shown, and the step that marks a row as not exported.

#include "platform/core/Money.h"

#include <QObject>
#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

class TMyFrameTable;
class Tdtm;
namespace kv::data
{
class Connection;
class Dataset;
} // namespace kv::data

namespace kv
{

// A dataset over Cobros with the lookups Asociado (the member's display name) and FormaPago,
// its keys hidden, in the grid's order: Fecha, Asociado, Importe, FormaPago, Exportado
// ("Contabilizado"). Not opened.
data::Dataset *NewPaymentsDataset(data::Connection &conn, Tdtm &dm);

// The totals of a list's footers: sums of money columns over the rows the list shows (a sum
// may take columns away, as a balance does), worked out together in one pass over the file the
// first time one is asked for after the rows changed.
class FooterSums : public QObject
{
    Q_OBJECT
public:
    FooterSums(data::Dataset *ds, QObject *parent);
    // A sum of the columns in plus less those in minus; returns its number.
    int add(const QStringList &plus, const QStringList &minus = {});
    Money value(int sum);

private:
    void recompute();
    data::Dataset *m_ds;
    std::vector<std::pair<QStringList, QStringList>> m_sums;
    std::vector<Money> m_values;
    bool m_dirty = true;
};

// Keeps under each named money column of the list the sum of the rows it shows; the sums are
// the returned object's first ones, in the order of fields.
FooterSums *KeepMoneyFooters(TMyFrameTable *list, const QStringList &fields);

// The sum over the rows a dataset shows of the money fields in plus less those in minus (an
// empty value counts as 0); worked out in the file for a table.
// The SQL of a sum of amounts that never stops on an overflow: a sum out of range is the
// out-of-range amount (shown "Suma fuera de límites"), never an error or a wrapped figure.
QString CheckedSumSql(const QString &expression);
Money SumOf(const data::Dataset &ds, const QStringList &plus, const QStringList &minus = {});
Money SumOf(const data::Dataset &ds, const QString &field);

// The yes/no column of the list shows the program's image of that name when set ("receipt": a
// receipt sent to the bank; "exported": in the accounting files) and nothing otherwise.
void ShowFlagImage(TMyFrameTable *list, const QString &field, const QString &image);

// Exportado := False on the rows marked in the list (the current row when none is marked), all
// at once in the file, with the wait window's "Cancelar" leaving every row as it was.
void MarkSelectedUnexported(TMyFrameTable *list);

} // namespace kv
