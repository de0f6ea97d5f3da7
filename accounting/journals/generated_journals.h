#pragma once
// The base of the services that write journals on their own (the closing journals, depreciation and disposal,
// the year files) and the one writer of those generated journals.
//
// A generated journal is automatic (is_auto 1) and names its source (type and id), so it is changed and
// deleted only through what produced it. The writer joins the caller's transaction, so the journal is part of
// whatever the caller writes with it; it rounds each line once to halalas and leaves the journal balanced to
// the halala, draws its number "journal" inside and gives it back when anything fails, re-tests journals.edit
// and refuses a date on or before system.lock_date. Only the year close and its closing-stock journal may be
// dated in the locked period: they are the ones that set the lock.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "accounting/common/ledger_context.h"
#include "accounting/ledger/account_service.h"
#include "database/schema/document_numbering.h"

namespace tesvar {

class DataGateway;

// What every ledger-writing service holds, in this order: the open gateway, the settings snapshot with the
// user's rights, a numbering without terminal and branch codes (so the sequence of a kind is the kind itself,
// "journal" for journals, whatever the per-branch and per-terminal settings say) and an account service over
// the same gateway. Building it reads nothing; a null gateway fails with "لا يوجد اتصال بقاعدة البيانات".
class LedgerServiceBase {
public:
    LedgerServiceBase(DataGateway* gateway, LedgerContext context);

    DataGateway& gateway() const { return *gateway_; }
    const LedgerContext& context() const { return context_; }
    std::string settingOr(std::string_view key, std::string_view fallback = {}) const {
        return context_.settingOr(key, fallback);
    }
    DocumentNumbering& numbering() { return numbering_; }
    AccountService& accounts() { return accounts_; }

private:
    DataGateway* gateway_;
    LedgerContext context_;
    DocumentNumbering numbering_;
    AccountService accounts_;
};

struct GeneratedJournalLine {
    std::int64_t accountId = 0;
    double debit = 0;
    double credit = 0;
    std::string description;
    std::optional<std::int64_t> costCenterId;
    std::optional<std::int64_t> partnerId;
    std::optional<std::int64_t> branchId;  // none: the journal's branch
};

struct GeneratedJournal {
    std::string docDate;  // any form normalizeDateText reads
    std::string description;
    std::string sourceType;
    std::optional<std::int64_t> sourceId;
    std::optional<std::int64_t> branchId;  // none: the context's branch.id
    std::vector<GeneratedJournalLine> lines;
    // The sequence of doc_no ("journal" unless a voucher kind such as "payment" is asked for), and whether the
    // journal also takes entry_no from "journal", as the journals of receipts and payments do.
    std::string numberKind = "journal";
    bool takesEntryNumber = false;
    std::optional<std::string> refNo;
    // The caller's own step, run inside the same transaction once the journal and its lines are written: its
    // failure undoes the journal and gives its numbers back.
    std::function<void(std::int64_t journalId)> onWritten;
};

struct WrittenJournal {
    std::int64_t id = 0;
    std::string docNo;
    std::string entryNo;  // empty when the journal takes none
    double totalDebit = 0;
    double totalCredit = 0;
};

// Writes the journal and its lines in the caller's transaction (or one of its own). Refusals are
// ValidationError with the user's text: no right, a missing or unreadable date, a locked date, a line without
// an account, a journal whose sides differ by half a halala or more, a journal left without lines after
// rounding. Failures of the gateway or of onWritten reach the caller as they are; either way nothing is
// written and the numbers drawn are given back.
WrittenJournal writeGeneratedJournal(LedgerServiceBase& base, const GeneratedJournal& journal,
                                     std::optional<std::int64_t> userId);

}  // namespace tesvar
