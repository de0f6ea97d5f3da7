#pragma once
// The partners data service: the customers and vendors search with the security-level rule, lookups, the
// next partner code, balances read from the partners' ledger accounts, the opening balance journal, the
// delete with its usage checks and the tax-customer correction. Saving a partner with its account is the
// ledger's (PartnerAccounts); this service re-tests "partners.edit" before every write.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "accounting/common/ledger_context.h"
#include "accounting/ledger/account_service.h"
#include "database/gateway/sql_value.h"

namespace tesvar {

class DataGateway;

inline constexpr std::string_view kNoPartnersEditRight = "لا تملك صلاحية تعديل الزبائن والموردين";
inline constexpr std::string_view kNoOpeningAccount = "لا حساب لهذه الجهة — احفظ البطاقة أولاً";
inline constexpr std::string_view kNoOpeningBalancesAccount = "حساب الأرصدة الافتتاحية (213) غير موجود";
inline constexpr std::string_view kOpeningBalancesAccountCode = "213";
// The hotel's guest accounts partner: every guest window's payer, made by the hotel on its first use and
// looked up by this code. Like the retail customer it is never deleted.
inline constexpr const char* kGuestAccountsPartnerCode = "HTL-GUESTS";
inline constexpr std::string_view kGuestAccountsNotDeleted =
    "حساب النزلاء لا يُحذف — يحمل الفندقُ عليه عربونَ النزلاء ودفعاتِهم وفواتيرَهم";

// The WHERE conditions of a partner search and their arguments in "?" order.
struct PartnerSearchFilter {
    std::vector<std::string> conditions;
    Args args;
    std::string where() const;  // the conditions joined with " AND "
};

// Always the security level; the kind (partners of kind "both" match either); then every word of the text
// in any of name, business name, code, mobile, phone or VAT number (typed "%" and "_" match themselves).
// With useTextIndex a word of three or more characters first narrows the partners through search_partners.
PartnerSearchFilter partnerSearchFilter(std::string_view kind, int securityLevel, std::string_view text,
                                        bool useTextIndex = false);

// "partner-opening-" and the id; 1 January of the current year.
std::string partnerOpeningDocNo(std::int64_t partnerId);
std::string openingBalanceDate();

// Up to 8 names joined with "، "; more give the first 8, then " … و", the number of the others and " غيرهم".
std::string shortNameList(const std::vector<std::string>& names);

struct TaxCustomerFixResult {
    int marked = 0;
    int cleaned = 0;
    std::vector<std::string> invalidNumbers;
    std::vector<std::string> incompleteAddresses;
};

// The text-index query of one word: the word as one quoted phrase.
std::string partnerTextIndexQuery(std::string_view word);

// Brings the partners' text index up to date with the partners noted as changed; false when the file has no
// such index or it cannot be written (the searches then go without it).
bool preparePartnerTextIndex(DataGateway& gateway);

inline constexpr std::string_view kLeadConvertedNote = "حُوّل إلى عميل";

class PartnerService {
public:
    // Fails with DbException "لا يوجد اتصال بقاعدة البيانات" without a gateway.
    PartnerService(DataGateway* gateway, LedgerContext context = {});

    std::int64_t countPartners(std::string_view kind, int securityLevel, std::string_view text);
    std::vector<Partner> searchPartners(std::string_view kind, std::string_view text, int securityLevel = 9,
                                        std::optional<std::int64_t> limit = std::nullopt, std::int64_t offset = 0);
    std::optional<Partner> getPartnerById(std::int64_t id);
    std::string nextPartnerCode(std::string_view kind = "customer");
    std::map<std::int64_t, double> loadPartnerBalances(const std::vector<std::int64_t>& ids);
    double partnerOpeningBalance(std::int64_t id);
    Rows listPaymentTerms();

    // The writes; each refuses with ValidationError kNoPartnersEditRight without "partners.edit".
    std::int64_t savePartner(Partner& partner, bool createAccount = true);
    // For the forms that give a new partner the next code: a new partner with a blank code gets the next one
    // (nextPartnerCode) inside the save. Others save as savePartner does; a blank code stays blank.
    std::int64_t savePartnerWithNextCode(Partner& partner, bool createAccount = true);
    // Replaces the partner's opening journal in one transaction. Every refusal (DbException) comes before
    // anything is deleted; an existing opening keeps its date.
    void replacePartnerOpening(std::int64_t partnerId, double amount);
    // None when deleted, else the refusal. The checks and the delete are one transaction, and a check that
    // cannot be answered refuses the delete.
    std::optional<std::string> deletePartner(std::int64_t partnerId);
    TaxCustomerFixResult fixTaxCustomers();
    // The leads of the customer's mobile (the same last nine digits) that no customer holds yet, as (id, name):
    // a customer typed in by hand after its lead was. The card offers to link them, so the customer's file
    // shows the lead with its contacts and tasks. Empty for a vendor, a partner without a mobile, or a file
    // without leads.
    std::vector<std::pair<std::int64_t, std::string>> unlinkedLeadsOfMobile(std::int64_t partnerId);
    // Links those of the leads that are still unlinked to the customer; how many. Needs partners.edit. A lead
    // of a module other than the clinic is converted with it: stage "visited", web status "booked" and the
    // stage entry "حُوّل إلى عميل" in its log, as the pipeline's conversion leaves it.
    int linkLeadsToCustomer(std::int64_t partnerId, const std::vector<std::int64_t>& leadIds);

    DataGateway& gateway() { return accounts_.accounts().gateway(); }
    const LedgerContext& context() const { return context_; }

private:
    void requireEditRight() const;
    PartnerAccounts accounts_;
    LedgerContext context_;
};

}  // namespace tesvar
