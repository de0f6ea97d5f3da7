/*
 * Shows a searchable list of recent sales, returns and quotations and passes the action picked on
 * a row to the program's hooks. A change in the search field or a click on the shift chip alters
 * query_ and calls reload(), which reads on a worker. The answer fills rows_, the count and the
 * total, and rebuildRows() then makes the row widgets anew. The row methods test the document's
 * kind, the user's right or both before a hook runs, whatever buttons were drawn. A second small
 * dialog collects WhatsApp numbers and returns them as a list.
 */
#include "company/messaging/whatsapp_report.h"
#include "pos/recent/screens/recent_invoices_dialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "company/messaging/whatsapp_outbox.h"
#include "core/format/counted.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "core/text/translation.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/state/action_runner_core.h"
#include "ui/widgets/theme.h"

namespace tesvar {

namespace {

// Red marks returns and blue marks quotations; a sale takes the accent colour. The other three
// colour the convert, WhatsApp and return buttons and the note that WhatsApp is not connected.
const QColor kRed(0xC0, 0x39, 0x2B);
const QColor kBlue(0x1F, 0x5F, 0xAF);
const QColor kGreen(0x1E, 0x84, 0x49);
const QColor kBrown(0x79, 0x55, 0x48);
const QColor kOrange(0xD3, 0x54, 0x00);

// The tip is translated here, so callers pass the source text. The object name repeats from row to
// row, so a search by name has to start from one row to find that row's button.
QToolButton* action(const char* icon, const std::string& tip, QColor color, const char* name, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setIcon(kitIcon(icon, color));
    b->setToolTip(trq(tip));
    b->setAutoRaise(true);
    b->setIconSize(QSize(20, 20));
    return b;
}

// The row's time in the interface language: the 12-hour clock's suffix translated, and the line set in the
// interface's direction (its date and digits would otherwise let a trailing Arabic suffix decide).
QString whenText(const RecentInvoiceRow& row, bool rightToLeft) {
    // The suffix is cut off with its leading space, then put back translated: a text ending in "
    // م" loses that space and letter and gains a space and tr("م"). substr(1) drops the one-byte
    // space, so the translation key is the bare letter. A text with neither ending passes through
    // unchanged.
    std::string when = recentInvoiceWhen(row);
    for (const char* suffix : {" ص", " م"}) {
        const std::string sfx(suffix);
        if (when.size() > sfx.size() && when.compare(when.size() - sfx.size(), sfx.size(), sfx) == 0) {
            when = when.substr(0, when.size() - sfx.size()) + " " + tr(sfx.substr(1));
            break;
        }
    }
    return QString(rightToLeft ? QChar(0x200F) : QChar(0x200E)) + QString::fromStdString(when);
}

// A row that acts as one large button. Its labels ignore mouse events, so a click on them reaches
// the row, while the tool buttons on it take their own clicks and do not set off the row's action.
class TapRow : public QFrame {
public:
    TapRow(std::function<void()> onTap, QWidget* parent) : QFrame(parent), onTap_(std::move(onTap)) {}

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        // The release must fall inside the row, so a press that is dragged off it does nothing, as
        // with a normal button.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
        QFrame::mouseReleaseEvent(e);
    }

private:
    std::function<void()> onTap_;
};

}  // namespace

