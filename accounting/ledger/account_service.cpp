#include "accounting/ledger/account_service.h"
#include "core/text/visible_text.h"

#include <algorithm>
#include <functional>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "accounting/common/account_tree.h"
#include "accounting/common/amounts.h"
#include "database/gateway/condition_reads.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/document_numbering.h"
#include "database/schema/schema.h"
#include "core/errors/errors.h"

namespace tesvar {

namespace {

bool allDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The decimal text plus one, keeping leading zeros where the width allows (0099 → 0100, 999 → 1000).
std::string incrementDigits(std::string digits) {
    int i = static_cast<int>(digits.size()) - 1;
    while (i >= 0) {
        if (digits[i] == '9') {
            digits[i] = '0';
            --i;
        } else {
            ++digits[i];
            return digits;
        }
    }
    return "1" + digits;
}

std::string padLeft(std::string text, std::size_t width) {
    if (text.size() < width) text.insert(0, width - text.size(), '0');
    return text;
}

std::string placeholders(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += i ? ",?" : "?";
    return s;
}


}  // namespace

std::vector<TreeNode> buildParentTree(std::vector<TreeNode> nodes) {
    std::unordered_map<std::int64_t, std::size_t> index;
    index.reserve(nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) index.emplace(nodes[i].id, i);
    std::unordered_map<std::int64_t, std::vector<std::size_t>> children;
    std::vector<std::size_t> roots;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const auto& p = nodes[i].parentId;
        if (p && index.count(*p) && *p != nodes[i].id) children[*p].push_back(i);
        else roots.push_back(i);
    }
    // Siblings are ordered by code as indices, before any node is moved: a chart of tens of thousands of
    // accounts then moves each record once instead of at every step of a sort.
    auto byCode = [&](std::size_t a, std::size_t b) { return nodes[a].code < nodes[b].code; };
    std::sort(roots.begin(), roots.end(), byCode);
    for (auto& [parent, list] : children) std::sort(list.begin(), list.end(), byCode);
    // Built from the roots down, each node once, so a loop in the parent links cannot recurse forever:
    // nodes that only hang in a loop are left out.
    std::vector<bool> used(nodes.size(), false);
    std::function<TreeNode(std::size_t)> build = [&](std::size_t i) {
        used[i] = true;
        // Each node is taken once (used), so it can be moved out of the flat list.
        TreeNode node = std::move(nodes[i]);
        node.children.clear();
        auto it = children.find(node.id);
        if (it != children.end()) {
            node.children.reserve(it->second.size());
            for (auto c : it->second)
                if (!used[c]) node.children.push_back(build(c));
        }
        return node;
    };
    std::vector<TreeNode> result;
    result.reserve(roots.size());
    for (auto r : roots) result.push_back(build(r));
    return result;
}

AccountService::AccountService(DataGateway* gateway, LedgerContext context)
    : gateway_(&requireGateway(gateway)), context_(std::move(context)) {}

std::optional<Account> AccountService::findAccountById(std::int64_t id) {
    auto rows = gateway_->query("SELECT * FROM accounts WHERE id = ?", {id});
    if (rows.empty()) return std::nullopt;
    return accountFromRow(rows.front());
}

std::optional<Account> AccountService::findAccountByCode(std::string_view code) {
    auto rows = gateway_->query("SELECT * FROM accounts WHERE code = ?", {code});
    if (rows.empty()) return std::nullopt;
    return accountFromRow(rows.front());
}

std::int64_t AccountService::saveAccount(Account& account, bool syncPartner) {
    if (!context_.allowed("accounts.edit")) throw ValidationError(std::string(kNoAccountsEditRight));
    makeCodeAndNameVisible(account.code, account.name, "اسم الحساب مطلوب");
    return gateway_->transaction([&] { return writeAccount(account, syncPartner); });
}

