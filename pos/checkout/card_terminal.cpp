/*
 * Turns the ledger settings into a terminal and carries a charge through it to one
 * TerminalExchange. On the network path, sendTerminalSale starts a TerminalExchangeRun that lives
 * on the event loop, reports through its callback and deletes itself. On the mada path, the
 * channel is called directly and its outcome is translated before charge returns. Both paths set
 * requestSent by whether the terminal may have seen the request, and local failures carry the code
 * "NETWORK", which cardDeclineText relies on.
 */
#include "pos/checkout/card_terminal.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>

#include "accounting/common/amounts.h"
#include "core/format/utf8.h"
#include "core/format/outside_json.h"

namespace tesvar {

namespace {

// The fallback stands in for a missing key only; a key stored with empty text gives that empty
// text.
std::string settingText(const LedgerSettings& s, std::string_view key, std::string_view fallback = {}) {
    auto it = s.find(key);
    return it == s.end() ? std::string(fallback) : it->second;
}

// The fallback applies to a missing key only. A stored value other than "1" or "true" is false,
// even when the fallback is true.
bool settingFlag(const LedgerSettings& s, std::string_view key, bool fallback) {
    auto it = s.find(key);
    if (it == s.end()) return fallback;
    const std::string v = trimmed(it->second);
    return v == "1" || v == "true";
}

// Reads a whole number with an optional sign: "+90" gives 90, while "9.5", "90s" and a lone "-"
// give nothing.
std::optional<long long> integerText(const std::string& text) {
    const std::string t = trimmed(text);
    if (t.empty()) return std::nullopt;
    std::size_t at = 0;
    if (t[0] == '-' || t[0] == '+') at = 1;
    if (at == t.size()) return std::nullopt;
    for (std::size_t i = at; i < t.size(); ++i)
        if (t[i] < '0' || t[i] > '9') return std::nullopt;
    // Nine digits at most keep std::stoll within range, so it cannot throw. Leading zeros count as
    // digits too.
    if (t.size() - at > 9) return std::nullopt;
    return std::stoll(t);
}

// One exchange with a network terminal; deletes itself when it finishes.
class TerminalExchangeRun : public QObject {
public:
    // The client is copied, so the caller's may go away while the exchange runs. Signals are
    // connected here, before start, so that none is missed.
    TerminalExchangeRun(const CardTerminalClient& client, std::string request, std::function<void(TerminalExchange)> done,
                        QObject* context)
        : client_(client), request_(std::move(request)), done_(std::move(done)), context_(context) {
        socket_ = new QTcpSocket(this);
        connectTimer_.setSingleShot(true);
        replyTimer_.setSingleShot(true);
        connect(&connectTimer_, &QTimer::timeout, this, [this] {
            finishConnectFailure(QStringLiteral("انتهت مهلة الاتصال"));
        });
        connect(&replyTimer_, &QTimer::timeout, this, [this] {
            finish({networkFailureResult(std::string(kTerminalTimedOut)), true});
        });
        connect(socket_, &QTcpSocket::connected, this, [this] { onConnected(); });
        connect(socket_, &QTcpSocket::readyRead, this, [this] { onBytes(); });
        connect(socket_, &QTcpSocket::disconnected, this, [this] { onClosed(); });
        connect(socket_, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
            onError(error);
        });
        // The listener is gone, so the callback is dropped uncalled. finished_ is set before abort
        // because abort can emit disconnected at once, and onClosed must then do nothing.
        if (context) connect(context, &QObject::destroyed, this, [this] {
            done_ = nullptr;
            finished_ = true;
            socket_->abort();
            deleteLater();
        });
    }

    void start() {
        // The timer starts before connectToHost, so the host name lookup counts towards the
        // connect time-out as well.
        connectTimer_.start(client_.connectTimeout);
        socket_->connectToHost(QString::fromStdString(client_.host), static_cast<quint16>(client_.port));
    }

private:
    // The reply timer starts only once connected, so a slow connection takes nothing from the time
    // the customer has at the terminal. From here on, failures are reported with requestSent true.
    void onConnected() {
        connected_ = true;
        connectTimer_.stop();
        replyTimer_.start(client_.replyTimeout);
        const qint64 written = socket_->write(request_.data(), static_cast<qint64>(request_.size()));
        // Part of the request may already be on its way, so a short write still counts as sent.
        if (written != static_cast<qint64>(request_.size())) {
            finish({networkFailureResult("تعذّر إرسال الطلب: " + socket_->errorString().toStdString()), true});
            return;
        }
        socket_->flush();
    }

