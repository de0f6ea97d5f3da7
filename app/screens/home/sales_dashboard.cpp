#include "app/screens/home/sales_dashboard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>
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

// ---------------------------------------------------------------- the shared frame

HomeDashboard::HomeDashboard(SalesDashboardSources sources, bool bannerIcon, QWidget* parent)
    : QWidget(parent), sources_(std::move(sources)), bannerIcon_(bannerIcon) {}

QToolButton* HomeDashboard::makeRefreshButton(QWidget* parent) {
    refresh_ = new QToolButton(parent);
    refresh_->setObjectName(QStringLiteral("dashboard-refresh"));
    refresh_->setIcon(kitIcon("refresh"));
    connect(refresh_, &QToolButton::clicked, this, [this] { refreshDashboard(); });
    return refresh_;
}

void HomeDashboard::finish(QWidget* header, bool headerFirst) {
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
    header->setParent(page_);
    if (headerFirst) pageCol->addWidget(header);
    pageCol->addWidget(bannerSlot_);
    if (!headerFirst) pageCol->addWidget(header);
    auto* company = new QLabel(sources_.companyName.empty() ? trq("منشأتي") : QString::fromStdString(sources_.companyName), page_);
    company->setObjectName(QStringLiteral("homeWelcome"));
    company->setAlignment(Qt::AlignCenter);
    pageCol->addWidget(company, 1);
    col->addWidget(page_, 1);
    redraw();
}

void HomeDashboard::refreshDashboard() { load(); }

void HomeDashboard::load() {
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

void HomeDashboard::redraw() {
    skeleton_->setVisible(loading_);
    page_->setVisible(!loading_);
    if (banner_) {
        banner_->deleteLater();
        banner_ = nullptr;
    }
    if (loading_ || pendingEinvoices_ < 1) return;
    QPointer<HomeDashboard> self(this);
    banner_ = new EinvoiceBacklogBanner(pendingEinvoices_, bannerIcon_, [self] {
        if (self && self->sources_.openQueue) self->sources_.openQueue(self);
    });
    bannerSlot_->layout()->addWidget(banner_);
}

// ---------------------------------------------------------------- the sales dashboard

SalesDashboard::SalesDashboard(SalesDashboardSources sources, QWidget* parent)
    : HomeDashboard(std::move(sources), true, parent) {
    setObjectName(QStringLiteral("SalesDashboard"));
    auto* row = new QWidget;
    auto* welcomeRow = new QHBoxLayout(row);
    welcomeRow->setContentsMargins(0, 0, 0, 0);
    // "أهلاً" is translated, then the whole greeting with the name.
    const std::string greeting = tesvar::tr("أهلاً") + (sources_.userName.empty() ? "" : " " + sources_.userName);
    auto* welcome = new QLabel(trq(greeting), row);
    welcome->setObjectName(QStringLiteral("dashboard-welcome"));
    welcome->setStyleSheet(QStringLiteral("font-weight: bold;"));
    welcomeRow->addWidget(welcome);
    // The date reads left to right inside the right-to-left row.
    auto* date = new QLabel(QString::fromStdString(isolateLeftToRight(sources_.today ? sources_.today() : std::string())), row);
    setTextTone(date, Tone::muted);
    welcomeRow->addWidget(date);
    welcomeRow->addStretch(1);
    QToolButton* refresh = makeRefreshButton(row);
    refresh->setToolTip(trq("تحديث"));
    welcomeRow->addWidget(refresh);
    finish(row, false);
    load();
}

// ---------------------------------------------------------------- the operations dashboard

std::string HomeOperationsDashboard::greetingFor(int hour) { return hour >= 12 ? "مساء الخير" : "صباح الخير"; }

HomeOperationsDashboard::HomeOperationsDashboard(SalesDashboardSources sources, QWidget* parent)
    : HomeDashboard(std::move(sources), false, parent) {
    setObjectName(QStringLiteral("HomeOperationsDashboard"));
    auto* band = new QFrame;
    band->setObjectName(QStringLiteral("operations-greeting"));
    const QColor hotel(QString::fromStdString(sources_.hotelColour));
    const QColor property(QString::fromStdString(sources_.propertyColour));
    auto mix = [](int a, int b) { return a + (b - a) * 6 / 10; };
    const QColor end(mix(hotel.red(), property.red()), mix(hotel.green(), property.green()), mix(hotel.blue(), property.blue()));
    band->setStyleSheet(QStringLiteral("QFrame#operations-greeting { border-radius: 12px; background: qlineargradient(x1:0, y1:0,"
                                       " x2:1, y2:0, stop:0 %1, stop:1 %2); } QLabel { color: white; }")
                            .arg(hotel.name(), end.name()));
    auto* row = new QHBoxLayout(band);
    row->setContentsMargins(space(4), space(3), space(4), space(3));
    auto* icon = new QLabel(band);
    icon->setPixmap(kitIcon("building", QColor(Qt::white)).pixmap(28, 28));
    row->addWidget(icon);
    auto* lines = new QVBoxLayout;
    // The greeting in the interface language; the user's name as written.
    auto* greeting = new QLabel(QString::fromStdString(tesvar::tr(greetingFor(sources_.hour ? sources_.hour() : 0)) + "  " +
                                                       sources_.userName),
                                band);
    greeting->setObjectName(QStringLiteral("operations-greeting-text"));
    greeting->setStyleSheet(QStringLiteral("font-weight: bold;"));
    lines->addWidget(greeting);
    auto* company = new QLabel(QString::fromStdString(sources_.companyName.empty() ? "منشأتي" : sources_.companyName), band);
    company->setStyleSheet(QStringLiteral("color: rgba(255,255,255,0.7);"));
    lines->addWidget(company);
    row->addLayout(lines, 1);
    QToolButton* refresh = makeRefreshButton(band);
    refresh->setToolTip(QStringLiteral("تحديث"));
    row->addWidget(refresh);
    finish(band, true);
    // The first load waits for the first frame.
    QTimer::singleShot(0, this, [this] { load(); });
}

}  // namespace tesvar
