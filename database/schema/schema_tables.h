#pragma once
// The company schema as data: one statement list per area, each table's CREATE TABLE IF NOT EXISTS followed
// by its indexes, in the order the stored file format fixes. The schema engine joins them into the three
// versioned lists (core, hotel module, clinic module).

#include <string_view>
#include <vector>

#include "database/gateway/sql_statement.h"

namespace tesvar::schema {

using StatementList = std::vector<std::string_view>;

// Core list (app_meta schema_version).
const StatementList& systemTables();          // system, access and shared tables
const StatementList& accountingTables();      // accounting and tourism ledger tables
const StatementList& itemStockTables();       // item, stock and manufacturing tables
const StatementList& tradeTables();           // partner, trading document, point-of-sale and e-invoicing tables
const StatementList& hrOrganisationTables();  // HR organisation and employee tables
const StatementList& hrPayrollTables();       // HR attendance, leave, loan and payroll tables

// Clinic module list (app_meta clinic_schema_version).
const StatementList& healthTables();          // clinic, hospital, laboratory and pharmacy tables
const StatementList& insuranceCrmTables();    // insurance, CRM, messaging and instalment-payment tables

// Hotel module list (app_meta hotel_schema_version).
const StatementList& hotelTables();
const StatementList& propertyUmrahTables();

// Rows a new hotel or clinic module schema starts with.
std::vector<SqlStatement> hotelSeedStatements();
std::vector<SqlStatement> clinicSeedStatements();

// Parts of the clinic seed rows that the clinic upgrade steps also run on older files, each as one batch.
std::vector<SqlStatement> radiologyTemplateSeed();      // the two radiology report templates
std::vector<SqlStatement> crmSeedStatements();          // CRM indexes, lead sources, message templates
std::vector<SqlStatement> crmContactIndexStatements();  // contact indexes and the lead module backfill

}  // namespace tesvar::schema
