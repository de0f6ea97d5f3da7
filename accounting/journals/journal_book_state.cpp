/*
 * Feeds the journal list screen: it reads journals page by page and counts the matches through the
 * background runner, turns rows into display cards and carries out edit and delete requests.
 * Period changes and settled search text end in reloadJournalBook, which starts the paged list
 * and, separately, the count. The work gets copies of the filter and a shared service, and its
 * results are applied in continuations on the UI thread. Late results are dropped by three guards:
 * alive_ for a state that is gone, generation_ for an outdated count and searchTicket_ for an
 * outdated search timer.
 */
#include "accounting/journals/journal_book_state.h"

#include <set>

#include "accounting/common/amounts.h"
#include "core/dates/dates.h"
#include "accounting/currencies/currencies.h"
#include "accounting/journals/journal_service.h"
#include "accounting/journals/journal_voucher.h"
#include "accounting/posting/trade_document.h"
#include "accounting/reports/ledger_rows.h"
#include "core/errors/errors.h"
#include "core/format/text_helpers.h"
#include "core/text/translation.h"

namespace tesvar {

namespace {

constexpr std::size_t kPageSize = 50;
constexpr int kSearchQuietMs = 350;

// The test is on rounded halalas, so an amount such as 0.004 shows as a dash and not as a zero.
std::string amountOrDash(double value) { return toHalalas(value) == 0 ? "—" : formatAmount(value); }

std::string accountName(const std::string& name) { return uiLanguage() == "en" ? translateToEnglish(name) : name; }

// substr clamps to the text's length, so a text shorter than the prefix simply compares unequal.
bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }
// The size test must come first: without it the unsigned subtraction would wrap and substr would
// throw on a text shorter than the suffix.
bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::string codeAndName(const Row& line) { return line.text("acc_code") + " - " + line.text("acc_name"); }

// Pads month and day to two digits, so March gives "03" and the result keeps the YYYY-MM-DD form.
std::string twoDigits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }
std::string isoDate(int y, int m, int d) { return std::to_string(y) + "-" + twoDigits(m) + "-" + twoDigits(d); }

}  // namespace

// Gives the Arabic title, untranslated; callers pass it through tr when they show it. A source
// type not named here, for instance "fx_revaluation", falls through to the general journal title
// at the end.
std::string journalTypeTitle(std::string_view t) {
    if (t == "receipt") return "سند قبض";
    if (t == "payment") return "سند صرف";
    if (t == "expense") return "سند مصروف";
    if (t == "invoice") return "قيد فاتورة";
    if (t == "closing" || t == "year_close") return "قيد إقفال";
    if (t == "depreciation") return "قيد اهتلاك";
    if (t == "opening") return "قيد افتتاحي";
    if (t == "payroll") return "قيد مسير رواتب";
    if (t == "cost_adjust") return "تعديل تكلفة";
    // Only these kinds are handed to documentKindTitle, so an unknown type never reaches it.
    static const std::set<std::string_view> documentKinds = {"sale",     "sale_return",     "quote",
                                                             "sale_order", "purchase",      "purchase_return",
                                                             "purchase_order", "transfer", "stock_in", "stock_out"};
    if (documentKinds.count(t)) return documentKindTitle(t);
    return "قيد اليومية";
}

// Both ends are ISO dates. This month ends today, while this year runs on to 31 December and so
// takes in journals dated ahead.
std::pair<std::string, std::string> journalBookPeriodDates(JournalBookPeriod period, const std::string& today) {
    const DateTime d = parseShortDate(today);
    switch (period) {
    case JournalBookPeriod::thisMonth: return {isoDate(d.year, d.month, 1), isoDate(d.year, d.month, d.day)};
    // January steps back into the year before: 2024-01-15 gives 2023-12-01 to 2023-12-31. The last
    // day comes from daysInMonth, so 2024-03-10 ends on 2024-02-29.
    case JournalBookPeriod::previousMonth: {
        const int y = d.month == 1 ? d.year - 1 : d.year;
        const int m = d.month == 1 ? 12 : d.month - 1;
        return {isoDate(y, m, 1), isoDate(y, m, daysInMonth(y, m))};
    }
    case JournalBookPeriod::thisYear: return {isoDate(d.year, 1, 1), isoDate(d.year, 12, 31)};
    case JournalBookPeriod::previousYear: return {isoDate(d.year - 1, 1, 1), isoDate(d.year - 1, 12, 31)};
    }
    // Reached only by a value outside the enum; both dates are then empty.
    return {};
}

