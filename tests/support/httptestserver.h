#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

class QTcpServer;
class QTcpSocket;

// A small HTTP/1.1 server on the loopback for tests of HTTP clients. Each path answers as set;
// any other path gets 404. Every answer closes its connection.
class HttpTestServer : public QObject
{
public:
    struct Route
    {
        int Status = 200;
        QByteArray Body;
        // False: no Content-Length header, the body ends with the connection.
        bool SendContentLength = true;
        // True: headers and the first half of the body are sent, then nothing more; the
        // connection stays open until the client gives up.
        bool Stall = false;
    };

    explicit HttpTestServer(QObject* parent = nullptr);
    ~HttpTestServer() override;

    // Listens on 127.0.0.1 on a free port.
    bool Listen();
    // "http://127.0.0.1:<port>"
    QString BaseUrl() const;

    void SetRoute(const QString& path, const Route& route);
    void SetRoute(const QString& path, int status, const QByteArray& body = {});
    // "GET /path", "HEAD /path", in the order they came.
    QStringList Requests() const { return m_requests; }

private:
    void serve(QTcpSocket* socket);

    QTcpServer* m_server = nullptr;
    QHash<QString, Route> m_routes;
    QStringList m_requests;
};