std::int64_t AccountService::writeAccount(Account& account, bool syncPartner) {
    auto row = accountToRow(account);
    if (account.id && *account.id != 0) {
        auto st = buildUpdateStatement("accounts", row, "id = ?", {*account.id});
        gateway_->execute(st.sql, st.args);
    } else {
        auto st = buildInsertStatement("accounts", row);
        account.id = gateway_->execute(st.sql, st.args);
    }
    if (syncPartner) syncPartnerOfAccount(account);
    return *account.id;
}

std::int64_t AccountService::ensureSeededAccount(std::string_view code, const std::vector<SeedAccount>& seeds) {
    if (auto found = findAccountByCode(code)) return *found->id;
    auto seed = std::find_if(seeds.begin(), seeds.end(), [&](const SeedAccount& s) { return s.code == code; });
    if (seed == seeds.end()) throw ValidationError("حساب غير معروف: " + std::string(code));
    Account a;
    a.code = seed->code;
    a.name = seed->name;
    auto parent = findAccountByCode(seed->parentCode);
    if (parent) a.parent_id = parent->id;
    a.level = parent ? parent->level + 1 : 1;
    a.nature = seed->nature;
    a.category = seed->category;
    return gateway_->transaction([&] { return writeAccount(a, true); });
}

std::pair<std::string, std::string> AccountService::partnerParentCodes() {
    std::string customers, vendors;
    for (const auto& r : gateway_->query("SELECT k, v FROM settings WHERE k IN ('acc.customers', 'acc.vendors')")) {
        if (r.text("k") == "acc.customers") customers = trimmed(r.text("v"));
        else vendors = trimmed(r.text("v"));
    }
    return {customers.empty() ? "121" : customers, vendors.empty() ? "221" : vendors};
}

void AccountService::syncPartnerOfAccount(const Account& account) {
    if (!account.parent_id || !account.id) return;
    auto parent = gateway_->query("SELECT code FROM accounts WHERE id = ? LIMIT 1", {*account.parent_id});
    if (parent.empty()) return;
    std::string parentCode = parent.front().text("code");
    auto [customers, vendors] = partnerParentCodes();
    std::string kind;
    if (parentCode == vendors) kind = "vendor";
    else if (parentCode == customers) kind = "customer";
    else return;
    auto linked = gateway_->query("SELECT id FROM partners WHERE account_id = ? LIMIT 1", {*account.id});
    if (!linked.empty()) {
        gateway_->execute("UPDATE partners SET name = ? WHERE id = ?", {account.name, linked.front()["id"]});
        return;
    }
    if (queryInt(*gateway_, "SELECT COUNT(*) FROM partners WHERE code = ?", {account.code}) == 0) {
        gateway_->execute("INSERT INTO partners (code, name, kind, account_id, is_active) VALUES (?, ?, ?, ?, 1)",
                          {account.code, account.name, kind, *account.id});
    }
}

