#pragma once
// What the waiting hall's page reads: the doctors of the day with their rooms, the number each is serving,
// the waiting count and the next numbers, and the calls made since the page last looked. Reads only; calls
// are written by the doctor's queue and visits by check-in. Numbers, doctors and rooms only: no patient's
// name ever reaches the hall.
//
// QueueDisplayState is the page's memory between polls (plain C++, the page only draws it): one poll at a
// time, a tick that finds a poll running is skipped, and the last seen call id only grows, so no call is
// announced twice.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "health/common/health_context.h"

namespace tesvar {

struct DoctorQueueBoard {
    std::int64_t doctorId = 0;
    std::string doctorName;
    std::optional<std::string> room;
    std::optional<int> currentNo;
    int waitingCount = 0;
    std::vector<int> nextNumbers;  // at most three
    bool operator==(const DoctorQueueBoard&) const = default;
};

struct QueueCall {
    std::int64_t id = 0;
    int queueNo = 0;
    std::int64_t doctorId = 0;
    std::string doctorName;
    std::optional<std::string> room;
    bool operator==(const QueueCall&) const = default;
};

class QueueBoardService {
public:
    // Throws DbException "لا يوجد اتصال بقاعدة البيانات" when no company database is open.
    explicit QueueBoardService(HealthContext context);

    // 0 when no call was ever made.
    std::int64_t highestQueueCallId();
    // The calls after `lastId`, oldest first, at most 20, with their doctor's name.
    std::vector<QueueCall> listQueueCallsSince(std::int64_t lastId);
    // The doctors with a visit on the date that is not cancelled, by name: the room of the latest call of a
    // visit of that date (else the doctor's own clinic), its number, and the waiting numbers ascending.
    std::vector<DoctorQueueBoard> listDoctorQueueBoards(std::string_view date);
    // Waiting visits of the same doctor and day with a lower number; 0 for a missing visit.
    int countWaitingAhead(std::int64_t visitId);

private:
    DataGateway& db() const { return *context_.gateway; }
    HealthContext context_;
};

// What one poll read.
struct QueuePollResult {
    std::int64_t startId = -1;            // the last seen id the poll started from (after the first read)
    std::vector<QueueCall> calls;         // new calls, oldest first
    std::vector<DoctorQueueBoard> boards;
};
// One poll: the highest id first when `lastSeenId` is below 0 (calls made before the page opened are never
// announced), then the calls after it and the boards of `date`.
QueuePollResult runQueuePoll(QueueBoardService& service, std::int64_t lastSeenId, std::string_view date);
// The same on a service of the context, for today's boards; worker side.
QueuePollResult runQueuePoll(const HealthContext& context, std::int64_t lastSeenId);

class QueueDisplayState {
public:
    // The id the next poll starts from, or none when a poll is still running (the tick is skipped).
    std::optional<std::int64_t> beginPoll();
    // Applies a finished poll: the boards replaced; with calls, the newest becomes the banner and the last
    // seen id becomes max(old, newest). True when the page should play its sound (new calls).
    bool finishPoll(const QueuePollResult& result);
    // A failed poll changes nothing shown; the next tick polls again.
    void failPoll();

    bool polling() const { return polling_; }
    std::int64_t lastSeenId() const { return lastSeenId_; }
    const std::vector<DoctorQueueBoard>& boards() const { return boards_; }
    const std::optional<QueueCall>& currentCall() const { return current_; }
    // The index of the card bordered for the banner's call: the first board of the call's doctor; none
    // without a call or when the doctor has no card.
    std::optional<std::size_t> highlightedBoard() const;

private:
    bool polling_ = false;
    std::int64_t lastSeenId_ = -1;
    std::vector<DoctorQueueBoard> boards_;
    std::optional<QueueCall> current_;
};

// The hall's texts: "الرقم 7 — عيادة 2" (the doctor's name when the call has no room); "في الانتظار 3 ·
// التالي 8، 9، 10" ("—" without next numbers).
std::string queueBannerText(const QueueCall& call);
std::string queueWaitingLine(const DoctorQueueBoard& board);

}  // namespace tesvar
