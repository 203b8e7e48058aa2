#include "Comunes/SingleInstance.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace
{

// Arguments that name files go over as absolute paths: the running window has its own folder.
QStringList absoluteArguments(const QStringList &arguments)
{
    QStringList out;
    for (const QString &a : arguments)
        out << (a.startsWith(QLatin1String("--")) ? a : QFileInfo(a).absoluteFilePath());
    return out;
}

} // namespace

TSingleInstance::TSingleInstance(const QString &name, QObject *parent)
    : QObject(parent), m_name(name)
{
}

TSingleInstance::~TSingleInstance() = default;

QString TSingleInstance::SocketName()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    const QByteArray home =
        QCryptographicHash::hash(QDir::homePath().toUtf8(), QCryptographicHash::Sha1).toHex();
    return folder + QStringLiteral("/kovaria-") + QString::fromLatin1(home.left(16));
}

bool TSingleInstance::SendToRunning(const QStringList &arguments, int timeoutMs) const
{
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    QByteArray message;
    QDataStream out(&message, QIODevice::WriteOnly);
    out << absoluteArguments(arguments);
    socket.write(message);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    // The running window answers once it has the arguments: only then may this start end.
    if (!socket.waitForReadyRead(timeoutMs))
        return false;
    return socket.readAll().startsWith("ok");
}

bool TSingleInstance::Listen()
{
    if (m_server)
        return true;
    // A window that answers keeps the socket: this one goes on without it.
    {
        QLocalSocket probe;
        probe.connectToServer(m_name);
        if (probe.waitForConnected(500))
            return false;
    }
    // Nobody answers: a socket left by a window that ended without closing it is taken over.
    auto *server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(m_name) &&
        (!QLocalServer::removeServer(m_name) || !server->listen(m_name))) {
        delete server;
        return false;
    }
    m_server = server;
    connect(server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *client = m_server->nextPendingConnection()) {
            connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
            connect(client, &QLocalSocket::readyRead, this, [this, client] {
                QDataStream in(client);
                in.startTransaction();
                QStringList arguments;
                in >> arguments;
                if (!in.commitTransaction())
                    return; // the rest is still on its way
                client->write("ok");
                client->flush();
                emit received(arguments);
            });
        }
    });
    return true;
}
