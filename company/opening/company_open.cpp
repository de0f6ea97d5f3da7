#include "company/opening/company_open.h"

#include <condition_variable>
#include <ctime>
#include <mutex>
#include <thread>

#include "access/audit/audit_log.h"
#include "access/settings/settings_store.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/schema.h"
#include "database/schema/schema_check.h"
#include "database/schema/statement_builders.h"
#include "company/linking/company_link.h"
#include "company/profiles/gateway_for_profile.h"
#include "database/gateway/local_database.h"
#include "company/opening/text_index_upkeep.h"
#include "database/schema/text_indexes.h"
#include "database/sync/synced_database.h"
#include "company/profiles/profile_store.h"
#include "core/dates/dates.h"
#include "core/device/device_code.h"
#include "core/errors/errors.h"
#include "core/text/translation.h"
#include "ui/widgets/state/action_runner_core.h"

namespace tesvar {
namespace {

constexpr const char* kRepairedTables[] = {"journals",     "journal_lines", "invoices",   "invoice_collections",
                                           "stock_moves",  "cost_layers",   "asset_depr", "prod_orders"};

// Runs the work under the boot time limit. A work that outlives its limit is not stopped; what it yields
// later is handed to `discardLate`, so a gateway opened too late is closed instead of staying open unseen.
//
// The wait is given the work's future and may keep it or move it away; from then on this function learns
// the outcome only from its own record, so it never waits on a future it no longer holds.
template <class T>
T runLimited(CompanyHost& host, const CompanyOpening& opening, std::chrono::seconds limit, std::function<T()> work,
             std::function<void(T&)> discardLate) {
    if (!host.isBooting()) return work();
    const std::string step = host.bootStep();

    struct Run {
        std::mutex mutex;  // guards everything below
        std::condition_variable ended;
        bool finished = false;
        bool abandoned = false;
        std::optional<T> result;
        std::exception_ptr error;
    };
    auto run = std::make_shared<Run>();
    std::promise<void> finished;
    std::future<void> done = finished.get_future();
    std::thread([run, work = std::move(work), discardLate = std::move(discardLate), finished = std::move(finished)]() mutable {
        std::optional<T> value;
        std::exception_ptr error;
        try {
            value.emplace(work());
        } catch (...) {
            error = std::current_exception();
        }
        std::unique_lock lock(run->mutex);
        const bool abandoned = run->abandoned;
        if (!abandoned) {
            run->result = std::move(value);
            run->error = error;
        }
        run->finished = true;
        lock.unlock();
        run->ended.notify_all();
        if (abandoned && value) discardLate(*value);
        finished.set_value();
    }).detach();

    const bool inTime = opening.wait(done, limit);
    std::unique_lock lock(run->mutex);
    if (!inTime && !run->finished) {
        run->abandoned = true;
        throw StepTimeoutException(step, limit);
    }
    // Finished, or the wait said so: a work that ended just as its limit passed still counts.
    run->ended.wait(lock, [&] { return run->finished; });
    if (run->error) std::rethrow_exception(run->error);
    return std::move(*run->result);
}

std::int64_t localCalendarYear() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_year + 1900;
}

}  // namespace

CompanyOpening withDefaults(CompanyOpening o) {
    if (!o.gatewayFor) o.gatewayFor = gatewayForProfile;
    if (!o.readDeviceCode) o.readDeviceCode = [] { return tesvar::readDeviceCode(); };
    if (!o.rememberProfile) o.rememberProfile = [](const DatabaseProfile& p) { deviceProfileStore().rememberCurrentConnection(p); };
    if (!o.wait) {
        o.wait = [](std::future<void>& finished, std::chrono::seconds limit) {
            return finished.wait_for(limit) == std::future_status::ready;
        };
    }
    if (!o.calendarYear) o.calendarYear = localCalendarYear;
    if (!o.indexUpkeep) {
        o.indexUpkeep = [](const std::shared_ptr<DataGateway>& gateway, int) { startTextIndexUpkeep(*gateway); };
    }
    return o;
}

std::string upgradeBootStepText(int step, int last) {
    return std::string(kUpgradeBootStep) + " — الخطوة " + std::to_string(step) + " من " + std::to_string(last);
}

