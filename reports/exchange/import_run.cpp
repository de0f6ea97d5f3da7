#include "reports/exchange/import_run.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <stdexcept>

#include "access/audit/audit_log.h"
#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/counted.h"
#include "core/format/numbers.h"
#include "core/files/xlsx_reader.h"
#include "core/format/utf8.h"
#include "core/text/import_numbers.h"
#include "core/text/visible_text.h"
#include "database/gateway/data_gateway.h"
#include "inventory/catalogue/inventory_context.h"
#include "reports/exchange/exchange_templates.h"
#include "reports/exchange/import_kinds.h"
#include "trade/partners/partner_service.h"

namespace tesvar {

namespace {
// What an import counts: the records it saved.
constexpr CountNoun kRecordsNoun{"سجل واحد", "سجلان", "سجلات", "سجلاً", "سجل", "record", "records"};
// The warnings of the row this thread's run is saving; none outside a row.
thread_local std::vector<std::string>* rowWarnings = nullptr;
}  // namespace

void warnImportedRow(std::string warning) {
    if (rowWarnings) rowWarnings->push_back(std::move(warning));
}

namespace {

const std::string& emptyImportCell() {
    static const std::string empty;
    return empty;
}

bool importTextContains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The write right each kind needs beside data.import, and its refusal.
std::pair<std::string_view, std::string_view> importKindRight(ImportKind kind) {
    switch (kind) {
        case ImportKind::items: return {"items.edit", kNoItemsEditRight};
        case ImportKind::customers:
        case ImportKind::vendors: return {"partners.edit", kNoPartnersEditRight};
        case ImportKind::accounts:
        case ImportKind::accountsVertical: return {"accounts.edit", kNoAccountsEditRight};
        case ImportKind::employees: break;
    }
    return {"", kEmployeesImportElsewhere};
}

}  // namespace

std::optional<std::int64_t> findIdByCode(DataGateway& gateway, CodeTable table, std::string_view code) {
    const std::string trimmedCode = visibleCode(code);
    if (trimmedCode.empty()) return std::nullopt;
    const char* sql = table == CodeTable::partners ? "SELECT id FROM partners WHERE code = ? LIMIT 1"
                                                   : "SELECT id FROM accounts WHERE code = ? LIMIT 1";
    const Rows rows = gateway.query(sql, {trimmedCode});
    if (rows.empty()) return std::nullopt;
    return rows.front().integer("id");
}

std::size_t progressStep(std::size_t rowCount) {
    const std::size_t step = (rowCount + 19) / 20;
    return std::clamp<std::size_t>(step, 1, 1000);
}

namespace {

// The row's reason when the error text names a rule of the database the row broke.
std::optional<std::string> importConstraintText(std::string_view errorText) {
    if (importTextContains(errorText, "UNIQUE constraint failed"))
        return "الرمز مكرّر في الملف نفسه — وحّد الرمز أو اتركه فارغاً ليُولَّد";
    if (importTextContains(errorText, "NOT NULL constraint failed")) return "حقل إلزامي فارغ في هذا السطر";
    if (importTextContains(errorText, "datatype mismatch")) return "قيمة رقمية غير صالحة في أحد الأعمدة";
    return std::nullopt;
}

}  // namespace

std::string importErrorText(std::string_view errorText) {
    if (auto broken = importConstraintText(errorText)) return std::move(*broken);
    const std::size_t colon = errorText.rfind(':');
    const std::string_view tail = utf8::trim(colon == std::string_view::npos ? errorText : errorText.substr(colon + 1));
    if (!tail.empty() && utf8::length(tail) <= 160) return std::string(tail);
    return "تعذّر حفظ السطر";
}

std::string importErrorTextOf(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const ImportRowError& e) {
        return e.what();
    } catch (const std::invalid_argument&) {
        return "قيمة رقمية غير صالحة في أحد الأعمدة";
    } catch (const std::out_of_range&) {
        return "قيمة رقمية غير صالحة في أحد الأعمدة";
    } catch (const UserError& e) {
        // A sentence meant for the user is shown whole. Its cause (the server's reply, SQLite's text) is for
        // the log; cutting the whole text at its last colon would leave the tail of that cause ("2})").
        const std::string whole = tesvar::errorText(e);
        if (auto broken = importConstraintText(whole)) return std::move(*broken);
        if (const std::string_view message = utf8::trim(e.message()); !message.empty()) return std::string(message);
        return importErrorText(whole);
    } catch (const std::exception& e) {
        return importErrorText(tesvar::errorText(e));
    } catch (...) {
        return "تعذّر حفظ السطر";
    }
}

