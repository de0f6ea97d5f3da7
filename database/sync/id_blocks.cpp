// Id blocks: each device inserts its new records under ids from a block the server granted it, so rows
// made on any device (also while offline, on its copy) never share an id.

#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>

#include "core/device/device_code.h"
#include "core/errors/errors.h"
#include "database/gateway/local_database.h"
#include "database/gateway/server_database.h"
#include "database/schema/schema.h"
#include "database/sync/sql_classifier.h"
#include "database/sync/synced_database.h"

namespace tesvar {

namespace {

constexpr const char* kUnexpectedReply = "استجابة غير متوقّعة من الخادم";
constexpr const char* kNoBlockYet = "لا حصّةَ أرقامٍ لهذا الجهاز بعد — اتّصل بالإنترنت مرّةً ليعمل دون اتصال";
constexpr const char* kBlockUsedUp = "نفدت أرقامُ هذا الجهاز دون اتصال — اتّصل بالإنترنت";
constexpr const char* kBadStoredBlock = "حصّة الأرقام المحفوظة على هذا الجهاز تالفة";
constexpr const char* kBlockKeyPrefix = "id_block@";
constexpr const char* kSpareSuffix = "#spare";

// The ids this thread took from a block, counted to tell a save's own ids from another thread's.
thread_local std::uint64_t tlIdsTaken = 0;

std::int64_t wholeNumber(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) throw DbException(kBadStoredBlock, std::string(text));
    return value;
}

}  // namespace

