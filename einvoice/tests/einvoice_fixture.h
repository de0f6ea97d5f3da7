#pragma once
// Shared pieces of the e-invoice tests: a company's settings, documents shaped like the trading record, a
// test certificate authority made here with OpenSSL (no key or certificate comes from anywhere else), the
// golden files, and the authority's schema and rule sets run as outside programs.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "access/settings/settings_store.h"
#include "core/testing/temp_folder.h"
#include "trade/documents/invoice_document.h"

namespace tesvar::testing {

SettingsMap sellerSettings();

// A simplified sale of one line: 100 at 15 %, VAT 15, net 115.
EInvoiceDocument oneLineSale();
std::vector<EInvoiceLine> oneLine();
EInvoiceLine line(double net, double rate, double qty, double price, std::string name = "صنف");
// A document whose totals match its lines (total before, VAT, net) with the given discount and excise.
EInvoiceDocument documentFor(const std::vector<EInvoiceLine>& lines, double discount = 0, double excise = 0);

inline constexpr const char* kUuid = "8e6000cf-1a98-4e17-a5c3-2f1a5b6c7d8e";

// A key pair as PEM texts.
struct TestKey {
    std::string sec1Pem;   // "EC PRIVATE KEY"
    std::string pkcs8Pem;  // "PRIVATE KEY"
};
TestKey makeKey(const char* curve = "secp256k1");

// One attribute of a name, in encoded order: ("C", "SA"), ("2.5.4.97", "VATSA-…").
using NameParts = std::vector<std::pair<std::string, std::string>>;

struct TestCertificate {
    std::string pem;  // the device's certificate, signed by the test CA
    TestKey key;      // the device's own key
};
// A certificate for a new secp256k1 device key, issued by a CA with the given issuer name and serial.
TestCertificate issueCertificate(const NameParts& issuer = {{"DC", "local"}, {"DC", "test"}, {"CN", "Test EGS CA"}},
                                 const char* serialDecimal = "1234567890123456789012345");

// The golden file's text; with TESVAR_UPDATE_GOLDEN=1 in the environment the file is written instead.
std::string golden(const std::string& name, const std::string& actual);

void writeFile(const std::filesystem::path& path, const std::string& text);
std::string readFile(const std::filesystem::path& path);

// Runs a command line, its output and errors captured. Returns (exit status, output).
std::pair<int, std::string> runCommand(const std::string& command);
std::string shellQuote(const std::string& text);

}  // namespace tesvar::testing

#include <random>

namespace tesvar::testing {

struct RandomDocument {
    EInvoiceDocument document;
    std::vector<EInvoiceLine> lines;
};
// A sale of `lineCount` lines with awkward prices and quantities, line discounts, a document discount,
// excise on the lines of the first taxed rate, two rates and added charges, each now and then; its stored
// figures agree with each other as a posted save writes them.
RandomDocument randomDocument(std::mt19937_64& random, int lineCount);

}  // namespace tesvar::testing

#include "core/dates/dates.h"

namespace tesvar::testing {

// A phase-2 final text made the way generation makes it: first text, hash, signature with the test CA's
// device certificate, QR from the totals of the first text, final text.
std::string signedPhaseTwoText(const SettingsMap& settings, bool standard, const EInvoiceDocument& document,
                               const std::vector<EInvoiceLine>& lines, const TestCertificate& certificate,
                               std::int64_t icv = 1);

}  // namespace tesvar::testing

#include <functional>
#include <optional>

namespace tesvar::testing {

// One edge case of the invoice text: the builder's inputs.
struct Built {
    SettingsMap settings = sellerSettings();
    EInvoiceDocument document;
    std::vector<EInvoiceLine> lines;
    bool standard = false;
    std::optional<std::string> extension;
    std::optional<std::string> qr;
    bool signature = false;
};
// A registered buyer with VAT number and national address.
EInvoiceDocument withBuyer(EInvoiceDocument d);
// The edge cases, each with the name of its golden file.
std::vector<std::pair<std::string, std::function<Built()>>> goldenCases();

// A sale as the trading documents store it: 3 × 120 and 1 × 450 less 5 %, a document discount of 2.00,
// 15 % VAT: taxable 785.50, VAT exactly 117.825 (117.83), net 903.325 (903.33).
Built halfHalalaVatSale();

}  // namespace tesvar::testing
