/*
 * Puts three screens and a payment dialog on top of services that do the querying and booking. In
 * the documents list, user input goes into state_, reload() queries through it, and refresh()
 * redraws labels, filters and table from what state_ then holds, so a change to the state shows
 * only after refresh(). Taps on the table are queued and end in runAction() or the e-invoice
 * handlers, which call the hooks, confirm where needed, and reload after a change. The sending
 * flag in state_ bars a second e-invoice operation until the first calls back. The credit invoices
 * screen follows the same reload-then-refresh path over its own rows_, and both lists collect
 * money through collectInvoiceWithDialog().
 */
#include "trade/doclist/screens/documents_list_screen.h"

#include <QShowEvent>
#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

#include "accounting/posting/posting_error.h"
#include "accounting/posting/trade_document.h"
#include "core/format/counted.h"
#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/format/text_helpers.h"
#include "core/text/translation.h"
#include "accounting/common/amounts.h"
#include "trade/documents/trading_document.h"
#include "trade/documents/einvoicing_policy.h"
#include "ui/widgets/data_table_view.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"
#include "core/format/money.h"

namespace tesvar {

namespace {

// The chip tones map to these four. Amber also marks an amount still owed, red the warning in the
// collection dialog, and grey is the fallback for the resend icon when a label has no tone.
const QColor kGreen(0x2E, 0x7D, 0x32);
const QColor kAmber(0xB2, 0x6A, 0x00);
const QColor kRed(0xC6, 0x28, 0x28);
const QColor kGrey(0x75, 0x75, 0x75);

// ChipTone::none gives no colour at all, and the cell is then handed over without one. With no
// default case, a tone added to the enum and forgotten here would also come out uncoloured.
std::optional<QColor> toneColour(ChipTone tone) {
    switch (tone) {
        case ChipTone::green: return kGreen;
        case ChipTone::amber: return kAmber;
        case ChipTone::red: return kRed;
        case ChipTone::grey: return kGrey;
        case ChipTone::none: break;
    }
    return std::nullopt;
}

// rfind with position 0 tests only the start of the text, so "PostingError: no stock" becomes "no
// stock", while the same words further inside a message stay as they are.
std::string withoutPostingPrefix(std::string text) {
    constexpr std::string_view prefix = "PostingError: ";
    if (text.rfind(prefix, 0) == 0) text.erase(0, prefix.size());
    return text;
}

// The button is checkable but does not uncheck its neighbours; that comes from the QButtonGroup
// each caller adds it to. One arg() call fills both %1 places, so the border and the checked
// background share the accent. It has no parent here and gets one when it is placed in a layout.
QPushButton* choiceButton(const std::string& label, const char* key, QColor accent) {
    auto* b = new QPushButton(trq(label));
    b->setObjectName(QString::fromLatin1(key));
    b->setCheckable(true);
    b->setStyleSheet(QStringLiteral("QPushButton{padding:4px 10px;border:1px solid %1;border-radius:4px;}"
                                    "QPushButton:checked{background:%1;color:white;}")
                         .arg(accent.name()));
    return b;
}

}  // namespace

// ---------------------------------------------------------------- the documents list

DocumentsListScreen::DocumentsListScreen(DataGateway* gateway, InventoryContext context, std::string kind, std::string today,
                                         DocumentsListHooks hooks, QColor accent, QWidget* parent)
    : QWidget(parent), gateway_(gateway), context_(context), hooks_(std::move(hooks)), accent_(accent),
      state_(gateway, context, std::move(kind), std::move(today)) {
    // The kind argument was moved into state_ by the initialiser list, so it has to be read back
    // from there; the parameter itself must not be used in this body.
    const std::string& k = state_.kind();
    auto* page = new QVBoxLayout(this);
    auto* bar = new ActionBar;
    bar->addWidget(new QLabel(trq("من ")));
    from_ = new AppTextField(AppTextFieldOptions{.onSubmitted = [this](const QString&) { reload(); }});
    from_->setObjectName(QStringLiteral("inv-list-from"));
    from_->setText(qs(state_.dateFrom));
    from_->setMaximumWidth(110);
    // textEdited fires for typing but not for setText(), so filling in the default date does not
    // write back to the state. Typing changes only state_.dateFrom; the query waits for Enter or
    // the show button.
    connect(from_, &QLineEdit::textEdited, this, [this](const QString& t) { state_.dateFrom = t.toStdString(); });
    bar->addWidget(from_);
    bar->addWidget(new QLabel(trq("إلى ")));
    to_ = new AppTextField(AppTextFieldOptions{.onSubmitted = [this](const QString&) { reload(); }});
    to_->setObjectName(QStringLiteral("inv-list-to"));
    to_->setText(qs(state_.dateTo));
    to_->setMaximumWidth(110);
    connect(to_, &QLineEdit::textEdited, this, [this](const QString& t) { state_.dateTo = t.toStdString(); });
    bar->addWidget(to_);
    // Each keystroke stores the text and calls refresh(), which locks the dates and shows the hint
    // at once without running a query. The rows therefore still belong to the previous search
    // until Enter or the show button calls reload().
    auto* search = new AppTextField(AppTextFieldOptions{
        .hint = "بحث: رقم · اسم · جوال",
        .onChanged = [this](const QString& t) {
            state_.searchText = t.toStdString();
            refresh();
        },
        .onSubmitted = [this](const QString&) { reload(); }});
    search->setObjectName(QStringLiteral("inv-list-search"));
    search->setMinimumWidth(200);
    bar->addWidget(search);
    clear_ = new QToolButton;
    clear_->setObjectName(QStringLiteral("inv-list-clear"));
    clear_->setIcon(kitIcon("x"));
    clear_->setToolTip(trq("إلغاء البحث"));
    connect(clear_, &QToolButton::clicked, this, [this, search] {
        search->clear();
        // Emptied here too, so that the reload below runs without the text whatever the field
        // reports on clear().
        state_.searchText.clear();
        reload();
    });
    bar->addWidget(clear_);
    auto* show = new ActionBarButton(kitIcon("search", accent_), "عرض", [this] { reload(); }, accent_);
    show->setObjectName(QStringLiteral("inv-list-show"));
    bar->addWidget(show);
    hint_ = new QLabel(trq("البحث يشمل كل التواريخ"));
    setTextTone(hint_, Tone::muted);
    bar->addWidget(hint_);
    // Other kinds get no payment buttons, so their state_.filter stays at its default "all". A
    // click here stores the value and queries at once, unlike the dates and the search text.
    if (isSaleOrPurchaseList(k)) {
        auto* group = new QButtonGroup(this);
        for (auto [label, key, value] : std::vector<std::tuple<const char*, const char*, const char*>>{
                 {"الكل", "inv-pay-all", "all"}, {"الآجل", "inv-pay-credit", "credit"}, {"غير المسدّد", "inv-pay-unpaid", "unpaid"}}) {
            auto* b = choiceButton(label, key, accent_);
            b->setChecked(state_.filter == value);
            group->addButton(b);
            connect(b, &QPushButton::clicked, this, [this, v = std::string(value)] {
                state_.filter = v;
                reload();
            });
            filters_.push_back(b);
            bar->addWidget(b);
        }
    }
    bar->addStretch();
    count_ = new QLabel;
    count_->setObjectName(QStringLiteral("inv-list-count"));
    setTextTone(count_, Tone::muted);
    bar->addWidget(count_);
    total_ = new QLabel;
    total_->setObjectName(QStringLiteral("inv-list-total"));
    total_->setStyleSheet(QStringLiteral("font-weight:bold;color:%1;").arg(accent_.name()));
    bar->addWidget(total_);
    page->addWidget(bar);

    auto* body = new QWidget;
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    DataTableOptions options;
    // The optional columns below depend on these flags, and refresh() works out the same
    // conditions again to fill the cells. A column added or moved here needs the same change
    // there, or the values land under the wrong headings. columns and columnFlex are parallel and
    // must grow together.
    const bool transfer = k == "transfer", stockOnly = isStockOnlyKind(k), notes = k == "stock_in" || k == "stock_out";
    options.columns = {"الرقم", "التاريخ", transfer ? "إلى مستودع" : "الجهة", transfer ? "من مستودع" : "المستودع"};
    // A date needs three parts to show whole at 1280 px.
    options.columnFlex = {2, 3, 4, 3};
    if (!transfer) {
        options.columns.emplace_back(notes ? "القيمة" : "الصافي");
        options.columnFlex.push_back(2);
    }
    if (!stockOnly) {
        for (const char* t : {"المدفوع", "المتبقي"}) {
            options.columns.emplace_back(t);
            options.columnFlex.push_back(2);
        }
    }
    options.columns.emplace_back("الحالة");
    options.columnFlex.push_back(3);
    if (!stockOnly) {
        options.columns.emplace_back("المرتجع");
        options.columnFlex.push_back(2);
    }
    options.columns.emplace_back("رقم القيد");
    options.columnFlex.push_back(3);
    if (k == "sale" || k == "sale_return") {
        // Three parts rather than two: the longest labels with the send icon must fit at 1280 pixels.
        options.columns.emplace_back("الهيئة");
        options.columnFlex.push_back(3);
    }
    options.columns.emplace_back("");
    options.columnFlex.push_back(3);
    options.accent = accent_;
    options.rowHeight = 36;
    // Loads the next page into state_ and then refreshes, because the table learns the new row
    // count and whether more rows follow only from setData().
    options.onNearEnd = [this] {
        state_.loadNextPage();
        refresh();
    };
    // The actions column comes last and the e-invoice column just before it. With every optional
    // column present there are 12 columns, so the actions sit at index 11 and the e-invoice at 10.
    // For kinds without the e-invoice column the index is -1, which no clicked cell has.
    const int actionsColumn = static_cast<int>(options.columns.size()) - 1;
    const int einvoiceColumn = k == "sale" || k == "sale_return" ? actionsColumn - 1 : -1;
    table_ = new DataTableView(options);
    table_->setObjectName(QStringLiteral("inv-list-table"));
    connect(table_->grid(), &QTableView::clicked, this, [this, actionsColumn, einvoiceColumn](const QModelIndex& index) {
        const int row = index.row();
        if (row < 0 || row >= static_cast<int>(state_.rows().size())) return;
        if (index.column() == actionsColumn) {
            // The handlers are queued so that the table finishes its own click handling before a
            // menu or dialog opens. Here only the index travels, and showRowMenu() checks it
            // again; the other two branches carry a copy of the row, which stays valid even if a
            // reload replaces the rows first.
            QMetaObject::invokeMethod(this, [this, row] { showRowMenu(row); }, Qt::QueuedConnection);
            return;
        }
        if (index.column() == einvoiceColumn && showsEInvoiceStatus()) {
            const Row r = state_.rows()[static_cast<std::size_t>(row)];
            QMetaObject::invokeMethod(this, [this, r] { einvoiceCellTapped(r); }, Qt::QueuedConnection);
            return;
        }
        const Row r = state_.rows()[static_cast<std::size_t>(row)];
        QMetaObject::invokeMethod(this, [this, r] { openRow(r); }, Qt::QueuedConnection);
    });
    bodyLayout->addWidget(table_, 1);
    empty_ = new EmptyStateView("لا توجد مستندات في هذه الفترة", "inbox");
    bodyLayout->addWidget(empty_);
    page->addWidget(new SectionCard(documentKindTitle(k), body, accent_), 1);
    // Draws the screen in its empty state first. The first query is queued, so it runs from the
    // event loop after the constructor has returned, and an error message then has a finished
    // widget to appear on.
    refresh();
    QMetaObject::invokeMethod(this, [this] { reload(); }, Qt::QueuedConnection);
}

// The exchange marks the first show and returns the earlier value in one step, and it runs before
// the spontaneous test, so the first show of any sort never reloads.
void DocumentsListScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Its tab chosen again after a document was saved, changed or deleted in another tab: the list reads its
    // rows afresh, in place (a window brought back from the task bar shows what it had). The first load is
    // already on its way from the constructor.
    if (std::exchange(shownOnce_, true) && !event->spontaneous()) reload();
}

