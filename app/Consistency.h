#pragma once
// The consistency check of an association file's money: every due item's Pendiente is its
// Importe less its payment links, every member's Saldo is the member's payments less the
// member's due items, no payment is linked beyond its amount, no due item has less than nothing
// or more than its amount pending, no link or cash-book entry points at a payment or due item
// that is not there, every payment, due item, booking, subscription, enrolment and child belongs
// to a member that is there (and every material movement that names a member),
// every payment by a method that goes to the cash book has its entry there, no one-line text
// column (TEXT(n), but the addresses typed in a memo) holds a control character, and the
// engine's integrity check passes.
// For tests and benchmarks; it only reads.

#include <QStringList>

namespace kv::data
{
class Connection;
}

namespace kv
{

struct ConsistencyReport {
    QStringList problems; // one line per broken rule, naming the row
    bool ok() const { return problems.isEmpty(); }
};

ConsistencyReport CheckConsistency(kv::data::Connection &conn);

} // namespace kv