void prepareCompanyDatabase(DataGateway& gateway, const CompanyValues& values, const std::function<void()>& onUpgrade,
                            bool createNew, const std::function<void(int step, int last)>& onStep) {
    // A new company on an empty server database gets its first content as one uploaded file, built here
    // before the schema step; when that fails the ordinary schema creation below does the work.
    if (auto* synced = dynamic_cast<SyncedDatabase*>(&gateway); synced && createNew) {
        try {
            buildFoundationCopy(*synced, [&](LocalDatabase& found) {
                ensureSchema(found);
                if (!hasCompanyData(found)) seedCompanyData(found, values);
            });
        } catch (const std::exception&) {
        }
    }
    ensureSchema(gateway, onUpgrade, onStep);
    if (createNew && !hasCompanyData(gateway)) seedCompanyData(gateway, values);
}

void closeAndRetireGateway(std::shared_ptr<DataGateway> gateway) {
    if (!gateway) return;
    struct HandOver {
        std::shared_ptr<DataGateway>& gateway;
        ~HandOver() { WorkerPool::shared().keepUntilQueuedJobsEnd(std::move(gateway)); }
    } handOver{gateway};
    gateway->close();
}

void openCompanyDatabase(CompanyHost& host, const DatabaseProfile& profile, bool createNew, const CompanyValues& values,
                         const CompanyOpening& given) {
    // Held to the end of the opening, so the host's end waits for it; none once the end has begun.
    const std::shared_ptr<const void> hold = host.holdCompany();
    if (!hold) throw OpeningStopped();
    // Between the steps below: the host's end stops the opening here, never inside a step.
    const auto stopPoint = [&host] {
        if (host.endRequested()) throw OpeningStopped();
    };
    const CompanyOpening opening = withDefaults(given);
    SettingsStore& store = host.settingsStore();

    // The old company is closed and forgotten first: if the new one then fails, services find no gateway
    // and say so, instead of running into a closed file.
    if (auto old = store.gateway()) {
        store.setGateway(nullptr);
        setAuditGateway(nullptr);
        closeAndRetireGateway(std::move(old));
    }

    stopPoint();
    std::shared_ptr<DataGateway> gateway = opening.gatewayFor(profile);

    host.setBootStep("فتح قاعدة البيانات");
    const bool shared = profile.mode == DbMode::shared;
    runLimited<bool>(
        host, opening, opening.openLimit,
        [gateway, shared, path = profile.path] {
            // Checked on a read-only defensive connection of its own before the program's connection opens.
            // A file that connection cannot read (a journal left by a computer that stopped mid-save needs a
            // writer to roll it back) is checked through the program's connection as soon as it is open,
            // before any statement touches a table: reading the schema runs nothing of it.
            const auto refuse = [](const std::string& foreign) {
                throw DbException(std::string(kForeignSharedFile) + schemaObjectInWords(foreign) + kForeignSharedFileEnd);
            };
            bool checked = !shared;
            if (shared) {
                // A company a newer program upgraded in the shared folder is left as it is, as the restore leaves
                // a newer backup: this program would write into tables it does not know.
                bool newer = false;
                try {
                    newer = newerThanProgramInFile(path);
                } catch (const std::exception&) {
                }
                if (newer) throw DbException(kNewerCompanyFile);
                std::optional<std::string> foreign;
                try {
                    foreign = foreignSchemaObjectInFile(path);
                    checked = true;
                } catch (const std::exception&) {
                }
                if (foreign) refuse(*foreign);
            }
            gateway->open();
            if (!checked) {
                std::optional<std::string> foreign;
                try {
                    foreign = foreignSchemaObject(*gateway);
                } catch (...) {
                    gateway->close();
                    throw;
                }
                if (foreign) {
                    gateway->close();
                    refuse(*foreign);
                }
            }
            return true;
        },
        [gateway](bool&) {
            try {
                gateway->close();
            } catch (...) {
            }
        });

    try {
        stopPoint();
        host.setBootStep("فحص جداول القاعدة");
        // The upgrade stops before its next step: the steps it finished stay in the file, with its version.
        prepareCompanyDatabase(
            *gateway, values, [&] { host.setBootStep(kUpgradeBootStep); }, createNew,
            [&](int step, int last) {
                stopPoint();
                host.setBootStep(upgradeBootStepText(step, last));
            });
        stopPoint();
    } catch (...) {
        try {
            gateway->close();
        } catch (...) {
        }
        throw;
    }

    // From here the store holds the gateway: a stop leaves it to the end, which closes the company.
    store.setGateway(gateway);
    setAuditGateway(gateway);

    host.setBootStep("مراجعة تواريخ القيود");
    try {
        repairDocumentDates(*gateway);
    } catch (...) {
    }

    try {
        repairDepreciationAccountPlace(*gateway);
    } catch (...) {
    }

    stopPoint();
    // What every computer saved since the last search enters the search indexes: a slice of each list now,
    // which is the whole of an ordinary day's, and the rest in the background once the sign-in form is up.
    host.setBootStep("تحديث فهارس البحث");
    const bool indexesBehind = catchUpTextIndexesOnce(*gateway, opening.indexSliceRows);

    DatabaseProfile current = profile;
    host.setProfile(current);
    opening.rememberProfile(current);

    stopPoint();
    host.setBootStep("قراءة رمز الجهاز");
    if (store.deviceCode().empty()) {
        std::string code = runLimited<std::string>(
            host, opening, opening.deviceCodeLimit, [read = opening.readDeviceCode] { return read(); }, [](std::string&) {});
        store.setDeviceCode(code);
    }

    stopPoint();
    host.setBootStep("تحميل الإعدادات");
    loadSettings(store);

    if (current.year == 0) {
        const std::int64_t year = currentFiscalYear(store).value_or(static_cast<int>(opening.calendarYear()));
        current = current.copyWith({.year = year});
        host.setProfile(current);
        opening.rememberProfile(current);
    }

    try {
        std::map<std::string, std::string> units;
        for (const Row& r : gateway->query("SELECT name, name_lat FROM units WHERE COALESCE(name_lat, '') <> ''"))
            units[r.text("name")] = r.text("name_lat");
        setRuntimeDictionary(std::move(units));
    } catch (...) {
        setRuntimeDictionary({});
    }

    stopPoint();
    watchTextIndexes(gateway, opening.indexSliceRows);
    if (indexesBehind) opening.indexUpkeep(gateway, opening.indexSliceRows);
    host.enterLoginStage();
}

