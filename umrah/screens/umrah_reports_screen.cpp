#include "umrah/screens/umrah_reports_screen.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "core/errors/errors.h"
#include "core/text/translation.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_kit.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/toolbars.h"
#include "umrah/screens/umrah_widgets.h"

namespace tesvar {

std::optional<std::string> exportUmrahSheet(QWidget* view, const UmrahContext& context, const UmrahTable& table,
                                            std::optional<std::int64_t> departureId, const AskSavePath& ask) {
    const auto bytes = encodeWorkbookRtl(umrahTableWorkbook(table));
    if (!bytes) return std::nullopt;
    const auto path = saveBytesWithDialog(view, umrahExportFileName(table, context.clock.todayDate()), *bytes, ask);
    if (!path) return std::nullopt;
    // The trace of personal data leaving the file: which departure and how many rows, nothing of the rows.
    context.writeAudit("export", "umr_departures", departureId, table.title + ": " + std::to_string(table.rows.size()));
    if (view) showToast(view, tesvar::tr("حُفظ في ") + *path);
    return path;
}

UmrahReportsScreen::UmrahReportsScreen(UmrahContextSource contextFor, QWidget* parent)
    : QWidget(parent), contextFor_(std::move(contextFor)) {
    setObjectName(QStringLiteral("UmrahReportsScreen"));
    mayCosts_ = contextFor_().allowed("umrah.costs");
    sheet_ = departureSheetTable({});
    profit_ = tripProfitTable({});
    agents_ = agentsTable({});
    auto* col = new QVBoxLayout(this);
    auto* refresh = new QToolButton;
    refresh->setObjectName(QStringLiteral("refresh"));
    refresh->setIcon(kitIcon("refresh"));
    refresh->setToolTip(trq("تحديث"));
    connect(refresh, &QToolButton::clicked, this, [this] { reload(); });
    header_ = new PageHeaderBar("تقارير العمرة والحج", {refresh}, umrahColor());
    col->addWidget(header_);
    tabs_ = new QTabWidget;
    col->addWidget(tabs_, 1);

    // The Nusuk file is the ministry's upload of the departure, not a table of the report: its button sits
    // above the sheet's page and follows the departure the page shows.
    auto* sheetTab = new QWidget;
    auto* sheetCol = new QVBoxLayout(sheetTab);
    sheetCol->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(12, 8, 12, 0);
    nusuk_ = iconTextButton("ملف نسك", "file-spreadsheet", [this] { exportNusuk(); });
    nusuk_->setObjectName(QStringLiteral("nusuk"));
    bar->addWidget(nusuk_);
    bar->addStretch();
    sheetCol->addLayout(bar);
    sheetPage_ = newPage(umrahDepartureSheetReport(std::nullopt), &sheet_);
    sheetCol->addWidget(sheetPage_, 1);
    tabs_->addTab(sheetTab, trq("كشف الرحلة"));
    if (mayCosts_) {
        profitPage_ = newPage(umrahTripProfitReport(), &profit_);
        tabs_->addTab(profitPage_, trq("ربح الرحلات"));
        agentsPage_ = newPage(umrahAgentsReport(), &agents_);
        tabs_->addTab(agentsPage_, trq("كشف الوكلاء"));
    }
    // Each page started its first load as it was made: that is the first round.
    for (GenericReportScreen* page : {sheetPage_, profitPage_, agentsPage_})
        if (page) waiting_.push_back(page);
    redraw();
}

GenericReportScreen* UmrahReportsScreen::newPage(const ReportDefinitionPtr& definition, UmrahTable* table) {
    GenericReportServices services;
    services.gateway = [this] { return contextFor_().gateway; };
    services.hasPermission = [this](std::string_view key) { return contextFor_().allowed(key); };
    services.today = [this] { return contextFor_().today(); };
    // Every file of the agency is its own workbook with its audit row; the sheet names the departure shown.
    services.exportFile = [this](QWidget*, const GenericReportState& state, const ReportFilter& shown) {
        return exportRows(umrahTableOf(state.definition(), state.rows()), shown.choice, exportAsk_);
    };
    auto** slot = table == &sheet_ ? &sheetPage_ : table == &profit_ ? &profitPage_ : &agentsPage_;
    services.answered = [this, slot, table](bool loaded) {
        // A failed load keeps the table of the rows loaded before it, as the agency's screen always has.
        if (loaded && *slot) *table = umrahTableOf((*slot)->state().definition(), (*slot)->state().rows());
        pageAnswered(*slot);
    };
    auto* page = new GenericReportScreen(definition, umrahColor(), {}, std::move(services));
    // The agency's reports read no search text and print nothing: the page offers neither.
    page->searchField()->hide();
    page->printButton()->hide();
    return page;
}

void UmrahReportsScreen::startRound(std::vector<GenericReportScreen*> pages) {
    // A round that is still under way is taken into this one: loadsShown counts once all have answered.
    for (GenericReportScreen* page : pages)
        if (page && std::find(waiting_.begin(), waiting_.end(), page) == waiting_.end()) waiting_.push_back(page);
}

void UmrahReportsScreen::pageAnswered(GenericReportScreen* page) {
    // Every load the page starts follows a change of its chooser, so the choice of an answer is the shown one.
    if (page && page == sheetPage_) departure_ = sheetPage_->state().choice();
    if (const auto it = std::find(waiting_.begin(), waiting_.end(), page); it != waiting_.end()) {
        waiting_.erase(it);
        if (waiting_.empty()) ++loadsShown_;
    }
    redraw();
}

void UmrahReportsScreen::selectDeparture(std::optional<std::int64_t> departureId) {
    startRound({sheetPage_});
    sheetPage_->choose(departureId);
}

void UmrahReportsScreen::reload() {
    const std::vector<GenericReportScreen*> pages{sheetPage_, profitPage_, agentsPage_};
    startRound(pages);
    for (GenericReportScreen* page : pages)
        if (page) page->load();
}

void UmrahReportsScreen::redraw() { nusuk_->setEnabled(departure_.has_value()); }

std::optional<std::string> UmrahReportsScreen::exportNusuk(const AskSavePath& ask) {
    if (!departure_) return std::nullopt;
    const UmrahContext context = contextFor_();
    try {
        // The file is built from the departure's rows as they are now, not from the last refresh.
        const UmrahTable table = readNusukTable(context, *departure_);
        return exportUmrahSheet(this, context, table, departure_, ask);
    } catch (const std::exception& e) {
        showToast(this, errorText(e), true);
        return std::nullopt;
    }
}

std::optional<std::string> UmrahReportsScreen::exportTable(const UmrahTable& table, const AskSavePath& ask) {
    return exportRows(table, &table == &sheet_ ? departure_ : std::nullopt, ask);
}

std::optional<std::string> UmrahReportsScreen::exportRows(const UmrahTable& table,
                                                          std::optional<std::int64_t> departureId,
                                                          const AskSavePath& ask) {
    try {
        return exportUmrahSheet(this, contextFor_(), table, departureId, ask);
    } catch (const std::exception& e) {
        showToast(this, errorText(e), true);
        return std::nullopt;
    }
}

}  // namespace tesvar