// Builds the whole window first and calls reload() last, because reload() and the answer to it use
// the stacked views, the labels and the row layout created here.
RecentInvoicesDialog::RecentInvoicesDialog(DataGateway* gateway, DataScopes scopes, std::optional<std::int64_t> shiftId,
                                           QColor accent, RecentInvoicesHooks hooks, QWidget* parent)
    : QDialog(parent), gateway_(gateway), scopes_(std::move(scopes)), accent_(accent), hooks_(std::move(hooks)) {
    setObjectName("recent-invoices-dialog");
    setWindowTitle(trq("الفواتير الأخيرة"));
    resize(760, 600);
    // With a shift given, the list opens narrowed to that shift; without one it opens on the
    // unfiltered query and has no chip to change that.
    query_.shiftId = shiftId;
    query_.shiftOnly = shiftId.has_value();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* bar = new QFrame(this);
    bar->setObjectName("recent-header");
    // The rules are bound to the bar's object name, so the accent background and white text stay
    // on the header and its labels and do not spread to the rest of the dialog.
    bar->setStyleSheet(QString("#recent-header { background: %1; } #recent-header QLabel { color: white; }").arg(accent.name()));
    auto* barRow = new QHBoxLayout(bar);
    auto* icon = new QLabel(bar);
    icon->setPixmap(kitIcon("receipt", QColor(Qt::white)).pixmap(22, 22));
    barRow->addWidget(icon);
    barRow->addWidget(kitLabel(LabelRole::heading, trq("الفواتير الأخيرة"), std::nullopt, bar), 1);
    auto* close = action("x", "إغلاق", QColor(Qt::white), "recent-close", bar);
    barRow->addWidget(close);
    layout->addWidget(bar);
    connect(close, &QToolButton::clicked, this, &QDialog::reject);

    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(12, 8, 12, 8);
    search_ = new QLineEdit(this);
    search_->setObjectName("recent-search");
    search_->setPlaceholderText(trq("رقم الفاتورة أو اسم الزبون"));
    searchRow->addWidget(search_, 1);
    // chip_ stays null when there is no shift, and reload() tests for that. Its text is not set
    // here, since reload() writes it from the current filter.
    if (shiftId) {
        chip_ = new QPushButton(this);
        chip_->setObjectName("recent-shift-chip");
        chip_->setIcon(kitIcon("filter"));
        searchRow->addWidget(chip_);
        connect(chip_, &QPushButton::clicked, this, [this] { toggleShiftFilter(); });
    }
    layout->addLayout(searchRow);
    // Connected before the first read, but nothing fires until the text changes, so the opening of
    // the dialog starts one read from the call at the end.
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& t) {
        query_.search = t.toStdString();
        reload();
    });

    auto* top = new QFrame(this);
    top->setFrameShape(QFrame::HLine);
    layout->addWidget(top);
    auto* bodyHost = new QWidget(this);
    body_ = new QStackedLayout(bodyHost);
    loadingView_ = new QWidget(bodyHost);
    auto* loadingBox = new QVBoxLayout(loadingView_);
    auto* progress = new QProgressBar(loadingView_);
    progress->setObjectName("recent-loading");
    // An equal minimum and maximum turn the bar into a moving busy indicator, as the length of the
    // read is not known.
    progress->setRange(0, 0);
    loadingBox->addStretch(1);
    loadingBox->addWidget(progress);
    loadingBox->addStretch(1);
    body_->addWidget(loadingView_);
    emptyView_ = new QWidget(bodyHost);
    auto* emptyBox = new QVBoxLayout(emptyView_);
    auto* emptyIcon = new QLabel(emptyView_);
    emptyIcon->setPixmap(kitIcon("package").pixmap(48, 48));
    emptyIcon->setAlignment(Qt::AlignCenter);
    auto* emptyText = new QLabel(trq(std::string(kNoRecentInvoices)), emptyView_);
    emptyText->setObjectName("recent-empty");
    emptyText->setAlignment(Qt::AlignCenter);
    setTextTone(emptyText, Tone::muted);
    emptyBox->addStretch(1);
    emptyBox->addWidget(emptyIcon);
    emptyBox->addWidget(emptyText);
    emptyBox->addStretch(1);
    body_->addWidget(emptyView_);
    listView_ = new QScrollArea(bodyHost);
    listView_->setWidgetResizable(true);
    listView_->setFrameShape(QFrame::NoFrame);
    auto* host = new QWidget(listView_);
    // rebuildRows() fills this layout. Its host widget is the scroll area's content and the parent
    // of the rows and dividers.
    list_ = new QVBoxLayout(host);
    list_->setContentsMargins(8, 0, 8, 0);
    list_->setSpacing(0);
    listView_->setWidget(host);
    body_->addWidget(listView_);
    layout->addWidget(bodyHost, 1);
    auto* bottom = new QFrame(this);
    bottom->setFrameShape(QFrame::HLine);
    layout->addWidget(bottom);

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(12, 6, 12, 10);
    count_ = new QLabel(this);
    count_->setObjectName("recent-count");
    setTextTone(count_, Tone::muted);
    footer->addWidget(count_, 1);
    total_ = kitLabel(LabelRole::heading, {}, std::nullopt, this);
    total_->setObjectName("recent-total");
    total_->setStyleSheet(QString("color: %1;").arg(accent.name()));
    footer->addWidget(total_);
    layout->addLayout(footer);

    reload();
}

