#include "tourism/screens/official_bodies_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "access/modules/module_catalogue.h"
#include "core/dates/dates.h"
#include "core/text/translation.h"
#include "tourism/screens/upload_colours.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

QColor hotelColour() { return QColor(qs(moduleColorText(AppModule::hotel))); }

QColor statusColour(const std::string& status, const std::string& ref) {
    if (isDemoAcceptedRow(status, ref)) return kSerialOpenColor;
    if (status == "pending") return QColor(0xC2, 0x6A, 0x00);
    if (status == "sent") return kToastSuccessColor;
    if (status == "failed") return kToastErrorColor;
    return kUploadGrey;
}

}  // namespace

OfficialBodiesScreen::OfficialBodiesScreen(std::shared_ptr<OfficialBodiesState> state, QWidget* parent)
    : QWidget(parent), state_(std::move(state)) {
    setObjectName(QStringLiteral("OfficialBodiesScreen"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(12, 12, 12, 12);
    column_->setSpacing(8);
    rebuild();
    reload();
}

OfficialBodiesScreen::~OfficialBodiesScreen() = default;

void OfficialBodiesScreen::finish() {
    --pending_;
    rebuild();
    if (pending_ == 0) emit settled();
}

void OfficialBodiesScreen::reload() {
    ++pending_;
    auto shared = state_;
    const auto status = state_->statusFilter, target = state_->targetFilter;
    runWithFeedback(this, [shared, status, target] { return shared->reload(status, target); }, {},
                    std::function<void(std::optional<Rows>)>([this](std::optional<Rows> rows) {
                        // A failed load keeps what the list showed.
                        if (rows) {
                            state_->rows = std::move(*rows);
                            state_->loaded = true;
                        }
                        finish();
                    }));
}

void OfficialBodiesScreen::sendPending() {
    if (state_->busy) return;
    state_->busy = true;
    rebuild();
    ++pending_;
    auto shared = state_;
    runWithFeedback(this, [shared] { return shared->drain(); }, {},
                    std::function<void(std::optional<GovDrainResult>)>([this](std::optional<GovDrainResult> r) {
                        state_->busy = false;
                        if (r) {
                            const GovRunToast toast = govRunToast(*r);
                            showToast(this, tesvar::tr(toast.text), toast.error);
                            reload();
                        }
                        finish();
                    }));
}

void OfficialBodiesScreen::retryRow(std::int64_t rowId) {
    ++pending_;
    auto shared = state_;
    runWithFeedback(this, [shared, rowId] { shared->retry(rowId); }, {}, std::function<void(bool)>([this](bool ok) {
                        if (ok) reload();
                        finish();
                    }));
}

void OfficialBodiesScreen::exportFile(const std::string& key) {
    ++pending_;
    auto shared = state_;
    const auto status = state_->statusFilter;
    runWithFeedback(this, [shared, key, status] { return shared->exportFile(key, status); }, {},
                    std::function<void(std::optional<OfficialBodiesFile>)>([this](std::optional<OfficialBodiesFile> file) {
                        if (file) {
                            try {
                                if (const auto path = saveBytesWithDialog(this, file->suggestedName, file->bytes, askSavePath)) {
                                    auditOfficialBodiesExport(*file);
                                    showToast(this, tesvar::tr("حُفظ: ") + *path);
                                }
                            } catch (const std::exception& e) {
                                showToast(this, tesvar::tr(e.what()), true);
                            }
                        }
                        finish();
                    }));
}

void OfficialBodiesScreen::setStatusFilter(std::optional<std::string> status) {
    state_->statusFilter = std::move(status);
    reload();
}

void OfficialBodiesScreen::setTargetFilter(std::optional<std::string> target) {
    state_->targetFilter = std::move(target);
    reload();
}

QWidget* OfficialBodiesScreen::buildTop() {
    auto* top = new QWidget;
    auto* flow = new FlowLayout(top, 8, 8);
    const std::string mode = state_->mode();
    auto* chip = new StatusChip(shomoosModeChipText(mode), mode == "demo" ? QColor(0xC2, 0x6A, 0x00) : hotelColour());
    chip->setObjectName(QStringLiteral("modeChip"));
    flow->addWidget(chip);
    auto* send = new ActionBarButton(kitIcon("send"), "إرسال المعلّق", [this] { sendPending(); }, hotelColour(), !state_->busy);
    send->setObjectName(QStringLiteral("sendPending"));
    flow->addWidget(send);
    auto* exports = new QToolButton;
    exports->setObjectName(QStringLiteral("export"));
    exports->setIcon(kitIcon("database-export"));
    exports->setText(trq("تصدير"));
    exports->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    exports->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(exports);
    const std::pair<const char*, const char*> items[] = {{"تصدير طابور شموس (Excel)", kExportQueue},
                                                         {"سجل النزلاء المقيمين (Excel)", kExportInHouse},
                                                         {"سجل النزلاء المقيمين (CSV)", kExportInHouseCsv},
                                                         {"إحصاء الرصد السياحي لهذا الشهر (Excel)", kExportTourism}};
    for (const auto& [label, key] : items) {
        QAction* action = menu->addAction(trq(label));
        action->setObjectName(QString::fromLatin1(key));
        const std::string k = key;
        connect(action, &QAction::triggered, this, [this, k] { exportFile(k); });
    }
    exports->setMenu(menu);
    flow->addWidget(exports);
    const auto filterChip = [&](const char* label, std::optional<std::string> value, bool target) {
        auto* b = new QPushButton(trq(label));
        b->setCheckable(true);
        b->setChecked((target ? state_->targetFilter : state_->statusFilter) == value);
        b->setObjectName(qs(std::string(target ? "target-" : "status-") + value.value_or("all")));
        connect(b, &QPushButton::clicked, this, [this, value, target] {
            if (target)
                setTargetFilter(value);
            else
                setStatusFilter(value);
        });
        flow->addWidget(b);
    };
    filterChip("كل الجهات", std::nullopt, true);
    filterChip("شموس", std::string("shomoos"), true);
    filterChip("الرصد السياحي", std::string("tourism"), true);
    filterChip("الكل", std::nullopt, false);
    filterChip("معلّق", std::string("pending"), false);
    filterChip("أُرسل", std::string("sent"), false);
    filterChip("تعذّر", std::string("failed"), false);
    return top;
}

QWidget* OfficialBodiesScreen::buildBody() {
    if (state_->rows.empty()) {
        if (!state_->loaded) {
            auto* progress = new QProgressBar;
            progress->setObjectName(QStringLiteral("progress"));
            progress->setRange(0, 0);
            progress->setFixedHeight(3);
            progress->setTextVisible(false);
            return progress;
        }
        auto* empty = new EmptyStateView("الطابور فارغ", "inbox");
        empty->setObjectName(QStringLiteral("emptyView"));
        return empty;
    }
    std::vector<std::vector<QWidget*>> rows;
    for (const Row& r : state_->rows) {
        const std::string status = r.text("status"), ref = r.text("ref");
        const std::int64_t id = r.integer("id");
        std::string stay = r.text("conf_no");
        if (stay.empty()) stay = r.text("ref_date");
        auto* chip = new StatusChip(govRowStatusLabel(status, ref), statusColour(status, ref));
        chip->setObjectName(QStringLiteral("status-%1").arg(id));
        const std::string why = ref.empty() ? r.text("response") : ref;
        QWidget* action = new QWidget;
        if (status == "failed") {
            auto* again = new QPushButton(trq("إعادة"));
            again->setObjectName(QStringLiteral("retry-%1").arg(id));
            again->setFlat(true);
            connect(again, &QPushButton::clicked, this, [this, id] { retryRow(id); });
            action = again;
        }
        auto* reason = uploadCell(qs(tesvar::tr(why)), QStringLiteral("font-size:11.5pt;"));
        reason->setWordWrap(true);
        rows.push_back({uploadCell(qs(shortDateTime(r["created_at"]))), uploadCell(trq(govTargetLabel(r.text("target")))),
                        uploadCell(trq(govEventLabel(r.text("event")))), uploadCell(qs(stay)),
                        uploadCell(qs(r.text("guest_name"))), chip, reason, action});
    }
    auto* table = new SimpleTable({"الوقت", "الجهة", "الحدث", "الحجز / اليوم", "النزيل", "الحالة", "المرجع / السبب", ""},
                                  std::move(rows), hotelColour(), {}, {150, 120, 120, 130, 140, 220, 280, 90});
    table->setObjectName(QStringLiteral("queue"));
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(table);
    return scroll;
}

void OfficialBodiesScreen::rebuild() {
    while (column_->count() > 0) {
        QLayoutItem* item = column_->takeAt(0);
        if (QWidget* old = item->widget()) {
            // Out of the tree at once, so no lookup finds the old fields before they are deleted.
            old->hide();
            old->setParent(nullptr);
            old->deleteLater();
        }
        delete item;
    }
    if (anyBodyInDemo(state_->settings())) {
        auto* banner = new HintNote(kGovDemoBanner, kToastErrorColor, QStringLiteral("⚠"));
        banner->setObjectName(QStringLiteral("demoBanner"));
        column_->addWidget(banner);
    }
    column_->addWidget(buildTop());
    if (state_->busy) {
        auto* progress = new QProgressBar;
        progress->setObjectName(QStringLiteral("sending"));
        progress->setRange(0, 0);
        progress->setFixedHeight(3);
        progress->setTextVisible(false);
        column_->addWidget(progress);
    }
    column_->addWidget(buildBody(), 1);
}

}  // namespace tesvar
