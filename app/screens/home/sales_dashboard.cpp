#include "app/screens/home/sales_dashboard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/format/text_helpers.h"
#include "core/text/translation.h"
#include "einvoice/screens/backlog_banner.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/state/action_runner_core.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

SalesDashboard::SalesDashboard(SalesDashboardSources sources, QWidget* parent)
    : QWidget(parent), sources_(std::move(sources)) {
    setObjectName(QStringLiteral("SalesDashboard"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(space(4), space(3), space(4), space(3));
    col->setSpacing(space(3));
    skeleton_ = new PageSkeleton(this);
    col->addWidget(skeleton_, 1);

    page_ = new QWidget(this);
    auto* pageCol = new QVBoxLayout(page_);
    pageCol->setContentsMargins(0, 0, 0, 0);
    pageCol->setSpacing(space(3));
    bannerSlot_ = new QWidget(page_);
    auto* slotLayout = new QVBoxLayout(bannerSlot_);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    pageCol->addWidget(bannerSlot_);

    auto* welcomeRow = new QHBoxLayout;
    // "أهلاً" is translated, then the whole greeting with the name.
    const std::string greeting = tesvar::tr("أهلاً") + (sources_.userName.empty() ? "" : " " + sources_.userName);
    welcome_ = new QLabel(trq(greeting), page_);
    welcome_->setObjectName(QStringLiteral("dashboard-welcome"));
    welcome_->setStyleSheet(QStringLiteral("font-weight: bold;"));
    welcomeRow->addWidget(welcome_);
    // The date reads left to right inside the right-to-left row.
    date_ = new QLabel(QString::fromStdString(isolateLeftToRight(sources_.today ? sources_.today() : std::string())), page_);
    setTextTone(date_, Tone::muted);
    welcomeRow->addWidget(date_);
    welcomeRow->addStretch(1);
    refresh_ = new QToolButton(page_);
    refresh_->setObjectName(QStringLiteral("dashboard-refresh"));
    refresh_->setIcon(kitIcon("refresh"));
    refresh_->setToolTip(trq("تحديث"));
    connect(refresh_, &QToolButton::clicked, this, [this] { refreshDashboard(); });
    welcomeRow->addWidget(refresh_);
    pageCol->addLayout(welcomeRow);

    auto* company = new QLabel(sources_.companyName.empty() ? trq("منشأتي") : QString::fromStdString(sources_.companyName), page_);
    company->setObjectName(QStringLiteral("homeWelcome"));
    company->setAlignment(Qt::AlignCenter);
    pageCol->addWidget(company, 1);
    col->addWidget(page_, 1);
    redraw();
    load();
}

void SalesDashboard::refreshDashboard() { load(); }

void SalesDashboard::load() {
    if (loadRunning_) return;
    loadRunning_ = true;
    std::function<std::int64_t()> count = sources_.countPending;
    runInBackground<std::int64_t>(
        this, [count]() -> std::int64_t { return count ? count() : 0; },
        [this](ActionOutcome<std::int64_t> outcome) {
            loadRunning_ = false;
            // A failing count leaves the banner as it was on a refresh, and hidden on the first load.
            if (outcome.value) pendingEinvoices_ = *outcome.value;
            loading_ = false;
            redraw();
        });
}

void SalesDashboard::redraw() {
    skeleton_->setVisible(loading_);
    page_->setVisible(!loading_);
    if (banner_) {
        banner_->deleteLater();
        banner_ = nullptr;
    }
    if (loading_ || pendingEinvoices_ < 1) return;
    QPointer<SalesDashboard> self(this);
    banner_ = new EinvoiceBacklogBanner(pendingEinvoices_, true, [self] {
        if (self && self->sources_.openQueue) self->sources_.openQueue(self);
    });
    bannerSlot_->layout()->addWidget(banner_);
}

}  // namespace tesvar