std::string nonIsoDateQuery(const std::string& table) {
    return "SELECT DISTINCT '" + table + "' AS t, doc_date AS d FROM " + table +
           " WHERE doc_date IS NOT NULL AND doc_date <> '' AND doc_date NOT GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]*'";
}

int repairDocumentDates(DataGateway& gateway) {
    if (!gateway.query("SELECT v FROM app_meta WHERE k = ?", {"fix.iso_days"}).empty()) return 0;

    Rows rows;
    std::string joined;
    for (const char* table : kRepairedTables) {
        if (!joined.empty()) joined += " UNION ALL ";
        joined += nonIsoDateQuery(table);
    }
    try {
        rows = gateway.query(joined);
    } catch (const DbException&) {
        // A table or its doc_date column is missing in this file: ask each table alone.
        rows.clear();
        for (const char* table : kRepairedTables) {
            try {
                for (Row& r : gateway.query(nonIsoDateQuery(table))) rows.push_back(std::move(r));
            } catch (const DbException&) {
            }
        }
    }

    std::vector<SqlStatement> statements;
    std::string notes;
    for (const Row& r : rows) {
        const std::string table = r.text("t");
        const std::string original = r.text("d");
        bool known = false;
        for (const char* t : kRepairedTables) known = known || table == t;
        if (!known) continue;
        const auto normalised = normalizeDateText(std::string_view(original));
        if (!normalised || *normalised == original) continue;
        statements.emplace_back("UPDATE " + table + " SET doc_date = ? WHERE doc_date = ?", Args{*normalised, original});
        if (!notes.empty()) notes += " · ";
        notes += table + ": «" + original + "» صار " + *normalised;
    }
    const int changed = static_cast<int>(statements.size());
    statements.emplace_back("INSERT OR REPLACE INTO app_meta (k, v) VALUES (?, ?)", Args{"fix.iso_days", nowIsoText()});
    gateway.batch(statements);
    if (changed > 0) writeAuditLog("fix_dates", {.details = notes});
    return changed;
}

bool repairDepreciationAccountPlace(DataGateway& gateway) {
    if (!gateway.query("SELECT v FROM app_meta WHERE k = ?", {"fix.accum_depr_parent"}).empty()) return false;
    const Rows rows = gateway.query(
        "SELECT d.id AS id, f.id AS fixed FROM accounts d JOIN accounts c ON c.id = d.parent_id AND c.code = '22' "
        "JOIN accounts f ON f.code = '11' WHERE d.code = '223' AND d.name = 'مجمع الاهتلاك'");
    std::vector<SqlStatement> statements;
    if (!rows.empty())
        statements.emplace_back("UPDATE accounts SET parent_id = ? WHERE id = ?", Args{rows.front()["fixed"], rows.front()["id"]});
    statements.emplace_back("INSERT OR REPLACE INTO app_meta (k, v) VALUES (?, ?)", Args{"fix.accum_depr_parent", nowIsoText()});
    gateway.batch(statements);
    return !rows.empty();
}

}  // namespace tesvar