// The redraw sits outside the try, so it happens after a failure as well: the user gets the
// message, and the labels and buttons still match what the state holds.
void DocumentsListScreen::reload() {
    try {
        state_.reload();
    } catch (const std::exception& e) {
        showToast(this, e.what(), true);
    }
    refresh();
}

void DocumentsListScreen::refresh() {
    // Callbacks of the fields can run while the constructor is still building the bar. The table
    // is made after the bar, so a missing table means there is nothing to draw yet.
    if (!table_) return;
    // A text of spaces alone does not count as searching. During a search the date fields are
    // disabled, because it covers all dates, and the clear button and hint appear.
    const bool searching = !trimmed(state_.searchText).empty();
    from_->setEnabled(!searching);
    to_->setEnabled(!searching);
    clear_->setVisible(searching);
    hint_->setVisible(searching);
    const std::string& k = state_.kind();
    // Until a summary has been loaded, the count is blank and the total hidden, so that no zero is
    // shown as if it were a result. Transfers show their count but no total.
    if (const auto& s = state_.summary()) {
        count_->setText(qs(tesvar::countText(s->count, kDocumentsNoun)));
        total_->setVisible(k != "transfer");
        total_->setText(trq("الإجمالي: ") + qs(formatAmount(s->total)));
    } else {
        count_->clear();
        total_->setVisible(false);
    }
    const bool none = state_.rows().empty();
    table_->setVisible(!none);
    empty_->setVisible(none);
    const bool transfer = k == "transfer", stockOnly = isStockOnlyKind(k), zatcaColumn = k == "sale" || k == "sale_return";
    const bool phase2 = showsEInvoiceStatus();
    // The table calls this builder with a row index and it reads state_.rows() at that moment, so
    // setData() must follow every change in the number of rows. The [=] capture copies the string
    // behind the reference k along with the flags, while the rows themselves are reached through
    // this.
    table_->setData(static_cast<int>(state_.rows().size()), false, state_.hasMore(), [=, this](int i) {
        const Row& r = state_.rows()[static_cast<std::size_t>(i)];
        // One line per cell: the date is shown whole.
        const std::string date = r.text("doc_date");
        TableCells cells{{qs(r.text("doc_no")), std::nullopt, true},
                         {qs(date)},
                         {qs(partyCellText(k, r))},
                         {qs(r.text("warehouse_name"))}};
        // From here on the cells must be pushed in the order in which the constructor added the
        // columns, under the same conditions.
        if (!transfer) cells.push_back({qs(formatAmount(r["net_total"])), std::nullopt, true, true});
        if (!stockOnly) {
            cells.push_back({qs(listedPaidText(r)), std::nullopt, false, true});
            // A draft counts as 0 here because its stored paid amount has not moved any money, so
            // it is never coloured. A posted row with 250 left is amber; one with 0 left keeps the
            // normal colour.
            const double rest = isDraftRow(r) ? 0 : remainingAmount(r);
            cells.push_back({qs(listedRemainingText(r)), rest > 0 ? std::optional<QColor>(kAmber) : std::nullopt, false, true});
        }
        const ListChip status = statusChip(k, r);
        cells.push_back({trq(status.text), toneColour(status.tone), true});
        if (!stockOnly) {
            const ListChip ret = returnsChip(r);
            cells.push_back({trq(ret.text), toneColour(ret.tone), true});
        }
        const std::string journal = r.text("journal_no");
        // A row without a journal entry gets a grey sign. A journal number is green and bold, and
        // is isolated so that its characters keep their left-to-right order inside the
        // right-to-left text.
        cells.push_back({journal.empty() ? QStringLiteral("⊘") : qs(isolateLeftToRight(journal)),
                         journal.empty() ? kGrey : kGreen, !journal.empty()});
        if (zatcaColumn) {
            // The column is fixed when the screen is built, but the phase is read at each refresh.
            // Outside phase 2 the cell is still filled, with a dash, so that the actions cell
            // stays in its own column.
            if (phase2) {
                // A label that can be sent again carries the send icon.
                const EInvoiceCell c = einvoiceCell(r);
                TableCell cell{trq(c.text), toneColour(c.tone)};
                // The icon needs all three: a status that can be sent again, a document that is
                // not a draft, and a hook to send it. The tap handlers apply the same limits, so
                // an icon is not shown where a tap would do nothing for lack of one of them.
                if (c.offersResend && !isDraftRow(r) && hooks_.resendEInvoice)
                    cell.icon = kitIcon("cloud-upload", toneColour(c.tone).value_or(kGrey));
                cells.push_back(cell);
            } else {
                cells.push_back({QStringLiteral("—"), kGrey});
            }
        }
        cells.push_back({trq("إجراءات") + QStringLiteral(" ▾"), accent_});
        return cells;
    });
}