    // TCP may deliver the reply in pieces, so bytes gather until a line end arrives. With
    // {"approved": in one piece and true} plus the line end in the next, the first call just
    // stores and the second parses.
    void onBytes() {
        if (finished_) return;
        buffer_ += socket_->readAll();
        if (buffer_.contains('\n'))
            finish({parseTerminalReply(client_.protocol, std::string_view(buffer_.constData(), buffer_.size())), true});
    }

    void onClosed() {
        if (finished_) return;
        // The last bytes can arrive together with the close, so they are read before deciding
        // whether a whole reply line came.
        buffer_ += socket_->readAll();
        if (buffer_.contains('\n'))
            finish({parseTerminalReply(client_.protocol, std::string_view(buffer_.constData(), buffer_.size())), true});
        else
            finish({networkFailureResult(std::string(kTerminalClosedEarly)), true});
    }

    // An error before the connection means nothing was written, so the charge surely did not
    // happen. After it the outcome is open, and the exchange is reported as sent.
    void onError(QAbstractSocket::SocketError error) {
        if (finished_) return;
        if (!connected_) {
            finishConnectFailure(socket_->errorString());
            return;
        }
        // The terminal closing its end is the close, not an error: what it sent first still counts.
        if (error == QAbstractSocket::RemoteHostClosedError) {
            onClosed();
            return;
        }
        finish({networkFailureResult("خطأ في الاتصال: " + socket_->errorString().toStdString()), true});
    }

    // requestSent is false because the request is written in onConnected, which has not run when
    // this is called.
    void finishConnectFailure(const QString& why) {
        finish({networkFailureResult("تعذّر الاتصال بجهاز الدفع على " + client_.host + ":" + std::to_string(client_.port) +
                                     " — " + why.toStdString()),
                false});
    }

    // The first outcome wins; the timers stop, the connection is dropped, later outcomes are ignored.
    void finish(TerminalExchange outcome) {
        if (finished_) return;
        finished_ = true;
        connectTimer_.stop();
        replyTimer_.stop();
        // The signals are cut before abort, which could otherwise emit disconnected and re-enter
        // this object.
        socket_->disconnect(this);
        socket_->abort();
        // The callback is moved out and called last, when the run is already closed, so it may
        // start another charge. deleteLater leaves the deletion to the event loop, so the object
        // is still there while the callback runs.
        auto done = std::move(done_);
        deleteLater();
        if (done) done(std::move(outcome));
    }