std::string AccountService::nextAccountCode(std::optional<std::int64_t> parentId, int suffixWidth) {
    std::string parentCode;
    if (parentId) {
        if (auto parent = findAccountById(*parentId)) parentCode = parent->code;
    }
    const std::string apartPart = apartNumberPart(*gateway_);
    // Inside a save on the data server the sibling codes read are the save's condition: a device that gave
    // the same code meanwhile makes the save read them afresh, where a plain read would meet the unique code
    // as a refusal. Working apart the device counts among its own codes (below), which nothing else gives.
    const OnceOnlyAct act{"accounts", parentId ? Value(*parentId) : Value(), "رمز حساب أُعطي مرتين"};
    const auto read = [&](std::string_view sql, const Args& args) {
        return apartPart.empty() ? queryCondition(*gateway_, sql, args, act) : gateway_->query(sql, args);
    };
    // Every read below is bounded by an index (the unique code, or the digit codes by parent and length), so a
    // chart of tens of thousands of customers gives the next code as fast as a chart of ten: an import's
    // cost grows with its rows, not with their square. A candidate is taken when any account holds it.
    const auto taken = [&](const std::string& code) {
        return !read("SELECT code FROM accounts WHERE code = ? LIMIT 1", {code}).empty();
    };

    if (!parentId) {
        for (std::int64_t n = 1;; ++n)
            if (!taken(std::to_string(n))) return std::to_string(n);
    }

    // A device working apart from the others cannot see the codes they give meanwhile: its new accounts
    // carry its own part after the parent's code ("1211-0002-001") and count among its own, which are all
    // on its copy, so two devices never give one code twice. The company's digits-only codes ignore them.
    if (parentId && !apartPart.empty()) {
        const std::string head = parentCode + "-" + apartPart;
        std::string ownLargest = "0";
        // The codes that start with the head lie in one range of the code index: from the head to the head
        // with its last character raised. The largest value is found there without reading other codes.
        std::string upper = head;
        upper.back() = static_cast<char>(upper.back() + 1);
        const Rows own = gateway_->query(
            "SELECT code FROM accounts WHERE code > ? AND code < ? AND substr(code, ?) <> '' "
            "AND substr(code, ?) NOT GLOB '*[^0-9]*' "
            "ORDER BY length(ltrim(substr(code, ?), '0')) DESC, ltrim(substr(code, ?), '0') DESC LIMIT 1",
            {head, upper, static_cast<std::int64_t>(head.size() + 1), static_cast<std::int64_t>(head.size() + 1),
             static_cast<std::int64_t>(head.size() + 1), static_cast<std::int64_t>(head.size() + 1)});
        if (!own.empty()) {
            std::string value = own.front().text("code").substr(head.size());
            value.erase(0, std::min(value.find_first_not_of('0'), value.size() - 1));
            ownLargest = value;
        }
        return head + padLeft(incrementDigits(ownLargest), static_cast<std::size_t>(std::max(1, suffixWidth)));
    }

    auto extendsParent = [&](const std::string& c) {
        return c.size() > parentCode.size() && c.compare(0, parentCode.size(), parentCode) == 0;
    };

    std::size_t width = 0;
    std::string largest;  // digits of the largest suffix, without leading zeros
    const auto noteSuffix = [&](const std::string& suffix) {
        width = std::max(width, suffix.size());
        std::string value = suffix.substr(std::min(suffix.find_first_not_of('0'), suffix.size()));
        if (value.size() > largest.size() || (value.size() == largest.size() && value > largest)) largest = value;
    };
    // Children of one length, some beside the parent's code: the largest of them plus one, at that length.
    const auto afterTheLargest = [&](const std::string& largestChild) {
        std::string candidate = padLeft(incrementDigits(largestChild), largestChild.size());
        for (int i = 0; i < 99999 && taken(candidate); ++i) candidate = incrementDigits(candidate);
        return candidate;
    };

    // The usual chart: a digits-only parent code. Its digit children are read from the index of the
    // digits-only codes by parent, code length and code, never all of them: its two ends give the shortest
    // and the longest child, which in a chart whose children extend the parent is all it takes. Only a
    // longest child whose number starts with a zero (or that lies beside the parent's code) sends the reading
    // down to the next shorter length, one pair of index seeks per length.
    if (allDigits(parentCode)) {
        // The codes that extend the parent lie between it and it with its last digit raised.
        std::string upper = parentCode;
        upper.back() = static_cast<char>(upper.back() + 1);
        const auto inRange = [&](const std::string& c) { return c > parentCode && c < upper; };
        const std::string digitChild =
            std::string("FROM accounts WHERE parent_id = ? AND ") + schema::kDigitCodeCondition;
        const Rows ends = read("SELECT (SELECT code " + digitChild + " ORDER BY length(code), code LIMIT 1) AS first, "
                               "(SELECT code " + digitChild + " ORDER BY length(code) DESC, code DESC LIMIT 1) AS last",
                               {*parentId, *parentId});
        const Value firstValue = ends.empty() ? Value() : ends.front()["first"];
        if (!firstValue.isNull()) {
            const std::string first = firstValue.toText();
            const std::string last = ends.front().text("last");
            if (first.size() == last.size()) {
                // One length: a child beside the parent's code is its lowest or its highest.
                if (!inRange(first) || !inRange(last)) return afterTheLargest(last);
                noteSuffix(last.substr(parentCode.size()));
            } else {
                std::size_t below = last.size() + 1;  // the next length read is shorter than this
                bool done = false;
                if (inRange(last)) {
                    noteSuffix(last.substr(parentCode.size()));
                    below = last.size();
                    done = last[parentCode.size()] != '0';
                }
                while (!done) {
                    // A shorter suffix outnumbers the largest so far only when it has at least its digits.
                    const std::size_t lowest = parentCode.size() + std::max<std::size_t>(1, largest.size());
                    if (below <= lowest) break;
                    const Rows next = read(
                        "SELECT n, (SELECT code " + digitChild +
                            " AND length(code) = n AND code > ? AND code < ? ORDER BY code DESC LIMIT 1) AS top "
                            "FROM (SELECT length(code) AS n " + digitChild +
                            " AND length(code) < ? AND length(code) >= ? ORDER BY length(code) DESC LIMIT 1)",
                        {*parentId, parentCode, upper, *parentId, static_cast<std::int64_t>(below),
                         static_cast<std::int64_t>(lowest)});
                    if (next.empty()) break;
                    below = static_cast<std::size_t>(valueToIntOrZero(next.front()["n"]));
                    const Value top = next.front()["top"];
                    if (top.isNull()) continue;
                    const std::string code = top.toText();
                    noteSuffix(code.substr(parentCode.size()));
                    // A number without a leading zero outnumbers every shorter suffix.
                    done = code[parentCode.size()] != '0';
                }
            }
        }
    } else {
        std::vector<std::string> children;
        for (const auto& r : read("SELECT code FROM accounts WHERE parent_id = ? ORDER BY code", {*parentId}))
            children.push_back(r.text("code"));
        std::vector<std::string> numeric;
        for (const auto& c : children)
            if (allDigits(c)) numeric.push_back(c);
        bool someDoNotExtend = std::any_of(numeric.begin(), numeric.end(), [&](auto& c) { return !extendsParent(c); });
        bool sameLength = !numeric.empty() && std::all_of(numeric.begin(), numeric.end(), [&](auto& c) {
                              return c.size() == numeric.front().size();
                          });
        if (!numeric.empty() && someDoNotExtend && sameLength)
            return afterTheLargest(*std::max_element(numeric.begin(), numeric.end()));
        for (const auto& c : children) {
            if (!extendsParent(c)) continue;
            std::string suffix = c.substr(parentCode.size());
            if (allDigits(suffix)) noteSuffix(suffix);
        }
    }

    if (width == 0) width = static_cast<std::size_t>(std::max(1, suffixWidth));
    std::string number = incrementDigits(largest.empty() ? "0" : largest);
    std::string candidate = parentCode + padLeft(number, width);
    for (int i = 0; i < 99999 && taken(candidate); ++i) {
        number = incrementDigits(number);
        candidate = parentCode + padLeft(number, width);
    }
    return candidate;
}