void RecentInvoicesDialog::toggleShiftFilter() {
    // Without a shift there is nothing to filter by, so a direct call leaves the query as it is
    // and starts no read.
    if (!query_.shiftId) return;
    query_.shiftOnly = !query_.shiftOnly;
    reload();
}

// Returns before the rows are there: rows_, the count and the total keep their former values until
// the answer comes, and loading() tells the two states apart.
void RecentInvoicesDialog::reload() {
    if (chip_) {
        chip_->setText(trq(query_.shiftOnly ? "وردية اليوم" : "كل الفواتير"));
        chip_->setIcon(kitIcon("filter", query_.shiftOnly ? std::optional<QColor>(accent_) : std::nullopt));
    }
    // Read on a worker; each keystroke starts a read and only the one started last answers.
    const LatestLoad::Ticket ticket = loads_.begin();
    loading_ = true;
    body_->setCurrentWidget(loadingView_);
    // The worker gets its own copies of the gateway pointer, the scopes and the query, so typing
    // on during the read cannot change the query under it.
    runInBackground<std::vector<RecentInvoiceRow>>(
        this, [gateway = gateway_, scopes = scopes_, query = query_] { return loadRecentInvoices(gateway, scopes, query); },
        [this, ticket](ActionOutcome<std::vector<RecentInvoiceRow>> outcome) {
            // An answer that has been overtaken is dropped whole, with its error message. After
            // typing "1" and then "12", a late answer for "1" neither replaces the rows for "12"
            // nor ends the loading state that belongs to the newer read.
            if (!loads_.isLatest(ticket)) return;
            loading_ = false;
            if (outcome.ok()) {
                rows_ = std::move(*outcome.value);
            } else {
                // A failed read empties the list instead of leaving rows that belong to an earlier
                // query. The count and total below then come from no rows, and the empty view is
                // shown behind the message.
                rows_.clear();
                showToast(this, outcome.failure->text, true);
            }
            // Both figures are worked out from the rows just loaded, so they agree with what is
            // listed under the current search and filter.
            count_->setText(qs(tesvar::countText(static_cast<std::int64_t>(rows_.size()), kInvoicesNoun)));
            total_->setText(trq("الإجمالي: ") + QString::fromStdString(formatAmount(recentInvoicesTotal(rows_))));
            rebuildRows();
        });
}

