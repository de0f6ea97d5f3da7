#pragma once
// The one record from which a trading document is laid out, previewed, printed or shared: the document
// with its lines and payments, the party block, the names for the header, the warranty texts, the partner's
// balance, the stored e-invoice QR and the optional second-currency rate. Every text is "" rather than
// absent, so the layout only tests for emptiness. The record is built once and not changed afterwards.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "accounting/common/ledger_context.h"
#include "accounting/posting/trade_document.h"
#include "accounting/vouchers/invoice_collections.h"
#include "core/files/app_folders.h"
#include "trade/documents/einvoicing_policy.h"
#include "trade/documents/trading_document.h"

namespace tesvar {

struct DocumentFigures;

class DataGateway;
class EInvoiceQueue;

struct DocumentPrintData {
    TradeDocument document;
    std::string logoPath;
    std::string branchName;
    std::string sourceDocNo;    // for a return: the number of the document it returns
    std::string sourceDocDate;  // for a return: that document's date, "yyyy-MM-dd"
    // Every column of the document's partners row as text, plus wh_name, user_name and branch_name; a walk-in
    // buyer replaces the tax identity and address.
    PartyBlock party;
    // The company settings at load time: the shared snapshot, not a copy.
    std::shared_ptr<const LedgerSettings> settings = std::make_shared<LedgerSettings>();
    std::string warehouseName;
    std::string userName;  // full name of the user who wrote the document
    std::map<std::int64_t, std::string> itemDescriptions;
    double partnerBalance = 0;  // the partner's own account, without this document's own journals
    std::map<std::int64_t, std::string> warrantyTitles;
    std::vector<std::string> warrantyTerms;
    std::string zatcaQr;
    std::string zatcaStatus;
    std::string zatcaInvoiceType;  // "standard", "simplified" or ""
    // The card approval that paid the sale at the cashier (approval code, retrieval reference, masked card
    // number as "****" and the last four), also for a sale paid by card alone, which has no payment rows.
    std::string cardAuthCode, cardRrn, cardMaskedPan;
    std::string displayCurrencyCode;
    double displayCurrencyRate = 0;
    // The currency the document itself is written in when it is not the company's own ("USD"), with the
    // document's rate to riyals; "" for a document in riyals. Its figures print in that currency, beside the
    // riyal amounts the tax authority receives.
    std::string documentCurrencyCode;
    // The figures the document's save stored, which every printed amount states; none for a document that
    // was not saved (a preview, a sample): it then prints those its save would store.
    std::shared_ptr<const DocumentFigures> figures;
    // The company's e-invoicing stage when the record was made (the one reading of the settings that the
    // save and the queue use too).
    ZatcaPhase einvoicingPhase = ZatcaPhase::off;
    // The local file of a picture a template names by its media-store name ("" when there is none); empty
    // when the record was made without a database (previews hand in their own).
    std::function<std::string(std::string_view name)> mediaFile;

    // A setting's text, "" when missing.
    std::string setting(std::string_view key) const;
    // A party column's text, "" when missing.
    std::string partyText(std::string_view key) const;
};

// The document as it reads once what settled it after it was saved is counted: the paid amount grows by it
// (never past the net total), each method is a payment row after the document's own, and a document left
// owing nothing is no longer credit but takes the first method that paid it.
void settleByCollections(TradeDocument& document, const std::vector<CollectedByMethod>& collected);

// What loading print data needs of the running application.
struct PrintContext {
    DataGateway* gateway = nullptr;
    LedgerContext ledger;       // settings snapshot and rights of the signed-in user
    DatabaseLocation location;  // where older logo files may be found
    // Receives a posted sale or sales return before its QR is read; none: nothing is handed over.
    EInvoiceQueue* einvoiceQueue = nullptr;
    // The QR carried by the authority's cleared XML; when given and it finds one, a cleared standard invoice
    // prints that QR instead of the device's own.
    std::function<std::string(std::string_view clearedXml)> clearedQr;
    // The signed-in user (for previews); none when nobody is signed in.
    std::optional<std::string> signedInFullName;
    std::optional<std::string> signedInUserName;
};

// The print data of the saved document with that invoices id, or none when there is none. Fails with
// DbException "لا يوجد اتصال بقاعدة البيانات" without a gateway; database errors pass unchanged. A draft
// or any document that is not a posted sale or sales return is never handed to the e-invoice queue.
std::optional<DocumentPrintData> loadDocumentPrintData(const PrintContext& context, std::int64_t documentId);

// The partner's ledger balance (debit − credit) on its own account, leaving out only the journals that a
// document posted for this document (source_type a document kind and source_id the document).
double partnerBalanceForPrint(DataGateway& gateway, std::int64_t accountId, std::int64_t documentId);

// The demonstration sale that template previews draw: built in memory, nothing read or written.
DocumentPrintData samplePrintData(const PrintContext& context, std::string logoPath);

// The party helpers the blocks share.
std::string partnerNameOrRetail(const DocumentPrintData& data);  // "عميل قطاعي" without a partner
std::string partnerVatNumber(const DocumentPrintData& data);
bool partnerIsTaxable(const DocumentPrintData& data);
std::string partnerCommercialReg(const DocumentPrintData& data);
// building_no, street, district, city, postal_code, empty parts skipped, joined by "، ".
std::string partnerAddressLine(const DocumentPrintData& data);

}  // namespace tesvar