void refuseUnstoredFormulaCells(const std::vector<std::string>& row, ImportKind kind) {
    for (std::size_t c = 0; c < row.size(); ++c) {
        if (!isUnstoredFormulaText(row[c])) continue;
        const std::vector<std::string>& headers = exchangeTemplateFor(kind).headers;
        const std::string header = c < headers.size() ? headers[c] : "العمود " + std::to_string(c + 1);
        throw ImportRowError(header + ": " + std::string(kFormulaWithoutResult));
    }
}

const std::string& importCell(const std::vector<std::string>& row, std::size_t column) {
    return column >= 1 && column <= row.size() ? row[column - 1] : emptyImportCell();
}

namespace {

[[noreturn]] void refuseImportCell(std::string_view header, const std::string& reason) {
    throw ImportRowError(std::string(header) + ": " + reason);
}

}  // namespace

std::optional<double> importNumberCell(const std::vector<std::string>& row, std::size_t column, std::string_view header,
                                       double largest) {
    const ImportedNumber n = readImportedNumber(importCell(row, column), largest);
    if (n.blank) return std::nullopt;
    if (!n.value) refuseImportCell(header, n.refusal);
    if (*n.value < 0) refuseImportCell(header, "«" + shownInRefusal(visibleTrimmed(importCell(row, column))) + "» سالب — لا يُقبل هنا");
    return n.value;
}

std::optional<double> importPercentCell(const std::vector<std::string>& row, std::size_t column, std::string_view header) {
    std::string cell = visibleTrimmed(importCell(row, column));
    for (std::string_view percent : {std::string_view("%"), std::string_view("\u066A")})
        if (cell.size() > percent.size() && cell.ends_with(percent)) {
            cell.resize(cell.size() - percent.size());
            break;
        }
    const std::optional<double> rate = importNumberCell({cell}, 1, header);
    if (rate && *rate > 100) refuseImportCell(header, "«" + shownInRefusal(visibleTrimmed(importCell(row, column))) + "» أكبر من 100%");
    return rate;
}

std::optional<std::int64_t> importAmountCell(const std::vector<std::string>& row, std::size_t column, std::string_view header) {
    const ImportedAmount a = readImportedAmount(importCell(row, column));
    if (a.blank) return std::nullopt;
    if (!a.halalas) refuseImportCell(header, a.refusal);
    if (*a.halalas < 0) refuseImportCell(header, "«" + shownInRefusal(visibleTrimmed(importCell(row, column))) + "» سالب — لا يُقبل هنا");
    return a.halalas;
}

namespace {

std::string importVisibleCell(const std::vector<std::string>& row, std::size_t column, bool code) {
    const std::string& cell = importCell(row, column);
    if (const std::optional<std::string> refusal = visibleTextRefusal(cell)) throw ImportRowError(*refusal);
    return code ? visibleCode(cell) : visibleTrimmed(cell);
}

}  // namespace

std::string importCodeCell(const std::vector<std::string>& row, std::size_t column) { return importVisibleCell(row, column, true); }
std::string importNameCell(const std::vector<std::string>& row, std::size_t column) { return importVisibleCell(row, column, false); }

ImportSummary importSummary(bool stopped, const ImportCounters& counters) {
    ImportSummary summary;
    if (stopped) summary.text = "أُوقف الاستيراد — ";
    summary.text += "تم استيراد " + tesvar::countText(counters.ok, kRecordsNoun);
    if (counters.updated >= 1) summary.text += " (حُدِّث منها " + std::to_string(counters.updated) + ")";
    if (counters.failed >= 1) summary.text += " — فشل " + tesvar::countText(counters.failed, kLinesNoun);
    summary.error = counters.failed >= 1;
    return summary;
}