// Lines with a blank value are ignored. One distinct value among the rest is returned, even if
// several lines repeat it; two different ones give an empty string, since neither stands for the
// whole journal.
std::string commonPartnerCr(const Rows& lines) {
    std::set<std::string> values;
    for (const auto& l : lines) {
        std::string cr = trimmed(l.text("partner_cr"));
        if (!cr.empty()) values.insert(cr);
    }
    return values.size() == 1 ? *values.begin() : std::string();
}

// Recognises a voucher by the shape of its lines and gives nullopt for any other shape. The order
// of `lines` carries meaning: a receipt has its cash line first and its counter line last, a
// payment the reverse.
std::optional<CashVoucherPrintData> simpleCashVoucherOf(const Row& journal, const Rows& lines) {
    const std::string kind = journal.text("source_type");
    if (kind != "receipt" && kind != "payment") return std::nullopt;
    if (lines.size() < 2 || lines.size() > 4) return std::nullopt;
    const bool receipt = kind == "receipt";
    const Row& cash = receipt ? lines.front() : lines.back();
    const Row& counter = receipt ? lines.back() : lines.front();
    // Cash must stand on the debit side of a receipt and the credit side of a payment, with the
    // counter line opposite. A zero or negative amount on either expected side rules the voucher
    // out.
    const double cashAmount = cash.number(receipt ? "debit" : "credit");
    const double counterAmount = counter.number(receipt ? "credit" : "debit");
    if (cashAmount <= 0 || counterAmount <= 0) return std::nullopt;
    double discount = 0;
    // Visits only the lines between first and last, so a two-line voucher skips it. One middle
    // line with an unexpected text rejects the whole voucher.
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        const std::string text = lines[i].text("description");
        if (!startsWith(text, "حسم نقدي") && !endsWith(text, "على السند")) return std::nullopt;
        // Debit and credit are added so that the discount counts on whichever side it stands. With
        // 950 cash, 50 discount and 1000 on the counter line, amount is 950 and discount 50.
        if (text.find("حسم") != std::string::npos)
            discount += lines[i].number("debit") + lines[i].number("credit");
    }
    CashVoucherPrintData data;
    data.receipt = receipt;
    data.docNo = journal.text("doc_no");
    data.date = journal.text("doc_date");
    data.amount = cashAmount;
    data.counterAccount = codeAndName(counter);
    data.cashAccount = codeAndName(cash);
    data.description = journal.text("description");
    data.discount = discount;
    data.partnerCr = commonPartnerCr(lines);
    data.userName = journal.text("user_name");
    return data;
}

// An empty `today` falls back to todayIsoDate. The list is given callbacks that capture this, so
// it must not outlive the state.
JournalBookState::JournalBookState(DataGateway* gateway, LedgerContext context, BackgroundRunner runner, Delay delay,
                                   Toast toast, OpenEditor openEditor, std::function<void()> changed,
                                   std::function<std::string()> today)
    : gateway_(gateway),
      context_(std::move(context)),
      runner_(std::move(runner)),
      delay_(std::move(delay)),
      toast_(std::move(toast)),
      openEditor_(std::move(openEditor)),
      changed_(std::move(changed)),
      today_(today ? std::move(today) : std::function<std::string()>(todayIsoDate)),
      displayCurrency_(currentDisplayCurrency()),
      list_([this](PageRequest request, std::function<void(PageOutcome<JournalBookEntry>)> done) { loadPage(request, std::move(done)); },
            [this] { notify(); }, kPageSize, [](const JournalBookEntry& e) { return e.first.integer("id"); }) {
    // The opening period reaches from 30 days back up to today, 31 days with both ends counted.
    const std::string now = today_();
    toDate = now;
    fromDate = addDaysIso(now, -30);
}

// Continuations and timers hold a weak_ptr to alive_ and test expired(), so they must not capture
// the shared_ptr itself: a copy kept there would hold the token alive after the state is gone.
JournalBookState::~JournalBookState() { *alive_ = false; }

void JournalBookState::notify() {
    if (changed_) changed_();
}

// Built on first use, so a failure surfaces in the calling action, which reports it. If
// construction throws, service_ stays empty and the next call tries again.
JournalService& JournalBookState::service() {
    if (!service_) service_ = std::make_shared<JournalService>(gateway_, context_);
    return *service_;
}

