#pragma once
// The operations of the kill trials that run through the program's own screens, on a screen
// manager laid out as the main window lays it out:
//   - payment: "&Cobros", a new payment for the first member with two pending due items, both
//     linked with ">", paid in cash, then "Aceptar";
//   - subscribe: "Cuotas", the fee with most members not subscribed, "Añadir todos los
//     asociados" (starting on the date offered), then "Aceptar" (or "Cerrar" when the fee itself
//     was not changed).
// step is called at the named moment "abierto": the payment open with its links, just before
// "Aceptar"; the fee screen open, just before "Añadir todos los asociados".

#include <QString>

#include <functional>

class Tdtm;

namespace kv::killtrial
{

using StepFn = std::function<void(const char *step)>;

// False (with a message on stderr) when the screens did not do what was asked.
bool RunPaymentScreen(Tdtm &dm, const StepFn &step);
bool RunSubscribeScreen(Tdtm &dm, const StepFn &step);

} // namespace kv::killtrial
