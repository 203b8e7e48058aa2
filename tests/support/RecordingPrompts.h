/*
 * Stands in for the application's user prompts while a test runs: the constructor installs the
 * object on AppObject and keeps the prompts it replaces, and the destructor puts those back. Each
 * prompt call appends a Message to messages. The questions take their answers from the front of
 * their queues, which a test fills before the code under test asks.
 */
#pragma once
// Prompts for tests: records every modal message and answers from a script. Installed on
// AppObject for the lifetime of the object.

#include "Comunes/MyApp.h"

#include <QDate>
#include <QStringList>
#include <deque>

class RecordingPrompts : public IUserPrompts
{
public:
    // The previous prompts are kept so nested instances restore them in reverse order.
    RecordingPrompts() { m_previous = AppObject->SetPrompts(this); }
    ~RecordingPrompts() override { AppObject->SetPrompts(m_previous); }

    // For "date" the fields shift: the title goes into text and the description into detail.
    struct Message {
        QString kind; // "error", "info", "warning", "confirm", "password", "date"
        QString caption, text, detail;
    };
    std::vector<Message> messages;
    std::deque<bool> confirmAnswers; // default when empty: true
    std::deque<QString> passwords;   // empty queue: the prompt is cancelled
    std::deque<QDate> dates;         // empty queue: the prompt is cancelled

    void errorBox(const QString &text, const QString &detail) override
    {
        // The caption is always "Error", as errorBox gets none.
        messages.push_back({"error", "Error", text, detail});
    }
    void info(const QString &caption, const QString &text, const QString &detail) override
    {
        messages.push_back({"info", caption, text, detail});
    }
    void warning(const QString &caption, const QString &text, const QString &detail) override
    {
        messages.push_back({"warning", caption, text, detail});
    }
    // With confirmAnswers empty the answer is true; otherwise the front answer is used once and
    // removed.
    bool confirm(const QString &caption, const QString &text, const QString &detail) override
    {
        messages.push_back({"confirm", caption, text, detail});
        if (confirmAnswers.empty())
            return true;
        const bool a = confirmAnswers.front();
        confirmAnswers.pop_front();
        return a;
    }
    // An empty queue returns false and leaves password as it was, as a cancelled prompt.
    bool askPassword(const QString &title, const QString &description, QString &password) override
    {
        messages.push_back({"password", title, description, {}});
        if (passwords.empty())
            return false;
        password = passwords.front();
        passwords.pop_front();
        return true;
    }
    // Returns false with date untouched when no date is queued; otherwise it hands out the front
    // date and removes it.
    bool askDate(const QString &caption, const QString &title, QDate &date,
                 const QString &description) override
    {
        messages.push_back({"date", caption, title, description});
        if (dates.empty())
            return false;
        date = dates.front();
        dates.pop_front();
        return true;
    }
    // Counts messages whose kind matches exactly, e.g. count("confirm") after two confirms and one
    // error is 2.
    int count(const QString &kind) const
    {
        int n = 0;
        for (const auto &m : messages)
            n += m.kind == kind;
        return n;
    }

private:
    IUserPrompts *m_previous = nullptr;
};
