#pragma once
// The card terminal the cashier charges before a card sale is saved. Two kinds: a terminal on the local
// network (one JSON request line over TCP, one JSON reply line; the wire of card_terminal_wire.h) and the
// mada application of a NeoLeap device, reached through a platform channel this program only has when it
// runs on that device.
//
// The network exchange runs on the calling thread's event loop and never blocks it: the connect time-out,
// the reply timer, the incoming bytes, the errors and the close all complete one pending exchange, and the
// first of them wins. The client never retries; whether the request may have reached the terminal is told
// apart, so the caller can keep a charge whose outcome is not known.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "accounting/common/ledger_context.h"
#include "core/format/money.h"
#include "pos/checkout/card_terminal_wire.h"

class QObject;

namespace tesvar {

inline constexpr std::string_view kTerminalWithoutAddress = "جهاز الدفع مفعَّل بلا عنوان";
inline constexpr std::string_view kTerminalWithoutAddressToast = "جهاز الدفع مفعَّل بلا عنوان — اضبطه من الإعدادات";
inline constexpr std::string_view kTerminalAmountNotPositive = "مبلغ العملية يجب أن يكون أكبر من صفر";
inline constexpr std::string_view kTerminalClosedEarly = "أُغلق الاتصال قبل وصول ردّ الجهاز — راجع شاشته";
inline constexpr std::string_view kTerminalTimedOut =
    "انتهت مهلة انتظار الجهاز — راجع شاشته قبل إعادة المحاولة، فقد تكون العملية تمّت";
inline constexpr std::string_view kMadaTimedOut =
    "انتهت مهلة انتظار تطبيق مدى — راجع شاشة الجهاز قبل إعادة المحاولة، فقد تكون العملية تمّت";
inline constexpr std::string_view kMadaBusy = "عمليةُ دفعٍ أخرى جارية على الجهاز";
inline constexpr std::string_view kMadaOpenFailed = "تعذّر فتح تطبيق مدى على هذا الجهاز — هل هو جهاز نيوليب؟";
inline constexpr std::string_view kMadaNoHandler = "الدفعُ بنيوليب يعمل حين يكون البرنامج على جهاز نيوليب نفسه";
inline constexpr std::string_view kMadaNoResult = "لم يُرجع تطبيق مدى نتيجة — راجع شاشة الجهاز قبل إعادة المحاولة";

// approved false, code "NETWORK", the message, nothing else.
CardTerminalResult networkFailureResult(std::string message);

// One outcome of a charge, and whether the request may have reached the terminal (false only when it
// surely did not: no address, no connection, a zero amount).
struct TerminalExchange {
    CardTerminalResult result;
    bool requestSent = false;
};

// One network terminal.
struct CardTerminalClient {
    std::string host;
    int port = 0;
    TerminalProtocol protocol;
    std::chrono::milliseconds replyTimeout{std::chrono::seconds(90)};
    std::chrono::milliseconds connectTimeout{std::chrono::seconds(5)};
};

// Starts the exchange and returns at once; `done` runs once, later, on this thread's event loop (at once for
// an amount not above 0). `context` (optional) ends the exchange without an answer when it is destroyed.
void sendTerminalSale(const CardTerminalClient& client, const std::string& currency, Halalas amount,
                      std::function<void(TerminalExchange)> done, QObject* context = nullptr);

// ---- The mada application ----

// The answer of the platform channel "tesvar/neoleap" to the method "sale", or why there is none.
struct MadaCallOutcome {
    enum class Kind { answer, timedOut, platformError, noHandler };
    Kind kind = Kind::noHandler;
    std::vector<std::pair<std::string, std::string>> answer;  // text to text, in the channel's order
    std::string errorCode;                                    // of a platform error ("BUSY": another payment runs)
};

class MadaChannel {
public:
    virtual ~MadaChannel() = default;
    // The method "sale" with {"amount": halalas, "orderNo": orderNo}, waiting at most `timeout`.
    virtual MadaCallOutcome sale(std::int64_t amountHalalas, const std::string& orderNo, std::chrono::seconds timeout) = 0;
};

// This program does not run on a NeoLeap device here: the channel has no handler.
class UnavailableMadaChannel : public MadaChannel {
public:
    MadaCallOutcome sale(std::int64_t, const std::string&, std::chrono::seconds) override { return {}; }
};

// The channel's answer map turned into a result.
CardTerminalResult parseMadaResult(const std::vector<std::pair<std::string, std::string>>& answer);
// The mada exchange: order number "TSV" and the time in milliseconds (`nowMs`, the clock when empty).
TerminalExchange chargeCardOnMadaApp(MadaChannel& channel, std::chrono::seconds timeout, Halalas amount,
                                     const std::function<std::int64_t()>& nowMs = {});

// ---- The settings ----

bool isCardTerminalEnabled(const LedgerSettings& settings);
bool isNeoleapTerminal(const LedgerSettings& settings);
// terminal.timeout_sec as an integer, 90 when it is not one.
std::chrono::seconds terminalReplyTimeout(const LedgerSettings& settings);

struct TerminalChoice {
    enum class Kind { off, network, neoleap, missingAddress };
    Kind kind = Kind::off;
    CardTerminalClient client;     // network
    std::chrono::seconds madaTimeout{180};  // neoleap: the reply time-out, at least 180 seconds
    std::string currency = "SAR";
};
TerminalChoice cardTerminalChoice(const LedgerSettings& settings);

// The toast of a charge that was not approved: a local failure's message, else "رُفضت البطاقة: " + the
// message and, with a code, " (" + code + ")".
std::string cardDeclineText(const CardTerminalResult& result);

// The terminal a cashier charges. The real one follows the settings; tests give a fake.
class CardTerminal {
public:
    virtual ~CardTerminal() = default;
    // `done` runs once, on this thread, possibly before charge returns.
    virtual void charge(Halalas amount, std::function<void(TerminalExchange)> done) = 0;
};

// The terminal the settings choose (network or mada); none when it is off or has no address.
std::unique_ptr<CardTerminal> cardTerminalFromSettings(const LedgerSettings& settings,
                                                       std::shared_ptr<MadaChannel> mada = nullptr,
                                                       QObject* context = nullptr);

}  // namespace tesvar
