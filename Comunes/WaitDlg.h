#pragma once
// TWaitDlg: the wait window with title, description, maximum and step.
// Placeholder API; the foundation work completes it.

#include <QString>

class TWaitDlg {
public:
    void Start(const QString &title, const QString &desc);
    void SetDesc(const QString &desc);
    void SetMax(int max);
    void Step();
    void Stop();
};