// Turns the hooks, permissions and settings into the context that rowActions() decides from. An
// empty hook means that its screen or service is absent, and the matching action is then not
// offered. The context is built anew for each menu, so it follows the current settings and sending
// flag.
std::vector<RowActionButton> DocumentsListScreen::actionsOf(const Row& row) const {
    RowActionContext c;
    c.hasPermission = context_.ledger.hasPermission;
    c.installmentsModuleOn = hooks_.installmentsModuleOn && static_cast<bool>(hooks_.openInstalments);
    c.printing = static_cast<bool>(hooks_.printDocument);
    c.labels = static_cast<bool>(hooks_.openTab) && hooks_.labelScreen;
    DataGateway* gateway = gateway_;
    auto settings = context_.ledger.settings;
    // Captures the gateway and settings rather than this. The policy is asked only when
    // rowActions() needs a reason, and it may read through the gateway, so the caller must be
    // ready for an exception.
    c.postedBlockReason = [gateway, settings](std::string_view kind) {
        return EInvoicingPolicy(gateway, *settings).postedInvoiceEditBlockMessage(kind);
    };
    c.einvoiceSend = showsEInvoiceStatus() && static_cast<bool>(hooks_.resendEInvoice);
    c.sending = state_.sending;
    std::vector<RowActionButton> out;
    for (auto& b : rowActions(state_.kind(), row, c)) {
        // These three lead to an editor tab, so they are left out when no openTab hook is there to
        // open one.
        const bool opensTab = b.action == RowAction::edit || b.action == RowAction::convert || b.action == RowAction::makeReturn;
        if (opensTab && !hooks_.openTab) continue;
        out.push_back(std::move(b));
    }
    return out;
}

