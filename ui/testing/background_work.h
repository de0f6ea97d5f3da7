#pragma once
// What a test's company file calls before it goes, and what every test program checks when a test ends: no
// job a screen handed to the background workers may still run, or still wait to bring its outcome back, once
// the file, the folder or the test's own objects it reads are gone. On a machine with two busy cores such a job
// often runs on past the end of its test; it then reads freed memory and a later test meets the broken heap.
//
// A test program that links no background workers has no such job: the weak references are then null.

#include <cstddef>

extern "C" void tesvar_finish_background_work() __attribute__((weak));
extern "C" std::size_t tesvar_background_jobs_in_flight() __attribute__((weak));

namespace tesvar::testing {

// Waits until the background workers are idle and every outcome has come back to the UI thread (a delivery
// that starts the next job is waited for too). Call on the UI thread.
inline void finishBackgroundWork() {
    if (tesvar_finish_background_work) tesvar_finish_background_work();
}

// The screens' background jobs whose outcome has not come back yet.
inline std::size_t backgroundJobsInFlight() {
    return tesvar_background_jobs_in_flight ? tesvar_background_jobs_in_flight() : 0;
}

}  // namespace tesvar::testing
