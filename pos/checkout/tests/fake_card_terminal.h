#pragma once
// A card terminal for tests: raw TCP on 127.0.0.1 (an ephemeral port, never another address). It reads one
// request line, records it and answers by the scenario it was given.

#include <QByteArray>
#include <QObject>
#include <QTcpServer>

#include <string>
#include <vector>

namespace tesvar::testing {

class FakeCardTerminal : public QObject {
    Q_OBJECT
public:
    enum class Scenario {
        approved,        // {"approved":true,"responseCode":"00","authCode":"A1","rrn":"R1","maskedPan":"****1234"}
        declined51,      // code 51 with a message
        chunked,         // the approval in three writes, the line feed in the last
        crlf,            // the approval ending in CR LF
        blankFirst,      // a blank line, then the approval, then a second line
        array,           // [1,2]
        garbage,         // hello
        lineWithoutLf,   // a whole JSON line without its line feed, then the close
        closeAtOnce,     // the request read, then the close without a byte
        silent,          // no answer at all
    };

    explicit FakeCardTerminal(Scenario scenario, QObject* parent = nullptr);
    quint16 port() const { return server_.serverPort(); }
    void setScenario(Scenario s) { scenario_ = s; }
    // Every request line received, without its line feed.
    const std::vector<std::string>& requests() const { return requests_; }
    int connections() const { return connections_; }

    // A port of 127.0.0.1 where nothing listens.
    static quint16 closedPort();

private:
    void answer(class QTcpSocket* socket);
    QTcpServer server_;
    Scenario scenario_;
    std::vector<std::string> requests_;
    int connections_ = 0;
};

}  // namespace tesvar::testing
