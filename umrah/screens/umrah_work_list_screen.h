#pragma once
// The agency's day: six counters and, under them, the first 30 rows of each list; an unpaid booking or a
// lapsing quote opens in the booking detail and the list reloads when it closes.

#include <QWidget>

#include "umrah/reports/umrah_report_service.h"
#include "umrah/screens/umrah_pickers.h"
#include "ui/widgets/state/latest_load.h"

class QLabel;
class QVBoxLayout;

namespace tesvar {

class UmrahWorkListScreen : public QWidget {
    Q_OBJECT
public:
    explicit UmrahWorkListScreen(UmrahContextSource contextFor, QWidget* parent = nullptr);

    const UmrahWorkList& lists() const { return lists_; }
    int loadsShown() const { return loadsShown_; }
    // The text of a list's card ("title\ncount", the unpaid one with its amount).
    std::string cardText(const std::string& list) const;
    void reload();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void redraw();
    const Rows& listOf(const std::string& name) const;
    UmrahContextSource contextFor_;
    UmrahWorkList lists_;
    bool shownOnce_ = false;
    LatestLoad loads_;
    int loadsShown_ = 0;
    QVBoxLayout* col_ = nullptr;
};

}  // namespace tesvar
