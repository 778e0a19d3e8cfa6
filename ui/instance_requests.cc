/*
 * Lets a second start of the program hand a one-line request, over a local socket, to the instance
 * already running. The server side answers each line with "done" or "refused", according to the
 * handler, and then disconnects. SendInstanceRequest connects, writes the line, waits for the
 * answer line and accepts only an exact "done".
 */
#include "ui/instance_requests.h"

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <glog/logging.h>

namespace ui {
namespace {

// The longest request line the server reads; the client also uses it when reading the answer.
constexpr qint64 kRequestMax = 64;
constexpr char kDone[] = "done\n";
constexpr char kRefused[] = "refused\n";

}  // namespace

InstanceRequestServer::InstanceRequestServer() = default;

InstanceRequestServer::~InstanceRequestServer() = default;

bool InstanceRequestServer::Listen(const std::string& path, Handler handler, std::string* error) {
    if (!QCoreApplication::instance()) {
        *error = "no Qt application runs";
        return false;
    }
    const QString name = QString::fromStdString(path);
    // Clears any leftover server of this name, which would otherwise make listen fail.
    QLocalServer::removeServer(name);
    server_ = std::make_unique<QLocalServer>();
    // Restricts connections to the same user.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(name)) {
        *error = "cannot listen at " + path + ": " + server_->errorString().toStdString();
        server_.reset();
        return false;
    }
    QLocalServer* server = server_.get();
    QObject::connect(server, &QLocalServer::newConnection, server, [server, handler] {
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, handler] {
                // Waits for a complete line unless kRequestMax bytes are already buffered. A long
                // line without a newline is therefore still answered once that many bytes have
                // arrived.
                if (!socket->canReadLine() && socket->bytesAvailable() < kRequestMax) return;
                std::string request = socket->readLine(kRequestMax).trimmed().toStdString();
                bool done = handler(request);
                LOG(INFO) << "request from another start of the program: " << request
                          << (done ? " (done)" : " (refused)");
                socket->write(done ? kDone : kRefused);
                // One request per connection. The deleteLater connected above frees the socket
                // once it has disconnected.
                socket->disconnectFromServer();
            });
        }
    });
    return true;
}

bool SendInstanceRequest(const std::string& path, const std::string& request, std::chrono::milliseconds timeout,
                         std::string* error) {
    QLocalSocket socket;
    // Each of the waits below uses the whole timeout, so the total wait can be several times the
    // timeout.
    const int ms = static_cast<int>(timeout.count());
    socket.connectToServer(QString::fromStdString(path));
    if (!socket.waitForConnected(ms)) {
        *error = "no program listens at " + path + ": " + socket.errorString().toStdString();
        return false;
    }
    socket.write(QByteArray::fromStdString(request + "\n"));
    if (!socket.waitForBytesWritten(ms)) {
        *error = "cannot send the request: " + socket.errorString().toStdString();
        return false;
    }
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(ms)) {
            *error = "no answer from the running program: " + socket.errorString().toStdString();
            return false;
        }
    }
    // Anything other than the exact line "done", including "refused", counts as a refusal.
    if (socket.readLine(kRequestMax) != QByteArray(kDone)) {
        *error = "the running program refused the request";
        return false;
    }
    return true;
}

}  // namespace ui