void DocumentsListScreen::showRowMenu(int index) {
    // The call was queued at the click, and a reload may have shortened the list since, so the
    // index is tested again before use.
    if (index < 0 || index >= static_cast<int>(state_.rows().size())) return;
    // A copy, because the rows can be replaced while the menu is open; the chosen action then
    // still works on the document the user pointed at.
    const Row row = state_.rows()[static_cast<std::size_t>(index)];
    std::vector<RowActionButton> buttons;
    try {
        buttons = actionsOf(row);
    } catch (const std::exception& e) {
        showToast(this, e.what(), true);
        return;
    }
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("inv-row-menu"));
    for (const auto& b : buttons) {
        QAction* a = menu.addAction(qs(b.tooltip));
        a->setEnabled(b.enabled);
        if (!b.key.empty()) a->setObjectName(qs(b.key));
        connect(a, &QAction::triggered, this, [this, action = b.action, row] {
            // Queued once more so that the action starts after exec() has returned and the menu on
            // the stack is gone. The dialogs an action opens would otherwise run nested inside the
            // menu's own event loop.
            QMetaObject::invokeMethod(this, [this, action, row] { runAction(action, row); }, Qt::QueuedConnection);
        });
    }
    menu.exec(QCursor::pos());
}

// Needs a sale or sales return list, settings that are present, and phase 2. The null test comes
// first because the phase is read by dereferencing the settings.
bool DocumentsListScreen::showsEInvoiceStatus() const {
    const std::string& k = state_.kind();
    return (k == "sale" || k == "sale_return") && context_.ledger.settings &&
           currentZatcaPhase(*context_.ledger.settings) == ZatcaPhase::phase2;
}

void DocumentsListScreen::einvoiceCellTapped(const Row& row) {
    if (!showsEInvoiceStatus() || state_.sending || isDraftRow(row)) return;
    const EInvoiceCell c = einvoiceCell(row);
    if (c.opensAnswer && hooks_.showEInvoiceAnswer) {
        // Looking at the answer also takes the sending flag, so no resend can start meanwhile. It
        // stays set until the hook calls back, so a hook that never did would leave the e-invoice
        // actions off.
        state_.sending = true;
        refresh();
        // The answer may come after the tab has been closed. The QPointer is null by then, and the
        // callback returns without touching the destroyed screen. A reload is needed only if the
        // answer changed the document; otherwise a redraw brings the actions back.
        QPointer<DocumentsListScreen> self(this);
        hooks_.showEInvoiceAnswer(this, row, [self](bool changed) {
            if (!self) return;
            self->state_.sending = false;
            if (changed) self->reload();
            else self->refresh();
        });
        return;
    }
    if (c.offersResend) resendEInvoice(row);
}

