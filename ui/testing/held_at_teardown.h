#pragma once
// Whether a test company's teardown waits for the screens' background jobs: a test's body often ends right
// after a choice, a reload or a save whose job still runs, and the company file it reads must not go first.

#include <cstdint>
#include <memory>
#include <optional>

#include "database/gateway/data_gateway.h"
#include "ui/widgets/state/action_runner_core.h"

namespace tesvar::testing {

// Makes a `Company`, starts two jobs that read its file through a plain pointer, as a screen's job reaches the
// company through the non-owning gateway the fixtures hand out (one of them of a screen that goes before the
// company does), holds both until the company is being torn down, and lets it go. Returns what the job of no
// screen read, as its outcome came back by the time the company had gone (nothing when it had not). The
// memory checker build also shows that the held jobs read nothing freed.
template <class Company, class FileOf>
std::optional<std::int64_t> countReadByJobsHeldPastTheTestsEnd(FileOf fileOf) {
    struct Held : Company {
        std::shared_ptr<WorkerPool::Hold> hold = WorkerPool::shared().holdJobs();
        // The hold goes first: the jobs run while the company's own teardown is under way.
        ~Held() { hold->release(); }
    };
    std::optional<std::int64_t> counted;
    auto company = std::make_unique<Held>();
    DataGateway* file = &fileOf(static_cast<Company&>(*company));
    auto screen = std::make_unique<QObject>();
    const auto count = [file] { return queryInt(*file, "SELECT COUNT(*) FROM sqlite_master"); };
    runInBackground<std::int64_t>(screen.get(), count, [](ActionOutcome<std::int64_t>) {});
    runInBackground<std::int64_t>(nullptr, count, [&counted](ActionOutcome<std::int64_t> o) {
        if (o.ok()) counted = o.value;
    });
    company->hold->waitHeld(2);
    screen.reset();
    company.reset();  // the test's end, with both jobs in flight
    return counted;
}

}  // namespace tesvar::testing
