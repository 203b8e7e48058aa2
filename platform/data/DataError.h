#pragma once
// The two ways a data operation stops: a failure with a Spanish message for the user, and a
// silent abort that cancels the operation without any message (a rule raises it after it has
// shown its own banner).

#include <QString>
#include <stdexcept>

namespace kv::data
{

// A rule or database failure. message() is the Spanish text shown to the user; detail() holds
// the database's own text when there is one.
class DataError : public std::runtime_error
{
public:
    explicit DataError(const QString &message, const QString &detail = {}, int code = 0)
        : std::runtime_error(message.toStdString()), m_message(message), m_detail(detail),
          m_code(code)
    {
    }
    const QString &message() const { return m_message; }
    const QString &detail() const { return m_detail; }
    // The SQLite result code, 0 for a rule failure.
    int code() const { return m_code; }

private:
    QString m_message;
    QString m_detail;
    int m_code;
};

// Cancels the operation in progress without a message.
class SilentAbort : public std::exception
{
public:
    const char *what() const noexcept override { return "operación cancelada"; }
};

} // namespace kv::data