void DocumentsListScreen::resendEInvoice(const Row& row) {
    // Reached both from a cell tap and from the row menu, so the guard is repeated here: a menu
    // opened before a send began can still offer the action.
    if (!hooks_.resendEInvoice || state_.sending) return;
    state_.sending = true;
    refresh();
    // The list reloads after the send, also after an error.
    QPointer<DocumentsListScreen> self(this);
    hooks_.resendEInvoice(this, row, [self] {
        if (!self) return;
        self->state_.sending = false;
        self->reload();
    });
}

void DocumentsListScreen::openRow(const Row& row) {
    // A posted sale opens its print dialog; without one it opens read-only in the editor.
    if (!opensInEditor(state_.kind(), row) && hooks_.printDocument)
        runAction(RowAction::preview, row);
    else
        runAction(RowAction::edit, row);
}

// The one place where a row's actions are carried out, for the menu and for a tap on the row
// alike. Exceptions not handled inside a case end in the toast at the bottom, without a reload.
void DocumentsListScreen::runAction(RowAction action, const Row& row) {
    const std::string& k = state_.kind();
    // The id is kept in two forms: text for tab keys and parameters, a number for the services.
    // The key prefixes keep tabs of one document apart: document 42 gives "doc-42" for editing,
    // "conv-42" for converting, "ret-42" for a return and "labels-42" for labels.
    const std::string id = row.text("id");
    const std::int64_t docId = row.integer("id");
    const std::string docNo = row.text("doc_no");
    const std::string module = documentListModule(k);
    try {
        switch (action) {
            case RowAction::edit:
                if (hooks_.openTab)
                    hooks_.openTab(this, {"doc-" + id, documentKindTitle(k) + " " + docNo, module, "DocumentEditorScreen",
                                          {{"kind", k}, {"document_id", id}}});
                return;
            case RowAction::convert: {
                // A quotation goes straight to the cashier when the hook exists and the user may
                // use the point of sale. Failing either, it falls through and opens in the editor
                // as a new sale.
                if (k == "quote" && hooks_.sendQuotationToCashier && context_.allowed("pos.use")) {
                    hooks_.sendQuotationToCashier(this, docId);
                    return;
                }
                // A purchase order becomes a purchase; every other kind that reaches this becomes
                // a sale.
                const std::string target = k == "purchase_order" ? "purchase" : "sale";
                if (hooks_.openTab)
                    hooks_.openTab(this, {"conv-" + id, documentKindTitle(target) + " من " + docNo,
                                          target == "purchase" ? "purchase" : "sales", "DocumentEditorScreen",
                                          {{"kind", target}, {"convert_from_id", id}}});
                return;
            }
            case RowAction::makeReturn: {
                const std::string target = k == "purchase" ? "purchase_return" : "sale_return";
                if (hooks_.openTab)
                    hooks_.openTab(this, {"ret-" + id, documentKindTitle(target) + " — " + docNo, documentListModule(target),
                                          "DocumentEditorScreen", {{"kind", target}, {"return_of_id", id}}});
                return;
            }
            case RowAction::collect:
                // True means that money was recorded. A cancelled or refused collection changed
                // nothing, so the list is left alone.
                if (collectInvoiceWithDialog(this, gateway_, context_.ledger, docId, hooks_.userId, hooks_.openShiftId)) reload();
                return;
            case RowAction::instalments: {
                const std::optional<std::int64_t> partner = row.optionalInteger("partner_id");
                // Instalments are a debt in a named partner's account, so a document without a
                // partner stops here with a message and the hook is not called.
                if (!partner) {
                    showToast(this, "اختر الزبون أولاً — التقسيط يحتاج ذمّة باسمه", true);
                    return;
                }
                if (hooks_.openInstalments && hooks_.openInstalments(this, docId, partner, row.text("partner_name"), remainingAmount(row)))
                    reload();
                return;
            }
            case RowAction::approve: {
                const std::string text = tesvar::tr("سيُرحَّل المستند ويُخرج بضاعته من المستودع، ولن يُعدَّل بعدها.") + "\n" +
                                         tesvar::tr("هل تريد اعتماد الفاتورة " + docNo + "؟");
                if (!confirmDialog(this, text, "اعتماد مسودّة", "اعتماد")) return;
                try {
                    DocumentListActions actions(gateway_, context_, hooks_.einvoiceQueue);
                    // A false answer ends the case silently: no success message and no reload. An
                    // exception is shown by the inner catch, so the success toast below is reached
                    // only after a real approval.
                    if (!actions.approveDraftFromList(docId, hooks_.userId)) return;
                } catch (const std::exception& e) {
                    showToast(this, withoutPostingPrefix(e.what()), true);
                    return;
                }
                showToast(this, tesvar::tr("اعتُمدت الفاتورة " + docNo + " ورُحّل قيدها"), false);
                reload();
                return;
            }
            case RowAction::remove: {
                const std::string text = tesvar::tr("حذف " + documentKindTitle(k) + " رقم " + docNo + "؟") + "\n" +
                                         tesvar::tr("سيُعكس أثرها على المخزون ويُحذف قيدها الآلي.");
                if (!confirmDialog(this, text, "حذف", "حذف", ButtonRole::destructive)) return;
                try {
                    DocumentListActions actions(gateway_, context_);
                    actions.deleteTradeDocument(docId);
                } catch (const PostingError& e) {
                    showToast(this, e.message(), true);
                    return;
                }
                showToast(this, "تم الحذف وعكس الأثر", false);
                reload();
                return;
            }
            case RowAction::resendEInvoice:
                resendEInvoice(row);
                return;
            case RowAction::preview:
                if (hooks_.printDocument && docId > 0) hooks_.printDocument(this, docId);
                return;
            case RowAction::labels:
                if (hooks_.openTab)
                    hooks_.openTab(this, {"labels-" + id, "ملصقات فاتورة " + docNo, module, "LabelPrintScreen",
                                          {{"document_id", id}}});
                return;
        }
    } catch (const std::exception& e) {
        showToast(this, withoutPostingPrefix(e.what()), true);
    }
}