std::optional<Account> AccountService::defaultBoxAccount(std::string_view pattern) {
    const auto& allowed = context_.scopes.allowedCashBoxes;
    if (!allowed || allowed->empty()) return std::nullopt;
    Args args(allowed->begin(), allowed->end());
    args.push_back(pattern);
    auto rows = gateway_->query("SELECT * FROM accounts WHERE id IN (" + placeholders(allowed->size()) +
                                    ") AND code LIKE ? ORDER BY code LIMIT 1",
                                args);
    if (rows.empty()) return std::nullopt;
    return accountFromRow(rows.front());
}

std::optional<Account> AccountService::defaultCashAccount() { return defaultBoxAccount("131_%"); }
std::optional<Account> AccountService::defaultBankAccount() { return defaultBoxAccount("132_%"); }

std::vector<Account> AccountService::searchAccounts(std::string_view text, bool leavesOnly) {
    std::string pattern = "%" + trimmed(text) + "%";
    std::string sql = "SELECT a.* FROM accounts a WHERE (a.name LIKE ? OR a.code LIKE ?) AND a.is_active = 1";
    Args args{pattern, pattern};
    if (leavesOnly) sql += " AND NOT EXISTS (SELECT 1 FROM accounts c WHERE c.parent_id = a.id)";
    const auto& allowed = context_.scopes.allowedCashBoxes;
    if (allowed && !allowed->empty()) {
        sql += " AND (a.id NOT IN (SELECT id FROM accounts WHERE code LIKE '131_%' OR code LIKE '132_%') OR a.id IN (" +
               placeholders(allowed->size()) + "))";
        args.insert(args.end(), allowed->begin(), allowed->end());
    }
    sql += " ORDER BY a.code LIMIT 300";
    std::vector<Account> out;
    for (const auto& r : gateway_->query(sql, args)) out.push_back(accountFromRow(r));
    return out;
}

