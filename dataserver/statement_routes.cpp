#include <fcntl.h>
#include <httplib.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <thread>
#include <utility>

#include "database/gateway/sql_json.h"
#include "database/sync/conflict_settlement.h"
#include "database/sync/sql_classifier.h"
#include "database/schema/row_dependencies.h"
#include "database/schema/ledger_totals.h"
#include "database/schema/schema_tables.h"
#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/log/program_log.h"
#include "dataserver/server_impl.h"

namespace fs = std::filesystem;

// A company's statements: select, exec, batch and commit, with their records and the ids the server chooses.

namespace tesvar::dataserver {

std::optional<std::string> DataServer::Impl::recordedReply(DataGateway& db, const std::string& id) {
    const Rows rows = db.query("SELECT reply FROM _requests WHERE id = ?", {id});
    if (rows.empty()) return std::nullopt;
    return rows.front().text("reply");
}

void DataServer::Impl::recordRequest(DataGateway& t, const std::string& id, const std::string& reply) const {
    const std::int64_t now = calendarSeconds();
    t.execute("DELETE FROM _requests WHERE at < ?", {now - static_cast<std::int64_t>(config_.requestsKept.count())});
    t.execute(kRecordSql, {id, reply, now});
    t.execute("DELETE FROM _requests WHERE seq <= (SELECT MAX(seq) FROM _requests) - ?", {config_.maxRequests});
}

void DataServer::Impl::recordRequest(sqlite3* db, const std::string& id, const std::string& reply) const {
    const std::int64_t now = calendarSeconds();
    auto run = [&](const char* sql, const std::vector<Value>& args) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) throw HttpError(422, sqlite3_errmsg(db));
        for (std::size_t i = 0; i < args.size(); ++i) bindArgument(st, static_cast<int>(i + 1), args[i]);
        const int rc = sqlite3_step(st);
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE) throw HttpError(rc == SQLITE_INTERRUPT ? 503 : 422, sqlite3_errmsg(db));
    };
    run("DELETE FROM _requests WHERE at < ?", {Value(now - static_cast<std::int64_t>(config_.requestsKept.count()))});
    run(kRecordSql, {Value(id), Value(reply), Value(now)});
    run("DELETE FROM _requests WHERE seq <= (SELECT MAX(seq) FROM _requests) - ?", {Value(config_.maxRequests)});
}

namespace {

// BEGIN, COMMIT on the client's connection: a time budget that ran out is 503, like the statement's own.
void runPlain(sqlite3* db, const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
        const int rc = sqlite3_extended_errcode(db);
        throw HttpError((rc & 0xff) == SQLITE_INTERRUPT ? 503 : 422, sqlite3_errmsg(db));
    }
}

}  // namespace

