#pragma once
// The insurance outbox: every claim submission is one row, written with the claim's move to "queued" before
// anything leaves, so a send that fails or is cut short (the program closed mid-send) is found again and
// resent on demand from the queue tab. NPHIES answers either in the reply to the send or later to a poll;
// the poll hands each reply to the reply application. No background worker drains the outbox.

#include <chrono>
#include <cstdint>
#include <exception>
#include <string>

#include "database/gateway/sql_value.h"
#include "health/common/health_context.h"
#include "health/insurance/nphies/nphies_gateway.h"
#include "health/insurance/nphies/nphies_service.h"

namespace tesvar {

// A row still "queued" this long after its submission was cut short; a resend takes it up again.
inline constexpr std::chrono::minutes kStalledSendAfter{10};
inline constexpr const char* kOutboxStalledLabel = "متوقّف";
// The attempts after which a row is "dead" and never sent again.
inline constexpr int kOutboxDeadAfter = 6;

// The wait before the next try after the n-th failed attempt: 2^n minutes, n held between 1 and 10.
std::chrono::minutes outboxRetryDelay(int attempts);

class InsuranceOutboxStore {
public:
    // Throws DbException "لا يوجد اتصال بقاعدة البيانات" when no company database is open. The options
    // reach the NPHIES gateways of a resend.
    explicit InsuranceOutboxStore(HealthContext context, NphiesExchangeOptions options = {});

    // One more attempt failed with this error (its text as the user sees it): "failed" with the next try's
    // time, or "dead" from the sixth attempt on.
    void recordOutboxFailure(std::int64_t outboxId, const std::exception& error);
    // Resends the "failed" rows and the "queued" rows whose send was cut short, one after the other; a row
    // whose claim is no longer "queued" (answered meanwhile) is closed as "done" without sending, a row
    // whose payer is gone is left as it is. The number of rows sent. Needs ins.claims.submit; refused in an
    // ended year's file.
    int retryFailedOutbox();
    // The rows not done (queued, failed, dead) with the claim's number, newest first, at most 500.
    Rows listPendingOutbox();
    // The row is "queued" and older than kStalledSendAfter.
    bool isStalled(const Row& outboxRow) const;

private:
    HealthContext context_;
    NphiesExchangeOptions options_;
};

// Sends a "ready" claim through its payer's gateway. The outbox row and the claim's move to "queued" are one
// unit that needs the claim still "ready" (BusinessRuleError "المطالبة ليست جاهزة — افحصها أولاً"
// otherwise); the send runs after it. A send that throws is recorded on the row and the error goes on to
// the caller, the claim staying "queued". Needs ins.claims.submit; refused in an ended year's file.
GatewayOutcome submitClaim(const HealthContext& context, std::int64_t claimId, NphiesExchangeOptions options = {});

// Polls every kind of NPHIES link an active payer uses (direct, intermediary), each once, and applies the
// replies; the number applied. Needs ins.claims.submit; refused in an ended year's file.
int pollAllGateways(const HealthContext& context, NphiesExchangeOptions options = {});
// The same, with the text of each reply refused for answering no request of ours (never applied).
NphiesPollResult pollAllGatewaysChecked(const HealthContext& context, NphiesExchangeOptions options = {});

}  // namespace tesvar
