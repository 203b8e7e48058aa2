#pragma once
// Small text, date and message-box routines shared by the framework and the program.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <exception>
#include <stdexcept>

// A failure whose message is the Spanish text for the user.
class EAppError : public std::runtime_error
{
public:
    explicit EAppError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// Stops an operation without any message: the error banner never shows it.
class EAbort : public std::exception
{
public:
    const char *what() const noexcept override { return "Operation aborted"; }
};
// The message of a silent abort; the error banner ignores exactly this text.
inline constexpr char kSilentAbortMessage[] = "Operation aborted";

// Icons of ShowMessageBox.
enum class TMsgIcon { None, Information, Warning, Error, Question };

// The application's modal message box. `buttons` is a combination of QMessageBox::StandardButton
// values (0 means "OK" alone); the result is the button pressed.
int ShowMessageBox(const QString &text, const QString &caption, int buttons = 0,
                   TMsgIcon icon = TMsgIcon::None);
// ShowMessageBox captioned "Error" with the error icon.
int ShowErrorMsg(const QString &text, int buttons = 0);

// The first `count` characters of s (all of s when shorter; empty for count <= 0).
QString StrLeft(const QString &s, int count);

// s with the accented vowels of either case (à á è é ì í ò ó ù ú û ü) made plain; ñ, ç and every
// other character unchanged.
QString RemoveAccents(const QString &s);

// The date as 'YYYY-MM-DD' text, the form the database stores; the time of day is dropped.
QString DateToSQL(const QDate &d);
QString DateToSQL(const QDateTime &dt);

// True when s holds an at sign and a full stop and is longer than 6 characters.
bool IsValidEmail(const QString &s);

// The file name of path without its folder, cut before its first '.'.
QString FileBaseName(const QString &path);
