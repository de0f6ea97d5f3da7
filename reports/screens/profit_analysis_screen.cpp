/*
 * Shows a row of tabs, one per report definition, above a single report page. A tab change goes
 * through showTab(), which deletes the current page and builds a new one from the definition at
 * the same index, so tabs and definitions must keep the same order.
 */
#include "reports/screens/profit_analysis_screen.h"

#include <QTabBar>
#include <QVBoxLayout>

#include "ui/widgets/feedback.h"
#include "reports/general/profit_analysis.h"

namespace tesvar {

ProfitAnalysisScreen::ProfitAnalysisScreen(GenericReportServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), definitions_(profitAnalysisDefinitions()) {
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    tabs_ = new QTabBar(this);
    tabs_->setObjectName("profitAnalysisTabs");
    tabs_->setExpanding(false);
    tabs_->setDocumentMode(true);
    const QString accent = QString::fromLatin1(kProfitAnalysisAccent);
    tabs_->setStyleSheet("QTabBar::tab { padding: 8px 14px; } QTabBar::tab:selected { color: " + accent +
                         "; border-bottom: 2px solid " + accent + "; font-weight: 600; }");
    for (const ReportDefinitionPtr& d : definitions_) tabs_->addTab(trq(d->title));
    layout_->addWidget(tabs_);
    // The first page is built before the signal is connected, because adding the first tab already
    // emits currentChanged and would build it twice.
    showTab(0);
    connect(tabs_, &QTabBar::currentChanged, this, [this](int index) { showTab(index); });
}

// Choosing the tab already shown emits no signal, so its page and period stay.
void ProfitAnalysisScreen::chooseTab(int index) { tabs_->setCurrentIndex(index); }

void ProfitAnalysisScreen::showTab(int index) {
    // Qt reports -1 when no tab is current.
    if (index < 0 || index >= static_cast<int>(definitions_.size())) return;
    // The page that was shown goes with its period: each tab starts from its own defaults.
    if (page_) {
        layout_->removeWidget(page_);
        delete page_;  // its load still running answers to nobody
        page_ = nullptr;
    }
    page_ = new GenericReportScreen(definitions_[static_cast<std::size_t>(index)],
                                    QColor(QString::fromLatin1(kProfitAnalysisAccent)), std::string(), services_, this);
    layout_->addWidget(page_, 1);
}

}  // namespace tesvar
