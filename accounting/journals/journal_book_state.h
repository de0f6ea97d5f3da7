#pragma once
// The journal book: every journal of a period, newest first, fifty at a time, each as a card with its
// header, lines and totals, with edit and delete for hand-made journals. Plain state: the Qt screen draws
// the cards and forwards input; reads and the delete run on a worker through the runner.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "accounting/common/ledger_context.h"
#include "accounting/journals/journal_book_async.h"
#include "database/gateway/sql_value.h"
#include "ui/widgets/state/paged_list_controller.h"

namespace tesvar {

class DataGateway;
class JournalService;
struct DisplayCurrency;

// A journal row with its line rows.
using JournalBookEntry = std::pair<Row, Rows>;

// The Arabic title of a journal's kind on the cards.
std::string journalTypeTitle(std::string_view sourceType);

enum class JournalBookPeriod { thisMonth, previousMonth, thisYear, previousYear };
// From and to ("yyyy-MM-dd") of a period button, for the given today.
std::pair<std::string, std::string> journalBookPeriodDates(JournalBookPeriod period, const std::string& today);

struct JournalCardLine {
    std::string account;  // "code - name"
    std::string detail;   // the partner's name, else empty
    std::string debit;    // amount format, "—" for zero
    std::string credit;
    std::string note;     // the line's own text (its description)
};

// One card, every text ready to show (already in the interface language).
struct JournalCard {
    std::int64_t id = 0;
    std::string docNo;
    std::string sourceType;
    std::string typeTitle;  // Arabic
    std::string typeText;   // "نوع القيد: …"
    std::string refNo;
    std::optional<std::string> entryNoText;  // "رقم القيد 41"
    std::string numberText;                  // "رقم السند R-5" or "رقم القيد 7"
    std::string dateText;                    // "التاريخ 2025-05-01", the date kept left to right
    bool generated = false;
    bool canEdit = false;
    bool canDelete = false;
    std::string editTooltip;
    std::string deleteTooltip;
    std::vector<JournalCardLine> lines;
    std::string footerLabel;  // "أنشأه: name" or "المجموع"
    std::string totalDebit;
    std::string totalCredit;
    std::string displayCurrencyTotal;  // empty without a display currency
    std::optional<std::string> descriptionText;  // "ملاحظة: …"
};

// What the edit action opens: the journal entry editor for the journal, as a shell tab.
struct JournalEditorRequest {
    std::string tabKey;  // "jrn-" + id
    std::string title;   // "تعديل قيد" + " " + doc_no
    std::string sourceType;
    std::int64_t journalId = 0;
};

// What the cash voucher printout shows of a receipt or payment journal.
struct CashVoucherPrintData {
    bool receipt = true;
    std::string docNo;
    std::string date;
    double amount = 0;
    std::string counterAccount;  // "code - name"
    std::string cashAccount;
    std::string description;
    double discount = 0;
    std::string partnerCr;
    std::string userName;
};

// The one partner commercial registration all lines share, else empty.
std::string commonPartnerCr(const Rows& lines);
// The cash voucher data of a receipt or payment written the way a single cash voucher writes it, else none.
std::optional<CashVoucherPrintData> simpleCashVoucherOf(const Row& journal, const Rows& lines);

class JournalBookState {
public:
    using Toast = std::function<void(const std::string& text, bool error)>;
    using OpenEditor = std::function<void(const JournalEditorRequest&)>;
    // Runs the callback after that many milliseconds on the UI thread (the screen's timer).
    using Delay = std::function<void(int milliseconds, std::function<void()> callback)>;

    JournalBookState(DataGateway* gateway, LedgerContext context, BackgroundRunner runner, Delay delay,
                     Toast toast = {}, OpenEditor openEditor = {}, std::function<void()> changed = {},
                     std::function<std::string()> today = {});
    ~JournalBookState();

    std::string fromDate;
    std::string toDate;
    const std::string& searchText() const { return search_; }
    // Each change waits 350 ms of quiet, then reloads once.
    void setSearchText(std::string text);
    const std::optional<std::int64_t>& matchCount() const { return matchCount_; }
    std::optional<std::string> matchCountText() const;  // "N سند"
    unsigned loadGeneration() const { return generation_; }

    void reloadJournalBook();
    void applyPeriod(JournalBookPeriod period);
    // The table's near-end request.
    void loadNextPage() { list_.loadNextPage(); }

    bool firstLoading() const { return list_.firstLoading(); }
    bool hasMore() const { return list_.hasMore(); }
    bool loadingMore() const { return list_.loading(); }
    const std::vector<JournalBookEntry>& entries() const { return list_.rows(); }
    // Shown when there are no rows.
    std::string emptyText() const;
    JournalCard cardOf(const JournalBookEntry& entry) const;

    // Opens the editor for a card whose edit is enabled; false otherwise.
    bool openJournalEditor(const JournalCard& card);
    // The confirmation text of the delete.
    static std::string deleteQuestion(const JournalCard& card);
    // After the user confirmed: deletes on the worker, then the toast and a reload.
    bool deleteJournalFromList(const JournalCard& card);

    // Stops the pending search reload.
    void dispose();

private:
    void notify();
    JournalService& service();
    void loadPage(PageRequest request, std::function<void(PageOutcome<JournalBookEntry>)> done);

    DataGateway* gateway_;
    LedgerContext context_;
    BackgroundRunner runner_;
    Delay delay_;
    Toast toast_;
    OpenEditor openEditor_;
    std::function<void()> changed_;
    std::function<std::string()> today_;
    std::string search_;
    std::optional<std::int64_t> matchCount_;
    unsigned generation_ = 0;
    unsigned searchTicket_ = 0;
    std::shared_ptr<JournalService> service_;
    std::shared_ptr<const DisplayCurrency> displayCurrency_;
    PagedListController<JournalBookEntry, std::int64_t> list_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tesvar
