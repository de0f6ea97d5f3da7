#pragma once
// The pieces of the onboarding calls that compute only: how an answer is read, which invoice types the
// device declared, and the sample document of each compliance check. The calls themselves are operations
// of ZatcaService (einvoice/generation/zatca_service.h).
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "access/settings/settings_store.h"
#include "core/net/http_client.h"
#include "trade/documents/invoice_document.h"

namespace tesvar {

// A JSON object with a non-empty binarySecurityToken and no (or an empty) errors list. Such an answer is a
// success whatever its status.
bool isTokenAnswerWithoutErrors(std::string_view body);
// The readable text of a refused onboarding answer; an answer without any header and without a body never
// came from the authority (a firewall or proxy answered).
std::string describeOnboardingFailure(const HttpResponse& answer);
// (standard, simplified): zatca.declared_types when it is four of 0/1, else by zatca.invoice_type.
std::pair<bool, bool> declaredInvoiceTypes(const SettingsMap& settings);
// The sample of a compliance check: a sale ("388") or a return ("381", "383") of one line, 100 + 15 % VAT.
EInvoiceDocument complianceTestDocument(const SettingsMap& settings, std::string_view typeCode);
std::vector<EInvoiceLine> complianceTestLines();

// Writes a new file that only this user may read (mode 0600). An existing file, or a link in its place, is
// never followed or overwritten: the call fails instead.
void writePrivateFileOnce(const std::filesystem::path& path, const std::string& text);

}  // namespace tesvar
