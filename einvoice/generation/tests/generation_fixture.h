#pragma once
// A company file for the e-invoice generation tests: the whole schema in a temporary folder, sales written
// as rows, credential rows sealed with the settings vault of a device in a memory secret store, and the
// settings of a company in phase 2 with a device code.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "access/settings/settings_store.h"
#include "core/secrets/secret_store.h"
#include "database/gateway/local_database.h"
#include "einvoice/generation/zatca_service.h"
#include "einvoice/tests/einvoice_fixture.h"

namespace tesvar::testing {

inline constexpr const char* kDeviceA = "A1B2C3D4E5F60718293A";
inline constexpr const char* kDeviceB = "B1B2C3D4E5F60718293B";

class CompanyFile {
public:
    CompanyFile();
    const std::string& path() const { return path_; }
    std::shared_ptr<LocalDatabase> db() const { return db_; }
    // A second gateway on the same file, with its own connection, as another program would have.
    std::shared_ptr<LocalDatabase> secondGateway() const;

    // A posted cash sale of `lines` lines of 100 at 15 % each; returns its id.
    std::int64_t addSale(int lines = 1, const std::string& device = "");
    // A credit sale to a taxable partner with the VAT number given.
    std::int64_t addSaleTo(const std::string& partnerVat, bool taxable);

private:
    TempFolder folder_;
    std::string path_;
    std::shared_ptr<LocalDatabase> db_;
    int next_ = 1;
};

// Phase 2 with this device code, the seller of the e-invoice tests.
SettingsMap phaseTwoSettings(const std::string& deviceCode = kDeviceA);

// The secrets sealed with the vault of the device (none: as given, an unclaimed row of an older save).
struct CredentialRow {
    std::int64_t id = 1;
    std::optional<std::string> deviceId;
    std::string csr = "-----BEGIN CERTIFICATE REQUEST-----\nMIIB\n-----END CERTIFICATE REQUEST-----";
    std::string privateKey;
    std::optional<std::string> complianceCert;
    std::string complianceSecret;
    std::optional<std::string> productionCert;
    std::string productionSecret;
};
void writeCredentialRow(DataGateway& db, SecretStore& store, const CredentialRow& row, bool seal);

// A row carrying the test CA's device certificate as production certificate, sealed for the device.
CredentialRow linkedRow(const TestCertificate& certificate, const std::string& deviceCode = kDeviceA);

// Runs xmllint against the UBL 2.1 schema and Saxon-HE over the authority's two rule sets on the texts and
// expects no failure. Skips when the authority's files are not beside the checkout.
void expectAuthorityRulesPass(const std::vector<std::string>& texts);

}  // namespace tesvar::testing