std::pair<std::optional<std::int64_t>, SqlStatement> SyncedDatabase::withBlockId(std::string_view sql, const Args& args) {
    auto unchanged = [&] { return std::pair<std::optional<std::int64_t>, SqlStatement>{std::nullopt, SqlStatement(std::string(sql), args)}; };
    const auto target = SqlClassifier::blockIdInsertTarget(sql);
    if (!target || !target->columns) return unchanged();
    std::string table = target->table;
    std::transform(table.begin(), table.end(), table.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (!idKeyedTables().count(table)) return unchanged();
    std::string_view list = *target->columns;
    for (std::size_t start = 0;;) {
        const std::size_t comma = list.find(',', start);
        std::string item(list.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        const auto b = item.find_first_not_of(" \t\r\n\f\v");
        const auto e = item.find_last_not_of(" \t\r\n\f\v");
        item = b == std::string::npos ? std::string() : item.substr(b, e - b + 1);
        std::transform(item.begin(), item.end(), item.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (item == "id") return unchanged();  // the caller chose the id
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    // Inserts of several rows keep the ids the database gives them.
    if (SqlClassifier::multiRowValues(sql.substr(target->matchEnd))) return unchanged();
    const auto id = nextBlockId();
    if (!id) return unchanged();
    const std::size_t open = sql.find('(') + 1;  // the column list's own parenthesis: the head has no other
    std::string rewritten;
    rewritten.reserve(sql.size() + 8);
    rewritten.append(sql.substr(0, open)).append("id, ").append(sql.substr(open, target->matchEnd - open)).append("?, ");
    rewritten.append(sql.substr(target->matchEnd));
    Args withId;
    withId.reserve(args.size() + 1);
    withId.emplace_back(*id);
    withId.insert(withId.end(), args.begin(), args.end());
    return {id, SqlStatement(std::move(rewritten), std::move(withId))};
}


std::optional<std::int64_t> SyncedDatabase::nextBlockId() {
    bool fromCopy = false;
    bool renew = false;
    bool promoted = false;
    std::optional<std::int64_t> id;
    auto refillSpare = [&] {
        // A new spare as soon as the old one came into use; inside an atomic attempt the next save's
        // readiness check loads it and keeps both blocks in the copy instead: neither a load nor a write to
        // the copy may run while the attempt holds the copy, which a write would wait for until it gave up.
        if (!promoted) return;
        if (atomicRecorder()) return;
        saveIdBlock();
        {
            std::lock_guard lock(mutex_);
            if (!online_) return;  // offline the spare is not replaced
        }
        try {
            sharedIdBlockLoad(false, true);
        } catch (const std::exception&) {
            // The next load asks again.
        }
    };
    {
        std::lock_guard lock(mutex_);
        if (!ids_.on()) return std::nullopt;
        if (online_) {
            // While a spare is held the block serves to its last id; without one a spare is asked for once at
            // most kIdBlockReserve ids are left, the next one included.
            if (const auto next = ids_.takeAboveReserve(kIdBlockReserve)) {
                ++idsTaken_;
                ++tlIdsTaken;
                return next;
            }
            if (ids_.holdsSpare()) id = ids_.take(promoted);
            renew = ids_.holdsBlock();
        } else {
            // Offline the held block and then the spare serve to their last ids and are never renewed. Once
            // both are used up the device has no id left: the copy read again would count only the rows it
            // holds committed and hand out once more the ids the running save took.
            id = ids_.take(promoted);
            if (!id && ids_.holdsBlock()) throw OfflineSwitchException(kBlockUsedUp);
            fromCopy = !id;
        }
        if (id) {
            ++idsTaken_;
            ++tlIdsTaken;
        }
    }
    if (id) {
        refillSpare();
        return id;
    }
    sharedIdBlockLoad(fromCopy, renew);
    // Every caller that waited takes its own id in one step under the lock, so none is handed out twice.
    {
        std::lock_guard lock(mutex_);
        if (!ids_.on()) return std::nullopt;
        id = ids_.take(promoted);
        if (id) {
            ++idsTaken_;
            ++tlIdsTaken;
        }
    }
    refillSpare();
    return id;
}

void SyncedDatabase::sharedIdBlockLoad(bool fromCopy, bool renew) {
    std::promise<void> mine;
    std::shared_future<void> load;
    bool runs = false;
    {
        std::lock_guard lock(mutex_);
        if (ids_.runningLoad().valid()) {
            load = ids_.runningLoad();
        } else {
            load = ids_.runningLoad() = mine.get_future().share();
            runs = true;
        }
    }
    if (runs) {
        try {
            if (fromCopy) loadIdBlockFromCopyBody();
            else loadIdBlock(renew);
            {
                std::lock_guard lock(mutex_);
                ids_.runningLoad() = {};
            }
            mine.set_value();
        } catch (...) {
            {
                std::lock_guard lock(mutex_);
                ids_.runningLoad() = {};
            }
            mine.set_exception(std::current_exception());
        }
    }
    // Each waiter gets its own copy of a failure: one exception object must not be shared by threads.
    try {
        load.get();
    } catch (const ServerUnreachableException& e) {
        onServerLost(ServerUnreachableException(e));
    } catch (const OfflineSwitchException& e) {
        throw OfflineSwitchException(e);
    } catch (const DbException& e) {
        throw DbException(e);
    }
}

void SyncedDatabase::loadIdBlockFromCopy() { sharedIdBlockLoad(true, false); }

SyncedDatabase::IdsMark SyncedDatabase::idsMark() const {
    std::lock_guard lock(mutex_);
    return {ids_.held(), idsTaken_, tlIdsTaken};
}

void SyncedDatabase::giveBackIdsSince(const IdsMark& mark) {
    std::lock_guard lock(mutex_);
    // Only while every id taken since was this thread's: another save's ids stay taken.
    if (idsTaken_ - mark.all == tlIdsTaken - mark.thisThread) ids_.hold(mark.block);
}

void SyncedDatabase::loadIdBlock(bool renew) {
    const std::string device = options_.deviceCode ? options_.deviceCode() : std::string();
    auto switchOff = [&] {
        std::lock_guard lock(mutex_);
        ids_.switchOff();
    };
    if (device.empty()) return switchOff();
    bool held = false;
    {
        std::lock_guard lock(mutex_);
        held = renew && ids_.hasIdsLeft();
    }
    if (!held) {
        // The block the server holds for this device, unless it is nearly used up.
        auto block = requestIdBlock(device, renew);
        if (!block) return switchOff();
        noteServerRequest();
        std::int64_t used = highestIdInBlock(*server_, block->first, block->second);
        if (used > block->second - kIdBlockReserve) {
            block = requestIdBlock(device, true);
            if (!block) return switchOff();
            noteServerRequest();
            used = highestIdInBlock(*server_, block->first, block->second);
        }
        std::lock_guard lock(mutex_);
        ids_.holdBlock(std::max(block->first, used + 1), block->first, block->second);
    }
    // The spare: a new block, which the server grants above every block and id so far, so none of it is used.
    const auto spare = requestIdBlock(device, true);
    if (spare) {
        std::lock_guard lock(mutex_);
        ids_.holdSpare(spare->first, spare->second);
    }
    saveIdBlock();
}

void SyncedDatabase::loadIdBlockFromCopyBody() {
    const std::string device = options_.deviceCode ? normalizeDeviceCode(options_.deviceCode()) : std::string();
    const std::shared_ptr<LocalDatabase> copy = deviceCopy();
    std::string stored;
    bool found = false;
    if (copy) {
        try {
            if (const auto v = queryScalar(*copy, "SELECT v FROM sync_meta WHERE k = ?", {kBlockKeyPrefix + device})) {
                stored = v->toText();
                found = true;
            }
        } catch (const DbException&) {
            // A copy without the table holds no block either.
        }
    }
    const std::size_t colon = stored.find(':');
    if (!found || colon == std::string::npos || stored.find(':', colon + 1) != std::string::npos)
        throw OfflineSwitchException(kNoBlockYet);
    const std::int64_t start = wholeNumber(std::string_view(stored).substr(0, colon));
    const std::int64_t end = wholeNumber(std::string_view(stored).substr(colon + 1));
    std::int64_t used = highestIdInBlock(*copy, start, end);
    // The spare, when one was kept: a pair of whole numbers, or nothing.
    std::int64_t spareStart = 0, spareEnd = -1;
    try {
        if (const auto v = queryScalar(*copy, "SELECT v FROM sync_meta WHERE k = ?", {kBlockKeyPrefix + device + kSpareSuffix})) {
            const std::string text = v->toText();
            const std::size_t at = text.find(':');
            if (at != std::string::npos && text.find(':', at + 1) == std::string::npos) {
                spareStart = wholeNumber(std::string_view(text).substr(0, at));
                spareEnd = wholeNumber(std::string_view(text).substr(at + 1));
                if (spareEnd < spareStart) spareEnd = -1;
            }
        }
    } catch (const DbException&) {
        spareEnd = -1;  // a damaged spare is no spare; the block itself still serves
    }
    std::int64_t spareUsed = spareEnd >= 0 ? highestIdInBlock(*copy, spareStart, spareEnd) : -1;
    if (used >= end && spareEnd >= 0 && spareUsed < spareEnd) {
        // The block is used up: the spare takes its place.
        std::lock_guard lock(mutex_);
        ids_.holdBlock(std::max(spareStart, spareUsed + 1), spareStart, spareEnd);
        return;
    }
    if (used >= end) throw OfflineSwitchException(kBlockUsedUp);
    std::lock_guard lock(mutex_);
    ids_.hold({std::max(start, used + 1), start, end, spareEnd >= 0 && spareUsed < spareStart ? spareStart : 0,
               spareEnd >= 0 && spareUsed < spareStart ? spareEnd : -1});
}

void SyncedDatabase::saveIdBlock(LocalDatabase* into) {
    const std::string device = options_.deviceCode ? normalizeDeviceCode(options_.deviceCode()) : std::string();
    std::shared_ptr<LocalDatabase> open;
    std::int64_t start = 0;
    std::int64_t end = -1;
    std::int64_t spareStart = 0;
    std::int64_t spareEnd = -1;
    {
        std::lock_guard lock(mutex_);
        open = copy_;
        start = ids_.held().start;
        end = ids_.held().end;
        spareStart = ids_.held().spareStart;
        spareEnd = ids_.held().spareEnd;
    }
    LocalDatabase* copy = into ? into : open.get();
    if (!copy || end == -1 || device.empty()) return;
    try {
        std::vector<SqlStatement> statements{{"INSERT OR REPLACE INTO sync_meta (k, v) VALUES (?, ?)",
                                              {kBlockKeyPrefix + device, std::to_string(start) + ":" + std::to_string(end)}}};
        if (spareEnd >= 0)
            statements.push_back({"INSERT OR REPLACE INTO sync_meta (k, v) VALUES (?, ?)",
                                  {kBlockKeyPrefix + device + kSpareSuffix, std::to_string(spareStart) + ":" + std::to_string(spareEnd)}});
        else
            statements.push_back({"DELETE FROM sync_meta WHERE k = ?", {kBlockKeyPrefix + device + kSpareSuffix}});
        copy->batch(statements);
    } catch (const DbException&) {
        // The block is held in memory; the copy gets it with the next load or swap.
    }
}

void SyncedDatabase::carryIdBlockIntoNewCopy(LocalDatabase& copy) {
    bool held = false;
    bool on = true;
    {
        std::lock_guard lock(mutex_);
        held = ids_.holdsBlock();
        on = ids_.on();
    }
    if (held || !on) return saveIdBlock(&copy);
    try {
        sharedIdBlockLoad(false, false);
    } catch (const DbException&) {
        // The first insert loads the block instead.
    }
}

SyncedDatabase::IdBlock SyncedDatabase::idBlock() const {
    std::lock_guard lock(mutex_);
    return ids_.held();
}

std::optional<std::pair<std::int64_t, std::int64_t>> SyncedDatabase::requestIdBlock(const std::string& device, bool renew) {
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["device"] = device;
    body["renew"] = renew;
    long status = 0;
    noteServerRequest();
    const std::string reply = server_->postJsonUnslotted("/api/ids", body.dump(), std::chrono::seconds(30), &status);
    if (status == 404 || status == 405) return std::nullopt;
    const auto value = nlohmann::json::parse(reply, nullptr, false);
    if (!value.is_object() || !value.contains("start") || !value.contains("end") || !value["start"].is_number_integer() ||
        !value["end"].is_number_integer()) {
        throw DbException(kUnexpectedReply, "id block reply: " + reply.substr(0, 200));
    }
    const auto start = value["start"].get<std::int64_t>();
    const auto end = value["end"].get<std::int64_t>();
    if (start < 1 || end < start) throw DbException(kUnexpectedReply, "id block reply: " + reply.substr(0, 200));
    return std::pair{start, end};
}

std::int64_t SyncedDatabase::highestIdInBlock(DataGateway& database, std::int64_t start, std::int64_t end) {
    std::string sql = "SELECT MAX(m) AS m FROM (";
    Args args;
    bool first = true;
    for (const std::string& table : idKeyedTables()) {
        if (!first) sql += " UNION ALL ";
        first = false;
        sql += "SELECT MAX(id) AS m FROM " + table + " WHERE id BETWEEN ? AND ?";
        args.emplace_back(start);
        args.emplace_back(end);
    }
    sql += ")";
    const Rows rows = database.query(sql, args);
    if (!rows.empty() && rows[0]["m"].isNumber()) return valueToIntOrZero(rows[0]["m"]);
    return start - 1;
}

}  // namespace tesvar
