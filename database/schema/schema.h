#pragma once
// Creating and upgrading the company schema on any gateway.
//
// The schema has three independently versioned parts, each with its statement list and its version row in
// app_meta: the core (schema_version), the hotel module (hotel_schema_version) and the clinic module
// (clinic_schema_version). Every statement of a list is idempotent; older files are brought up to date by
// numbered steps that only add columns or fix data.

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "database/schema/schema_tables.h"

namespace tesvar {

class DataGateway;

inline constexpr int kCoreSchemaVersion = 137;
inline constexpr int kHotelSchemaVersion = 9;
inline constexpr int kClinicSchemaVersion = 28;

// The core step that drops the statistics an older file keeps from an ANALYZE of its first days: a file that
// grew from a few rows to a busy ledger kept saying a journal is one row, and the planner walked every journal
// for each line. A file keeps no statistics: its plans are those of a new file, made for tables of any size.
inline constexpr int kNoStoredStatisticsStep = 129;

// The work of the upgrade step that stores the figures of every document saved before it: the trading
// documents' code, which knows how a document's figures are made, sets it when it is linked in. A program
// without it leaves the mark 'document_figures_pending' in app_meta for the function to find later.
using DocumentFiguresFill = void (*)(DataGateway&);
DocumentFiguresFill documentFiguresFill();
void setDocumentFiguresFill(DocumentFiguresFill fill);

namespace schema {
// A partner's documents of a kind, newest first, with their totals and status: the documents list searched by
// a busy customer's name reads its page, count and total (which leaves drafts out) from it.
inline constexpr const char* kDocumentsByPartnerIndexSql =
    "CREATE INDEX IF NOT EXISTS ix_inv_partner_date ON invoices(partner_id, kind, doc_date, id, net_total, status)";
// The documents that carry a buyer's name, newest first, with their kind: a text too short for the text index
// is compared with these names alone, not with every document.
inline constexpr const char* kDocumentsByBuyerIndexSql =
    "CREATE INDEX IF NOT EXISTS ix_inv_buyer_walk ON invoices(id, kind, buyer_name) WHERE buyer_name <> ''";
// The items in the list's order by name (ties by code as the list breaks them): a page sorted by name is read
// from here instead of sorting every item.
inline constexpr const char* kItemsByNameIndexSql =
    "CREATE INDEX IF NOT EXISTS ix_items_name_order ON items(name, LENGTH(code), code)";
// The partners by name: a search of a word most partners hold walks them in the results' order and stops at
// the first few, instead of sorting every partner by name.
inline constexpr const char* kPartnersByNameIndexSql = "CREATE INDEX IF NOT EXISTS ix_partners_name ON partners(name)";
// The accounts whose code is digits only, by parent, code length and code: the next code under a parent is
// read from the ends of its children's range. The reads state the condition word for word, so they use it.
#define TESVAR_DIGIT_CODE_CONDITION "code <> '' AND code NOT GLOB '*[^0-9]*'"
inline constexpr const char* kDigitCodeCondition = TESVAR_DIGIT_CODE_CONDITION;
inline constexpr const char* kAccountsByParentDigitCodeIndexSql =
    "CREATE INDEX IF NOT EXISTS ix_accounts_parent_digit_code ON accounts(parent_id, length(code), code) "
    "WHERE " TESVAR_DIGIT_CODE_CONDITION;
#undef TESVAR_DIGIT_CODE_CONDITION
// The number an employee code stands for, read as a typed code is read (the blanks around it left out, a
// leading "+" allowed); a code that is no number gives 0 or a number its own reading refuses.
#define TESVAR_EMPLOYEE_CODE_NUMBER                                                                        \
    "CAST(trim(code, char(9, 10, 11, 12, 13, 32, 133, 160, 5760, 8192, 8193, 8194, 8195, 8196, 8197, 8198, " \
    "8199, 8200, 8201, 8202, 8232, 8233, 8239, 8287, 12288, 65279)) AS INTEGER)"
inline constexpr const char* kEmployeeCodeNumberSql = TESVAR_EMPLOYEE_CODE_NUMBER;
// The employees by that number and their code: the next employee code reads the largest numbers from the end
// of this index instead of every code. The reads name the number by kEmployeeCodeNumberSql, word for word,
// so that they use it.
inline constexpr const char* kEmployeesByCodeNumberIndexSql =
    "CREATE INDEX IF NOT EXISTS ix_hr_emp_code_number ON hr_employees(" TESVAR_EMPLOYEE_CODE_NUMBER ", code)";
#undef TESVAR_EMPLOYEE_CODE_NUMBER
// The trigrams of the partners' text index with the number of partners holding each.
inline constexpr const char* kPartnerTrigramsTableSql =
    "CREATE VIRTUAL TABLE IF NOT EXISTS search_partners_terms USING fts5vocab(search_partners, row)";
// The partners with a searched value of exactly two characters, which the trigram index cannot name. The
// condition is written out where it is read, word for word, so the query can use this index.
inline constexpr const char* kPartnersShortTextsCondition =
    "length(name) = 2 OR length(code) = 2 OR length(mobile) = 2 OR length(phone) = 2 OR length(tax_number) = 2";
inline constexpr const char* kPartnersShortTextsIndexSql =
    "CREATE INDEX IF NOT EXISTS ix_partners_short_texts ON partners(id) WHERE length(name) = 2 OR length(code) = 2 "
    "OR length(mobile) = 2 OR length(phone) = 2 OR length(tax_number) = 2";
// The trigrams of the documents' text index, per column, with the number of documents holding each.
inline constexpr const char* kDocumentTrigramsTableSql =
    "CREATE VIRTUAL TABLE IF NOT EXISTS search_invoices_terms USING fts5vocab(search_invoices, col)";
// The documents that carry a buyer's name by its last two characters: a name that holds two letters either
// holds a trigram that begins with them or ends with them.
inline constexpr const char* kDocumentsByBuyerEndIndexSql =
    "CREATE INDEX IF NOT EXISTS ix_inv_buyer_end ON invoices(substr(buyer_name, -2)) WHERE buyer_name <> ''";
// One tourism daily statistic per business date.
inline constexpr const char* kTourismDailyIndexSql =
    "CREATE UNIQUE INDEX IF NOT EXISTS ux_htl_gov_queue_daily ON htl_gov_queue(target, event, ref_date) "
    "WHERE target = 'tourism'";
// One occupying appointment per doctor, date and start time: cancelled and missed ones give the time back.
inline constexpr const char* kAppointmentSlotIndexSql =
    "CREATE UNIQUE INDEX IF NOT EXISTS ux_appt_slot ON appointments(doctor_id, appt_date, start_time) "
    "WHERE status NOT IN ('cancelled','no_show')";
// One queue number per doctor and day: two desks checking in at once never share a number.
inline constexpr const char* kVisitQueueIndexSql =
    "CREATE UNIQUE INDEX IF NOT EXISTS ux_visit_queue ON visits(doctor_id, visit_date, queue_no) WHERE queue_no > 0";
// One open admission per patient and per bed: two desks admitting at once never both succeed.
inline constexpr const char* kAdmittedPatientIndexSql =
    "CREATE UNIQUE INDEX IF NOT EXISTS ux_admissions_admitted_patient ON admissions(patient_id) WHERE status = 'admitted'";
inline constexpr const char* kAdmittedBedIndexSql =
    "CREATE UNIQUE INDEX IF NOT EXISTS ux_admissions_admitted_bed ON admissions(bed_id) WHERE status = 'admitted'";
// The drug code of a scanned GTIN is looked up without leading zeros on the stored side too.
inline constexpr const char* kDrugCodesGtinKeyIndexSql =
    "CREATE INDEX IF NOT EXISTS ix_drug_codes_gtin_key ON drug_codes(LTRIM(TRIM(gtin), '0'))";
// One row per external prescription number, whichever computer stores it.
inline constexpr const char* kExtPrescriptionNoIndexSql =
    "CREATE UNIQUE INDEX IF NOT EXISTS ux_ext_prescriptions_no ON ext_prescriptions(source, ext_no)";
// A document's moves by item: what undoes or lists a document reads its moves by kind and id from the front
// of it, and the triggers that keep each item's document count ask whether an item is still in a document
// with one search of it, whatever the document holds (by kind and id alone, each new move of a long document
// walked every earlier one).
inline constexpr const char* kMovesByDocumentAndItemIndexSql =
    "CREATE INDEX IF NOT EXISTS ix_moves_doc_item ON stock_moves(doc_type, doc_id, item_id)";
// The pharmacy's expiring batches are read by expiry date, not by item.
inline constexpr const char* kStockMovesExpiryIndexSql =
    "CREATE INDEX IF NOT EXISTS ix_moves_expiry ON stock_moves(expiry)";
// A follow-up task made by code exists once per dedupe key, whichever computer adds it.
inline constexpr const char* kCrmTaskKeyIndexSql =
    "CREATE UNIQUE INDEX IF NOT EXISTS ux_crm_tasks_key ON crm_tasks(dedupe_key) WHERE dedupe_key IS NOT NULL";
// The claims that follow a claim (its refused items claimed again): a listed partly accepted claim names its
// newest follow-up from here instead of reading every claim. The column came with a later step, so a new file
// gets the index with the module's seed and an older one from the step after the column's.
inline constexpr const char* kClaimsByFollowedClaimIndexSql =
    "CREATE INDEX IF NOT EXISTS ix_claims_related ON claims(related_claim_id) WHERE related_claim_id IS NOT NULL";
}  // namespace schema

struct SchemaVersions {
    int core = 0;
    int hotel = 0;
    int clinic = 0;
    bool operator==(const SchemaVersions&) const = default;
};

// Brings the open database to the current schema: creates what is missing, upgrades older files step by step
// and seeds new hotel and clinic modules. onUpgrade, when given, is called once just before an existing file
// older than the current core version is upgraded; onStep before each of its steps (runSchemaMigrations),
// which stops the upgrade between two steps when it throws.
// An older file's stored statistics are dropped before anything of the upgrade runs. Fails with the gateway's
// DbException when a table statement fails, and with kNewerCompanyFile, writing nothing, when a version of
// the file is above the program's.
void ensureSchema(DataGateway& gateway, const std::function<void()>& onUpgrade = {},
                  const std::function<void(int step, int last)>& onStep = {});

// A company file a newer program upgraded: this one would write into what it does not know.
inline constexpr const char* kNewerCompanyFile = "قاعدة المنشأة من إصدارٍ أحدث من هذا البرنامج — حدّث البرنامج أوّلاً ثمّ افتحها";

// The module steps; `current` is the module's version when the caller has read it already.
void ensureHotelSchema(DataGateway& gateway, std::optional<int> current = std::nullopt);
void ensureClinicSchema(DataGateway& gateway, std::optional<int> current = std::nullopt);

// Version reads never fail: a missing row, a value that is not an integer or a failing read gives 0 (new).
int readSchemaVersion(DataGateway& gateway);
int readHotelSchemaVersion(DataGateway& gateway);
int readClinicSchemaVersion(DataGateway& gateway);
// The three versions in one query.
SchemaVersions readSchemaVersions(DataGateway& gateway);

// Runs one statement without arguments and swallows any error.
void executeIgnoringErrors(DataGateway& gateway, std::string_view sql);
// "ALTER TABLE <table> ADD COLUMN <definition>", ignoring errors, so a repeated addition is harmless.
void addColumnIgnoringErrors(DataGateway& gateway, std::string_view table, std::string_view definition);

// The upgrade steps after `fileVersion` up to the current version, in increasing order, on no stored
// statistics (forgetStoredStatistics before the first and after a step that gathers them). On a file each step
// is one transaction that also writes its number as the file's version, so a run cut short goes on from the
// next step. onStep, when given, is called before each step with its number and the last step's; when it
// throws, the upgrade stops there, before that step, and the error passes on.
void runSchemaMigrations(DataGateway& gateway, int fileVersion, const std::function<void(int step, int last)>& onStep = {});
// Drops the statistics an ANALYZE left in the file (an older file's first steps ran it) and says so in the
// program's log, naming the version the upgrade starts from; whether there were any.
bool forgetStoredStatistics(DataGateway& gateway, int fileVersion);
void upgradeHotelSchema(DataGateway& gateway, int fileVersion);
void upgradeClinicSchema(DataGateway& gateway, int fileVersion);

// The default VAT rate: code "VAT", name "ضريبة القيمة المضافة", kind "vat", default and active, at `rate`
// percent, inserted only while the company has no tax rate at all. A new company's first-day data and the
// upgrade of older files write this one row.
SqlStatement defaultTaxRateStatement(const Value& rate);
// Adds the default VAT rate when the company has no tax rate yet (rate from the setting tax.rate, else 15).
void seedDefaultTaxRate(DataGateway& gateway);
// Runs the leave-type seed with its settings one statement at a time; an error stops it.
void runHrSeedStatements(DataGateway& gateway);

// The three versioned statement lists, joined from the area lists.
const schema::StatementList& coreSchemaStatements();
const schema::StatementList& hotelModuleSchemaStatements();
const schema::StatementList& clinicModuleSchemaStatements();
using schema::postUpgradeIndexStatements;

// Every table whose first column is `id INTEGER PRIMARY KEY` (with or without AUTOINCREMENT), found in the
// texts of the three lists. Built once per process.
const std::set<std::string, std::less<>>& idKeyedTables();

}  // namespace tesvar
