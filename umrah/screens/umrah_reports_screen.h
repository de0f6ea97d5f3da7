#pragma once
// The agency's reports: the sheet of one departure with its export and the Nusuk upload file, and, for
// users who hold umrah.costs, the trip profit and agents tabs with their exports. Every file is text cells
// only, saved 0600, and leaves an audit row "export" naming the departure and the number of rows, never a
// name or a passport.

#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>

#include "ui/widgets/xlsx_export.h"
#include "umrah/reports/umrah_report_service.h"
#include "umrah/screens/umrah_pickers.h"
#include "ui/widgets/state/latest_load.h"

class QPushButton;
class QTabWidget;
class QTableWidget;

namespace tesvar {

class PageHeaderBar;

// Saves the table as a workbook under "<title>-<today>.xlsx" (asking where), writes the audit row and shows
// "حُفظ في <path>". None when the user cancelled.
std::optional<std::string> exportUmrahSheet(QWidget* view, const UmrahContext& context, const UmrahTable& table,
                                            std::optional<std::int64_t> departureId, const AskSavePath& ask = {});

class UmrahReportsScreen : public QWidget {
    Q_OBJECT
public:
    explicit UmrahReportsScreen(UmrahContextSource contextFor, QWidget* parent = nullptr);

    QTabWidget* tabs() const { return tabs_; }
    const UmrahTable& sheet() const { return sheet_; }
    const UmrahTable& profit() const { return profit_; }
    const UmrahTable& agents() const { return agents_; }
    QPushButton* nusukButton() const { return nusuk_; }
    int loadsShown() const { return loadsShown_; }
    void reload();
    void selectDeparture(std::optional<std::int64_t> departureId);
    // The exports behind the buttons; the tests pass where to save.
    std::optional<std::string> exportNusuk(const AskSavePath& ask = {});
    std::optional<std::string> exportTable(const UmrahTable& table, const AskSavePath& ask = {});

protected:
    void showEvent(QShowEvent* event) override;

private:
    void redraw();
    UmrahContextSource contextFor_;
    std::optional<std::int64_t> departure_;
    bool mayCosts_ = false;
    bool shownOnce_ = false;
    LatestLoad loads_;
    int loadsShown_ = 0;
    UmrahTable sheet_, profit_, agents_;
    PageHeaderBar* header_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    DeparturePicker* picker_ = nullptr;
    QPushButton* exportSheet_ = nullptr;
    QPushButton* nusuk_ = nullptr;
    QTableWidget *sheetTable_ = nullptr, *profitTable_ = nullptr, *agentsTable_ = nullptr;
};

}  // namespace tesvar
