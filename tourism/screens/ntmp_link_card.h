#pragma once
// The link-check card: the eight step tiles of one branch and the hint of the first failed one, over
// NtmpLinkCardState. It loads without probe when first shown and when its branch changes, and probes from
// its button; every load runs on a worker, and a result that comes back after the card is gone is dropped.
// With no steps yet the card takes no space.

#include <QWidget>

#include <functional>
#include <memory>

#include "tourism/ntmp/link_card_state.h"

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace tesvar {

class NtmpLinkCard : public QWidget {
    Q_OBJECT
public:
    // moduleOn: whether the tourism module is on for the company (the app hands it in).
    NtmpLinkCard(NtmpLinkCardState::ClientMaker makeClient, std::int64_t branchId, bool moduleOn,
                 std::function<void()> onChecked = {}, QWidget* parent = nullptr);
    ~NtmpLinkCard() override;

    NtmpLinkCardState& state() { return *state_; }
    void setBranchId(std::int64_t branchId);
    // Runs a load on a worker; then redraws (and, after a probe, calls onChecked).
    void loadLinkCheck(bool probe = true);
    // True while a load started here has not come back.
    bool loading() const { return loads_ > 0; }
    bool probing() const { return probing_ > 0; }

signals:
    void loaded();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();

    std::shared_ptr<NtmpLinkCardState> state_;
    std::function<void()> onChecked_;
    QVBoxLayout* outer_ = nullptr;
    QWidget* content_ = nullptr;
    bool shownOnce_ = false;
    int loads_ = 0;
    int probing_ = 0;
};

// One step tile: the state's icon, the stage's label and the detail cut to 30 characters.
class NtmpStepTile : public QWidget {
    Q_OBJECT
public:
    explicit NtmpStepTile(const NtmpStep& step, QWidget* parent = nullptr);
    const NtmpStep& step() const { return step_; }
    QColor colour() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    NtmpStep step_;
};

}  // namespace tesvar
