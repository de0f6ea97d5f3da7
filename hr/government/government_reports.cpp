/*
 * Reads a report exported from a government portal, compares it with the employee files and writes
 * the accepted corrections. readGovernmentReportFile gives plain rows, reconcileGovernmentReport
 * sorts them into differences, absent employees and people without a file while writing nothing,
 * and writeGovernmentFixes later saves the selected lines. Rows and employees meet on the identity
 * number, put through normalizeIdentifier on both sides. Corrections travel between the two steps
 * as pairs of column name and text.
 */
#include "hr/government/government_reports.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <system_error>

#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/statement_builders.h"
#include "hr/compliance/compliance_checks.h"
#include "hr/government/legacy_workbook.h"
#include "hr/records/employee.h"

namespace tesvar {
namespace {

std::string govCell(const std::vector<std::string>& row, int column) {
    // A column that was not found (-1) and a row shorter than the header both read as empty text,
    // so callers need no check of their own.
    if (column < 0 || static_cast<std::size_t>(column) >= row.size()) return {};
    return std::string(utf8::trim(row[static_cast<std::size_t>(column)]));
}

// Numbers of a report cell: identity digits made ASCII, commas dropped; unreadable as 0.
double govNumber(const std::string& cell) {
    std::string t = normalizeIdentifier(cell);
    t.erase(std::remove(t.begin(), t.end(), ','), t.end());
    // Callers use an amount only when it is above 0, so a missing or unreadable cell raises no
    // difference. "4,500" loses its comma and reads as 4500.
    return parseAmountText(t).value_or(0.0);
}

bool govAmountsDiffer(double a, double b) { return std::fabs(a - b) > 0.5; }

std::string govJoined(const std::vector<std::string>& texts) {
    std::string out;
    for (const std::string& t : texts) out += (out.empty() ? "" : " — ") + t;
    return out;
}

}  // namespace

const CodeTable& governmentReportKinds() {
    static const CodeTable table{{"gosi", "التأمينات — قائمة المشتركين"}, {"qiwa", "قوى — تقرير العقود"}, {"muqeem", "مقيم — قائمة المقيمين"}};
    return table;
}

std::string governmentReportHint(std::string_view kind) {
    if (kind == "qiwa") return "من قوى أعمال: العقود ← تصدير. تُطابَق حالة العقد (موثق أم لا) والأساسي والسكن مع العقد الساري عندنا.";
    if (kind == "muqeem")
        return "من مقيم: المقيمون ← تصدير إلى Excel. يُطابَق تاريخ انتهاء الإقامة ورقم الجواز. التاريخ الهجري لا يُكتب في خانة ميلادية.";
    // Any kind other than the two above gets the GOSI text.
    return "من بوابة التأمينات للمنشآت: المشتركون ← تصدير القائمة إلى Excel. يُطابَق برقم الهوية أو الإقامة: الحالة ورقم المشترك "
           "والأجر المسجل وتاريخ التسجيل.";
}

SpreadsheetRows readGovernmentReportFile(const std::filesystem::path& path) {
    // Lower case makes ".XLS" and ".CSV" work too. Every extension other than these two goes to
    // the general spreadsheet reader.
    const std::string ext = utf8::asciiLower(path.extension().string());
    if (ext == ".xls") return readLegacyWorkbook(path);
    if (ext != ".csv") {
        SpreadsheetRows rows = readSpreadsheetRows(path);
        refuseUnstoredFormulas(rows);
        return rows;
    }
    std::error_code error;
    // The overload with an error code is used so that a failed size query becomes a
    // SpreadsheetError like the other failures here.
    const auto size = std::filesystem::file_size(path, error);
    if (error) throw SpreadsheetError(kSpreadsheetUnopenable, false, "report size unknown");
    // Checked before reading, because the whole file is loaded into memory below.
    if (size > spreadsheetImportLimits().maxFileBytes) throw SpreadsheetError(kSpreadsheetTooLarge, true, "report over the file limit");
    // Binary mode hands the bytes on unchanged to the byte order mark and UTF-8 checks in
    // governmentRowsOfDelimitedText.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw SpreadsheetError(kSpreadsheetUnopenable, false, "report cannot be opened");
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return governmentRowsOfDelimitedText(bytes);
}

std::optional<std::string> qiwaStatusOfReportText(std::string_view text) {
    const std::string folded = normalizeHeaderText(text);
    // An empty cell gives no status at all, so no correction is proposed for it.
    if (folded.empty()) return std::nullopt;
    // Whole words: letters and digits; every other character separates.
    std::vector<std::string> words;
    std::string word;
    std::size_t pos = 0;
    while (pos < folded.size()) {
        const std::size_t start = pos;
        const char32_t cp = utf8::next(folded, pos);
        // The Arabic letters lie from U+0620 to U+064A. The marks, digits and signs after them up
        // to U+066F separate words, as does the Arabic comma below the range; anything above
        // U+066F counts as a letter.
        const bool letter = (cp >= 'a' && cp <= 'z') || (cp >= '0' && cp <= '9') || (cp >= 0x0620 && cp <= 0x064A) || cp > 0x066F;
        if (letter) {
            word.append(folded, start, pos - start);
        } else if (!word.empty()) {
            words.push_back(std::move(word));
            // A moved-from string has no guaranteed content, so it is cleared before the next
            // word.
            word.clear();
        }
    }
    if (!word.empty()) words.push_back(word);
    auto startsWith = [](const std::string& w, std::string_view stem) { return w.rfind(stem, 0) == 0; };
    // Negative words are looked for in the whole text before any positive one. "غير موثق" holds
    // the stem "موثق" as well, and would come out as authenticated if the loops changed places.
    for (const std::string& w : words) {
        // The prefixes "in" and "un" catch words such as "inactive". The length test keeps the
        // bare word "in" from counting as a negation.
        if (w == "غير" || w == "لا" || w == "not" || w == "no" || w == "expired" || startsWith(w, "منته") || startsWith(w, "ملغ") ||
            startsWith(w, "المنته") || startsWith(w, "الملغ") || (w.size() > 3 && (startsWith(w, "in") || startsWith(w, "un"))))
            return std::string("pending");
    }
    for (const std::string& w : words) {
        // Stems match the beginning of a word, with or without the article "ال": "authenticated"
        // matches "authent", and "الموثق" matches "موثق".
        for (std::string_view stem : {"موثق", "authent", "active", "سار", "approved", "معتمد"}) {
            if (startsWith(w, stem) || startsWith(w, std::string("ال") + std::string(stem))) return std::string("authenticated");
        }
    }
    // Text with no word known to either loop counts as pending, so a contract is authenticated
    // only on an explicit word.
    return std::string("pending");
}

ReconciliationResult reconcileGovernmentReport(const HrContext& context, std::string_view platform, const SpreadsheetRows& rows) {
    const int headerRow = findIdHeaderRow(rows);
    if (headerRow < 0) throw ValidationError(std::string(kGovNoIdColumn));
    const std::vector<std::string>& header = rows[static_cast<std::size_t>(headerRow)];
    // The header row was found with these same synonyms, so this column exists. The name column
    // may be missing, and a person without a file is then listed by number alone.
    const int idColumn = findHeaderColumn(header, governmentIdSynonyms());
    const int nameColumn = findHeaderColumn(header, {"الاسم", "اسم", "name"});

    DataGateway& db = context.db();
    std::map<std::string, std::size_t> byIdentity;
    std::vector<Employee> employees;
    // Former employees are loaded as well, so a report row can match one and is not listed as a
    // person without a file.
    for (const Row& row : db.query("SELECT * FROM hr_employees WHERE status <> 'deleted' ORDER BY id")) {
        Employee e = employeeFromRow(row);
        const std::string identity = normalizeIdentifier(e.id_number.value_or(""));
        if (identity.empty()) continue;
        // The map holds positions and not pointers, since the vector may move its elements as it
        // grows. When two employees share a number, the one with the higher id is found.
        byIdentity[identity] = employees.size();
        employees.push_back(std::move(e));
    }
    std::map<std::int64_t, EmploymentContract> contracts;
    if (platform == "qiwa") {
        const std::string today = context.today();
        for (const Row& row : db.query("SELECT * FROM hr_contracts WHERE status = 'active' ORDER BY id")) {
            EmploymentContract c = contractFromRow(row, today);
            // Contracts come in id order, so the one with the highest id stays when an employee
            // has several active.
            contracts.insert_or_assign(c.employee_id, std::move(c));
        }
    }
    // Columns by platform.
    int c1 = -1, c2 = -1, c3 = -1, c4 = -1;
    if (platform == "gosi") {
        c1 = findHeaderColumn(header, {"رقم المشترك", "subscriber", "رقم الاشتراك"});
        // Synonyms are tried in order, each over the whole header, so a specific title such as
        // "الاجر الخاضع" wins over an earlier column that merely contains "الاجر". The specific
        // ones must stay first.
        c2 = findHeaderColumn(header, {"الاجر الخاضع", "اجمالي الاجر", "الاجر", "wage", "salary"});
        c3 = findHeaderColumn(header, {"تاريخ الالتحاق", "تاريخ التسجيل", "join", "registration"});
    } else if (platform == "qiwa") {
        c1 = findHeaderColumn(header, {"رقم العقد", "contract number", "contract no"});
        c2 = findHeaderColumn(header, {"حالة العقد", "الحالة", "status"});
        c3 = findHeaderColumn(header, {"الاجر الاساسي", "الراتب الاساسي", "basic"});
        c4 = findHeaderColumn(header, {"بدل السكن", "السكن", "housing"});
    } else if (platform == "muqeem") {
        c1 = findHeaderColumn(header, {"تاريخ انتهاء الاقامه", "انتهاء الاقامه", "تاريخ الانتهاء", "expiry"});
        c2 = findHeaderColumn(header, {"رقم الجواز", "passport"});
    }

    ReconciliationResult result;
    std::set<std::string> matched;
    for (std::size_t r = static_cast<std::size_t>(headerRow) + 1; r < rows.size(); ++r) {
        const std::vector<std::string>& row = rows[r];
        const std::string identity = normalizeIdentifier(govCell(row, idColumn));
        // Rows without an identity number, such as blank or total lines, are passed over.
        if (identity.empty()) continue;
        const auto found = byIdentity.find(identity);
        if (found == byIdentity.end()) {
            result.withoutFile.push_back(std::string(utf8::trim(identity + " " + govCell(row, nameColumn))));
            continue;
        }
        // A set, so a person on several rows counts once as matched, although each of those rows
        // can add a difference line.
        matched.insert(identity);
        const Employee& e = employees[found->second];
        GovCorrections fixes;
        std::vector<std::string> texts;
        if (platform == "gosi") {
            const std::string number = govCell(row, c1);
            const double wage = govNumber(govCell(row, c2));
            const std::optional<std::string> date = normalizeDateText(govCell(row, c3));
            // Being listed in the report is itself taken as proof of registration; no status
            // column is read for GOSI.
            const bool statusFix = e.gosi_status.value_or("") != "registered";
            const bool numberFix = !number.empty() && number != e.gosi_no.value_or("");
            // The report date only fills an empty field and does not replace a stored one.
            const bool dateFix = (!e.gosi_first_reg || e.gosi_first_reg->empty()) && date;
            const bool wageFix = wage > 0 && govAmountsDiffer(wage, e.gosi_wage);
            if (statusFix) fixes.push_back({"gosi_status", "registered"});
            if (numberFix) fixes.push_back({"gosi_no", number});
            if (dateFix) fixes.push_back({"gosi_first_reg", date->substr(0, 10)});
            if (wageFix) fixes.push_back({"gosi_wage", formatCompactNumber(wage)});
            if (statusFix) texts.push_back("مسجّل في التأمينات وحالته عندنا غير ذلك");
            if (numberFix) texts.push_back("رقم المشترك " + number);
            if (wageFix) texts.push_back("الأجر المسجّل " + formatAmount(wage) + " وعندنا " + formatAmount(e.gosi_wage));
            if (dateFix) texts.push_back("تاريخ التسجيل " + date->substr(0, 10));
        } else if (platform == "qiwa") {
            const std::string statusText = govCell(row, c2);
            const std::optional<std::string> status = qiwaStatusOfReportText(statusText);
            if (status && *status != e.qiwa_status.value_or("")) {
                fixes.push_back({"qiwa_status", *status});
                texts.push_back("حالة العقد في قوى: " + statusText);
            }
            const auto contract = contracts.find(e.id.value_or(0));
            if (contract == contracts.end()) {
                // From here on the contract comparisons add text but no correction: the amounts
                // and the contract number are shown for the user to settle in the contract.
                texts.push_back("لا عقد ساري له عندنا");
            } else {
                const EmploymentContract& c = contract->second;
                const double basic = govNumber(govCell(row, c3));
                const double housing = govNumber(govCell(row, c4));
                const std::string number = govCell(row, c1);
                if (basic > 0 && govAmountsDiffer(basic, c.basic))
                    texts.push_back("الأساسي في قوى " + formatAmount(basic) + " وفي العقد " + formatAmount(c.basic));
                if (housing > 0 && govAmountsDiffer(housing, c.housing))
                    texts.push_back("السكن في قوى " + formatAmount(housing) + " وفي العقد " + formatAmount(c.housing));
                if (!number.empty() && number != c.qiwa_no.value_or("")) texts.push_back("رقم عقد قوى " + number);
            }
        } else if (platform == "muqeem") {
            const std::string expiryCell = govCell(row, c1);
            const std::optional<std::string> expiry = normalizeDateText(expiryCell);
            const std::string ours = e.id_expiry && !e.id_expiry->empty() ? *e.id_expiry : "—";
            // Only a Gregorian date may go into the Gregorian column; a Hijri or unreadable cell is shown, never written.
            const bool gregorian = expiry && expiry->rfind("14", 0) != 0;
            // A normalized date that begins with 14 is taken as Hijri: 1447-05-01 is only shown,
            // while 2026-03-01 against a stored 2025-03-01 becomes a correction.
            if (gregorian && expiry->substr(0, 10) != e.id_expiry.value_or("")) {
                fixes.push_back({"id_expiry", expiry->substr(0, 10)});
                texts.push_back("انتهاء الإقامة في مقيم " + expiry->substr(0, 10) + " وعندنا " + ours);
            } else if (c1 >= 0 && !gregorian) {
                // Reached only when the report has an expiry column; without that condition a
                // report lacking it would give this line for every matched row.
                texts.push_back("انتهاء الإقامة في مقيم " + (expiryCell.empty() ? std::string("—") : expiryCell) + " وعندنا " + ours);
            }
            const std::string passport = govCell(row, c2);
            if (!passport.empty() && passport != e.passport_no.value_or("")) {
                fixes.push_back({"passport_no", passport});
                texts.push_back("الجواز في مقيم " + passport);
            }
            if (e.muqeem_status.value_or("") != "registered") {
                fixes.push_back({"muqeem_status", "registered"});
                texts.push_back("مسجّل في مقيم");
            }
        }
        // A matched row that agrees with the file makes no line but is still included in the
        // matched count.
        if (texts.empty()) continue;
        GovernmentDifference d{identity, e.name, govJoined(texts), e.id, std::move(fixes), false};
        // Differences that can be selected start out selected, unlike the absent lines below.
        d.selected = d.selectable();
        result.differences.push_back(std::move(d));
    }
    result.matched = static_cast<std::int64_t>(matched.size());
    for (const Employee& e : employees) {
        const std::string identity = normalizeIdentifier(e.id_number.value_or(""));
        // Only active employees can be reported absent, and the branches below narrow them to
        // those our file records on this platform.
        if (e.status != "active" || matched.count(identity)) continue;
        std::string text, column;
        if (platform == "gosi" && e.in_gosi && e.gosi_scheme != "none") {
            text = "غير ظاهر في قائمة المشتركين";
            column = "gosi_status";
        } else if (platform == "qiwa" && e.in_qiwa) {
            text = "لا عقد له في تقرير قوى";
            column = "qiwa_status";
        } else if (platform == "muqeem" && e.nationality != "SA" && e.in_muqeem) {
            text = "غير ظاهر في قائمة مقيم";
            column = "muqeem_status";
        } else {
            continue;
        }
        // The correction would set the platform's status to "none". The line starts unselected, so
        // absence from a report changes nothing until the user picks it.
        result.absent.push_back({identity, e.name, text, e.id, {{column, "none"}}, false});
    }
    return result;
}

// The columns writeGovernmentFixes accepts. A new correction in reconcileGovernmentReport needs
// its column here, or the write is refused as a whole.
const std::vector<std::string>& governmentFixColumns() {
    static const std::vector<std::string> columns{"gosi_status", "gosi_no",   "gosi_first_reg", "gosi_wage",
                                                  "qiwa_status", "id_expiry", "passport_no",    "muqeem_status"};
    return columns;
}

std::int64_t writeGovernmentFixes(const HrContext& context, std::string_view platform, const std::vector<GovernmentDifference>& lines) {
    context.requireRight("hr.employees");
    std::vector<SqlStatement> statements;
    std::vector<std::pair<std::int64_t, std::string>> audits;
    const std::vector<std::string>& allowed = governmentFixColumns();
    for (const GovernmentDifference& line : lines) {
        // Lines left unselected, or not selectable, are skipped without an error.
        if (!line.selected || !line.selectable()) continue;
        ValueMap values;
        std::string names;
        for (const auto& [column, value] : line.corrections) {
            // The column names come from this service only; anything else is refused before SQL is built.
            if (std::find(allowed.begin(), allowed.end(), column) == allowed.end())
                throw ValidationError("عمود لا يُصلَح من تقارير الجهات: " + column);
            // Corrections carry text, so the wage is turned back into a number for its column; the
            // other columns are bound as text.
            values.push_back({column, column == "gosi_wage" ? Value(toDoubleOrZero(value)) : Value(value)});
            names += (names.empty() ? "" : ",") + column;
        }
        // Statements are only collected in this loop, so a refused column on the last line leaves
        // the earlier lines unwritten too.
        statements.push_back(buildUpdateStatement("hr_employees", values, "id = ?", {*line.employeeId}));
        audits.push_back({*line.employeeId, std::string(platform) + " " + names});
    }
    if (statements.empty()) return 0;
    context.db().batch(statements);
    // Audit entries follow the batch, so none is written if it throws. Their details name the
    // platform and the columns, as in "gosi gosi_status,gosi_no".
    for (const auto& [id, details] : audits) context.writeAudit("hr_gov_sync", "hr_employee", id, details);
    // Counts the lines written, one statement each, and not the fields changed.
    return static_cast<std::int64_t>(statements.size());
}

std::string reconciliationSummary(const std::string& fileName, const ReconciliationResult& result) {
    // The first figure counts distinct identity numbers, while the other three count lines.
    return fileName + " — طوبق " + std::to_string(result.matched) + " · فروق " + std::to_string(result.differences.size()) +
           " · غائبون عن التقرير " + std::to_string(result.absent.size()) + " · لا ملف لهم " + std::to_string(result.withoutFile.size());
}

}  // namespace tesvar
