#pragma once
// The program's end, a stage like the others. Closing the window begins it: the state enters the ending stage,
// which asks every running job to stop; the jobs that hold the company (its opening, an upgrade step, a
// sign-in) stop at their next point between steps, and once none holds it the company is closed. The
// program then ends once the background workers have nothing left that could read the state: a job still
// queued meets the end when it starts, and stops there. A second close meanwhile changes nothing.

#include <functional>
#include <memory>

class QObject;

namespace tesvar {

class AppState;

struct ProgramEndHooks {
    // Runs `then` on the UI thread once no background job is queued or running (at once when none is).
    // Empty: the shared workers, with the outcome brought back through the UI delivery.
    std::function<void(std::function<void()> then)> whenBackgroundIdle;
    // Ends the program (lets the window close). Called once, on the UI thread.
    std::function<void()> exitProgram;
};

class ProgramEnd {
public:
    ProgramEnd(AppState& state, ProgramEndHooks hooks);
    ~ProgramEnd();
    ProgramEnd(const ProgramEnd&) = delete;
    ProgramEnd& operator=(const ProgramEnd&) = delete;

    // Begins the end (on the UI thread); later calls do nothing. True when the program has ended at once
    // (exitProgram has been called): nothing held the company and no job was left.
    bool begin();
    bool begun() const { return begun_; }
    // exitProgram has been called.
    bool ended() const { return ended_; }

    // The end of a window that goes without the end having run its course (the application object's loop ended
    // another way): the same end, waited for here. Blocks until every job that holds the company has let it
    // go and the background workers are idle.
    void finishNow();

private:
    void onCompanyReleased();
    void closeCompanyOnce();
    void afterBackground();

    AppState& state_;
    ProgramEndHooks hooks_;
    std::unique_ptr<QObject> context_;  // receives the state's signals on the UI thread
    bool begun_ = false;
    bool companyClosed_ = false;
    bool ended_ = false;
    // Shared with a pending wait for the workers, which may come back after this object has gone.
    std::shared_ptr<ProgramEnd*> self_ = std::make_shared<ProgramEnd*>(this);
};

}  // namespace tesvar