// ---------------------------------------------------------------- two kinds under one screen

DocumentKindsLogScreen::DocumentKindsLogScreen(std::vector<Choice> choices, std::string note,
                                               std::function<QWidget*(const std::string&)> listOf, QColor accent,
                                               QWidget* parent)
    : QWidget(parent), choices_(std::move(choices)), listOf_(std::move(listOf)) {
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    auto* group = new QButtonGroup(this);
    // buttons_ is filled in the order of choices_, and choose() pairs the two by index, so neither
    // may be changed without the other.
    for (const auto& c : choices_) {
        auto* b = choiceButton(c.label, c.key.c_str(), accent);
        group->addButton(b);
        connect(b, &QPushButton::clicked, this, [this, kind = c.kind] { choose(kind); });
        buttons_.push_back(b);
        row->addWidget(b);
    }
    row->addStretch(1);
    if (!note.empty()) {
        auto* n = new QLabel(trq(note));
        setTextTone(n, Tone::muted);
        row->addWidget(n);
    }
    page->addLayout(row);
    // Opens the first choice at once. With no choices there is no list, and only the row at the
    // top is shown.
    if (!choices_.empty()) choose(choices_.front().kind);
}

void DocumentKindsLogScreen::choose(const std::string& kind) {
    // Pressing the current kind again keeps the existing list, with its search, dates and loaded
    // pages, instead of building a new one.
    if (kind == kind_ && list_) return;
    kind_ = kind;
    // Needed for the call from the constructor, where no click has checked a button.
    for (std::size_t i = 0; i < choices_.size(); ++i) buttons_[i]->setChecked(choices_[i].kind == kind);
    if (list_) {
        layout()->removeWidget(list_);
        // deleteLater() waits for the event loop, so code of the old list that is still running
        // can finish first. It is taken out of the layout now, to make room for the new one.
        list_->deleteLater();
    }
    // listOf_ has to build a new widget for each call: the one it gave before is destroyed after
    // the switch, so handing back a kept widget would leave list_ dangling.
    list_ = listOf_(kind);
    static_cast<QVBoxLayout*>(layout())->addWidget(list_, 1);
}

// ---------------------------------------------------------------- the collection dialog