void RecentInvoicesDialog::rebuildRows() {
    // Rows and dividers were both recorded in rowWidgets_, so this removes them together. Deleting
    // a row also deletes its labels and buttons and their connections.
    for (QWidget* w : rowWidgets_) delete w;
    // The loop after this takes out whatever the layout still holds, notably the stretch added at
    // the end of the last build. Left in, one more stretch would gather with each reload and sit
    // above the new rows.
    rowWidgets_.clear();
    while (QLayoutItem* item = list_->takeAt(0)) delete item;
    if (rows_.empty()) {
        body_->setCurrentWidget(emptyView_);
        return;
    }
    body_->setCurrentWidget(listView_);
    // The rights are read once for the whole list and decide which buttons appear. A missing hook
    // counts as no right.
    const bool mayReturn = hooks_.may && hooks_.may("inv.sale_return");
    const bool mayReprint = hooks_.may && hooks_.may("pos.reprint");
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        // A copy, because the handlers below capture the row and must not depend on rows_, which
        // the next read replaces.
        const RecentInvoiceRow row = rows_[i];
        // A tap on the row itself reprints the document. It stays active for a user without the
        // reprint right, who then gets the refusal message from reprintRow().
        auto* w = new TapRow([this, row] { reprintRow(row); }, listView_->widget());
        w->setObjectName("recent-row");
        auto* line = new QHBoxLayout(w);
        const bool ret = row.kind == "sale_return", quote = row.kind == "quote";
        // A kind that is neither a return nor a quotation takes the accent colour and the plain
        // receipt icon.
        const QColor tone = ret ? kRed : quote ? kBlue : accent_;
        auto* icon = new QLabel(w);
        icon->setPixmap(kitIcon(ret ? "receipt-refund" : quote ? "file-dollar" : "receipt", tone).pixmap(22, 22));
        line->addWidget(icon);
        auto* texts = new QVBoxLayout;
        auto* first = new QHBoxLayout;
        auto* no = kitLabel(LabelRole::heading, QString::fromStdString(row.docNo), std::nullopt, w);
        no->setObjectName("recent-doc-no");
        first->addWidget(no);
        auto* badge = new QLabel(trq(recentKindBadge(row.kind)), w);
        badge->setObjectName("recent-badge");
        badge->setStyleSheet(QString("color: white; background: %1; border-radius: 4px; padding: 1px 6px;").arg(tone.name()));
        first->addWidget(badge);
        // A missing name and an empty one are treated alike: both show the walk-in customer's
        // label.
        auto* partner = new QLabel(row.partner && !row.partner->empty() ? QString::fromStdString(*row.partner)
                                                                         : trq("عميل قطاعي"),
                                   w);
        partner->setObjectName("recent-partner");
        // The name's own width is ignored, so a long one is cut short by the space left over
        // instead of pushing the amount and buttons out of the row.
        partner->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setTextTone(partner, Tone::muted);
        first->addWidget(partner, 1);
        texts->addLayout(first);
        QString paidBy;
        // The list of methods wins when it has entries; otherwise the single paymentMethod stands
        // in as a list of one. Two methods come out as their two titles with " + " between them,
        // and one method has no sign.
        for (const std::string& method : row.paymentMethods.empty() ? std::vector<std::string>{row.paymentMethod} : row.paymentMethods)
            paidBy += (paidBy.isEmpty() ? QString() : QStringLiteral(" + ")) + trq(recentPaymentTitle(method));
        auto* second = new QLabel(whenText(row, layoutDirection() == Qt::RightToLeft) + " · " + paidBy, w);
        second->setObjectName("recent-when");
        setTextTone(second, Tone::muted);
        texts->addWidget(second);
        line->addLayout(texts, 1);
        auto* amount = kitLabel(LabelRole::heading, QString::fromStdString(formatAmount(row.netTotal)), std::nullopt, w);
        amount->setObjectName("recent-amount");
        // A return's amount is red like its badge, but a quotation's amount keeps the accent
        // colour although its badge is blue.
        amount->setStyleSheet(QString("color: %1;").arg((ret ? kRed : accent_).name()));
        line->addWidget(amount);
        // The choice of buttons is left to recentRowActions(), which gets the row, both rights and
        // the WhatsApp switch; the blocks below just draw what it allows.
        const RecentRowActions a = recentRowActions(row, mayReturn, hooks_.whatsappDisabled, mayReprint);
        if (a.convert) {
            // The tip names where the quotation will go: into the cashier's cart or into a sales
            // invoice. The click is the same in both cases.
            auto* b = action("transfer", hooks_.quoteIntoCart ? "تحويل إلى فاتورة نقطة بيع" : "تحويل إلى فاتورة مبيعات",
                             kGreen, "recent-convert", w);
            connect(b, &QToolButton::clicked, this, [this, row] { convertRow(row); });
            line->addWidget(b);
        }
        if (a.saleReturn) {
            auto* b = action("receipt-refund", "مرتجع هذه الفاتورة", kBrown, "recent-return", w);
            connect(b, &QToolButton::clicked, this, [this, row] { returnRow(row); });
            line->addWidget(b);
        }
        if (a.whatsapp) {
            auto* b = action("brand-whatsapp", "إرسال الفاتورة بواتساب", kGreen, "recent-whatsapp", w);
            connect(b, &QToolButton::clicked, this, [this, row] { whatsappRow(row); });
            line->addWidget(b);
        }
        if (a.reprint) {
            auto* b = action("printer", "إعادة الطباعة", accent_, "recent-reprint", w);
            connect(b, &QToolButton::clicked, this, [this, row] { reprintRow(row); });
            line->addWidget(b);
        }
        list_->addWidget(w);
        rowWidgets_.push_back(w);
        // Dividers go between rows and not after the last, so three rows make five widgets. They
        // are recorded too, so that the next rebuild deletes them.
        if (i + 1 < rows_.size()) {
            auto* divider = new QFrame(listView_->widget());
            divider->setFrameShape(QFrame::HLine);
            list_->addWidget(divider);
            rowWidgets_.push_back(divider);
        }
    }
    // Takes up the spare height so that a short list stays at the top instead of spreading over
    // the view.
    list_->addStretch(1);
}

