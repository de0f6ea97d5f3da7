// Customers and vendors from the rows of their template: created or updated by code, given their ledger
// accounts, new ones with their opening balances; at the end, how many partners still have no account.

#include "core/format/numbers.h"
#include "core/format/money.h"
#include "core/format/utf8.h"
#include "core/format/vat_number.h"
#include "database/gateway/data_gateway.h"
#include "reports/exchange/import_kinds.h"
#include "reports/exchange/opening_import.h"
#include "trade/partners/partner_service.h"

namespace tesvar {

namespace {

std::string partnerImportCell(const std::vector<std::string>& row, std::size_t column) {
    return std::string(utf8::trim(importCell(row, column)));
}

void partnerKeepOrTake(std::optional<std::string>& field, const std::vector<std::string>& row, std::size_t column) {
    std::string text = partnerImportCell(row, column);
    if (!text.empty()) field = std::move(text);
}

}  // namespace

// A partner from a row of the customers or vendors template: the stored partner with only its non-empty
// cells changed, or a new one.
Partner partnerFromImportRow(const std::vector<std::string>& row, const std::string& code, const std::string& kind,
                             std::optional<Partner> existing, const std::string& taxNumber) {
    Partner partner;
    if (existing) {
        partner = std::move(*existing);
        partner.kind = partner.kind != kind ? "both" : kind;
    } else {
        partner.code = code;
        partner.kind = kind;
    }
    if (std::string name = importNameCell(row, 2); !name.empty()) partner.name = std::move(name);
    partnerKeepOrTake(partner.mobile, row, 3);
    partnerKeepOrTake(partner.business_name, row, 4);
    partnerKeepOrTake(partner.short_address, row, 6);
    partnerKeepOrTake(partner.city, row, 7);
    const std::vector<std::string>& headers = exchangeTemplateFor(ImportKind::customers).headers;
    if (const auto discount = importPercentCell(row, 8, headers[7])) partner.discount_rate = *discount;
    if (const auto limit = importAmountCell(row, 9, headers[8])) partner.credit_limit = fromHalalas(*limit);
    partnerKeepOrTake(partner.building_no, row, 12);
    partnerKeepOrTake(partner.street, row, 13);
    partnerKeepOrTake(partner.district, row, 14);
    partnerKeepOrTake(partner.postal_code, row, 15);
    partnerKeepOrTake(partner.extra_no, row, 16);
    if (!taxNumber.empty()) {
        partner.tax_number = taxNumber;
        partner.is_taxable = taxNumber.size() >= 10;
    }
    return partner;
}

void importPartnerRows(ImportRunState& run, const std::string& partnerKind) {
    PartnerService partners(&run.gateway(), run.ledger());
    const std::vector<std::string>& headers = exchangeTemplateFor(ImportKind::customers).headers;
    run.forEachRow(
        run.input.allRows(), [](const auto& row) { return utf8::trim(importCell(row, 2)).empty(); },
        [](const auto& row) { return partnerImportCell(row, 2); }, "سطر «",
        [&](const std::vector<std::string>& row) {
            // A name of nothing but invisible marks is no name: the row is refused, never skipped without a word.
            if (importNameCell(row, 2).empty()) throw ImportRowError(headers[1] + " فارغ");
            // A number that is given is checked as the customer card and the quick entries check it, with
            // their sentence: a number no tax invoice can carry is never stored as imported.
            const std::string taxNumber = normalizedVatNumber(importCell(row, 5));
            if (!taxNumber.empty())
                if (const auto refusal = saudiVatNumberError(taxNumber)) throw ImportRowError(std::string(*refusal));
            // A row without a code is a new partner whose code is drawn inside its save.
            const std::string code = importCodeCell(row, 1);
            std::optional<Partner> existing;
            if (!code.empty())
                if (const auto id = findIdByCode(run.gateway(), CodeTable::partners, code)) existing = partners.getPartnerById(*id);
            const bool matched = existing.has_value();
            // Every cell is read before anything is written: a row refused for one of them leaves nothing behind.
            Partner partner = partnerFromImportRow(row, code, partnerKind, std::move(existing), taxNumber);
            const Halalas debit = matched ? 0 : importAmountCell(row, 10, headers[9]).value_or(0);
            const Halalas credit = matched ? 0 : importAmountCell(row, 11, headers[10]).value_or(0);
            const auto save = [&] {
                const std::int64_t id = partners.savePartnerWithNextCode(partner, true);
                if (!matched)
                    postPartnerOpeningBalance(run.gateway(), run.ledger(), run.input.userId, run.input.today, partner.name, id,
                                              debit, credit, run.outcome.log);
            };
            // On a company file the partner and its opening journal are one unit: a partner whose journal is
            // refused is not left behind as if it were imported. The data server's transactions hold their
            // writes back until they end, so there the journal, whose reads need the partner, follows its save.
            // (Whether reads see the writes is asked inside a transaction: before one, the synced gateway says
            // yes for the statements it sends at once, and the row's would be held back and run twice.)
            if (!run.gateway().isRemote()) run.gateway().transaction(save);
            else save();
            return matched;
        });
    const std::int64_t withoutAccount = queryInt(
        run.gateway(), "SELECT COUNT(*) FROM partners WHERE account_id IS NULL AND COALESCE(is_retail, 0) = 0");
    if (withoutAccount >= 1)
        run.log(std::to_string(withoutAccount) +
                " من الزبائن والموردين بلا حساب: حسابُهم الأب في «الحسابات الافتراضية» ليس في شجرتك — اضبطه هناك فتُفتح "
                "حساباتُهم وحدها");
}

}  // namespace tesvar