Json DataServer::Impl::recordedExecute(sqlite3* db, const SqlStatement& s, const std::string& id) {
    runPlain(db, "BEGIN IMMEDIATE");
    try {
        Json out = Json::object();
        out["result"] = execute(db, s);
        recordRequest(db, id, jsonText(out));
        runPlain(db, "COMMIT");
        return out;
    } catch (...) {
        if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

std::string DataServer::Impl::recordedSelect(sqlite3* db, const SqlStatement& s, const std::string& id) {
    runPlain(db, "BEGIN IMMEDIATE");
    try {
        const int before = sqlite3_total_changes(db);
        std::string out = *select(db, s, false);
        // A read keeps no record: sent again, it reads again.
        if (sqlite3_total_changes(db) != before) recordRequest(db, id, out);
        runPlain(db, "COMMIT");
        return out;
    } catch (...) {
        if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

std::optional<std::string> DataServer::Impl::select(sqlite3* db, const SqlStatement& s, bool onlyReads) {
    ClientStatement st(db, s, "فشل الاستعلام: ");
    if (onlyReads && st.writes()) return std::nullopt;
    std::string out = "{\"rows\":[";
    if (st.get()) {
        // A write that returns its rows (UPDATE … RETURNING: a document number) is read through select.
        if (st.writes() && sqlite3_column_count(st.get()) == 0) throw HttpError(422, kSelectWrites);
        st.guardWrites();
        const int n = sqlite3_column_count(st.get());
        std::vector<std::string> names;
        for (int i = 0; i < n; ++i) {
            const char* name = sqlite3_column_name(st.get(), i);
            names.push_back(jsonText(Json(name ? name : "")) + ":");
        }
        for (bool first = true; st.step(); first = false) {
            if (!first) out.push_back(',');
            out.push_back('{');
            for (int i = 0; i < n; ++i) {
                if (i) out.push_back(',');
                out += names[static_cast<std::size_t>(i)];
                appendColumn(out, st.get(), i, config_.maxReply);
            }
            out.push_back('}');
            if (out.size() + 2 > config_.maxReply) throw HttpError(422, kReplyTooLarge);
        }
        st.keepWrites();
    }
    out += "]}";
    return out;
}

std::int64_t DataServer::Impl::execute(sqlite3* db, const SqlStatement& s) {
    ClientStatement st(db, s, "فشل التنفيذ: ");
    if (!st.get()) return 0;
    st.guardWrites();
    while (st.step()) {
    }
    // The same number as the gateway on a file gives: the new row id, the rows changed, or 0.
    std::int64_t result = 0;
    switch (statementKind(s.sql)) {
    case StatementKind::insert:
        result = sqlite3_changes64(db) == 0 ? 0 : sqlite3_last_insert_rowid(db);
        break;
    case StatementKind::update:
    case StatementKind::delete_:
        result = sqlite3_changes64(db);
        break;
    case StatementKind::other:
        break;
    }
    st.keepWrites();
    return result;
}

std::optional<DataServer::Impl::ServerIdPlan> DataServer::Impl::serverIdPlan(const std::set<std::string>& tables, std::string_view sql) {
    if (tables.empty()) return std::nullopt;
    const auto target = SqlClassifier::insertTarget(sql);
    // Without a column list the id may be given by position: left as it is.
    if (!target || !target->columns) return std::nullopt;
    std::string table = target->table;
    if (table.size() >= 2 && table.front() == '"' && table.back() == '"') table = table.substr(1, table.size() - 2);
    table = lower(table);
    if (!tables.count(table)) return std::nullopt;
    std::string_view columns = *target->columns;
    while (!columns.empty()) {
        const auto comma = columns.find(',');
        if (SqlClassifier::normalizedColumnName(columns.substr(0, comma)) == "id") return std::nullopt;
        if (comma == std::string_view::npos) break;
        columns.remove_prefix(comma + 1);
    }
    ServerIdPlan plan{table, false};
    plan.singleRow = SqlClassifier::blockIdInsertTarget(sql).has_value() &&
                     !SqlClassifier::multiRowValues(sql.substr(SqlClassifier::blockIdInsertTarget(sql)->matchEnd));
    return plan;
}

std::int64_t DataServer::Impl::serverIdFloor(DataGateway& t, const std::string& table) {
    return std::max(queryInt(t, "SELECT COALESCE(MAX(id), 0) FROM " + quoteIdent(table)),
                    queryInt(t, "SELECT COALESCE(MAX(\"end\"), 0) FROM _id_blocks"));
}

std::int64_t DataServer::Impl::executePlacingIds(DataGateway& t, const std::set<std::string>& tables, const SqlStatement& st) {
    const auto plan = serverIdPlan(tables, st.sql);
    if (!plan) return t.execute(st.sql, st.args);
    const std::int64_t floor = serverIdFloor(t, plan->table);
    if (plan->singleRow) {
        const auto target = SqlClassifier::blockIdInsertTarget(st.sql);
        const std::size_t open = st.sql.find('(', 0) + 1;
        std::string sql = st.sql.substr(0, open) + "id, " + st.sql.substr(open, target->matchEnd - open) + "?, " +
                          st.sql.substr(target->matchEnd);
        Args args{Value(floor + 1)};
        args.insert(args.end(), st.args.begin(), st.args.end());
        return t.execute(sql, args);
    }
    // Several rows: they take the ids after the highest one, and are moved above the blocks when those
    // ids could lie in one. Two steps, so that no moved row meets another on its way.
    const std::int64_t before = queryInt(t, "SELECT COALESCE(MAX(id), 0) FROM " + quoteIdent(plan->table));
    std::int64_t result = t.execute(st.sql, st.args);
    const std::int64_t shift = floor - before;
    if (shift > 0 && queryInt(t, "SELECT COUNT(*) FROM " + quoteIdent(plan->table) + " WHERE id > ?", {before}) > 0) {
        t.execute("UPDATE " + quoteIdent(plan->table) + " SET id = -id WHERE id > ?", {before});
        t.execute("UPDATE " + quoteIdent(plan->table) + " SET id = ? - id WHERE id < ?", {shift, -before});
        if (result > before) result += shift;
    }
    return result;
}

std::set<std::string> DataServer::Impl::serverIdTables(Context& c) {
    std::lock_guard lock(c.state->mutex);
    return c.state->serverIdTables;
}

bool DataServer::Impl::needsServerIds(const std::set<std::string>& tables, const std::vector<SqlStatement>& statements) {
    if (tables.empty()) return false;
    for (const auto& st : statements)
        if (serverIdPlan(tables, st.sql)) return true;
    return false;
}

bool DataServer::Impl::startsAsRead(std::string_view sql) {
    std::size_t i = 0;
    while (i < sql.size()) {
        if (std::isspace(static_cast<unsigned char>(sql[i]))) {
            ++i;
        } else if (sql.substr(i, 2) == "--") {
            i = sql.find('\n', i);
        } else if (sql.substr(i, 2) == "/*") {
            i = sql.find("*/", i + 2);
            if (i != std::string_view::npos) i += 2;
        } else {
            break;
        }
    }
    if (i >= sql.size()) return false;
    std::size_t j = i;
    while (j < sql.size() && std::isalpha(static_cast<unsigned char>(sql[j]))) ++j;
    const std::string first = upper(std::string(sql.substr(i, j - i)));
    return first == "SELECT" || first == "WITH" || first == "VALUES";
}

std::string DataServer::Impl::selectInTurn(Context& c, CompanyStore::Lease& lease, const Json& body) {
    ClientSqlScope client;
    if (!c.requestId.empty()) return recordedSelect(lease.statements, statementOf(body), c.requestId);
    return *select(lease.statements, statementOf(body), false);
}

std::optional<std::string> DataServer::Impl::selectAside(Context& c, const Json& body) {
    // A plain read runs on a reading connection of its own, beside the company's other reads and its
    // writer; a write that returns rows, and pragmas, wait for the company's turn.
    const SqlStatement statement = statementOf(body);
    if (!startsAsRead(statement.sql)) return std::nullopt;
    const CompanyStore::Reader reader = store_->reader(c.company);
    ClientSqlScope client;
    return select(reader.get(), statement, true);
}

std::vector<bool> DataServer::Impl::passedOver(const Context& c, DataGateway& db, const std::vector<SqlStatement>& statements) {
    std::vector<bool> out(statements.size(), false);
    if (c.schema == SchemaRight::any) return out;
    for (std::size_t i = 0; i < statements.size(); ++i) {
        const SchemaStatement schema = schemaStatementOf(statements[i].sql);
        if (schema.kind == SchemaStatement::Kind::none) continue;
        if (schema.kind == SchemaStatement::Kind::createIfMissing &&
            queryInt(db, "SELECT COUNT(*) FROM sqlite_master WHERE type IN ('table', 'index', 'trigger') AND lower(name) = lower(?)",
                     {schema.name}) > 0) {
            out[i] = true;
            continue;
        }
        if (c.schema == SchemaRight::none) throw HttpError(403, kNoSchemaRight);
        if (!programSchemaStatement(statements[i].sql)) throw HttpError(403, kNotProgramSchema);
    }
    return out;
}

std::vector<SqlStatement> DataServer::Impl::withinSchemaRight(const Context& c, DataGateway& db, std::vector<SqlStatement> statements) {
    const std::vector<bool> over = passedOver(c, db, statements);
    std::vector<SqlStatement> kept;
    kept.reserve(statements.size());
    for (std::size_t i = 0; i < statements.size(); ++i)
        if (!over[i]) kept.push_back(std::move(statements[i]));
    return kept;
}

bool DataServer::Impl::changesSchemaIn(const Context& c, const std::vector<SqlStatement>& statements) {
    if (c.schema != SchemaRight::program) return c.schema == SchemaRight::any;
    // Only a request that carries one of the program's own schema statements changes the schema at all.
    for (const SqlStatement& st : statements)
        if (schemaStatementOf(st.sql).kind != SchemaStatement::Kind::none) return true;
    return false;
}


namespace {

// A client's write is refused whole when a row it leaves (made or changed) points at a record another device
// deleted moments ago: a sale on a customer whose delete was settled meanwhile, by the dependency list the
// merge and the settlement keep. Only the rows the transaction wrote are read, each by its key, and the
// feed's last entries only when a parent is missing.

// How far back in the feed a record's delete counts as one the writing device may not have heard of yet.
constexpr std::int64_t kRecentFeedEntries = 20000;

// The child tables of the dependency list, each with the columns of it that hold a parent's id.
const std::map<std::string, std::vector<const RowDependency*>>& dependenciesByChild() {
    static const std::map<std::string, std::vector<const RowDependency*>> out = [] {
        std::map<std::string, std::vector<const RowDependency*>> m;
        for (const RowDependency& d : rowDependencies()) m[std::string(d.child)].push_back(&d);
        return m;
    }();
    return out;
}

std::int64_t feedMark(DataGateway& t) { return queryInt(t, "SELECT COALESCE(MAX(seq), 0) FROM _feed"); }

void refuseRowsOnGoneRecords(DataGateway& t, std::int64_t mark) {
    // The rows this transaction wrote, as the feed took their keys (a deleted row is gone and passes).
    const Rows changed = t.query("SELECT DISTINCT tbl, k1, k2, k3, k4 FROM _feed WHERE seq > ?", {mark});
    if (changed.empty()) return;
    const auto& byChild = dependenciesByChild();
    std::map<std::string, std::optional<TableInfo>> infos;
    for (const Row& c : changed) {
        const std::string table = c.text("tbl");
        const auto deps = byChild.find(table);
        if (deps == byChild.end()) continue;
        auto info = infos.find(table);
        if (info == infos.end()) info = infos.emplace(table, tableInfo(t, table)).first;
        if (!info->second || info->second->keys.empty() || info->second->keys.size() > kMaxFeedKeys) continue;
        std::string columns, where;
        Args args;
        for (const RowDependency* d : deps->second) columns += (columns.empty() ? "" : ", ") + quoteIdent(std::string(d->column));
        for (std::size_t i = 0; i < info->second->keys.size(); ++i) {
            where += (where.empty() ? "" : " AND ") + quoteIdent(info->second->keys[i]) + " IS ?";
            args.push_back(c[std::size_t{1} + i]);
        }
        Rows row;
        try {
            row = t.query("SELECT " + columns + " FROM " + quoteIdent(table) + " WHERE " + where, args);
        } catch (const DbException&) {
            continue;  // a column the list names that this file's table lacks: an older module
        }
        if (row.empty()) continue;
        for (std::size_t i = 0; i < deps->second.size(); ++i) {
            const RowDependency& d = *deps->second[i];
            const Value& v = row.front()[i];
            if (!v.isInt() || v.intValue() == 0 || (d.child == d.parent && v.intValue() == c[std::size_t{1}].intValue())) continue;
            bool there = true;
            try {
                there = queryInt(t, "SELECT COUNT(*) FROM " + quoteIdent(std::string(d.parent)) + " WHERE id = ?", {v}) > 0;
                // Only a record the feed saw go moments ago: an id that never named a row here (a default
                // branch 1 no table holds) is the file's own business, as it was before.
                if (!there)
                    there = queryInt(t, "SELECT COUNT(*) FROM _feed WHERE seq > ? AND tbl = ? AND k1 = ?",
                                     {mark - kRecentFeedEntries, std::string(d.parent), v}) == 0;
            } catch (const DbException&) {
                there = true;
            }
            if (!there)
                throw StatusReply{422, Json::object({{"error", "لم يُحفظ: " + settlementTableLabel(d.parent) +
                                                                   " الذي يتبعه حُذف على الخادم قبل لحظات — لم يتغيّر شيء؛ حدّث الشاشة واختر غيره"},
                                                     {"refused", true}})};
        }
    }
}

}  // namespace

Json DataServer::Impl::exec(Context& c, CompanyStore::Lease& lease, const Json& body) {
    const SqlStatement statement = statementOf(body);
    const std::set<std::string> ownTriggers = clientTriggerNames({statement});
    if (withinSchemaRight(c, *lease.db, {statement}).empty()) return Json::object({{"result", 0}});
    ClientSqlScope client(&ownTriggers, changesSchemaIn(c, {statement}));
    const std::set<std::string> idTables = serverIdTables(c);
    if (serverIdPlan(idTables, statement.sql)) {
        { ClientStatement oneStatement(lease.statements, statement, "فشل التنفيذ: "); }
        // Through the server's own connection: the id is chosen and the row written in one transaction.
        return lease.db->rawTransaction([&](TransactionGateway& t) {
            Json out = Json::object();
            out["result"] = executePlacingIds(t, idTables, statement);
            if (!c.requestId.empty()) recordRequest(t, c.requestId, jsonText(out));
            return out;
        });
    }
    if (!c.requestId.empty()) return recordedExecute(lease.statements, statement, c.requestId);
    Json out = Json::object();
    out["result"] = execute(lease.statements, statement);
    return out;
}

Json DataServer::Impl::batch(Context& c, LocalDatabase& db, const httplib::Request& req, const Json& body) {
    auto ops = body.find("ops");
    if (ops == body.end() || !ops->is_array()) throw HttpError(400, "الدفعة بلا قائمة ops");
    std::vector<SqlStatement> statements;
    statements.reserve(ops->size());
    for (const Json& op : *ops) {
        statements.push_back(statementOf(op));
        if (!holdsOneStatement(statements.back().sql)) throw HttpError(422, kOneStatement);
    }
    clientTriggerNames(statements);  // a foreign trigger refuses the part before it is staged
    statements = withinSchemaRight(c, db, std::move(statements));
    // The reads the save rested on (an act that happens once: the run still approved), each with the rows
    // it gave: the group is applied only while every one still gives them. They come with the last part.
    Json checks = Json::array();
    if (const auto it = body.find("checks"); it != body.end()) {
        if (!it->is_array()) throw HttpError(400, kOneStatement);
        for (const Json& check : *it)
            if (!check.is_object() || !isPlainSelect(statementOf(check).sql) || !check.contains("rows"))
                throw HttpError(422, kOneStatement);
        checks = *it;
    }

    const std::string groupId = req.get_header_value("x-batch-id");
    const std::string partText = req.get_header_value("x-batch-part");
    if (groupId.empty() && partText.empty()) {
        applyRecorded(c, db, statements, checks);
        return Json::object();
    }
    const GroupPart p = groupPartOf(groupId, partText);

    std::vector<SqlStatement> all;
    {
        std::lock_guard lock(c.state->mutex);
        const std::size_t size = body.dump().size();
        std::optional<BatchGroup> whole =
            stageGroupPart(c.state->groups, groupId, p, config_.clock(), config_.batchGroupLifetime, config_.maxStagedBatchBytes,
                           req.body.size() + size, size, [&](BatchGroup& g) { g.received[p.part - 1] = std::move(statements); });
        if (!whole) {
            Json out = Json::object();
            out["staged"] = p.part;
            out["parts"] = p.parts;
            return out;
        }
        for (auto& part : whole->received)
            for (auto& st : *part) all.push_back(std::move(st));
    }
    // The whole group in one transaction: all parts or none. Its last piece's record goes with it, so
    // a repeat of that piece after the group was applied is answered, not staged as a new group.
    applyRecorded(c, db, all, checks);
    return Json::object();
}

void DataServer::Impl::applyRecorded(Context& c, LocalDatabase& db, const std::vector<SqlStatement>& statements, const Json& checks) {
    const std::set<std::string> ownTriggers = clientTriggerNames(statements);
    ClientSqlScope client(&ownTriggers, changesSchemaIn(c, statements));
    const std::set<std::string> idTables = serverIdTables(c);
    const bool placing = needsServerIds(idTables, statements);
    struct Changed {
        std::int64_t count;
    };
    try {
        db.rawTransaction([&](TransactionGateway& t) {
            std::int64_t changed = 0;
            for (const Json& check : checks) {
                const SqlStatement st = statementOf(check);
                if (!rowsEqual(check["rows"], rowsToJson(t.query(st.sql, st.args)))) ++changed;
            }
            // Nothing is written yet and nothing is recorded: a repeat is checked afresh.
            if (changed > 0) throw Changed{changed};
            const std::int64_t mark = feedMark(t);
            applyRecordedIn(c, t, idTables, placing, statements);
            refuseRowsOnGoneRecords(t, mark);
        });
    } catch (const Changed& v) {
        throw StatusReply{409, Json::object({{"condition", v.count}})};
    }
}

void DataServer::Impl::applyRecordedIn(Context& c, TransactionGateway& t, const std::set<std::string>& idTables, bool placing,
                     const std::vector<SqlStatement>& statements) {
    {
        if (placing) {
            for (const auto& st : statements) executePlacingIds(t, idTables, st);
        } else {
            t.batch(statements);
        }
        if (!c.requestId.empty()) recordRequest(t, c.requestId, jsonText(Json::object()));
    }
}

Json DataServer::Impl::commit(Context& c, LocalDatabase& db, const Json& body) {
    if (config_.commitRefusedWith != 0) throw StatusReply{config_.commitRefusedWith, Json::object()};
    auto steps = body.find("steps");
    if (steps == body.end() || !steps->is_array()) throw HttpError(400, "الالتزام بلا خطوات");
    const bool dry = body.value("dry", false) == true;
    for (const Json& step : *steps)
        if (!holdsOneStatement(statementOf(step).sql)) throw HttpError(422, kOneStatement);
    std::vector<SqlStatement> stepStatements;
    for (const Json& step : *steps) stepStatements.push_back(statementOf(step));
    const std::set<std::string> ownTriggers = clientTriggerNames(stepStatements);
    const std::vector<bool> over = passedOver(c, db, stepStatements);
    std::vector<SqlStatement> run;
    for (std::size_t i = 0; i < stepStatements.size(); ++i)
        if (!over[i]) run.push_back(stepStatements[i]);
    ClientSqlScope client(&ownTriggers, changesSchemaIn(c, run));
    const std::set<std::string> idTables = serverIdTables(c);
    struct Verdict {
        std::int64_t conflicts;
    };
    try {
        db.rawTransaction([&](TransactionGateway& t) {
            const std::int64_t mark = feedMark(t);
            std::int64_t conflicts = 0;
            for (std::size_t i = 0; i < steps->size(); ++i) {
                const Json& step = (*steps)[i];
                const SqlStatement& st = stepStatements[i];
                if (auto rows = step.find("rows"); rows != step.end()) {
                    if (!rowsEqual(*rows, rowsToJson(t.query(st.sql, st.args)))) ++conflicts;
                    continue;
                }
                // Once a read no longer holds the commit is a conflict: its later writes are not tried, so a
                // number or record another device took meanwhile makes the sender read afresh and try again
                // rather than meet a unique rule as a refusal.
                if (conflicts > 0) continue;
                // What it creates only where it is missing is there already (see passedOver).
                if (over[i]) continue;
                // A dry commit runs the writes too, in this transaction that always ends rolled back: a read
                // the sender made after its own writes (a counter it drew, a balance it moved) is compared
                // with what those writes leave, as the sender saw it. A write the rules refuse here rests on
                // other data than the sender's.
                if (dry) {
                    try {
                        executePlacingIds(t, idTables, st);
                    } catch (const DbException& e) {
                        if (interrupted(e)) throw;  // past the request's time: busy, not a verdict
                        ++conflicts;
                        break;  // nothing after it is tried: the transaction may already be gone
                    }
                } else {
                    executePlacingIds(t, idTables, st);
                }
                if (auto n = step.find("n"); n != step.end() && n->is_number()) {
                    if (queryInt(t, "SELECT changes()") != n->get<std::int64_t>()) ++conflicts;
                }
            }
            if (conflicts > 0 || dry) throw Verdict{conflicts};
            refuseRowsOnGoneRecords(t, mark);
            // A conflict applied nothing and is not recorded: a repeat is checked afresh.
            if (!c.requestId.empty()) recordRequest(t, c.requestId, jsonText(Json::object()));
        });
    } catch (const Verdict& v) {
        if (v.conflicts > 0) throw StatusReply{409, Json::object({{"conflict", v.conflicts}})};
    }
    return Json::object();
}

}  // namespace tesvar::dataserver