void RecentInvoicesDialog::reprintRow(const RecentInvoiceRow& row) {
    // The right is tested at the moment of the reprint, whatever the row showed.
    if (!hooks_.may || !hooks_.may("pos.reprint")) {
        showToast(this, std::string(kNoReprintRight), true);
        return;
    }
    // The dialog is passed as the window to open over and is not closed, so the user returns to
    // the same list.
    if (hooks_.reprint) hooks_.reprint(this, row.id, hooks_.thermal);
}

void RecentInvoicesDialog::whatsappRow(const RecentInvoiceRow& row) {
    // Returns and quotations are turned away silently, as is a sale while WhatsApp is disabled,
    // even if the method is called directly.
    if (row.kind != "sale" || hooks_.whatsappDisabled) return;
    if (hooks_.sendWhatsApp) hooks_.sendWhatsApp(this, row, hooks_.thermal);
}

void RecentInvoicesDialog::returnRow(const RecentInvoiceRow& row) {
    if (row.kind != "sale") return;
    if (!hooks_.may || !hooks_.may("inv.sale_return")) {
        showToast(this, std::string(kNoSaleReturnRight), true);
        return;
    }
    // Closing comes after both tests, so a refusal is shown over the open list. It comes before
    // the hook, so the return does not open over this dialog.
    accept();
    if (hooks_.returnFromInvoice) hooks_.returnFromInvoice(row, hooks_.thermal);
}

void RecentInvoicesDialog::convertRow(const RecentInvoiceRow& row) {
    // Tested before the dialog closes, so a row of another kind leaves the list open and
    // unchanged.
    if (row.kind != "quote") return;
    accept();
    if (hooks_.convertQuote) hooks_.convertQuote(row);
}

// ---- WhatsApp recipients ----

WhatsAppRecipientsDialog::WhatsAppRecipientsDialog(const std::string& title, const std::string& prefilled,
                                                   bool whatsAppReady, QWidget* parent)
    : QDialog(parent) {
    setObjectName("whatsapp-recipients-dialog");
    setWindowTitle(trq(title));
    setMinimumWidth(420);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(kitLabel(LabelRole::heading, trq(title), std::nullopt, this));
    layout->addWidget(new QLabel(trq("رقم الجوال (أو أكثر بفاصلة)"), this));
    field_ = new QLineEdit(this);
    field_->setObjectName("whatsapp-numbers");
    field_->setPlaceholderText("05xxxxxxxx");
    // Phone numbers read from left to right, so the field keeps that direction and alignment even
    // when the interface runs from right to left.
    field_->setLayoutDirection(Qt::LeftToRight);
    field_->setAlignment(Qt::AlignLeft);
    field_->setText(QString::fromStdString(prefilled));
    layout->addWidget(field_);
    // The note informs and does not block: sending stays possible. note_ remains null when
    // WhatsApp is ready, so callers of notReadyNote() must test it.
    if (!whatsAppReady) {
        note_ = new QLabel(trq("واتساب غير مربوط الآن — يُحفظ في الصادر ويُرسل عند ربطه"), this);
        note_->setObjectName("whatsapp-not-ready");
        note_->setWordWrap(true);
        note_->setStyleSheet(QString("color: %1;").arg(kOrange.name()));
        layout->addWidget(note_);
    }
    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(trq("إلغاء"), this);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    auto* send = new QPushButton(kitIcon("send", QColor(Qt::white)), trq("إرسال"), this);
    send->setObjectName("whatsapp-send");
    setButtonRole(send, ButtonRole::primary);
    buttons->addWidget(send);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(send, &QPushButton::clicked, this, &QDialog::accept);
    connect(field_, &QLineEdit::returnPressed, this, &QDialog::accept);
}

std::vector<std::string> WhatsAppRecipientsDialog::recipients() const {
    return splitRecipientList(field_->text().toStdString());
}

// Blocks until the dialog is closed. Cancelling gives nullopt, which differs from an accepted
// dialog whose text yields an empty list.
std::optional<std::vector<std::string>> askWhatsAppRecipients(QWidget* parent, const std::string& title,
                                                              const std::string& prefilled) {
    // Readiness is read once, as the dialog opens; a connection made while it is open does not
    // remove the note.
    WhatsAppRecipientsDialog dialog(title, prefilled, isWhatsAppReady(), parent);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.recipients();
}

}  // namespace tesvar
