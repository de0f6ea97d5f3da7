/*
 * Plays the card terminal's end of a TCP conversation inside the test's own event loop. The
 * constructor listens and accepts, each connection gathers bytes up to a line feed, and the
 * finished line is recorded before answer() writes the reply. The scenario is looked up when
 * answering, so setScenario() also changes replies on connections already open. Nothing moves
 * while the event loop stands still, so a waiting test has to keep it turning.
 */
#include "pos/checkout/tests/fake_card_terminal.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace tesvar::testing {

namespace {
const QByteArray kApproved = R"({"approved":true,"responseCode":"00","authCode":"A1","rrn":"R1","maskedPan":"****1234"})";
}

FakeCardTerminal::FakeCardTerminal(Scenario scenario, QObject* parent) : QObject(parent), scenario_(scenario) {
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            ++connections_;
            socket->setParent(this);
            auto buffer = std::make_shared<QByteArray>();
            // The buffer outlives a single read, so a request arriving in pieces is joined before
            // it is recorded.
            connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
                *buffer += socket->readAll();
                const auto lf = buffer->indexOf('\n');
                if (lf < 0) return;
                requests_.push_back(buffer->left(lf).toStdString());
                buffer->clear();
                answer(socket);
            });
        }
    });
}

quint16 FakeCardTerminal::closedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    // Read before close(): serverPort() gives 0 once the server no longer listens.
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

void FakeCardTerminal::answer(QTcpSocket* socket) {
    switch (scenario_) {
        case Scenario::approved: socket->write(kApproved + "\n"); break;
        case Scenario::declined51:
            socket->write(QByteArray(R"({"responseCode":"51","responseMessage":"رصيد غير كافٍ"})") + "\n");
            break;
        case Scenario::chunked: {
            // Each part goes out on its own turn of the event loop, after the previous one was written.
            const QList<QByteArray> parts{kApproved.left(10), kApproved.mid(10, 20), kApproved.mid(30) + "\n"};
            // Becomes null when the socket is destroyed, which ends the chain of delayed writes.
            QPointer<QTcpSocket> s(socket);
            auto send = std::make_shared<std::function<void(int)>>();
            *send = [s, parts, send](int i) {
                if (!s || i >= parts.size()) return;
                s->write(parts[i]);
                s->flush();
                QTimer::singleShot(0, s, [send, i] { (*send)(i + 1); });
            };
            (*send)(0);
            break;
        }
        case Scenario::crlf: socket->write(kApproved + "\r\n"); break;
        case Scenario::blankFirst:
            socket->write("\n  \n" + kApproved + "\n" + R"({"approved":false})" + "\n");
            break;
        case Scenario::array: socket->write("[1,2]\n"); break;
        case Scenario::garbage: socket->write("hello\n"); break;
        case Scenario::lineWithoutLf:
            socket->write(kApproved);
            // Closes only after the pending bytes are written, so the client still receives the
            // whole JSON.
            socket->disconnectFromHost();
            break;
        case Scenario::closeAtOnce: socket->disconnectFromHost(); break;
        case Scenario::silent: break;
    }
}

}  // namespace tesvar::testing
