#pragma once
// One program window per user for the files the desktop opens: a second start with a file hands
// the file to the window already running (which is raised and opens it as "Abrir" does) and ends.
// The two meet on a local socket in the user's runtime folder, named after the user's home, so
// two users (or two test homes) never reach each other's window.

#include <QObject>
#include <QStringList>

class QLocalServer;

class TSingleInstance : public QObject
{
    Q_OBJECT
public:
    // name: the socket's full path; SocketName() for the program.
    explicit TSingleInstance(const QString &name, QObject *parent = nullptr);
    ~TSingleInstance() override;

    // The program's socket: "kovaria-<hash of the home folder>" in the runtime folder.
    static QString SocketName();

    // Hands the arguments (files made absolute) to the running window; true when one took them.
    bool SendToRunning(const QStringList &arguments, int timeoutMs = 3000) const;
    // Starts answering later starts; a socket left by a program that ended without closing it is
    // replaced. False when it cannot listen (the program goes on without it).
    bool Listen();

signals:
    // Arguments another start handed over.
    void received(const QStringList &arguments);

private:
    QString m_name;
    QLocalServer *m_server = nullptr;
};
