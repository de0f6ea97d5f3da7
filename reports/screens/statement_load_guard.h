#pragma once
// The loads of the statement screens: each runs on a worker and carries its number; only the load started
// last may change the screen, so a slow earlier load that ends after a later one is dropped, and an answer
// after the screen closed reaches nobody. A failed load hands its error text back instead of leaving the
// screen waiting.

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "core/errors/errors.h"
#include "ui/widgets/action_runner.h"

namespace tesvar {

class StatementLoadGuard {
public:
    // A new load: its number; every load started before it is superseded. UI thread only.
    std::uint64_t begin() { return ++latest_; }
    bool isLatest(std::uint64_t ticket) const { return ticket == latest_; }
    std::uint64_t latest() const { return latest_; }

private:
    std::uint64_t latest_ = 0;
};

namespace statement_load_detail {
template <class T>
struct End {
    std::optional<T> value;
    std::string error;
};
}  // namespace statement_load_detail

// Runs `work` on a worker; on the UI thread `done` gets its value, or `failed` the error's message for the user, when
// this is still the newest load of `guard` (owned by `screen`) and the screen is still open.
template <class T, class Work>
void runStatementLoad(QWidget* screen, StatementLoadGuard& guard, Work work, std::function<void(T)> done,
                      std::function<void(std::string)> failed) {
    using End = statement_load_detail::End<T>;
    const std::uint64_t ticket = guard.begin();
    QPointer<QWidget> alive(screen);
    runWithFeedback(
        screen,
        [work = std::move(work)]() mutable -> End {
            try {
                return {work(), {}};
            } catch (...) {
                // The user reads the message only: no error type, and no statement from the cause.
                return {std::nullopt, userErrorText(std::current_exception())};
            }
        },
        {},
        [alive, guard = &guard, ticket, done = std::move(done), failed = std::move(failed)](std::optional<End> end) {
            if (!alive || !guard->isLatest(ticket)) return;
            if (end && end->value) done(std::move(*end->value));
            else failed(end ? end->error : std::string(kNoDatabaseMessage));
        });
}

}  // namespace tesvar
