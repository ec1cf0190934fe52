/*
 * Listens on a local socket and takes one short message from each connection, then reports it as a
 * signal and answers the sender. Accept gives every connection its own reader and time limit, so
 * senders do not disturb one another. Listen must succeed before anything arrives.
 */
#include "ui/qt/InstanceServer.h"

#include <QLocalSocket>
#include <QTimer>
#include <memory>

#include "platform/InstanceChannel.h"

namespace ostra::ui {

namespace {

// A sender that stalls halfway is dropped after this long.
constexpr int kMessageTimeoutMs = 5000;

QByteArray Answer() {
    const auto value = static_cast<uint32_t>(kMessageAnswer);
    QByteArray bytes;
    // The lowest byte goes first whatever the machine's own order: 0x01020304 is sent as 04 03 02
    // 01.
    for (int shift = 0; shift < 32; shift += 8) {
        bytes.append(static_cast<char>((value >> shift) & 0xFF));
    }
    return bytes;
}

}  // namespace

InstanceServer::InstanceServer(QObject* parent) : QObject(parent) {
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &InstanceServer::Accept);
}

bool InstanceServer::Listen(const QString& path, QString& error) {
    // A socket file left behind by a crashed run would make listen() fail on Unix.
    QLocalServer::removeServer(path);
    if (!server_.listen(path)) {
        error = server_.errorString();
        return false;
    }
    return true;
}

void InstanceServer::Accept() {
    // Several connections may wait behind one signal, so the queue is emptied.
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        // One message per connection; what follows an answered message is ignored.
        struct Connection {
            InstanceMessageReader Reader;
            bool Answered = false;
        };
        auto connection = std::make_shared<Connection>();
        auto* timeout = new QTimer(socket);
        timeout->setSingleShot(true);
        // The timer belongs to the socket and goes with it; an abort leads to disconnected and so
        // to deletion.
        connect(timeout, &QTimer::timeout, socket, &QLocalSocket::abort);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, connection, timeout] {
            const QByteArray bytes = socket->readAll();
            if (connection->Answered) {
                return;
            }
            const auto state =
                connection->Reader.Feed(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                        static_cast<std::size_t>(bytes.size()));
            if (state == InstanceMessageReader::State::kInvalid) {
                socket->abort();
                return;
            }
            // The message may come in pieces; the reader keeps what it has until the next bytes
            // arrive.
            if (state != InstanceMessageReader::State::kComplete) {
                return;
            }
            // Set before the signal, so bytes arriving while a handler runs are not taken for a
            // second message.
            connection->Answered = true;
            timeout->stop();
            // Like a window message, the sender gets its answer once the message has been
            // acted on.
            emit MessageReceived(connection->Reader.Kind(), connection->Reader.Text());
            socket->write(Answer());
            // Closes only after the waiting answer has been written.
            socket->disconnectFromServer();
        });
        timeout->start(kMessageTimeoutMs);
    }
}

}  // namespace ostra::ui
