#pragma once
// Web leads: the feed's settings, the import of the sheet's new rows page by page, and the one insert every
// lead entry point shares (the sheet, a spreadsheet file, the add dialog).
//
// Strangers' rows arrive on every computer every few minutes, so each row is stored once however many
// imports run: one import lock per company file keeps the manual pull and the quiet import of this program
// apart, and each row's duplicate test and insert are one statement, which keeps two computers apart too.
// The read token is sealed with the settings vault before it is written and is never shown or logged;
// names and mobiles of leads never reach a log.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/secrets/settings_vault.h"
#include "crm/leads/lead_sheet_client.h"
#include "crm/store/crm_context.h"

namespace tesvar {

inline constexpr int kLeadFeedMaxPages = 40;
inline constexpr std::size_t kLeadFeedPageRows = 500;
inline constexpr std::string_view kProtectedValueText = "(قيمة محمية)";

struct CrmSourceKeys {
    std::int64_t id = 0;
    std::string name, matchKeys;
};

// The first source (in the given order) one of whose keys, or whose name, occurs in the row's source or UTM
// source texts; only when none does, the same test on the site text. Keys are lower-cased and split on the
// Latin and the Arabic comma; keys shorter than 2 characters never match and keys shorter than 4 match
// whole words only, so "ig" is not found in "Tiktok Digital".
std::optional<std::int64_t> matchLeadSource(const std::vector<CrmSourceKeys>& sources,
                                            const std::optional<std::string>& source,
                                            const std::optional<std::string>& utmSource,
                                            const std::optional<std::string>& site);

inline constexpr std::string_view kLeadFileColumnsMissing = "الملف يحتاج عمودي الاسم ورقم الجوال في السطر الأول";

// A file's header texts for each row field, tried in order.
const std::vector<std::pair<std::string_view, std::vector<std::string_view>>>& webLeadHeaderAliases();

// A row refused with its reason: "السطر " + the row's number (the file's line, or the sheet's row) + ": " + why.
using LeadRowRefusals = std::vector<std::string>;

struct LeadFileSummary {
    int added = 0, leftOut = 0;
    LeadRowRefusals refused;  // not counted in leftOut
};
// "أُضيف n — وتُرك m موجود أو ناقص"; with refused rows, a line "رُفض k سطراً:" and one line for each (at most
// 20, then "… و" + the rest + " غيرها").
std::string leadFileSummaryText(const LeadFileSummary& summary);

struct LeadImportSummary {
    int inserted = 0;
    int skippedElements = 0;  // elements of a page that were not rows
    int pages = 0;
    LeadRowRefusals refused;
};

// The lines of refused rows as a summary shows them: "رُفض k سطراً:" and the first 20; empty for none.
std::string leadRefusalsText(const LeadRowRefusals& refused);

// Every import and insert requires clinic.leads of the context's user (BusinessRuleError without it; the quiet
// import then does nothing), and the sheet's link clinic.setup: the store tests them itself, whoever calls it.
class LeadStore {
public:
    // Throws DbException "لا يوجد اتصال بقاعدة البيانات" when no company database is open.
    LeadStore(CrmContext context, SettingsVault vault, std::shared_ptr<HttpClient> http, LeadFeedOptions options = {});

    // Every "leads." setting as stored (null as ""), the token still sealed.
    std::map<std::string, std::string, std::less<>> readLeadSettings();
    // The address begins with "https://" and a token is stored.
    bool isLeadSheetConfigured();
    // Stores the link: the address trimmed, the token trimmed and sealed, the minutes; the audit row names the
    // token "(قيمة محمية)". An empty token keeps the stored one.
    void saveLeadSheetLink(std::string_view address, std::string_view token, int syncMinutes);

    // The sheet's rows after `leads.last_row`, page by page (at most 40, ending at a page of fewer than
    // 500 rows or one whose `last` does not pass `after`). Waits for another import of this file to end.
    LeadImportSummary importLeadsFromSheet();
    // The quiet import: none at once when another import of this file runs, the sheet is not linked or
    // anything fails; otherwise the number of leads inserted.
    std::optional<int> importLeadsQuietly();

    // Rows of a spreadsheet (the first is the header; headers compared trimmed, without "*", in any case):
    // each non-blank row goes through insertWebLead with the origin "excel". BusinessRuleError "الملف يحتاج
    // عمودي الاسم ورقم الجوال في السطر الأول" without both columns.
    LeadFileSummary importWebLeadRows(const std::vector<std::vector<std::string>>& rows);
    // The file read by readSpreadsheetRows (CSV or a workbook, within the import bounds), then as above.
    LeadFileSummary importWebLeadFile(const std::string& path);

    // The new lead's id, or none when the row lacks a name or a mobile of 9 digits, or was taken before.
    // BusinessRuleError with the reason when a cell holds what no lead may hold: a text that is no UTF-8, a
    // sheet row number that is not a whole number from 1 up, a registration or preferred date that is no
    // Gregorian date (importedDateProblem), a contact time no clock has. The imports list such rows in their
    // summaries' `refused` instead, and go on with the next row.
    std::optional<std::int64_t> insertWebLead(const WebLeadRow& row, std::string_view origin);

    struct RowOutcome {
        std::optional<std::int64_t> id;      // the new lead
        std::optional<std::string> refusal;  // why the row was refused (nothing written)
    };

private:
    LeadImportSummary runImport();
    std::vector<CrmSourceKeys> activeSources();
    RowOutcome insertWithSources(const WebLeadRow& row, std::string_view origin,
                                 const std::vector<CrmSourceKeys>& sources);
    void writeLeadSetting(std::string_view key, const std::string& value);
    DataGateway& db() const { return *context_.gateway; }

    CrmContext context_;
    SettingsVault vault_;
    LeadSheetClient client_;
};

// "وصل " n " مسجل جديد من المواقع": the shell's toast after a quiet import brought new leads.
std::string webLeadsArrivedText(int newLeads);

// The active patient whose mobile is the same number in normalizeMobileIntl's form; none when no one is.
std::optional<std::int64_t> findPatientIdByMobile(DataGateway& gateway, std::string_view mobile);

}  // namespace tesvar