// Failures travel to the list inside the outcome, as an exception_ptr, both when the service
// cannot be built and when the query throws.
void JournalBookState::loadPage(PageRequest request, std::function<void(PageOutcome<JournalBookEntry>)> done) {
    std::shared_ptr<JournalService> svc;
    try {
        service();
        svc = service_;
    } catch (...) {
        done(PageOutcome<JournalBookEntry>{{}, std::current_exception()});
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    // The work uses only its captured copies, so a filter edited meanwhile does not reach a
    // running query. Holding svc by shared_ptr keeps the service alive even if the state is
    // destroyed first.
    runner_([svc, alive, from = fromDate, to = toDate, search = search_, request, done]() -> UiContinuation {
        PageOutcome<JournalBookEntry> outcome;
        try {
            outcome.rows = svc->listJournalsWithLines(from, search, to, static_cast<int>(request.limit),
                                                      static_cast<int>(request.offset));
        } catch (...) {
            outcome.error = std::current_exception();
        }
        return [alive, done, outcome = std::move(outcome)]() mutable {
            // done was handed over by list_, a member of this state, so it must not be called once
            // the state is gone.
            if (alive.expired()) return;
            done(std::move(outcome));
        };
    });
}

void JournalBookState::reloadJournalBook() {
    // Rewrites a readable date in its normal form; one that normalizeDateText cannot read stays as
    // typed.
    for (std::string* field : {&fromDate, &toDate}) {
        if (auto normalised = normalizeDateText(*field); normalised && *normalised != *field) *field = *normalised;
    }
    // Makes counts still under way outdated. If the count of reload 1 arrives after reload 2 has
    // started, its generation 1 no longer equals 2 and it is dropped.
    const unsigned generation = ++generation_;
    std::shared_ptr<JournalService> svc;
    try {
        service();
        svc = service_;
    } catch (const std::exception& e) {
        if (toast_) toast_(errorText(e), true);
        return;
    }
    // The first page is asked for before the count, so that the list never waits behind the count.
    list_.setPagedListQuery(fromDate + "|" + toDate + "|" + search_, [this, alive = std::weak_ptr<bool>(alive_)](std::exception_ptr error) {
        if (!error || alive.expired()) return;
        if (toast_) toast_(pagedListErrorText(error), true);
    });
    std::weak_ptr<bool> alive = alive_;
    runner_([this, svc, alive, generation, from = fromDate, to = toDate, search = search_]() -> UiContinuation {
        try {
            const std::int64_t count = svc->countJournals(from, search, to);
            return [this, alive, generation, count] {
                if (alive.expired() || generation != generation_) return;
                matchCount_ = count;
                notify();
            };
        } catch (...) {
            // A failed count shows no message and leaves the previous matchCount_ standing. The
            // empty continuation means that there is nothing to do on the UI thread, so a runner
            // has to accept one.
            return {};
        }
    });
}

// The text is stored at once but the reload waits for 350 ms of quiet. Three quick keystrokes take
// tickets 1, 2 and 3; the first two timers find a newer ticket and return, leaving one reload.
// Without a delay_ the text is stored and no reload starts.
void JournalBookState::setSearchText(std::string text) {
    search_ = std::move(text);
    const unsigned ticket = ++searchTicket_;
    if (!delay_) return;
    delay_(kSearchQuietMs, [this, ticket, alive = std::weak_ptr<bool>(alive_)] {
        if (alive.expired() || ticket != searchTicket_) return;
        reloadJournalBook();
    });
}

// Outdates a waiting search timer so that it starts no reload. Queries already running are not
// affected by this.
void JournalBookState::dispose() { ++searchTicket_; }

void JournalBookState::applyPeriod(JournalBookPeriod period) {
    auto [from, to] = journalBookPeriodDates(period, today_());
    fromDate = from;
    toDate = to;
    reloadJournalBook();
}

// No text until a first count has arrived; a count of zero still gives a text.
std::optional<std::string> JournalBookState::matchCountText() const {
    if (!matchCount_) return std::nullopt;
    return std::to_string(*matchCount_) + " " + tr("سند");
}

std::string JournalBookState::emptyText() const {
    // A search of blanks alone counts as no search when the message is chosen.
    return trimmed(search_).empty() ? "لا توجد سندات في هذه الفترة" : "لا سندَ يطابق البحث في هذه الفترة";
}

// entry.first is the journal's row and entry.second its lines. typeTitle stays untranslated
// because deleteQuestion and the delete message translate it themselves.
JournalCard JournalBookState::cardOf(const JournalBookEntry& entry) const {
    const Row& j = entry.first;
    JournalCard c;
    c.id = j.integer("id");
    c.docNo = j.text("doc_no");
    c.sourceType = j.text("source_type");
    c.typeTitle = journalTypeTitle(c.sourceType);
    c.typeText = tr("نوع القيد") + ": " + tr(c.typeTitle);
    c.refNo = j.text("ref_no");
    const std::string entryNo = j.text("entry_no");
    if (!entryNo.empty()) c.entryNoText = tr("رقم القيد") + " " + entryNo;
    // doc_no is labelled as a voucher number when the journal has a separate entry number or is a
    // cash voucher; otherwise it is itself the journal's number and is labelled so.
    c.numberText = (!entryNo.empty() || isCashVoucherKind(c.sourceType) ? tr("رقم السند") : tr("رقم القيد")) + " " + c.docNo;
    c.dateText = tr("التاريخ") + " " + isolateLeftToRight(j.text("doc_date"));
    // Generated journals are closed to editing and deleting here whatever the user's rights; the
    // tooltips send the user to the source document.
    c.generated = j.integer("is_auto") == 1;
    const bool mayEdit = context_.allowed("journals.edit");
    c.canEdit = !c.generated && mayEdit;
    c.canDelete = !c.generated && mayEdit;
    c.editTooltip = tr(c.generated ? "قيد مولّد آلياً من مستند — يُعدَّل المستند نفسه" : "تعديل القيد");
    c.deleteTooltip = tr(c.generated ? "قيد مولّد آلياً من مستند — يُحذف المستند نفسه" : "حذف");
    // The totals are summed from the lines shown, not read from the journal's row.
    double debit = 0, credit = 0;
    for (const Row& l : entry.second) {
        JournalCardLine line;
        line.account = l.text("acc_code") + " - " + accountName(l.text("acc_name"));
        // The detail is whom the line concerns; the note column holds the line's own text, its note as the
        // journal editor names it, whether a partner is named or not: a cash purchase without a supplier
        // shows "مدفوعات فاتورة مشتريات رقم …" under «ملاحظة» like any other journal.
        line.detail = l.text("partner_name");
        line.note = l.text("description");
        const double d = l.number("debit");
        const double cr = l.number("credit");
        debit += d;
        credit += cr;
        line.debit = amountOrDash(d);
        line.credit = amountOrDash(cr);
        c.lines.push_back(std::move(line));
    }
    const std::string user = j.text("user_name");
    c.footerLabel = !user.empty() ? tr("أنشأه") + ": " + user : tr("المجموع");
    c.totalDebit = formatAmount(debit);
    c.totalCredit = formatAmount(credit);
    // Converts the debit side only, and is empty when no display currency is set.
    c.displayCurrencyTotal =
        displayCurrency_ ? displayCurrencyText(debit, std::optional<DisplayCurrency>(*displayCurrency_)) : std::string();
    const std::string description = j.text("description");
    if (!description.empty()) c.descriptionText = tr("ملاحظة") + ": " + description;
    return c;
}

// Returns false, opening nothing, when the card may not be edited or no editor callback was given.
// The request's key comes from the journal id, so journal 42 gives "jrn-42" each time.
bool JournalBookState::openJournalEditor(const JournalCard& card) {
    if (!card.canEdit || !openEditor_) return false;
    openEditor_(JournalEditorRequest{"jrn-" + std::to_string(card.id), tr("تعديل قيد") + " " + card.docNo,
                                     card.sourceType, card.id});
    return true;
}

std::string JournalBookState::deleteQuestion(const JournalCard& card) {
    // The kind's title is put in the interface language first, so the whole text has its English form.
    return "حذف " + tr(card.typeTitle) + " رقم " + card.docNo + "؟" + "\n" +
           "يُحذف قيدُه من الدفتر، وإن كان سندَ قبضٍ مربوطاً بفواتير عاد الباقي عليها.";
}

// True means that the deletion was handed to the runner, not that it succeeded; the outcome
// arrives later as a toast.
bool JournalBookState::deleteJournalFromList(const JournalCard& card) {
    if (!card.canDelete) return false;
    std::shared_ptr<JournalService> svc;
    try {
        service();
        svc = service_;
    } catch (const std::exception& e) {
        if (toast_) toast_(errorText(e), true);
        return false;
    }
    std::weak_ptr<bool> alive = alive_;
    // Copies the card's fields, since the card is a reference that may be gone before the work
    // runs.
    runner_([this, svc, alive, id = card.id, title = card.typeTitle, docNo = card.docNo]() -> UiContinuation {
        std::optional<std::string> refusal;
        try {
            // An empty result means deleted, a text is the reason for refusal. Exceptions are
            // turned into the same kind of text, so the continuation has one failure path.
            refusal = svc->deleteJournal(id);
        } catch (const std::exception& e) {
            refusal = errorText(e);
        }
        return [this, alive, refusal, title, docNo] {
            if (alive.expired()) return;
            if (refusal) {
                if (toast_) toast_(*refusal, true);
                return;
            }
            if (toast_) toast_("حُذف " + tr(title) + " رقم " + docNo, false);
            // Reloads both page and count after a deletion; a refusal returns earlier and leaves
            // the list as it is.
            reloadJournalBook();
        };
    });
    return true;
}

}  // namespace tesvar
