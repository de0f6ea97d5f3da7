/*
 * Gives each test its own company database, copied from a template built once per run, and fills
 * it with posted sales, customers and device credentials. Sales use the item the template holds,
 * and fixed dates and prices keep their totals predictable. The free functions supply the matching
 * settings and the certificate rows, with secrets sealed or left as plain text.
 */
#include "einvoice/generation/tests/generation_fixture.h"

#include <filesystem>

#include "core/secrets/settings_vault.h"
#include "database/schema/schema.h"

namespace tesvar::testing {

namespace {
// The whole schema takes a moment to create: it is made once per run and every test starts from a copy.
const std::string& templateFile() {
    // Declared before path, so the folder exists when the template is written and, being static,
    // lasts until the program ends.
    static TempFolder folder;
    static const std::string path = [] {
        std::string p = (folder.path() / "template.db").string();
        LocalDatabase db(p, {.sharedFolder = false, .separateConnection = true});
        db.open();
        ensureSchema(db);
        db.execute("INSERT INTO items (code, name) VALUES ('I1', 'صنف تجريبي')");
        // Closed before the path is handed out, because callers copy the file itself rather than
        // read through this connection.
        db.close();
        return p;
    }();
    return path;
}
}  // namespace

// path_ is computed from folder_, so folder_ has to be constructed first.
CompanyFile::CompanyFile() : path_((folder_.path() / "company.db").string()) {
    std::filesystem::copy_file(templateFile(), path_);
    db_ = std::make_shared<LocalDatabase>(path_, LocalDatabase::Options{.sharedFolder = false, .separateConnection = true});
    db_->open();
}

// Opens another connection to the same file, so a test can act as two users of one database; it
// does not share the db_ object.
std::shared_ptr<LocalDatabase> CompanyFile::secondGateway() const {
    auto db = std::make_shared<LocalDatabase>(path_, LocalDatabase::Options{.sharedFolder = false, .separateConnection = true});
    db->open();
    return db;
}

std::int64_t CompanyFile::addSale(int lines, const std::string& device) {
    // The counter is shared with addSaleTo, so document numbers do not repeat within one company
    // file.
    const int n = next_++;
    // Matches the lines inserted below, each one unit at 100 plus 15 tax. Two lines give 200
    // before tax, 30 tax and 230 in total, and the cash sale is paid in full.
    const double before = 100.0 * lines, vat = 15.0 * lines;
    const std::int64_t id = db_->execute(
        "INSERT INTO invoices (doc_no, kind, doc_date, payment_method, total_before, tax_value, net_total, paid_amount, "
        "is_posted, created_at, device) VALUES (?, 'sale', '2026-03-05', 'cash', ?, ?, ?, ?, 1, '2026-03-05T10:15:30', ?)",
        {"S-" + std::to_string(n), before, vat, before + vat, before + vat, device.empty() ? Value() : Value(device)});
    const std::int64_t item = queryInt(*db_, "SELECT id FROM items ORDER BY id LIMIT 1");
    for (int i = 1; i <= lines; ++i) {
        db_->execute("INSERT INTO invoice_lines (invoice_id, line_no, item_id, qty, price, tax_rate, tax_value, total) "
                     "VALUES (?, ?, ?, 1, 100, 15, 15, 115)",
                     {id, i, item});
    }
    return id;
}

// A credit sale of one line, 100 plus 15 tax, to a new customer. No paid amount is written, unlike
// in addSale. One number serves both codes, so n = 3 gives customer "C-3" and document "S-3".
std::int64_t CompanyFile::addSaleTo(const std::string& partnerVat, bool taxable) {
    const int n = next_++;
    const std::int64_t partner = db_->execute(
        "INSERT INTO partners (code, name, kind, tax_number, is_taxable, street, building_no, district, city, postal_code) "
        "VALUES (?, 'مؤسسة النخيل', 'customer', ?, ?, 'شارع التحلية', '5678', 'الروضة', 'جدة', '23456')",
        {"C-" + std::to_string(n), partnerVat, taxable ? 1 : 0});
    const std::int64_t id = db_->execute(
        "INSERT INTO invoices (doc_no, kind, doc_date, payment_method, partner_id, total_before, tax_value, net_total, "
        "is_posted, created_at) VALUES (?, 'sale', '2026-03-05', 'credit', ?, 100, 15, 115, 1, '2026-03-05T10:15:30')",
        {"S-" + std::to_string(n), partner});
    const std::int64_t item = queryInt(*db_, "SELECT id FROM items ORDER BY id LIMIT 1");
    db_->execute("INSERT INTO invoice_lines (invoice_id, line_no, item_id, qty, price, tax_rate, tax_value, total) "
                 "VALUES (?, 1, ?, 1, 100, 15, 15, 115)",
                 {id, item});
    return id;
}

SettingsMap phaseTwoSettings(const std::string& deviceCode) {
    SettingsMap s = sellerSettings();
    s["zatca.phase"] = "phase2";
    // An empty code leaves the seller settings without a change to device.code.
    if (!deviceCode.empty()) s["device.code"] = deviceCode;
    return s;
}

void writeCredentialRow(DataGateway& db, SecretStore& store, const CredentialRow& row, bool seal) {
    // The vault is made for the row's own device id, or an empty one when the row has none, so
    // sealed values belong to that device.
    const SettingsVault vault(row.deviceId.value_or(""), store);
    // Applied to the private key and the two secrets; the request and the certificates are stored
    // as given. With seal false the secrets go in as plain text.
    auto secret = [&](const std::string& v) { return seal ? sealSettingSecret(vault, v) : v; };
    db.execute("INSERT INTO zatca_certs (id, csr, private_key, compliance_cert, compliance_secret, production_cert, "
               "production_secret, device_id, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, '2026-03-01T09:00:00')",
               {row.id, row.csr, secret(row.privateKey), row.complianceCert, secret(row.complianceSecret),
                row.productionCert, secret(row.productionSecret), row.deviceId});
}

// One certificate serves as both compliance and production certificate, so the row looks fully
// onboarded while needing a single key. Fields not set here, such as csr, keep their defaults.
CredentialRow linkedRow(const TestCertificate& certificate, const std::string& deviceCode) {
    CredentialRow row;
    row.deviceId = deviceCode;
    row.privateKey = certificate.key.sec1Pem;
    row.complianceCert = certificate.pem;
    row.complianceSecret = "compliance-secret";
    row.productionCert = certificate.pem;
    row.productionSecret = "production-secret";
    return row;
}

}  // namespace tesvar::testing
