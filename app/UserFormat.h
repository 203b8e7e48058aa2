#pragma once
// The formatter of the association's own formats (member code, descriptions of due items):
// "%s", "%d", "%.5d", "%m", "%1:s" and the like, in the style the users know. The format is the
// user's text and is never handed to printf; a format that does not fit its arguments raises
// UserFormatError.

#include "platform/core/Money.h"

#include <QString>
#include <initializer_list>
#include <stdexcept>
#include <variant>
#include <vector>

namespace kv
{

class UserFormatError : public std::runtime_error
{
public:
    explicit UserFormatError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// One argument: a whole number, a text or an amount of money.
class FormatArg
{
public:
    FormatArg(int v) : m_value(qint64(v)) {}
    FormatArg(qint64 v) : m_value(v) {}
    FormatArg(const QString &v) : m_value(v) {}
    FormatArg(const char *v) : m_value(QString::fromUtf8(v)) {}
    FormatArg(kv::Money v) : m_value(v) {}

    const std::variant<qint64, QString, kv::Money> &value() const { return m_value; }

private:
    std::variant<qint64, QString, kv::Money> m_value;
};

// Specifiers: "%" [index ":"] ["-"] [width] ["." precision] type, with type
//   d  whole number; the precision is the least number of digits, zero-filled
//   u  as d, for a number that is not negative
//   x  whole number in hexadecimal, upper case
//   s  text (a number or an amount is not accepted); the precision cuts it
//   m  amount of money in Spanish format, "1.234,50 €" (a whole number counts as units);
//      the precision is the number of decimals (2 by default)
//   n  as m without the currency symbol
//   %% a percent sign
// The width pads with blanks on the left ("-": on the right). An index (0-based) picks the
// argument; the next specifier without one takes the argument after it.
QString UserFormat(const QString &format, const std::vector<FormatArg> &args);

} // namespace kv
