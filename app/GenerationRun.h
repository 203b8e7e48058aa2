#pragma once
// What the generation runs share inside the program: the collection of the messages a run meets,
// the progress calls and the fee branch. Not for the screens: they call Generation.h.

#include "Comunes/MyApp.h"
#include "app/DtmFrm.h"
#include "app/Generation.h"
#include "platform/data/DataError.h"

#include <QSet>
#include <QString>

namespace kv::detail
{

inline QString errorText(const kv::data::DataError &e)
{
    return e.detail().isEmpty() ? e.message() : e.detail();
}

// Collects what the data module would show in modal error boxes while a run works; other
// prompts go where they went before.
class CollectingPrompts : public IUserPrompts
{
public:
    explicit CollectingPrompts(GenerationResult &r) : m_result(r)
    {
        m_previous = AppObject->SetPrompts(this);
    }
    ~CollectingPrompts() override { AppObject->SetPrompts(m_previous); }
    CollectingPrompts(const CollectingPrompts &) = delete;
    CollectingPrompts &operator=(const CollectingPrompts &) = delete;

    void errorBox(const QString &text, const QString &detail) override
    {
        add(detail.isEmpty() ? text : text + QStringLiteral(": ") + detail);
    }
    void info(const QString &caption, const QString &text, const QString &detail) override
    {
        previous().info(caption, text, detail);
    }
    bool confirm(const QString &caption, const QString &text, const QString &detail) override
    {
        return previous().confirm(caption, text, detail);
    }
    bool askPassword(const QString &title, const QString &description, QString &pw) override
    {
        return previous().askPassword(title, description, pw);
    }
    bool askDate(const QString &caption, const QString &title, QDate &date,
                 const QString &description) override
    {
        return previous().askDate(caption, title, date, description);
    }

    // Each text once, in the order met.
    void add(const QString &line)
    {
        if (!m_seen.contains(line)) {
            m_seen.insert(line);
            m_result.errors << line;
        }
    }

private:
    IUserPrompts &previous()
    {
        // The default prompts when nobody else had replaced them.
        if (m_previous)
            return *m_previous;
        AppObject->SetPrompts(nullptr);
        IUserPrompts &p = AppObject->Prompts();
        AppObject->SetPrompts(this);
        return p;
    }

    GenerationResult &m_result;
    IUserPrompts *m_previous = nullptr;
    QSet<QString> m_seen;
};

// Once the engine has ended the run's transaction (a full disk), nothing more of the run can be
// stored: the run stops here instead of meeting the same refusal at every member. In a handler,
// the error being handled goes on (it says why); elsewhere the run's refusal.
inline void stopIfEnded(Tdtm &dm, bool handling = false)
{
    if (!dm.Connection().transactionEnded())
        return;
    if (handling)
        throw;
    throw kv::data::Connection::operationEndedError();
}

// Counts the due item Tdtm::CreateDueItem has just made.
inline void addMade(GenerationResult &r, Tdtm &dm)
{
    ++r.count;
    r.importe += dm.LastDueItem().Importe;
    r.pendiente += dm.LastDueItem().Pendiente;
}

inline void setMax(const GenerationProgress &p, int max)
{
    if (p.setMax)
        p.setMax(max);
}
inline void step(const GenerationProgress &p)
{
    if (p.step)
        p.step();
}
inline void advance(const GenerationProgress &p, int rows)
{
    if (rows <= 0)
        return;
    if (p.advance)
        p.advance(rows);
    else if (p.step)
        for (int i = 0; i < rows; ++i)
            p.step();
}
inline void setText(const GenerationProgress &p, const QString &text)
{
    if (p.setText)
        p.setText(text);
}

// The fee branch for the charge date D: the subscriptions to the fees named in names (every fee
// when names is null; only fees that are not manual with nonManualOnly). Runs inside the
// caller's transaction and adds what it made to r.
void runFees(Tdtm &dm, const QDate &D, const QSet<QString> *names, bool nonManualOnly,
             FeeWriting writing, GenerationResult &r, CollectingPrompts &errors,
             const GenerationProgress &progress);

} // namespace kv::detail
