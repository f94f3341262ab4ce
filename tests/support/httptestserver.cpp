/*
 * Answers HTTP requests from a table of prepared routes, driven by Qt signals, so the owning
 * thread's event loop must run. A new connection is wired to serve, which collects bytes until the
 * header block is complete, logs the request, looks up its path and writes the answer. Unless the
 * route stalls, the server then closes the connection.
 */
#include "support/httptestserver.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

QByteArray reasonOf(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

} // namespace

HttpTestServer::HttpTestServer(QObject* parent) : QObject(parent), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

HttpTestServer::~HttpTestServer() = default;

bool HttpTestServer::Listen()
{
    // Port 0 lets the system pick a free port, so BaseUrl is useful only after this succeeded.
    return m_server->listen(QHostAddress::LocalHost, 0);
}

QString HttpTestServer::BaseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server->serverPort());
}

void HttpTestServer::SetRoute(const QString& path, const Route& route)
{
    m_routes.insert(path, route);
}

void HttpTestServer::SetRoute(const QString& path, int status, const QByteArray& body)
{
    Route route;
    route.Status = status;
    route.Body = body;
    SetRoute(path, route);
}

void HttpTestServer::serve(QTcpSocket* socket)
{
    // Requests of the clients under test carry no body: the header block is the whole request.
    QByteArray buffer = socket->property("request").toByteArray() + socket->readAll();
    // A request may arrive in pieces. Until the blank line is there, the bytes wait in the
    // socket's own property, which keeps parallel connections apart.
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0) {
        socket->setProperty("request", buffer);
        return;
    }
    socket->setProperty("request", QByteArray());
    const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
    const QByteArray method = requestLine.value(0);
    // The target is matched whole, query included: "/a?x=1" does not find the route "/a".
    const QString path = QString::fromLatin1(requestLine.value(1));
    m_requests << QString::fromLatin1(method) + QLatin1Char(' ') + path;

    Route route;
    route.Status = 404;
    route.Body = "<html>Not Found</html>";
    if (auto it = m_routes.constFind(path); it != m_routes.constEnd())
        route = *it;

    QByteArray answer =
        "HTTP/1.1 " + QByteArray::number(route.Status) + ' ' + reasonOf(route.Status) + "\r\n";
    answer += "Content-Type: application/octet-stream\r\n";
    // A stalled answer states its length in any case, so the client knows that more is due: a body
    // of 10 bytes announces 10 and sends 5.
    if (route.SendContentLength || route.Stall)
        answer += "Content-Length: " + QByteArray::number(route.Body.size()) + "\r\n";
    answer += "Connection: close\r\n\r\n";
    // HEAD gets the same headers as GET, length included, but no body.
    if (method != "HEAD")
        answer += route.Stall ? route.Body.left(route.Body.size() / 2) : route.Body;
    socket->write(answer);
    // Qt sends the bytes still waiting to be written before it closes the socket.
    if (!route.Stall)
        socket->disconnectFromHost();
}
