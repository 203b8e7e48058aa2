#pragma once
// The operations of the kill trials that run through the program's own screens, on a screen
// manager laid out as the main window lays it out:
//   - payment: "&Cobros", a new payment of ChoosePayment's member, its two due items linked with
//     ">", paid in cash, then "Aceptar";
//   - subscribe: "Cuotas", the fee with most members not subscribed, "Añadir todos los
//     asociados" (starting on the date offered), then "Aceptar" (or "Cerrar" when the fee itself
//     was not changed).
// step is called at the named moment "abierto": the payment open with its links, just before
// "Aceptar"; the fee screen open, just before "Añadir todos los asociados".

#include <QString>

#include <functional>
#include <vector>

class Tdtm;
namespace kv::data
{
class Connection;
}

namespace kv::killtrial
{

using StepFn = std::function<void(const char *step)>;

// What the payment is made of, chosen from the file before the screen opens: the first member
// with two pending due items, the first payment method in cash, and that member's two earliest
// pending due items (by date, then by key), linked in that order.
struct PaymentInputs {
    int member = 0;
    int cash = 0;
    std::vector<qint64> dueItems;
};
PaymentInputs ChoosePayment(data::Connection &c);
// The fee "Añadir todos los asociados" runs on: the one with most members not subscribed.
int ChooseFee(data::Connection &c);

// False (with a message on stderr) when the screens did not do what was asked.
bool RunPaymentScreen(Tdtm &dm, const StepFn &step);
bool RunSubscribeScreen(Tdtm &dm, const StepFn &step);

} // namespace kv::killtrial
