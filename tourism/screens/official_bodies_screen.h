#pragma once
// «الجهات الرسمية»: the government reporting queue as the front desk sees it: the Shomoos mode, the queued
// reports by body and state, «إرسال المعلّق», «إعادة» on a row that could not be sent, and the exports
// handed to the bodies by hand. A thin view over OfficialBodiesState; every load, run and export goes to a
// worker and comes back only while the screen is shown. A red banner stands while a body is in demo mode.

#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "tourism/queue/official_bodies.h"
#include "ui/widgets/xlsx_export.h"

class QVBoxLayout;

namespace tesvar {

class OfficialBodiesScreen : public QWidget {
    Q_OBJECT
public:
    explicit OfficialBodiesScreen(std::shared_ptr<OfficialBodiesState> state, QWidget* parent = nullptr);
    ~OfficialBodiesScreen() override;

    OfficialBodiesState& state() { return *state_; }
    void reload();
    void sendPending();
    void retryRow(std::int64_t rowId);
    void exportFile(const std::string& key);
    void setStatusFilter(std::optional<std::string> status);
    void setTargetFilter(std::optional<std::string> target);
    bool working() const { return pending_ > 0; }
    // Where a file is saved; tests answer instead of the save dialog.
    AskSavePath askSavePath;

signals:
    void settled();

private:
    void rebuild();
    void finish();
    QWidget* buildTop();
    QWidget* buildBody();

    std::shared_ptr<OfficialBodiesState> state_;
    QVBoxLayout* column_ = nullptr;
    int pending_ = 0;
};

}  // namespace tesvar