CollectInvoiceDialog::CollectInvoiceDialog(const CreditInvoice& invoice, QWidget* parent)
    : QDialog(parent), remaining_(invoice.remaining) {
    const bool purchase = invoice.row.text("kind") == "purchase";
    setObjectName(QStringLiteral("collect-dialog"));
    setWindowTitle(trq(purchase ? "سداد فاتورة مشتريات" : "سداد فاتورة") + QStringLiteral(" ") + qs(invoice.row.text("doc_no")) +
                   QStringLiteral(" — ") + qs(invoice.party()));
    setMinimumWidth(420);
    auto* rows = new QVBoxLayout(this);
    auto* rest = new QLabel(trq("الباقي على الفاتورة: ") + qs(formatAmount(invoice.remaining)));
    rest->setObjectName(QStringLiteral("collect-rest"));
    rows->addWidget(rest);
    if (invoice.balance)
        rows->addWidget(new QLabel(trq(purchase ? "رصيد المورّد في حسابه: " : "رصيد العميل في حسابه: ") +
                                   qs(formatAmount(*invoice.balance))));
    rows->addWidget(new QLabel(trq(purchase ? "المبلغ المدفوع" : "المبلغ المقبوض")));
    amount_ = new AppTextField(AppTextFieldOptions{.numeric = true, .onChanged = [this](const QString&) { amountChanged(); }});
    amount_->setObjectName(QStringLiteral("collect-amount"));
    // Proposes paying the whole remainder, written with two decimals: 1234.5 becomes "1234.50".
    amount_->setText(QString::number(invoice.remaining, 'f', 2));
    rows->addWidget(amount_);
    tooMuch_ = new QLabel(trq("أكبر من الباقي على الفاتورة"));
    tooMuch_->setStyleSheet(QStringLiteral("color:%1;").arg(kRed.name()));
    rows->addWidget(tooMuch_);
    rows->addWidget(new QLabel(trq("طريقة الدفع")));
    auto* methods = new QComboBox;
    methods->setObjectName(QStringLiteral("collect-method"));
    for (auto [code, label] : std::vector<std::pair<const char*, const char*>>{
             {"cash", "نقداً"}, {"card", "بطاقة"}, {"transfer", "تحويل مصرفي"}, {"check", "شيك"}})
        methods->addItem(trq(label), QString::fromLatin1(code));
    // Connected after the items were added, so the automatic selection of the first one is not
    // reported, and method_ keeps its initial value until the user picks another.
    connect(methods, &QComboBox::currentIndexChanged, this,
            [this, methods](int) { method_ = methods->currentData().toString().toStdString(); });
    rows->addWidget(methods);
    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(trq("إلغاء"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    apply_ = new QPushButton(trq(purchase ? "دفع" : "قبض"));
    apply_->setObjectName(QStringLiteral("collect-apply"));
    setButtonRole(apply_, ButtonRole::primary);
    connect(apply_, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(cancel);
    buttons->addWidget(apply_);
    rows->addLayout(buttons);
    // Sets the warning and the button for the proposed amount before the dialog is first shown.
    amountChanged();
}

// Parsed from the field at each call, so the check on the button and the amount finally booked
// come from the same text.
double CollectInvoiceDialog::amount() const { return readNumberCell(Value(amount_->text().toStdString())); }

std::string CollectInvoiceDialog::method() const { return method_; }

// Lets the dialog be accepted only for an amount above 0 and not above the remainder. With 100
// remaining, 0 disables the button, 40 and 100 enable it, and 150 disables it and shows the
// warning.
void CollectInvoiceDialog::amountChanged() {
    const double a = amount();
    tooMuch_->setVisible(exceedsAmount(a, remaining_));
    apply_->setEnabled(exceedsAmount(a, 0) && !exceedsAmount(a, remaining_));
}

bool collectInvoiceWithDialog(QWidget* context, DataGateway* gateway, const LedgerContext& ledger, std::int64_t invoiceId,
                              std::optional<std::int64_t> userId, std::optional<std::int64_t> shiftId) {
    // For callers without a service of their own: this one lives for a single collection. The
    // credit invoices screen passes the service it keeps to the other overload.
    CollectionService service(gateway, ledger);
    return collectInvoiceWithDialog(context, service, invoiceId, userId, shiftId);
}

bool collectInvoiceWithDialog(QWidget* context, CollectionService& service, std::int64_t invoiceId,
                              std::optional<std::int64_t> userId, std::optional<std::int64_t> shiftId) {
    // Read afresh from the service rather than taken from the row on screen, so an invoice settled
    // in the meantime is noticed here. This is reported as information, not as an error.
    const auto invoice = service.creditInvoiceForCollection(invoiceId);
    if (!invoice) {
        showToast(context, "لا باقيَ على هذه الفاتورة — سُدّدت أو لا جهةَ لها بحساب", false);
        return false;
    }
    CollectInvoiceDialog dialog(*invoice, context);
    // The dialog records nothing itself. It is still alive after exec(), so the amount and method
    // are read from it before the booking.
    if (dialog.exec() != QDialog::Accepted) return false;
    const double amount = dialog.amount();
    try {
        service.collectInvoice(amount, invoiceId, dialog.method(), shiftId, userId);
    } catch (const CollectionRefusal& e) {
        showToast(context, e.what(), true);
        return false;
    }
    const bool purchase = invoice->row.text("kind") == "purchase";
    showToast(context,
              purchase ? tesvar::tr("دُفع " + formatAmount(amount) + " إلى " + invoice->party() + " — فاتورة " + invoice->row.text("doc_no"))
                       : tesvar::tr("قُبض " + formatAmount(amount) + " من " + invoice->party() + " — فاتورة " + invoice->row.text("doc_no")),
              false);
    return true;
}

// ---------------------------------------------------------------- the credit invoices screen

CreditInvoicesScreen::CreditInvoicesScreen(DataGateway* gateway, LedgerContext context, bool purchases, QColor accent,
                                           std::optional<std::int64_t> userId, QWidget* parent)
    : QWidget(parent), gateway_(gateway), context_(std::move(context)), purchases_(purchases), accent_(accent),
      userId_(userId), mayCollect_(context_.allowed("vouchers.edit")) {
    auto* page = new QVBoxLayout(this);
    auto* bar = new ActionBar;
    auto* title = new QLabel(trq(purchases_ ? "فواتير المشتريات الآجلة" : "فواتير الآجل"));
    title->setStyleSheet(QStringLiteral("font-weight:bold;color:%1;").arg(accent_.name()));
    bar->addWidget(title);
    // Only sales are divided by kind of customer. For purchases no buttons are made, and reload()
    // asks for "all" whatever scope_ holds.
    if (!purchases_) {
        auto* group = new QButtonGroup(this);
        for (auto [label, key, value] : std::vector<std::tuple<const char*, const char*, const char*>>{
                 {"الكل", "credit-scope-all", "all"},
                 {"عملاء نقطة البيع", "credit-scope-walkin", "walkin"},
                 {"العملاء المسجّلون", "credit-scope-registered", "registered"}}) {
            auto* b = choiceButton(label, key, accent_);
            b->setChecked(scope_ == value);
            group->addButton(b);
            connect(b, &QPushButton::clicked, this, [this, v = std::string(value)] { setScope(v); });
            scopes_.push_back(b);
            bar->addWidget(b);
        }
    }
    search_ = new AppTextField(AppTextFieldOptions{.hint = "بحث: رقم · اسم · جوال", .onSubmitted = [this](const QString&) { reload(); }});
    search_->setObjectName(QStringLiteral("credit-search"));
    search_->setFixedWidth(220);
    bar->addWidget(search_);
    bar->addWidget(new ActionBarButton(kitIcon("search", accent_), "عرض", [this] { reload(); }, accent_));
    bar->addStretch();
    total_ = new QLabel;
    total_->setObjectName(QStringLiteral("credit-total"));
    total_->setStyleSheet(QStringLiteral("font-weight:bold;color:%1;").arg(accent_.name()));
    bar->addWidget(total_);
    page->addWidget(bar);
    page->addWidget(new HintNote(
        purchases_ ? "كلُّ فاتورة شراءٍ عليها باقٍ للمورّد، ويُدفع منها بسند صرفٍ مربوطٍ بها. والمورّدُ الذي دُفع له بسندٍ عام تُعدّ فواتيرُه مسدّدةً من الأقدم بقدر ما دُفع."
                   : "كلُّ فاتورة بيعٍ عليها باقٍ، ويُسدَّد منها بسند قبضٍ مربوطٍ بها. وعملاءُ نقطة البيع بلا بطاقة على الحساب المجمَّع المربوط بطريقة «آجل» في «طرق الدفع والحسابات»."));
    DataTableOptions options;
    // The click handler below knows the pay cell by its fixed index 7, the last of these eight
    // columns, so adding or moving a column means changing that number too.
    options.columns = {"الرقم", "التاريخ", purchases_ ? "المورّد" : "العميل", "الجوال", "الصافي", "المسدَّد", "الباقي", ""};
    options.columnFlex = {2, 3, 4, 3, 2, 2, 2, 2};
    options.accent = accent_;
    options.rowHeight = 38;
    table_ = new DataTableView(options);
    table_->setObjectName(QStringLiteral("credit-table"));
    connect(table_->grid(), &QTableView::clicked, this, [this](const QModelIndex& index) {
        const int row = index.row();
        // Without the permission read at construction, the pay cell is drawn empty and a click on
        // it is ignored here as well. The row test covers a click on a row that is no longer in
        // rows_.
        if (!mayCollect_ || index.column() != 7 || row < 0 || row >= static_cast<int>(rows_.size())) return;
        // The invoice's id is taken at the click, since the queued call runs later, when the same
        // row number may belong to another invoice. No shift is passed on, so a collection made
        // from here is not tied to one.
        const std::int64_t id = rows_[static_cast<std::size_t>(row)].id();
        QMetaObject::invokeMethod(this, [this, id] {
            try {
                if (collectInvoiceWithDialog(this, openCollectionService(), id, userId_, std::nullopt)) reload();
            } catch (const std::exception& e) {
                showToast(this, errorText(e), true);
            }
        }, Qt::QueuedConnection);
    });
    page->addWidget(table_, 1);
    empty_ = new EmptyStateView("لا فواتير آجلة غير مسدّدة", "inbox");
    page->addWidget(empty_, 1);
    refresh();
    QMetaObject::invokeMethod(this, [this] { reload(); }, Qt::QueuedConnection);
}

void CreditInvoicesScreen::setScope(const std::string& scope) {
    scope_ = scope;
    reload();
}

CollectionService& CreditInvoicesScreen::openCollectionService() {
    // Created at first use and then kept, so reloads and collections share one service, and the
    // returned reference stays valid as long as the screen does.
    if (!service_) service_ = std::make_unique<CollectionService>(gateway_, context_);
    return *service_;
}

void CreditInvoicesScreen::reload() {
    try {
        // The assignment happens only once the query has returned, so a failure leaves the earlier
        // rows in place, and the refresh below draws them again.
        rows_ = openCollectionService().listCreditInvoices(purchases_, search_->text().toStdString(), std::nullopt, purchases_ ? "all" : scope_);
    } catch (const std::exception& e) {
        showToast(this, errorText(e), true);
    }
    refresh();
}

void CreditInvoicesScreen::refresh() {
    // Summed over the rows loaded, which are the whole answer, since this list has no paging and
    // setData() is told that no more follow. The total therefore follows the search and the scope.
    double sum = 0;
    for (const auto& r : rows_) sum += r.remaining;
    total_->setText(trq("الباقي على الجميع") + QStringLiteral(": ") + qs(formatAmount(sum)));
    const bool none = rows_.empty();
    table_->setVisible(!none);
    empty_->setVisible(none);
    table_->setData(static_cast<int>(rows_.size()), false, false, [this](int i) {
        const CreditInvoice& c = rows_[static_cast<std::size_t>(i)];
        // The paid column is derived, not stored: a net of 500 with 120 remaining shows 380.
        const double net = c.row.number("net_total");
        return TableCells{{qs(c.row.text("doc_no")), std::nullopt, true},
                          {qs(c.row.text("doc_date"))},
                          {qs(c.party())},
                          {qs(c.phone())},
                          {qs(formatAmount(net)), std::nullopt, false, true},
                          {qs(formatAmount(net - c.remaining)), std::nullopt, false, true},
                          {qs(formatAmount(c.remaining)), accent_, true, true},
                          mayCollect_ ? TableCell{trq("سداد"), accent_, true, false, kitIcon("cash", accent_)} : TableCell{}};
    });
}

}  // namespace tesvar
