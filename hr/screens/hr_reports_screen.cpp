/*
 * Builds a fixed-width list of report buttons beside an area that holds one report page at a time.
 * The constructor fills two maps keyed by report title, one to the button and one to the
 * definition, then opens the first report. Each click goes through selectReport(), which updates
 * the checked button, scrolls to it and lets showReport() replace the page. With no groups, only
 * an empty view is built and the maps stay empty.
 */
#include "hr/screens/hr_reports_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "access/modules/module_catalogue.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

constexpr int kHrReportListWidth = 250;

// Gives the accent as style sheet text with an alpha from 0 to 255; 20, for instance, is about 8
// percent opaque.
QString hrReportTint(const QColor& accent, int alpha) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(accent.red()).arg(accent.green()).arg(accent.blue()).arg(alpha);
}

}  // namespace

HrReportsScreen::HrReportsScreen(HrReportAccess access, GenericReportServices services, QWidget* parent)
    : QWidget(parent),
      services_(std::move(services)),
      accent_(qs(moduleColorText(AppModule::hr))),
      groups_(hrReportGroups(access)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    if (groups_.empty()) {
        empty_ = new EmptyStateView(std::string(kHrReportsNoGroups), "inbox", this);
        row->addWidget(empty_, 1);
        // From here list_, side_ and page_ stay null. selectReport() is still harmless, because it
        // finds no title in the empty map and returns before using them.
        return;
    }

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("hr-report-groups"));
    scroll->setFixedWidth(kHrReportListWidth);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_ = new QWidget(scroll);
    list_->setObjectName(QStringLiteral("hr-report-list"));
    list_->setStyleSheet(QStringLiteral("#hr-report-list { background:%1; }").arg(hrReportTint(accent_, 20)));
    auto* column = new QVBoxLayout(list_);
    column->setContentsMargins(8, 10, 8, 10);
    column->setSpacing(2);
    const QString entryStyle =
        // Qt mirrors the alignment of a right-to-left button, so "left" is the start edge in both languages.
        QStringLiteral("QPushButton { text-align:left; border:none; border-radius:6px; padding:6px 10px; background:transparent; }"
                       "QPushButton:hover { background:%2; }"
                       "QPushButton:checked { background:%2; font-weight:600; }")
            .arg(hrReportTint(accent_, 30), hrReportTint(accent_, 60));
    for (const HrReportGroup& group : groups_) {
        auto* title = new QLabel(trq(group.title), list_);
        title->setWordWrap(true);
        title->setStyleSheet(QStringLiteral("font-weight:700; color:%1; padding:8px 4px 2px 4px;").arg(accent_.name()));
        column->addWidget(title);
        for (const ReportDefinitionPtr& d : group.reports) {
            auto* button = new QPushButton(trq(d->title), list_);
            button->setObjectName(qs("hr-report-" + d->title));
            button->setCheckable(true);
            button->setFlat(true);
            button->setCursor(Qt::PointingHandCursor);
            button->setStyleSheet(entryStyle);
            // The title is the key for both maps and for the click, so it has to be unique across
            // all groups. The lambda holds its own copy.
            const std::string key = d->title;
            connect(button, &QPushButton::clicked, this, [this, key] { selectReport(key); });
            column->addWidget(button);
            entries_.emplace(d->title, button);
            definitions_.emplace(d->title, d);
        }
    }
    column->addStretch(1);
    scroll->setWidget(list_);
    row->addWidget(scroll);
    side_ = new QVBoxLayout;
    side_->setContentsMargins(0, 0, 0, 0);
    row->addLayout(side_, 1);
    // Must come last: it needs the filled maps, side_ to receive the page, and the list already
    // inside the scroll area. It also relies on the first group having at least one report.
    selectReport(groups_.front().reports.front()->title);
}

QPushButton* HrReportsScreen::entry(const std::string& title) const {
    const auto found = entries_.find(title);
    return found == entries_.end() ? nullptr : found->second;
}

void HrReportsScreen::selectReport(const std::string& title) {
    const auto found = definitions_.find(title);
    if (found == definitions_.end()) return;
    // A click on the current entry has just unchecked it, since the buttons are checkable, so the
    // state is set again for every button, even when the page stays.
    for (const auto& [key, button] : entries_) button->setChecked(key == title);
    // QScrollArea puts its widget inside a viewport, so the scroll area is the grandparent of
    // list_.
    if (auto* scroll = qobject_cast<QScrollArea*>(list_->parentWidget() ? list_->parentWidget()->parentWidget() : nullptr))
        scroll->ensureWidgetVisible(entries_.at(title));
    // Choosing the shown report again keeps its page, along with the dates and search typed there.
    if (title == shown_ && page_) return;
    showReport(found->second);
    shown_ = title;
}

// Deletes the old page at once, not through the event loop, so it must not be called from a
// handler running inside that page. services_ is passed on without being moved, because the next
// page needs it too.
void HrReportsScreen::showReport(const ReportDefinitionPtr& definition) {
    // The page that was shown goes with its dates, search and rows; a load it still runs answers to nobody.
    if (page_) {
        side_->removeWidget(page_);
        delete page_;
        page_ = nullptr;
    }
    page_ = new GenericReportScreen(definition, accent_, std::string(), services_, this);
    page_->setObjectName(qs(definition->title));
    side_->addWidget(page_);
}

}  // namespace tesvar
