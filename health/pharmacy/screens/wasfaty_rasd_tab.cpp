#include "health/pharmacy/screens/wasfaty_rasd_tab.h"

#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "health/pharmacy/rasd_export.h"
#include "health/pharmacy/wasfaty_service.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_layout.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

QLabel* wasfatyTabLabel(const std::string& text, bool muted = false, bool bold = false) {
    auto* label = new QLabel(qs(text));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    alignByInterface(label);
    if (muted) setTextTone(label, Tone::muted);
    if (bold) {
        QFont f = label->font();
        f.setBold(true);
        label->setFont(f);
    }
    return label;
}

std::string rasdEventName(const std::string& code) {
    if (code == "dispense") return tesvar::tr("pharmacy", "صرف");
    if (code == "receive") return tesvar::tr("استلام");
    if (code == "return") return tesvar::tr("إرجاع");
    if (code == "damage") return tesvar::tr("إتلاف");
    return code;
}

std::string rasdOrDash(const std::string& value) { return value.empty() ? "—" : value; }

struct WasfatyRasdLists {
    std::vector<WasfatyPrescription> prescriptions;
    std::vector<RasdEventRow> pending;
};

}  // namespace

WasfatyRasdTab::WasfatyRasdTab(HealthContext context, QWidget* parent) : QWidget(parent), context_(std::move(context)) {
    askPath = [](QWidget* on, const std::string& name) -> std::optional<std::string> {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        const QString chosen = QFileDialog::getSaveFileName(on, QString(), folder + "/" + qs(name));
        if (chosen.isEmpty()) return std::nullopt;
        return chosen.toStdString();
    };
    auto* layout = new QVBoxLayout(this);
    export_ = new QPushButton(kitIcon("layout-grid"), trq("تصدير لرصد"));
    export_->setObjectName(QStringLiteral("rasdExport"));
    connect(export_, &QPushButton::clicked, this, [this] { exportPending(); });
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget;
    rows_ = new QVBoxLayout(list);
    scroll->setWidget(list);
    layout->addWidget(scroll, 1);
    draw();
    reload();
}

void WasfatyRasdTab::reload() {
    ++running_;
    std::function<WasfatyRasdLists()> work = [context = context_] {
        WasfatyRasdLists out;
        WasfatyService wasfaty(context);
        out.prescriptions = wasfaty.listWasfatyPrescriptions("unconfirmed");
        for (auto& p : wasfaty.listWasfatyPrescriptions("open")) out.prescriptions.push_back(std::move(p));
        out.pending = RasdStore(context).listPendingRasdEvents();
        return out;
    };
    runInBackground<WasfatyRasdLists>(this, std::move(work), [this](ActionOutcome<WasfatyRasdLists> outcome) {
        --running_;
        if (outcome.failure) return showToast(this, outcome.failure->text, true);
        prescriptions_ = std::move(outcome.value->prescriptions);
        pending_ = std::move(outcome.value->pending);
        draw();
    });
}

void WasfatyRasdTab::exportPending() {
    if (pending_.empty() || running_ > 0) return;
    const std::optional<std::string> path = askPath(this, "rasd-" + context_.today() + ".xlsx");
    // A cancelled save writes and marks nothing.
    if (!path) return;
    ++running_;
    std::function<std::size_t()> work = [context = context_, events = pending_, target = *path] {
        return exportRasdEvents(RasdStore(context), events, std::filesystem::path(target));
    };
    runInBackground<std::size_t>(this, std::move(work), [this](ActionOutcome<std::size_t> outcome) {
        --running_;
        if (outcome.failure)
            showToast(this, outcome.failure->text, true);
        else
            showToast(this, rasdExportToast(*outcome.value));
        reload();
    });
}

void WasfatyRasdTab::draw() {
    // The export button is re-parented into the list on every draw; keep it out of clearLayout.
    export_->setParent(this);
    clearLayout(rows_);
    rows_->addWidget(wasfatyTabLabel(tesvar::tr("وصفات وصفتي المفتوحة"), false, true));
    if (prescriptions_.empty()) rows_->addWidget(wasfatyTabLabel(tesvar::tr("لا وصفات مفتوحة"), true));
    for (const WasfatyPrescription& p : prescriptions_) {
        std::string drugs;
        for (const WasfatyDrug& d : p.drugs) {
            if (!drugs.empty()) drugs += " · ";
            drugs += d.drug + " ×" + formatNumberTrimmed(d.qty);
        }
        auto* row = new QFrame;
        row->setFrameShape(QFrame::StyledPanel);
        auto* texts = new QVBoxLayout(row);
        texts->addWidget(wasfatyTabLabel(p.extNo + " — " + p.patientName.value_or("") + " (" + p.idNo + ")"));
        texts->addWidget(wasfatyTabLabel(drugs, true));
        rows_->addWidget(row);
    }
    auto* headingRow = new QWidget;
    auto* heading = new QHBoxLayout(headingRow);
    heading->setContentsMargins(0, 0, 0, 0);
    heading->addWidget(wasfatyTabLabel(tesvar::tr("حركات رصد بانتظار الرفع (") + std::to_string(pending_.size()) + ")", false, true), 1);
    export_->setEnabled(!pending_.empty());
    heading->addWidget(export_);
    export_->setVisible(true);
    rows_->addWidget(headingRow);
    rows_->addWidget(wasfatyTabLabel(tesvar::tr("تُسجَّل الحركة عند مسح باركود العلبة في حوار الصرف. الإرسال الآلي لرصد يحتاج تسجيل المنشأة "
                                                "لدى هيئة الغذاء والدواء؛ إلى ذلك تُصدَّر الحركات وتُرفع في بوابة رصد."),
                                     true));
    for (const RasdEventRow& e : pending_) {
        auto* row = new QFrame;
        row->setFrameShape(QFrame::StyledPanel);
        auto* texts = new QVBoxLayout(row);
        texts->addWidget(wasfatyTabLabel(rasdEventName(e.event) + " · " + (e.itemName.empty() ? e.gtin : e.itemName)));
        auto* codes = wasfatyTabLabel("GTIN " + rasdOrDash(e.gtin) + "  SN " + rasdOrDash(e.serial) + "  LOT " + rasdOrDash(e.batch) +
                                      "  EXP " + rasdOrDash(e.expiry),
                                      true);
        codes->setLayoutDirection(Qt::LeftToRight);
        codes->setAlignment(Qt::AlignLeft);
        texts->addWidget(codes);
        rows_->addWidget(row);
    }
    rows_->addStretch();
}

}  // namespace tesvar
