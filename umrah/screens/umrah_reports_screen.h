#pragma once
// The agency's reports: the sheet of one departure with its export and the Nusuk upload file, and, for
// users who hold umrah.costs, the trip profit and agents tabs with their exports. Each tab is the generic
// report page of the engine's definition (the departure sheet picks its departure in the page's own chooser);
// the screen adds the Nusuk file, which is no table of the report, and saves every export as the agency's own
// file. Every file is text cells only, saved 0600, and leaves an audit row "export" naming the departure and
// the number of rows, never a name or a passport.

#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "reports/screens/generic_report_screen.h"
#include "ui/widgets/xlsx_export.h"
#include "umrah/reports/umrah_report_service.h"
#include "umrah/screens/umrah_pickers.h"

class QPushButton;
class QTabWidget;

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
    // Every tab loads again; loadsShown counts up once all of them have answered.
    void reload();
    // The departure sheet's chooser set to the departure, and the sheet loaded again.
    void selectDeparture(std::optional<std::int64_t> departureId);
    // The tabs' pages: the departure sheet, then the trip profit and the agents (null without umrah.costs).
    GenericReportScreen* sheetPage() const { return sheetPage_; }
    GenericReportScreen* profitPage() const { return profitPage_; }
    GenericReportScreen* agentsPage() const { return agentsPage_; }
    // Where the pages' «تصدير Excel» saves: asked of this (none: the platform's save dialog); tests set it.
    void setExportSavePath(AskSavePath ask) { exportAsk_ = std::move(ask); }
    // The exports behind the buttons; the tests pass where to save.
    std::optional<std::string> exportNusuk(const AskSavePath& ask = {});
    std::optional<std::string> exportTable(const UmrahTable& table, const AskSavePath& ask = {});

private:
    GenericReportScreen* newPage(const ReportDefinitionPtr& definition, UmrahTable* table);
    void startRound(std::vector<GenericReportScreen*> pages);
    void pageAnswered(GenericReportScreen* page);
    std::optional<std::string> exportRows(const UmrahTable& table, std::optional<std::int64_t> departureId,
                                          const AskSavePath& ask);
    void redraw();
    UmrahContextSource contextFor_;
    AskSavePath exportAsk_;
    std::optional<std::int64_t> departure_;
    bool mayCosts_ = false;
    // The pages of the round of loads under way that have not answered yet.
    std::vector<GenericReportScreen*> waiting_;
    int loadsShown_ = 0;
    UmrahTable sheet_, profit_, agents_;
    PageHeaderBar* header_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QPushButton* nusuk_ = nullptr;
    GenericReportScreen *sheetPage_ = nullptr, *profitPage_ = nullptr, *agentsPage_ = nullptr;
};

}  // namespace tesvar