std::vector<Account> AccountService::listAccounts() {
    std::vector<Account> out;
    for (const auto& r : gateway_->query("SELECT * FROM accounts ORDER BY code")) out.push_back(accountFromRow(r));
    return out;
}

std::vector<std::int64_t> AccountService::accountSubtreeIds(std::int64_t accountId) {
    AccountParentLinks links;
    for (const auto& r : gateway_->query("SELECT id, parent_id FROM accounts"))
        links.add(r.integer("id"), toOptionalId(r["parent_id"]));
    // Each account once: a loop in the parent links (left by an import) must not make the walk endless.
    return links.withDescendants({accountId}, true);
}

AccountTotals AccountService::accountBalancesByIds(std::int64_t accountId) {
    // The sub-tree is walked by SQLite itself (UNION keeps each account once, so a parent loop ends), which
    // needs no variable per account: the customers parent may have tens of thousands of sub-accounts.
    static const std::string kSubtree =
        "WITH RECURSIVE sub(id) AS (SELECT ? UNION SELECT a.id FROM accounts a JOIN sub ON a.parent_id = sub.id) ";
    // Reaching each line through the account index costs a random page read per line; past a share of the
    // ledger one sequential pass over all lines is far cheaper. The count reads the index alone.
    auto lines = queryInt(*gateway_, kSubtree + "SELECT COUNT(*) FROM journal_lines WHERE account_id IN (SELECT id FROM sub)", {accountId});
    auto all = queryInt(*gateway_, "SELECT COALESCE(MAX(id), 0) FROM journal_lines");
    const char* column = lines * 16 > all ? "+jl.account_id" : "jl.account_id";
    // A line carries its journal's date (a line whose journal is gone has none and counts nowhere), so the
    // sums need no journal: the account's range of the covering index answers them.
    auto rows = gateway_->query(kSubtree +
                                    "SELECT COALESCE(SUM(jl.debit),0) AS d, COALESCE(SUM(jl.credit),0) AS c FROM journal_lines jl "
                                    "WHERE " +
                                    column + " IN (SELECT id FROM sub) AND jl.doc_date IS NOT NULL",
                                {accountId});
    double d = rows.empty() ? 0 : rows.front().number("d");
    double c = rows.empty() ? 0 : rows.front().number("c");
    return AccountTotals{d - c, c, d};
}