void ImportRunState::logRefusal(std::string line) {
    if (refusalsListed >= kListedRefusals) {
        ++refusalsNotListed;
        return;
    }
    ++refusalsListed;
    log(std::move(line));
}

void ImportRunState::setProgress(std::size_t done) {
    if (hooks.progress) hooks.progress(done);
}

namespace {

// Rows that share one commit on a company file: at most this many, and none begun after this long. Each
// row's own commit wrote and synced a hundred pages or more (the rollback journal and the paths down every
// table and index a row touches), most of them the pages the row before had just written; shared, a row
// costs what its own changes cost. The time bounds how long the file's write lock and its connection are
// held away from the screen and the other users of a shared folder.
constexpr std::size_t kRowsPerCommit = 250;
constexpr std::chrono::milliseconds kCommitAfter{40};

}  // namespace

void ImportRunState::forEachRow(const std::vector<std::vector<std::string>>& rows,
                                const std::function<bool(const std::vector<std::string>&)>& isKeyEmpty,
                                const std::function<std::string(const std::vector<std::string>&)>& label,
                                const std::string& labelPrefix, const RowWork& work) {
    const std::size_t step = progressStep(rows.size());
    // Saved rows of the commit still open: what is lost with it when it fails.
    ImportCounters uncommitted;
    // One row; false when it failed on the file (its own units are rolled back, each a savepoint inside the
    // commit). A row refused for what it holds was refused before SQLite failed anything.
    const auto runRow = [&](std::size_t i) {
        const std::vector<std::string>& row = rows[i];
        if (isKeyEmpty(row)) return true;
        if (isTemplateHeaderRow(row, input.kind)) {
            log("تُرك سطر عناوين «" + label(row) + "» — العناوين لا تُستورد سجلاً");
            return true;
        }
        std::vector<std::string> warnings;
        struct Collecting {
            explicit Collecting(std::vector<std::string>* to) { rowWarnings = to; }
            ~Collecting() { rowWarnings = nullptr; }
        };
        try {
            bool matched = false;
            {
                const Collecting collecting(&warnings);
                refuseUnstoredFormulaCells(row, input.kind);
                matched = work(row);
            }
            // Saved with a warning: the row counts as saved and its warnings are listed under its label.
            for (const std::string& warning : warnings) log(labelPrefix + shownInRefusal(label(row), SIZE_MAX) + "»: " + warning);
            ++outcome.counters.ok;
            ++uncommitted.ok;
            if (matched) {
                ++outcome.counters.updated;
                ++uncommitted.updated;
            }
            return true;
        } catch (...) {
            ++outcome.counters.failed;
            // The label is the file's text: a NUL in it would cut the line short wherever it is shown.
            logRefusal(labelPrefix + shownInRefusal(label(row), SIZE_MAX) + "»: " + importErrorTextOf(std::current_exception()));
            try {
                throw;
            } catch (const ImportRowError&) {
                return true;
            } catch (const ValidationError&) {
                return true;
            } catch (...) {
                return false;
            }
        }
    };
    // The data server's transactions hold their writes back until they end: a row there must not be grouped
    // with the next, which reads what it wrote (the next code, a stored code).
    const bool shareCommits = !gateway().isRemote();
    std::size_t i = 0;
    while (i < rows.size() && !stopRequested()) {
        // Outside any commit: whoever listens may read or write the file meanwhile.
        if (i % step == 0) setProgress(i);
        if (!shareCommits) {
            runRow(i++);
            continue;
        }
        uncommitted = {};
        try {
            gateway().transaction([&] {
                const auto until = std::chrono::steady_clock::now() + kCommitAfter;
                // A row failed on the file ends the commit: an error that made SQLite roll the whole
                // transaction back is found at its commit, not carried into the rows after it.
                for (std::size_t n = 0; n < kRowsPerCommit && i < rows.size() && !stopRequested(); ++n) {
                    if (n > 0 && i % step == 0) break;  // its progress is told between commits
                    if (!runRow(i++) || std::chrono::steady_clock::now() >= until) break;
                }
            });
        } catch (...) {
            // The commit failed (the disk, the file): its rows are not saved, and the rows after them would
            // meet the same; the run ends with the error.
            outcome.counters.ok -= uncommitted.ok;
            outcome.counters.updated -= uncommitted.updated;
            outcome.counters.failed += uncommitted.ok;
            throw;
        }
    }
}

