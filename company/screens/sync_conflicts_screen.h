#pragma once
// The sync conflicts screen and the connection status bar: views over SyncConflictsState and
// connectionStatusView (company/linking). Reads and settling run on a worker thread.

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "company/linking/connection_status.h"
#include "company/linking/sync_conflicts.h"

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace tesvar {

class SyncedDatabase;

class SyncConflictsScreen : public QWidget {
    Q_OBJECT
public:
    SyncConflictsScreen(std::function<std::shared_ptr<DataGateway>()> gateway, std::function<const SignedInUser*()> user,
                        QWidget* parent = nullptr);
    SyncConflictsState& state() { return state_; }
    // Loads on a worker thread and redraws when it is done.
    void reload();
    // Redraws from the state as it is (tests and screenshots fill it directly).
    void redraw();

private:
    void resolve(const Row& conflict, bool branchSide);

    SyncConflictsState state_;
    QVBoxLayout* layout_ = nullptr;
    QWidget* body_ = nullptr;
    bool loadRunning_ = false;
};

// The bottom bar of a company database on the data server. `openConflicts` is given only to users who may
// settle conflicts.
class ConnectionStatusBar : public QWidget {
    Q_OBJECT
public:
    ConnectionStatusBar(std::shared_ptr<SyncedDatabase> gateway, std::function<void()> openConflicts, QWidget* parent = nullptr);
    ~ConnectionStatusBar() override;
    // Shows a status (the gateway's publications arrive here on the UI thread).
    void showStatus(const SyncStatus& status, std::optional<std::int64_t> openConflicts);

private:
    void published(const SyncStatus& status);

    std::shared_ptr<SyncedDatabase> gateway_;
    std::function<void()> openConflicts_;
    int listener_ = 0;
    QLabel* icon_;
    QLabel* text_;
    QPushButton* syncNow_;
    QPushButton* goOnWithCopy_;
    QToolButton* refresh_;
    QLabel* uploadError_;
    QLabel* settledLater_;
    QLabel* clockWarning_;
    QPushButton* conflicts_;
    SyncStatus last_;
    std::optional<std::int64_t> count_;
};

}  // namespace tesvar