std::map<std::int64_t, double> AccountService::accountBalancesRolledUp() {
    // Grouped in one pass over the covering index of the lines' accounts, dates and amounts, already in
    // account order: the lines carry their journal's date, so no line is joined to its journal (a line
    // whose journal is gone has no date and counts nowhere).
    std::unordered_map<std::int64_t, double> own;
    std::vector<std::int64_t> ownOrder;
    for (const auto& r : gateway_->query(
             "SELECT jl.account_id AS id, COALESCE(SUM(jl.debit),0) - COALESCE(SUM(jl.credit),0) AS bal FROM journal_lines "
             "jl WHERE jl.doc_date IS NOT NULL GROUP BY jl.account_id")) {
        auto id = r.integer("id");
        own[id] = r.number("bal");
        ownOrder.push_back(id);
    }
    std::unordered_map<std::int64_t, std::optional<std::int64_t>> parentOf;
    std::map<std::int64_t, double> result;
    for (const auto& r : gateway_->query("SELECT id, parent_id FROM accounts")) {
        auto id = r.integer("id");
        parentOf[id] = toOptionalId(r["parent_id"]);
        auto it = own.find(id);
        result[id] = it == own.end() ? 0.0 : it->second;
    }
    for (auto id : ownOrder) {
        auto self = parentOf.find(id);
        if (self == parentOf.end()) continue;  // lines on an account that no longer exists count for nobody
        double balance = own[id];
        auto parent = self->second;
        for (int step = 0; parent && step < 20; ++step) {
            auto p = parentOf.find(*parent);
            if (p == parentOf.end()) break;
            result[*parent] += balance;
            parent = p->second;
        }
    }
    return result;
}

std::vector<TreeNode> AccountService::accountTreeNodes(int securityLevel) {
    const auto& allowed = context_.scopes.allowedCashBoxes;
    std::vector<TreeNode> nodes;
    // Only what the tree shows and filters on is read, in the table's own order (the tree sorts siblings
    // itself): a chart of tens of thousands of accounts is not read whole. The card reads the full record
    // of the one account picked.
    auto rows = gateway_->query("SELECT id, code, name, parent_id, acc_type, security_level FROM accounts");
    nodes.reserve(rows.size());
    for (const auto& r : rows) {
        if (toIntOrZero(r[std::size_t{5}]) > securityLevel) continue;
        TreeNode node;
        node.id = toIntOrZero(r[std::size_t{0}]);
        node.code = r[std::size_t{1}].toText();
        if (allowed && !allowed->empty() && isCashOrBankAccountCode(node.code) && !allowed->count(node.id)) continue;
        node.name = r[std::size_t{2}].toText();
        node.parentId = toOptionalId(r[std::size_t{3}]);
        node.account.id = node.id;
        node.account.code = node.code;
        node.account.name = node.name;
        node.account.parent_id = node.parentId;
        node.account.acc_type = r[std::size_t{4}].isNull() ? std::string("normal") : r[std::size_t{4}].toText();
        node.account.security_level = toIntOrZero(r[std::size_t{5}]);
        nodes.push_back(std::move(node));
    }
    return buildParentTree(std::move(nodes));
}

Rows AccountService::listBranches() {
    if (context_.scopes.scopedBranchId)
        return gateway_->query("SELECT * FROM branches WHERE 1 = 1 AND id = ? ORDER BY code", {*context_.scopes.scopedBranchId});
    return gateway_->query("SELECT * FROM branches WHERE 1 = 1 ORDER BY code");
}

std::optional<std::string> AccountService::tryDeleteAccount(std::int64_t accountId) {
    if (!context_.allowed("accounts.edit")) return std::string(kNoAccountsEditRight);
    // The checks and the delete run in one transaction, so a line posted meanwhile from another device
    // cannot be orphaned by a delete that passed its check a moment earlier.
    return gateway_->transaction([&]() -> std::optional<std::string> {
        if (queryInt(*gateway_, "SELECT COUNT(*) FROM accounts WHERE parent_id = ?", {accountId}) > 0)
            return std::string("لا يمكن الحذف: للحساب حسابات فرعية");
        if (queryInt(*gateway_, "SELECT COUNT(*) FROM journal_lines WHERE account_id = ?", {accountId}) > 0)
            return std::string("لا يمكن الحذف: على الحساب حركة في سندات القيد");
        if (queryInt(*gateway_, "SELECT COUNT(*) FROM partners WHERE account_id = ?", {accountId}) > 0)
            return std::string("لا يمكن الحذف: الحساب مرتبط بجهة (زبون/مورّد)");
        gateway_->execute("DELETE FROM accounts WHERE id = ?", {accountId});
        return std::nullopt;
    });
}