    CardTerminalClient client_;
    std::string request_;
    std::function<void(TerminalExchange)> done_;
    QPointer<QObject> context_;
    QTcpSocket* socket_ = nullptr;
    QTimer connectTimer_, replyTimer_;
    QByteArray buffer_;
    bool connected_ = false, finished_ = false;
};

// The unsigned char parameter matters: std::tolower is undefined for the negative values that
// UTF-8 bytes take in a signed char.
std::string lowerAscii(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// A string comes back without its JSON quotes, null as empty text, and other values as their JSON
// text, so the number 12 gives "12".
std::string jsonText(const nlohmann::ordered_json& v) {
    if (v.is_null()) return {};
    if (v.is_string()) return v.get<std::string>();
    return v.dump();
}

// The first non-empty value of the candidate names: names in order, then the maps A, M, J, then their members.
std::string firstValueByKeys(const std::vector<std::pair<std::string, std::string>>& a, const nlohmann::ordered_json& m,
                             const nlohmann::ordered_json& j, std::initializer_list<std::string_view> names) {
    // Keys are lowered but names are not, so the names must be passed in lower case. An empty
    // match does not end the search: with RRN empty in the answer map and "rrn" holding 123 in m,
    // the result is 123.
    for (std::string_view name : names) {
        for (const auto& [key, value] : a)
            if (lowerAscii(key) == name) {
                if (std::string t = trimmed(value); !t.empty()) return t;
            }
        for (const nlohmann::ordered_json* o : {&m, &j}) {
            for (auto it = o->begin(); it != o->end(); ++it)
                if (lowerAscii(it.key()) == name) {
                    if (std::string t = trimmed(jsonText(it.value())); !t.empty()) return t;
                }
        }
    }
    return {};
}

class NetworkCardTerminal : public CardTerminal {
public:
    NetworkCardTerminal(CardTerminalClient client, std::string currency, QObject* context)
        : client_(std::move(client)), currency_(std::move(currency)), context_(context) {}
    void charge(Halalas amount, std::function<void(TerminalExchange)> done) override {
        sendTerminalSale(client_, currency_, amount, std::move(done), context_.data());
    }

private:
    CardTerminalClient client_;
    std::string currency_;
    // Becomes null when the context is destroyed, so charge never hands on a dangling pointer.
    QPointer<QObject> context_;
};

// Runs the whole exchange inside charge, so the caller waits for the channel and gets its callback
// before charge returns.
class MadaCardTerminal : public CardTerminal {
public:
    MadaCardTerminal(std::shared_ptr<MadaChannel> channel, std::chrono::seconds timeout)
        : channel_(std::move(channel)), timeout_(timeout) {}
    void charge(Halalas amount, std::function<void(TerminalExchange)> done) override {
        done(chargeCardOnMadaApp(*channel_, timeout_, amount));
    }

private:
    std::shared_ptr<MadaChannel> channel_;
    std::chrono::seconds timeout_;
};

}  // namespace

CardTerminalResult networkFailureResult(std::string message) {
    CardTerminalResult r;
    r.code = "NETWORK";
    r.message = std::move(message);
    return r;
}

void sendTerminalSale(const CardTerminalClient& client, const std::string& currency, Halalas amount,
                      std::function<void(TerminalExchange)> done, QObject* context) {
    if (amount <= 0) {
        if (done) done({networkFailureResult(std::string(kTerminalAmountNotPositive)), false});
        return;
    }
    // No one else holds this pointer: the run deletes itself after its outcome or when the context
    // is destroyed. The thread needs a running event loop for either.
    auto* run = new TerminalExchangeRun(client, buildTerminalRequest(client.protocol, amount, currency), std::move(done),
                                        context);
    run->start();
}

CardTerminalResult parseMadaResult(const std::vector<std::pair<std::string, std::string>>& a) {
    if (a.empty()) return networkFailureResult(std::string(kMadaNoResult));
    // Matches the key exactly, letter case included, unlike firstValueByKeys.
    auto member = [&a](std::string_view key) -> std::optional<std::string> {
        for (const auto& [k, v] : a)
            if (k == key) return v;
        return std::nullopt;
    };
    // Starts as an empty object, so missing, unreadable or non-object JSON_DATA simply leaves the
    // later lookups with nothing to find.
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    if (auto data = member("JSON_DATA")) {
        if (auto parsed = parseOutsideJson<nlohmann::ordered_json>(*data); parsed && parsed->is_object())
            j = std::move(*parsed);
    }
    nlohmann::ordered_json m = nlohmann::ordered_json::object();
    if (auto it = j.find("madaTransactionResult"); it != j.end() && it->is_object()) m = *it;
    std::string status;
    if (auto it = m.find("StatusCode"); it != m.end()) status = trimmed(jsonText(*it));
    CardTerminalResult r;
    const auto code = member("responseCode");
    // A responseCode that is present wins even when it is empty; StatusCode counts only when the
    // answer has no such key. With neither, the code is empty and the charge is not approved.
    r.code = code ? trimmed(*code) : status;
    r.approved = r.code == "00";
    r.message = trimmed(member("message").value_or(""));
    if (r.message.empty()) r.message = r.approved ? "تمّت الموافقة" : "رُفضت العملية";
    if (auto rrn = firstValueByKeys(a, m, j, {"referenceno", "rrn", "retrievalreferencenumber"}); !rrn.empty())
        r.rrn = rrn;
    if (auto auth = firstValueByKeys(a, m, j, {"approvalcode", "authcode", "authorizationcode"}); !auth.empty())
        r.authCode = auth;
    // The number is masked whatever form it came in, so at most its last four digits leave this
    // function. With fewer than four digits, maskedPan stays empty.
    if (auto pan = firstValueByKeys(a, m, j, {"maskedpan", "cardno", "cardnumber", "pan"}); !pan.empty())
        r.maskedPan = maskCardNumber(pan);
    return r;
}

TerminalExchange chargeCardOnMadaApp(MadaChannel& channel, std::chrono::seconds timeout, Halalas amount,
                                     const std::function<std::int64_t()>& nowMs) {
    if (amount <= 0) return {networkFailureResult(std::string(kTerminalAmountNotPositive)), false};
    const std::int64_t now = nowMs ? nowMs()
                                   : std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::system_clock::now().time_since_epoch())
                                         .count();
    const MadaCallOutcome outcome = channel.sale(amount, "TSV" + std::to_string(now), timeout);
    // Only an answer or a time-out means the application may have taken the payment. The other
    // kinds return requestSent false, so the caller need not keep the charge as unknown.
    switch (outcome.kind) {
        case MadaCallOutcome::Kind::answer: return {parseMadaResult(outcome.answer), true};
        case MadaCallOutcome::Kind::timedOut: return {networkFailureResult(std::string(kMadaTimedOut)), true};
        case MadaCallOutcome::Kind::platformError:
            if (outcome.errorCode == "BUSY") return {networkFailureResult(std::string(kMadaBusy)), false};
            return {networkFailureResult(std::string(kMadaOpenFailed)), false};
        case MadaCallOutcome::Kind::noHandler: break;
    }
    return {networkFailureResult(std::string(kMadaNoHandler)), false};
}

