#include "database/schema/document_numbering.h"

#include <algorithm>

#include "database/gateway/data_gateway.h"
#include "core/errors/errors.h"

namespace tesvar {

namespace {

constexpr const char* kPerBranchKey = "sequences.per_branch";
constexpr const char* kPerTerminalKey = "sequences.per_terminal";

constexpr const char* kTakeSql =
    "UPDATE sequences SET next_no = next_no + 1 WHERE name = ? RETURNING next_no - 1 AS n, prefix";
constexpr const char* kTakeAtLeastSql =
    "UPDATE sequences SET next_no = MAX(next_no, ?) + 1 WHERE name = ? RETURNING next_no - 1 AS n, prefix";
constexpr const char* kReadSql = "SELECT prefix, next_no FROM sequences WHERE name = ?";
constexpr const char* kSetPrefixSql = "UPDATE sequences SET prefix = ? WHERE name = ?";

bool isAsciiAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

std::string lookup(const SettingsMap& settings, std::string_view key) {
    auto it = settings.find(key);
    return it == settings.end() ? std::string() : it->second;
}

// The counter a new suffixed sequence starts from. Numbers handed out before it existed under the same
// prefix (by the kind's own counter, before numbering per device or branch was switched on, or by an earlier
// counter of the same kind) are never issued again: it begins after the highest of them. Read on the
// gateway of the save, so a checked commit verifies it with the rest of the save.
std::int64_t firstNumber(DataGateway& gateway, std::string_view kind, const std::string& name, const std::string& prefix) {
    const std::optional<Value> top = queryScalar(
        gateway,
        "SELECT MAX(next_no) FROM sequences WHERE prefix = ? AND name <> ? "
        "AND (name = ? OR substr(name, 1, length(?) + 1) IN (? || '#', ? || '@'))",
        {prefix, name, kind, kind, kind, kind});
    const std::int64_t next = top ? valueToIntOrZero(*top) : 0;
    return next > 1 ? next : 1;
}

}  // namespace

NumberingPath numberingPathFor(const DataGateway& gateway) {
    if (auto* asks = dynamic_cast<const ReadThenWriteNumbering*>(&gateway); asks && asks->numbersByReadThenWrite()) {
        return NumberingPath::readThenWrite;
    }
    return NumberingPath::counterUpdate;
}

std::string offlineTerminalCodeOf(const DataGateway& gateway) {
    const auto* numbering = dynamic_cast<const ReadThenWriteNumbering*>(&gateway);
    return numbering ? numbering->offlineTerminalCode() : std::string();
}

std::string apartNumberPart(const DataGateway& gateway) { return deviceNumberPrefix(offlineTerminalCodeOf(gateway)); }

std::string deviceNumberPrefix(std::string_view deviceCode) {
    std::string kept;
    for (char c : deviceCode) {
        if (isAsciiAlnum(c)) kept += c;
    }
    if (kept.empty()) return {};
    if (kept.size() > 4) kept.erase(0, kept.size() - 4);
    return kept + "-";
}

DocumentNumbering::DocumentNumbering(DataGateway& gateway, const SettingsMap& settings)
    : gateway_(&gateway), terminalCode_(lookup(settings, "device.code")), branchCode_(lookup(settings, "branch.code")) {}

DocumentNumbering::DocumentNumbering(DocumentNumbering&& other) noexcept
    : gateway_(other.gateway_),
      terminalCode_(std::move(other.terminalCode_)),
      branchCode_(std::move(other.branchCode_)),
      perBranch_(other.perBranch_),
      perTerminal_(other.perTerminal_) {}

bool DocumentNumbering::flag(std::optional<bool>& known, const char* key) {
    {
        std::lock_guard lock(flagsMutex_);
        if (known) return *known;
    }
    // Read without holding the flag lock: the query takes the connection's lock, which a running transaction
    // may hold while it asks for this flag. Two threads that both read store the same answer; the first kept.
    const Rows rows = gateway_->query("SELECT v FROM settings WHERE k = ?", {key});
    const bool value = !rows.empty() && rows.front()["v"].toText() == "1";
    std::lock_guard lock(flagsMutex_);
    if (!known) known = value;
    return *known;
}

DocumentNumbering::Sequence DocumentNumbering::sequenceFor(std::string_view kind) {
    Sequence s{std::string(kind), {}, false};
    if (!branchCode_.empty() && flag(perBranch_, kPerBranchKey)) s.name += "#" + branchCode_;
    if (!terminalCode_.empty() && flag(perTerminal_, kPerTerminalKey)) {
        s.terminal = terminalCode_;
    } else {
        // Working apart, two devices would count the same counter from the same value: the number carries
        // this device, on or off in the settings.
        const std::string code = offlineTerminalCodeOf(*gateway_);
        if (!code.empty()) {
            s.terminal = terminalCode_.empty() ? code : terminalCode_;
            s.apartOnly = true;
        }
    }
    if (!s.terminal.empty()) s.name += "@" + s.terminal;
    return s;
}

std::string DocumentNumbering::sequenceNameFor(std::string_view kind) { return sequenceFor(kind).name; }

std::string DocumentNumbering::branchNumberPrefix() const {
    return branchCode_.empty() ? std::string() : branchCode_ + "-";
}

std::string DocumentNumbering::defaultPrefixFor(const Sequence& sequence) const {
    std::string prefix = branchNumberPrefix();
    if (!sequence.terminal.empty()) prefix += deviceNumberPrefix(sequence.terminal);
    return prefix;
}

std::string DocumentNumbering::defaultSequencePrefix(std::string_view kind) {
    const Sequence s = sequenceFor(kind);
    if (s.name == kind) return {};
    return defaultPrefixFor(s);
}

// A new suffixed sequence takes over the prefix of the kind's own sequence, else the default prefix. One
// that carries the terminal only because the device works apart keeps the device part after the kind's
// prefix: the kind's own numbers and the other devices' go on under that same prefix.
std::string DocumentNumbering::initialPrefix(std::string_view kind, const Sequence& sequence) {
    if (sequence.name == kind) return {};
    const std::optional<Value> own = queryScalar(*gateway_, "SELECT prefix FROM sequences WHERE name = ?", {kind});
    std::string prefix = own ? own->toText() : std::string();
    if (sequence.apartOnly) return prefix + defaultPrefixFor(sequence);
    if (prefix.empty()) return defaultPrefixFor(sequence);
    if (sequence.terminal.empty()) return prefix;
    // The kind's prefix is taken over only while no other device counts under it: a second device (or one
    // starting its counter apart, where it cannot see the others) carries its own part after that prefix,
    // so two devices never both hand out "INV-1".
    const std::string base = sequence.name.substr(0, sequence.name.rfind('@') + 1);
    const bool alone = !offlineTerminalCodeOf(*gateway_).empty();
    if (alone || queryInt(*gateway_, "SELECT COUNT(*) FROM sequences WHERE substr(name, 1, length(?)) = ? AND name <> ? AND prefix = ?",
                          {base, base, sequence.name, prefix}) > 0)
        prefix += deviceNumberPrefix(sequence.terminal);
    return prefix;
}

std::string DocumentNumbering::nextByCounterUpdate(std::string_view kind, const Sequence& sequence) {
    const std::string& name = sequence.name;
    const bool suffixed = name != kind;
    Rows rows = gateway_->query(kTakeSql, {name});
    if (rows.empty()) {
        // The sequence is new. Whoever inserts it first wins; everyone then takes a number from the same row.
        const std::string prefix = initialPrefix(kind, sequence);
        gateway_->query("INSERT OR IGNORE INTO sequences (name, prefix, next_no) VALUES (?, ?, ?) RETURNING name",
                        {name, prefix, firstNumber(*gateway_, kind, name, prefix)});
        rows = gateway_->query(kTakeSql, {name});
        if (rows.empty()) throw DbException("تعذّر أخذ رقم المستند من التسلسل " + name);
    }
    const std::int64_t n = valueToIntOrZero(rows.front()["n"]);
    std::string prefix = rows.front()["prefix"].toText();
    if (suffixed && prefix.empty()) {
        prefix = defaultPrefixFor(sequence);
        gateway_->execute(kSetPrefixSql, {prefix, name});
    }
    return prefix + std::to_string(n);
}

std::string DocumentNumbering::nextByReadThenWrite(std::string_view kind, const Sequence& sequence) {
    const std::string& name = sequence.name;
    const bool suffixed = name != kind;
    const Rows rows = gateway_->query(kReadSql, {name});
    if (rows.empty()) {
        const std::string prefix = initialPrefix(kind, sequence);
        const std::int64_t first = firstNumber(*gateway_, kind, name, prefix);
        gateway_->execute("INSERT INTO sequences (name, prefix, next_no) VALUES (?, ?, ?)", {name, prefix, first + 1});
        return prefix + std::to_string(first);
    }
    const std::int64_t n = valueToIntOrZero(rows.front()["next_no"]);
    std::string prefix = rows.front()["prefix"].toText();
    if (suffixed && prefix.empty()) {
        prefix = defaultPrefixFor(sequence);
        gateway_->execute(kSetPrefixSql, {prefix, name});
    }
    gateway_->execute("UPDATE sequences SET next_no = ? WHERE name = ?", {n + 1, name});
    return prefix + std::to_string(n);
}

std::string DocumentNumbering::nextDocumentNumber(std::string_view kind) {
    const Sequence sequence = sequenceFor(kind);
    if (numberingPathFor(*gateway_) == NumberingPath::readThenWrite) return nextByReadThenWrite(kind, sequence);
    // One unit that takes the write lock first: on a file shared by several computers, a statement that reads
    // before it writes can be refused at once as busy, where a unit that starts with the lock waits its turn.
    // Inside a document's save this joins that save's transaction.
    return gateway_->transaction([&] { return nextByCounterUpdate(kind, sequence); });
}

std::string DocumentNumbering::nextDocumentNumberAtLeast(std::string_view kind, std::int64_t lowest) {
    const Sequence sequence = sequenceFor(kind);
    if (sequence.name != kind) return nextDocumentNumber(kind);
    const std::string& name = sequence.name;
    if (numberingPathFor(*gateway_) == NumberingPath::readThenWrite) {
        const Rows rows = gateway_->query(kReadSql, {name});
        if (rows.empty()) {
            const std::int64_t n = std::max(firstNumber(*gateway_, kind, name, {}), lowest);
            gateway_->execute("INSERT INTO sequences (name, prefix, next_no) VALUES (?, '', ?)", {name, n + 1});
            return std::to_string(n);
        }
        const std::int64_t n = std::max(valueToIntOrZero(rows.front()["next_no"]), lowest);
        gateway_->execute("UPDATE sequences SET next_no = ? WHERE name = ?", {n + 1, name});
        return rows.front()["prefix"].toText() + std::to_string(n);
    }
    // One statement takes the number and moves the counter past it, so two devices stepping over the same
    // hand-written numbers at once still take two.
    return gateway_->transaction([&] {
        Rows rows = gateway_->query(kTakeAtLeastSql, {lowest, name});
        if (rows.empty()) {
            gateway_->query("INSERT OR IGNORE INTO sequences (name, prefix, next_no) VALUES (?, '', ?) RETURNING name",
                            {name, firstNumber(*gateway_, kind, name, {})});
            rows = gateway_->query(kTakeAtLeastSql, {lowest, name});
            if (rows.empty()) throw DbException("تعذّر أخذ رقم المستند من التسلسل " + name);
        }
        return rows.front()["prefix"].toText() + std::to_string(valueToIntOrZero(rows.front()["n"]));
    });
}

std::string DocumentNumbering::previewDocumentNumber(std::string_view kind) {
    const Sequence sequence = sequenceFor(kind);
    const bool suffixed = sequence.name != kind;
    const Rows rows = gateway_->query(kReadSql, {sequence.name});
    if (rows.empty()) {
        const std::string prefix = initialPrefix(kind, sequence);
        return prefix + std::to_string(firstNumber(*gateway_, kind, sequence.name, prefix));
    }
    std::string prefix = rows.front()["prefix"].toText();
    if (suffixed && prefix.empty()) prefix = defaultPrefixFor(sequence);
    return prefix + std::to_string(valueToIntOrZero(rows.front()["next_no"]));
}

void DocumentNumbering::giveBackDocumentNumber(std::string_view kind, std::string_view number) {
    const std::string name = sequenceNameFor(kind);
    if (numberingPathFor(*gateway_) == NumberingPath::counterUpdate) {
        // One statement: the counter goes back only while the number is still the last one handed out.
        gateway_->query("UPDATE sequences SET next_no = next_no - 1 WHERE name = ? AND prefix || CAST(next_no - 1 AS TEXT) = ? "
                        "RETURNING next_no",
                        {name, number});
        return;
    }
    const Rows rows = gateway_->query(kReadSql, {name});
    if (rows.empty()) return;
    const std::string prefix = rows.front()["prefix"].toText();
    const std::int64_t last = valueToIntOrZero(rows.front()["next_no"]) - 1;
    if (prefix + std::to_string(last) == number) {
        gateway_->execute("UPDATE sequences SET next_no = ? WHERE name = ?", {last, name});
    }
}

std::optional<SqlStatement> DocumentNumbering::givingBackTaken(std::string_view sql, const Args& args, const Rows& rows) {
    std::optional<std::size_t> nameAt;
    if (sql == kTakeSql) nameAt = 0;
    else if (sql == kTakeAtLeastSql) nameAt = 1;
    if (!nameAt || args.size() <= *nameAt || rows.size() != 1) return std::nullopt;
    const Value& n = rows.front()["n"];
    if (!n.isNumber()) return std::nullopt;
    const std::int64_t number = valueToIntOrZero(n);
    return SqlStatement("UPDATE sequences SET next_no = ? WHERE name = ? AND next_no = ?", {number, args[*nameAt], number + 1});
}

DocumentNumbering documentNumberingFor(DataGateway* gateway, const SettingsMap& settings) {
    if (!gateway) throw DbException(kNoDatabaseMessage);
    return DocumentNumbering(*gateway, settings);
}

void ensurePerTerminalNumbering(NumberingSettingsStore& settings) {
    if (!settings.getFlagSetting(kPerTerminalKey)) settings.saveSetting(kPerTerminalKey, "1");
}

}  // namespace tesvar
