/*
 * Turns a stored e-invoice row into what the user sees of the authority's answer: a reason text, a
 * dialog around it and a one-line summary with a status chip. EInvoiceStatusRow draws the line
 * and, for a rejected or failed document, adds a button that leads through showRejectionReason to
 * RejectionReasonDialog, whose text comes from rejectionReasonText. All of it works from the Row
 * passed in, with no database access here.
 */
#include "einvoice/screens/response_reason.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "einvoice/generation/zatca_response.h"
#include "einvoice/onboarding/link_lists.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/theme.h"

namespace tesvar {

std::string rejectionReasonText(const Row& row) {
    const Value code = row["response_code"];
    const std::string reason =
        describeZatcaResponse(code.isNull() ? std::string() : code.toText(), row.text("response_body"));
    // The trim is just for the test: a reason of nothing but blanks counts as missing, while a
    // real one is returned with its spacing as it is.
    return utf8::trim(reason).empty() ? std::string("لم تحفظ الهيئة سبباً لهذه الفاتورة") : reason;
}

RejectionReasonDialog::RejectionReasonDialog(const Row& row, QWidget* parent) : QDialog(parent) {
    setObjectName("rejection-reason");
    setWindowTitle(trq("سبب ردّ الفاتورة") + " " + qs(row.text("doc_no")));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(windowTitle());
    setTextRole(title, TextRole::title);
    layout->addWidget(title);
    reason_ = new QLabel(trq(rejectionReasonText(row)));
    reason_->setObjectName("rejection-reason-text");
    reason_->setWordWrap(true);
    reason_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    reason_->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    // The scroll area takes ownership of the label. Together with setWidgetResizable it makes the
    // wrapped text follow the area's width, so a long reason scrolls vertically.
    scroll->setWidget(reason_);
    scroll->setFixedWidth(560);
    scroll->setMinimumHeight(180);
    layout->addWidget(scroll);
    auto* close = new QPushButton(trq("إغلاق"));
    close->setObjectName("rejection-reason-close");
    setButtonRole(close, ButtonRole::secondary);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(close);
    layout->addLayout(buttons);
    new DialogKeys(this, [this] { accept(); }, [this] { reject(); });
}

void showRejectionReason(QWidget* context, const Row& row) {
    // The parent is the window around the context and not the small widget that was clicked. A
    // null context gives a dialog without a parent.
    RejectionReasonDialog dialog(row, context ? context->window() : nullptr);
    // The result is ignored, so it makes no difference whether the dialog was accepted or
    // rejected.
    dialog.exec();
}

EInvoiceStatusRow::EInvoiceStatusRow(const Row& row, QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, kSpaceXs, 0, kSpaceXs);
    // Each document is a separate widget with its own layout, so fixed cell widths are what line
    // the columns up from one row to the next.
    auto cell = [&](const QString& text, int width, Tone tone, Qt::Alignment align = Qt::AlignLeading) {
        QLabel* l = kitLabel(LabelRole::line, text);
        l->setFixedWidth(width);
        l->setAlignment(align | Qt::AlignVCenter);
        setTextTone(l, tone);
        layout->addWidget(l);
        return l;
    };
    cell(qs(row.text("doc_no")), 110, Tone::normal);
    // Keeps the date part: "2024-05-01 10:30" becomes "2024-05-01". A shorter or empty text passes
    // through unchanged, as substr from 0 does not throw.
    cell(qs(row.text("doc_date").substr(0, 10)), 100, Tone::muted);
    cell(qs(formatAmount(valueToDoubleOrZero(row["net_total"]))), 90, Tone::normal, Qt::AlignTrailing);
    layout->addSpacing(14);
    // Without a number the cell is left out altogether; the stretch after it takes up the room, so
    // the chip stays at the trailing edge.
    if (!row.text("icv").empty()) cell(qs("ICV " + row.text("icv")), 70, Tone::muted);
    layout->addStretch();
    const std::string status = row.text("status");
    if (status == "rejected" || status == "failed") {
        auto* reason = new QToolButton;
        reason->setObjectName("reason-button");
        reason->setIcon(kitIcon("info-circle", toneColorFor(this, Tone::danger)));
        reason->setToolTip(trq("سبب الرفض"));
        reason->setAccessibleName(trq("سبب الرفض"));
        // The handler needs its own copy: the constructor's argument may be gone by the time the
        // button is clicked.
        const Row kept = row;
        connect(reason, &QToolButton::clicked, this, [this, kept] { showRejectionReason(this, kept); });
        layout->addWidget(reason);
    }
    // A null status is passed on as nullopt, which keeps a row without any status apart from one
    // whose status is an empty text.
    const SubmissionStatusLabel label = submissionStatusLabel(row["status"].isNull() ? std::nullopt : std::optional<std::string>(status));
    auto* chip = new QLabel(trq(label.label));
    chip->setObjectName("status-chip");
    const QColor color(QString::fromStdString(label.color));
    // The chip uses one colour twice: solid for the text and, with alpha 31 of 255 (about 12%), as
    // its background. For #ff0000 that is color:#ff0000 on rgba(255,0,0,31).
    chip->setStyleSheet(QString("QLabel{color:%1;background:rgba(%2,%3,%4,31);border-radius:10px;padding:2px 10px;font-weight:600;}")
                            .arg(color.name())
                            .arg(color.red())
                            .arg(color.green())
                            .arg(color.blue()));
    layout->addWidget(chip);
}

}  // namespace tesvar