namespace {

std::mutex& kindSaversMutex() {
    static std::mutex mutex;
    return mutex;
}

std::map<ImportKind, ImportKindSaver>& kindSavers() {
    static std::map<ImportKind, ImportKindSaver> savers;
    return savers;
}

}  // namespace

std::optional<ImportKindSaver> importKindSaver(ImportKind kind) {
    std::lock_guard lock(kindSaversMutex());
    const auto it = kindSavers().find(kind);
    if (it == kindSavers().end()) return std::nullopt;
    return it->second;
}

void setImportKindSaver(ImportKind kind, ImportKindSaver saver) {
    std::lock_guard lock(kindSaversMutex());
    if (saver.rowSaver) kindSavers()[kind] = std::move(saver);
    else kindSavers().erase(kind);
}

bool hasImportKindSaver(ImportKind kind) { return importKindSaver(kind).has_value(); }

ImportOutcome runMasterDataImport(ImportRunInput input, const ImportRunHooks& hooks) {
    ImportOutcome outcome;
    const auto [right, refusal] = importKindRight(input.kind);
    const std::optional<ImportKindSaver> saver = importKindSaver(input.kind);
    std::optional<std::string> refused;
    if (saver) {
        // The saving area decides who may bring its records in.
        refused = saver->refusal ? saver->refusal() : std::nullopt;
    } else if (!input.context.allowed("data.import")) {
        refused = std::string(kNoDataImportRight);
    } else if (right.empty() || !input.context.allowed(right)) {
        refused = std::string(refusal);
    }
    if (refused) {
        outcome.refused = true;
        outcome.error = refused;
        outcome.summary = {*refused, true};
        return outcome;
    }
    if (input.today.empty()) input.today = todayIsoDate();
    ImportRunState run{input, hooks, outcome};
    run.setProgress(0);
    bool endedNormally = false;
    {
        // The saving services' own audit rows are skipped on this thread for the run; lifted on every way out.
        ScopedAuditSuspension suspension;
        try {
            if (!input.gateway) throw DbException(kNoDatabaseMessage);
            switch (input.kind) {
                case ImportKind::items: importItemsRun(run); break;
                case ImportKind::customers: importPartnerRows(run, "customer"); break;
                case ImportKind::vendors: importPartnerRows(run, "vendor"); break;
                case ImportKind::accounts: importChartRows(run); break;
                case ImportKind::accountsVertical: importVerticalChartRows(run); break;
                case ImportKind::employees: {
                    const auto work = saver->rowSaver();
                    const std::size_t key = saver->keyColumn, label = saver->labelColumn;
                    run.forEachRow(
                        input.allRows(), [key](const std::vector<std::string>& row) { return utf8::trim(importCell(row, key)).empty(); },
                        [label](const std::vector<std::string>& row) { return importCell(row, label); }, "الموظف «", work);
                    break;
                }
            }
            endedNormally = true;
        } catch (...) {
            outcome.error = currentErrorText();
        }
        if (run.refusalsNotListed > 0)
            run.log("ورُفض غير ذلك " + countText(static_cast<std::int64_t>(run.refusalsNotListed), kLinesNoun) + " لم يُذكر هنا — صحّح ما ذُكر وأعد استيراد الملف");
    }
    outcome.stopped = run.stopRequested();
    outcome.summary = importSummary(outcome.stopped, outcome.counters);
    if (endedNormally) {
        const ImportCounters& c = outcome.counters;
        input.context.ledger.writeAudit("import", importKindName(input.kind), std::nullopt,
                                        "ok=" + std::to_string(c.ok) + " updated=" + std::to_string(c.updated) +
                                            " failed=" + std::to_string(c.failed));
    }
    return outcome;
}

}  // namespace tesvar
