#pragma once
// Pieces shared by the money list screens (due items, payments, cash book): the payments dataset
// with its lookups as the payment list and the due-item list's "&Cobrar" use it, the footers
// that total money columns over the rows shown, and the step that marks a row as not exported.

#include "platform/core/Money.h"

#include <QStringList>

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

// Keeps under each named money column of the list the sum of the rows it shows.
void KeepMoneyFooters(TMyFrameTable *list, const QStringList &fields);

// The sum of a money field over the rows a dataset shows.
Money SumOf(const data::Dataset &ds, const QString &field);

// Exportado := False on the current row, saved; a refusal is told in the error banner.
void MarkRowUnexported(data::Dataset &ds);

} // namespace kv