bool isCardTerminalEnabled(const LedgerSettings& settings) { return settingFlag(settings, "terminal.enabled", false); }

bool isNeoleapTerminal(const LedgerSettings& settings) {
    return trimmed(settingText(settings, "terminal.kind", "network")) == "neoleap";
}

std::chrono::seconds terminalReplyTimeout(const LedgerSettings& settings) {
    const auto n = integerText(settingText(settings, "terminal.timeout_sec"));
    // "120" gives 120 seconds; "0", "-5", "abc" or a missing setting gives 90.
    return std::chrono::seconds(n && *n > 0 ? *n : 90);
}

// The checks run from the outside in: off, then the mada application, which needs no address, then
// the network terminal. The client and currency are complete only for the network kind.
TerminalChoice cardTerminalChoice(const LedgerSettings& settings) {
    TerminalChoice c;
    if (!isCardTerminalEnabled(settings)) return c;
    const auto timeout = terminalReplyTimeout(settings);
    if (isNeoleapTerminal(settings)) {
        c.kind = TerminalChoice::Kind::neoleap;
        // Raises a short setting but keeps a longer one: 90 becomes 180, 240 stays 240.
        c.madaTimeout = std::max(timeout, std::chrono::seconds(180));
        return c;
    }
    c.client.host = trimmed(settingText(settings, "terminal.host"));
    const auto port = integerText(settingText(settings, "terminal.port"));
    // Port 0 marks an unusable value: "70000" or "abc" becomes 0 and ends below as missingAddress.
    c.client.port = port && *port > 0 && *port <= 65535 ? static_cast<int>(*port) : 0;
    if (c.client.host.empty() || c.client.port < 1) {
        c.kind = TerminalChoice::Kind::missingAddress;
        return c;
    }
    c.kind = TerminalChoice::Kind::network;
    c.client.protocol = TerminalProtocol::fromSettings(settings);
    c.client.replyTimeout = timeout;
    c.currency = normalizeCurrencyCode(settingText(settings, "company.currency", "SAR"));
    return c;
}

// A "NETWORK" message already explains itself and is shown unchanged, since no card was refused.
// Otherwise a code such as "05" is added as " (05)".
std::string cardDeclineText(const CardTerminalResult& r) {
    if (r.code == "NETWORK") return r.message;
    std::string text = "رُفضت البطاقة: " + r.message;
    if (!r.code.empty()) text += " (" + r.code + ")";
    return text;
}

std::unique_ptr<CardTerminal> cardTerminalFromSettings(const LedgerSettings& settings, std::shared_ptr<MadaChannel> mada,
                                                       QObject* context) {
    const TerminalChoice c = cardTerminalChoice(settings);
    switch (c.kind) {
        case TerminalChoice::Kind::network:
            return std::make_unique<NetworkCardTerminal>(c.client, c.currency, context);
        case TerminalChoice::Kind::neoleap:
            // Without a channel, the unavailable one takes its place, so a charge reports that
            // there is no handler instead of using a null pointer.
            return std::make_unique<MadaCardTerminal>(mada ? std::move(mada) : std::make_shared<UnavailableMadaChannel>(),
                                                      c.madaTimeout);
        // Both off and missingAddress give null; a caller that must tell them apart asks
        // cardTerminalChoice.
        default: return nullptr;
    }
}

}  // namespace tesvar