int AccountService::linkOrphanAccountsByCode() {
    auto rows = gateway_->query("SELECT id, code, parent_id FROM accounts");
    std::unordered_map<std::string, std::int64_t> idByCode;
    std::unordered_map<std::int64_t, std::optional<std::int64_t>> parentOf;
    for (const auto& r : rows) {
        auto id = r.integer("id");
        idByCode[trimmed(r["code"].toText())] = id;
        parentOf[id] = toOptionalId(r["parent_id"]);
    }
    std::vector<SqlStatement> queue;
    std::vector<std::int64_t> linked;
    for (const auto& r : rows) {
        auto id = r.integer("id");
        if (parentOf[id]) continue;
        std::string code = trimmed(r["code"].toText());
        std::optional<std::int64_t> candidate;
        for (std::size_t n = code.size(); n-- > 1;) {
            auto it = idByCode.find(code.substr(0, n));
            if (it != idByCode.end()) {
                candidate = it->second;
                break;
            }
        }
        if (!candidate || *candidate == id) continue;
        std::unordered_set<std::int64_t> visited;
        bool loops = false;
        for (std::optional<std::int64_t> walk = candidate; walk && visited.insert(*walk).second;) {
            if (*walk == id) {
                loops = true;
                break;
            }
            auto p = parentOf.find(*walk);
            walk = p == parentOf.end() ? std::nullopt : p->second;
        }
        if (loops) continue;
        parentOf[id] = candidate;
        queue.emplace_back("UPDATE accounts SET parent_id = ? WHERE id = ?", Args{*candidate, id});
        linked.push_back(id);
    }
    if (!queue.empty()) {
        gateway_->batch(queue);
        recomputeAccountLevels(linked);
    }
    return static_cast<int>(queue.size());
}

void AccountService::recomputeAccountLevels(const std::vector<std::int64_t>& ids) {
    auto rows = gateway_->query("SELECT id, parent_id, level FROM accounts");
    std::unordered_map<std::int64_t, std::optional<std::int64_t>> parentOf;
    std::unordered_map<std::int64_t, std::vector<std::int64_t>> children;
    for (const auto& r : rows) {
        auto id = r.integer("id");
        auto parent = toOptionalId(r["parent_id"]);
        parentOf[id] = parent;
        if (parent) children[*parent].push_back(id);
    }
    std::unordered_set<std::int64_t> collected;
    std::vector<std::int64_t> work(ids.begin(), ids.end());
    while (!work.empty()) {
        auto id = work.back();
        work.pop_back();
        if (!collected.insert(id).second) continue;
        auto it = children.find(id);
        if (it != children.end()) work.insert(work.end(), it->second.begin(), it->second.end());
    }
    std::vector<SqlStatement> queue;
    for (const auto& r : rows) {
        auto id = r.integer("id");
        if (!collected.count(id)) continue;
        std::int64_t depth = 1;
        std::unordered_set<std::int64_t> met{id};
        auto parent = parentOf[id];
        while (parent && met.insert(*parent).second) {
            ++depth;
            auto p = parentOf.find(*parent);
            parent = p == parentOf.end() ? std::nullopt : p->second;
        }
        if (r.integer("level") != depth) queue.emplace_back("UPDATE accounts SET level = ? WHERE id = ?", Args{depth, id});
    }
    if (!queue.empty()) gateway_->batch(queue);
}

int AccountService::createPartnersForOrphanAccounts() {
    auto [customers, vendors] = partnerParentCodes();
    auto before = queryInt(*gateway_, "SELECT COUNT(*) FROM partners");
    auto rows = gateway_->query(
        "SELECT a.* FROM accounts a JOIN accounts p ON p.id = a.parent_id WHERE p.code IN (?, ?) AND NOT EXISTS (SELECT 1 "
        "FROM partners x WHERE x.account_id = a.id)",
        {customers, vendors});
    for (const auto& r : rows) syncPartnerOfAccount(accountFromRow(r));
    return static_cast<int>(queryInt(*gateway_, "SELECT COUNT(*) FROM partners") - before);
}

}  // namespace tesvar
