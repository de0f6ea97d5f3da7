// The chart of accounts from the rows of either layout: the template layout (one row per account with its
// parent's code, nature, category and type) and the vertical layout other programs export (statement type
// and parent code only, the rest inferred along the chain of parents). Both end with the repairs of the tree
// and the settings that depend on it, then one opening journal for the new accounts.

#include <algorithm>
#include <functional>
#include <map>
#include <unordered_set>

#include "access/settings/settings_catalogue.h"
#include "accounting/ledger/account_service.h"
#include "core/errors/errors.h"
#include "core/format/exact_amount.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "core/text/visible_text.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/statement_builders.h"
#include "reports/exchange/chart_layouts.h"
#include "reports/exchange/import_kinds.h"
#include "reports/exchange/opening_import.h"

namespace tesvar {

namespace {

// Columns count from 1 here, while the template's headers count from 0: the cell in column 5 goes
// with headers[4].
std::string chartCell(const std::vector<std::string>& row, std::size_t column) {
    return std::string(utf8::trim(importCell(row, column)));
}

// True when `candidateParent` is the account itself or lies below it: making it the parent would close a
// loop in the tree. Each account is visited once, so a loop already stored cannot trap the walk.
bool chartIsAccountOrBelow(DataGateway& gateway, std::int64_t candidateParent, std::int64_t accountId) {
    std::unordered_set<std::int64_t> seen;
    // Climbs from the candidate towards the root. With 1101 under 11, asking whether 11 may move
    // under 1101 walks 1101, then 11, and answers true. The walk ends at a root, at an id with no
    // row, or at an account already seen.
    for (std::optional<std::int64_t> walk = candidateParent; walk && seen.insert(*walk).second;) {
        if (*walk == accountId) return true;
        const Rows rows = gateway.query("SELECT parent_id FROM accounts WHERE id = ?", {*walk});
        if (rows.empty() || rows.front()["parent_id"].isNull()) break;
        walk = rows.front().integer("parent_id");
    }
    return false;
}

std::string chartCycleRefusal(const std::string& code) { return "سطر «" + code + "»: الحساب الأب من فروع الحساب نفسه"; }

// Matches a word anywhere in the name, so "City Ledger - Agents" fits "city ledger". Only ASCII
// letters are folded; Arabic words must appear exactly as listed, which is why several spellings
// are passed.
bool chartNameMatchesAny(std::string_view name, const std::vector<std::string_view>& words) {
    const std::string lower = utf8::asciiLower(name);
    return std::any_of(words.begin(), words.end(),
                       [&](std::string_view w) { return lower.find(utf8::asciiLower(w)) != std::string::npos; });
}

// A missing row and a NULL value both give nullopt, and the callers then fall back on the ledger's
// own setting. A stored empty text is returned as it is and stops that fallback.
std::optional<std::string> chartStoredSetting(DataGateway& gateway, std::string_view key) {
    const Rows rows = gateway.query("SELECT v FROM settings WHERE k = ?", {std::string(key)});
    if (rows.empty() || rows.front()["v"].isNull()) return std::nullopt;
    return rows.front().text("v");
}

// Keeps one parent-account setting pointing at an account: when it points nowhere, the one account whose
// name matches is chosen; none or several leave it and say so.
void ensureDefaultParentAccount(ImportRunState& run, AccountService& accounts, std::string_view key,
                                const std::string& label, const std::vector<std::string_view>& words) {
    const std::string value = chartStoredSetting(run.gateway(), key).value_or(run.ledger().settingOr(key));
    // A setting that already leads to an account is left alone, so importing again does not
    // override a choice that still works.
    if (!value.empty() && accounts.findAccountByCode(value)) return;
    std::vector<std::pair<std::string, std::string>> matches;
    for (const Row& r : run.gateway().query("SELECT code, name FROM accounts ORDER BY code"))
        if (chartNameMatchesAny(r.text("name"), words)) matches.emplace_back(r.text("code"), r.text("name"));
    // Only a single match is stored. A tree with "Customers" and "Customers abroad" gives two
    // matches for "customers", and guessing between them could hang new partner accounts under the
    // wrong parent.
    if (matches.size() == 1) {
        run.gateway().batch({settingStatement(key, matches.front().first)});
        run.log("حسابُ " + label + " (الأب): «" + matches.front().first + " " + matches.front().second +
                "» — اختير من اسمه، وغيّره من «الحسابات الافتراضية» إن لم يكن هو");
    } else {
        run.log("حسابُ " + label + " (الأب) غيرُ موجودٍ في شجرتك — اختره من «الحسابات الافتراضية»، وإلّا لم يُفتح لـ" + label +
                " حساباتٌ ولم يظهروا في السندات");
    }
}

// Both importers call this once their accounts are saved and linked, and before the opening
// journal. The steps run in order: orphans are linked, the two parent settings are settled,
// partners and accounts are matched up, and last the default accounts are checked, so that check
// reads the settings as the earlier steps left them.
void finishChartImport(ImportRunState& run, AccountService& accounts) {
    // Each repair runs whatever its result; the count only decides whether the log gets a line.
    if (const int linked = accounts.linkOrphanAccountsByCode(); linked > 0)
        run.log("رُبط " + std::to_string(linked) + " حساباً بأبيه برمزه — كان جذراً بلا أب");
    ensureDefaultParentAccount(run, accounts, "acc.customers", "الزبائن", {"العملاء", "الزبائن", "customers", "city ledger"});
    ensureDefaultParentAccount(run, accounts, "acc.vendors", "الموردين",
                               {"الموردون", "الموردين", "المورّدون", "المورّدين", "suppliers", "vendors"});
    // This step and the next go opposite ways: first accounts of the tree become partners, then
    // partners still without an account are given one.
    if (const int made = accounts.createPartnersForOrphanAccounts(); made > 0)
        run.log("صار " + std::to_string(made) + " حساباً من الشجرة زبائنَ ومورّدين يظهرون في الفواتير");
    PartnerAccounts partnerAccounts(&run.gateway(), run.ledger());
    if (const int given = partnerAccounts.createMissingPartnerAccounts(); given > 0)
        run.log("أُعطي " + std::to_string(given) + " من الزبائن والموردين حساباتهم في الشجرة");
    std::vector<std::string> missing;
    for (const SettingsSection& section : settingsCatalogue()) {
        // The section is found by its exact title, so this text has to stay the same as the one in
        // the settings catalogue, or no default account is checked.
        if (section.title != "الحسابات الافتراضية") continue;
        for (const SettingField& field : section.fields) {
            // Tests for the prefix "acc.", which marks the settings that hold an account code.
            if (field.key.rfind("acc.", 0) != 0) continue;
            const std::string value = chartStoredSetting(run.gateway(), field.key).value_or(run.ledger().settingOr(field.key));
            // An empty setting is not reported; only a code that no account carries is.
            if (!value.empty() && !accounts.findAccountByCode(value)) missing.push_back(field.label + " (" + value + ")");
        }
    }
    if (!missing.empty()) {
        std::string line = "حساباتٌ افتراضيةٌ ليست في شجرتك — اختر بدائلها من الإعدادات ← إعدادات الشركة ← «الحسابات الافتراضية»: ";
        for (std::size_t i = 0; i < missing.size(); ++i) line += (i ? "، " : "") + missing[i];
        run.log(line);
    }
}

// The account a row saves: the stored one with only the fields the layouts carry changed, or a new one.
Account chartAccountOf(AccountService& accounts, std::optional<std::int64_t> existingId) {
    // Starting from the stored account matters because the whole record is saved again: a field
    // the layouts do not carry would otherwise be overwritten with a blank one.
    if (existingId)
        if (std::optional<Account> stored = accounts.findAccountById(*existingId)) return *stored;
    return Account{};
}

}  // namespace

namespace {

// The cell as compared with the words: visible text, ASCII letters in lower case, runs of blanks as one.
std::string chartWordKey(std::string_view word) {
    std::string key;
    bool blank = false;
    for (const char c : utf8::asciiLower(visibleTrimmed(word))) {
        if (c == ' ' || c == '\t') {
            blank = true;
            continue;
        }
        // A run of blanks is written as one space only when another character follows it, so none
        // is left at either end: "Debit" stays "debit", and two spaces inside "حقوق  الملكية"
        // become one. Bytes of Arabic letters pass unchanged, since no byte of a multi-byte UTF-8
        // character equals a space or a tab.
        if (blank && !key.empty()) key += ' ';
        blank = false;
        key += c;
    }
    return key;
}

// One accepted spelling and the value stored for it. The spelling must be in the form chartWordKey
// gives (lower case, single spaces, no outer blanks), because the comparison is exact; an entry
// written "Asset" would never match.
struct ChartWord {
    std::string_view word;
    std::string_view value;
};

// Every spelling the template, the export, the chart screen (in both languages) and the usual Arabic
// accounting texts give a category.
constexpr ChartWord kChartCategoryWords[] = {
    {"موجودات", "asset"},        {"الموجودات", "asset"},      {"أصول", "asset"},         {"الأصول", "asset"},
    {"اصول", "asset"},           {"الاصول", "asset"},         {"assets", "asset"},       {"asset", "asset"},
    {"مطاليب", "liability"},     {"المطاليب", "liability"},   {"مطلوبات", "liability"},  {"المطلوبات", "liability"},
    {"خصوم", "liability"},       {"الخصوم", "liability"},     {"التزامات", "liability"}, {"الالتزامات", "liability"},
    {"liabilities", "liability"}, {"liability", "liability"},
    {"حقوق ملكية", "equity"},    {"حقوق الملكية", "equity"},  {"equity", "equity"},
    {"إيرادات", "revenue"},      {"الإيرادات", "revenue"},    {"ايرادات", "revenue"},    {"الايرادات", "revenue"},
    {"revenue", "revenue"},      {"revenues", "revenue"},     {"income", "revenue"},
    {"مصاريف", "expense"},       {"المصاريف", "expense"},     {"مصروفات", "expense"},    {"المصروفات", "expense"},
    {"expenses", "expense"},     {"expense", "expense"},
    {"متاجرة", "trading"},       {"المتاجرة", "trading"},     {"trading", "trading"},
    {"ختامية", "closing"},       {"الختامية", "closing"},     {"closing", "closing"},
};

// Abbreviations are matched as whole cells, so "dr" is taken but "dr." is not.
constexpr ChartWord kChartNatureWords[] = {
    {"مدين", "debit"},  {"المدين", "debit"},  {"debit", "debit"},   {"dr", "debit"},
    {"دائن", "credit"}, {"الدائن", "credit"}, {"credit", "credit"}, {"cr", "credit"},
};

// The table's length is deduced from the array, so words can be added without touching a count. An
// unknown word gives nullopt, which leaves the refusal and its message to the caller.
template <std::size_t N>
std::optional<std::string> chartValueOfWord(const ChartWord (&words)[N], std::string_view cell) {
    const std::string key = chartWordKey(cell);
    for (const ChartWord& w : words)
        if (key == w.word) return std::string(w.value);
    return std::nullopt;
}

}  // namespace

// An empty cell means "asset", while a word the table lacks gives nullopt. The two must stay
// apart: the first is a default, the second refuses the row.
std::optional<std::string> chartCategoryOfWord(std::string_view word) {
    if (chartWordKey(word).empty()) return std::string("asset");
    return chartValueOfWord(kChartCategoryWords, word);
}

// For an empty cell the side follows the category: "expense" gives "debit", "revenue" gives
// "credit". The category has to be the stored value returned by chartCategoryOfWord; given the
// Arabic word itself, each default would come out as "credit".
std::optional<std::string> chartNatureOfWord(std::string_view word, std::string_view category) {
    if (chartWordKey(word).empty())
        return std::string(category == "asset" || category == "expense" || category == "trading" ? "debit" : "credit");
    return chartValueOfWord(kChartNatureWords, word);
}

// Unlike category and nature, an unknown type is not refused: any other text, an empty cell
// included, becomes "normal". The word is compared as given, so the caller trims it first.
std::string chartTypeOfWord(std::string_view word) {
    if (word == "ختامي") return "final";
    if (word == "توزيعي") return "distributive";
    if (word == "تجميعي") return "aggregate";
    return "normal";
}

namespace {

// Holds the stored values, such as "asset" and "debit", not the words found in the cells.
struct ChartRowWords {
    std::string category, nature;
};

// The category and nature a template-layout row names; a word no list holds refuses the row naming the
// words allowed.
ChartRowWords chartRowWords(const std::vector<std::string>& row) {
    const std::vector<std::string>& headers = exchangeTemplateFor(ImportKind::accounts).headers;
    // The category is settled before the nature, because an empty nature cell takes its default
    // from it.
    const std::optional<std::string> category = chartCategoryOfWord(chartCell(row, 5));
    if (!category)
        throw ImportRowError(headers[4] + ": «" + visibleTrimmed(chartCell(row, 5)) +
                             "» ليس تصنيفاً — التصنيفات: موجودات، مطاليب، حقوق ملكية، إيرادات، مصاريف، متاجرة، ختامية");
    const std::optional<std::string> nature = chartNatureOfWord(chartCell(row, 4), *category);
    if (!nature)
        throw ImportRowError(headers[3] + ": «" + visibleTrimmed(chartCell(row, 4)) + "» ليست طبيعةً — الطبيعة: مدين أو دائن");
    return {*category, *nature};
}

// The opening amounts of a template-layout row; refused rows throw.
std::pair<Halalas, Halalas> chartRowOpenings(const std::vector<std::string>& row) {
    const std::vector<std::string>& headers = exchangeTemplateFor(ImportKind::accounts).headers;
    // A cell without an amount counts as 0. The header's title goes along so that a refusal can
    // name the column.
    return {importAmountCell(row, 7, headers[6]).value_or(0), importAmountCell(row, 8, headers[7]).value_or(0)};
}

// The entry holds its two amounts as raw text, so they are put into a small row that
// importAmountCell can read. Columns 1 and 2 are places in that small row, while headers[5] and
// headers[6] are the titles in the file's own layout.
std::pair<Halalas, Halalas> verticalEntryOpenings(const VerticalAccountEntry& entry) {
    const std::vector<std::string>& headers = exchangeTemplateFor(ImportKind::accountsVertical).headers;
    const std::vector<std::string> cells = {entry.debitCell, entry.creditCell};
    return {importAmountCell(cells, 1, headers[5]).value_or(0), importAmountCell(cells, 2, headers[6]).value_or(0)};
}

// Before any account is saved: the opening amounts the file's new accounts bring (each code's first row, the
// rows refused for their amounts left out, as the run refuses them) must make one balanced journal, or the
// file is refused whole.
void refuseUnpostableOpenings(ImportRunState& run, const std::vector<std::pair<std::string, std::function<std::pair<Halalas, Halalas>()>>>& rows) {
    // The amounts arrive as functions so that cells are parsed only for codes that pass the two
    // tests below. Two new accounts, one with a debit of 500 and one with a credit of 500, bring
    // both sums to 500. Nothing is written here, so a throw leaves the accounts as they were.
    Halalas debit = 0, credit = 0;
    std::unordered_set<std::string> seen;
    for (const auto& [code, amounts] : rows) {
        if (code.empty() || !seen.insert(code).second) continue;
        // Stored accounts bring no opening, the same rule the importers follow when they set both
        // amounts to 0 for an existing account. The two must change together, or the sums checked
        // here would differ from the journal posted at the end.
        if (findIdByCode(run.gateway(), CodeTable::accounts, code)) continue;
        std::pair<Halalas, Halalas> opening;
        try {
            opening = amounts();
        } catch (const ImportRowError&) {
            // The row is only left out of the sums; its error is reported when the import itself
            // reaches it.
            continue;
        }
        // A false answer means the running sum has passed the largest amount accepted. That
        // refuses the whole file with a ValidationError, not just the row.
        if (!addOpeningAmount(debit, opening.first) || !addOpeningAmount(credit, opening.second))
            throw ValidationError("مجموع الأرصدة الافتتاحية في الملف يتجاوز أكبر مبلغ يقبله النظام (" + largestAmountText() +
                                  ") — لم يُستورد شيء");
    }
    // The answer is a text with the reason, or nothing when the totals can be posted on today's
    // date.
    if (const auto refusal = importedOpeningsRefusal(run.gateway(), run.ledger(), run.input.today, debit, credit))
        throw ValidationError(*refusal);
}

}  // namespace

// Works in stages: the openings are checked before any write, the rows are saved in file order,
// links to parents that came later in the file are made, the tree is repaired, and one journal is
// posted. A file listing 1101 before its parent 11 first saves 1101 as a root at level 1, and puts
// it under 11 once all rows are in.
void importChartRows(ImportRunState& run) {
    AccountService accounts(&run.gateway(), run.ledger());
    {
        std::vector<std::pair<std::string, std::function<std::pair<Halalas, Halalas>()>>> openings;
        for (const auto& row : run.input.allRows()) {
            // The same empty-cell test as the import loop below, so a row that loop passes over
            // adds nothing to the sums either.
            if (chartCell(row, 1).empty() || chartCell(row, 2).empty() || isTemplateHeaderRow(row, ImportKind::accounts)) continue;
            std::string code;
            try {
                code = importCodeCell(row, 1);
                chartRowWords(row);  // a row refused for its words brings no opening
            } catch (const ImportRowError&) {
                // Skipped without a message, since the import loop reads the same cells again and
                // refuses the row there.
                continue;
            }
            // The function keeps a reference to the row, not a copy, so the rows must stay in
            // place until refuseUnpostableOpenings has returned.
            openings.emplace_back(code, [&row] { return chartRowOpenings(row); });
        }
        refuseUnpostableOpenings(run, openings);
    }
    std::vector<std::pair<std::string, std::string>> pending;  // (code, parent code) in first-seen order
    // Gives the position of a code in the pending list, so a code that comes again changes its
    // parent there instead of adding a second link.
    std::map<std::string, std::size_t> pendingAt;
    std::vector<OpeningBalanceEntry> openings;
    run.forEachRow(
        run.input.allRows(),
        [](const auto& row) { return chartCell(row, 1).empty() || chartCell(row, 2).empty(); },
        [](const auto& row) { return chartCell(row, 1); }, "سطر «",
        [&](const std::vector<std::string>& row) {
            const std::string code = importCodeCell(row, 1);
            const std::string parentCode = importCodeCell(row, 3);
            // The skip test looked at the trimmed cell, while this is the code as importCodeCell
            // reads it, so emptiness is tested again.
            if (code.empty()) throw ImportRowError("رمز الحساب فارغ");
            // Looked up before saving, since it decides whether openings count, whether a loop is
            // possible and what the row reports. A code repeated in the file is found here the
            // second time, so its opening is not entered twice.
            const std::optional<std::int64_t> existingId = findIdByCode(run.gateway(), CodeTable::accounts, code);
            // Read before anything is written: a row refused for its words or amounts leaves nothing behind.
            const ChartRowWords words = chartRowWords(row);
            // For an existing account the amount cells are not even read, so a bad amount there
            // does not refuse the row.
            const auto [debit, credit] = existingId ? std::pair<Halalas, Halalas>{0, 0} : chartRowOpenings(row);
            std::optional<Account> parent;
            if (!parentCode.empty()) {
                parent = accounts.findAccountByCode(parentCode);
                if (!parent) {
                    // The parent may still come further down the file, so the link is noted and
                    // the account is saved without one for now.
                    if (const auto at = pendingAt.find(code); at != pendingAt.end()) pending[at->second].second = parentCode;
                    else {
                        pendingAt[code] = pending.size();
                        pending.emplace_back(code, parentCode);
                    }
                }
            }
            Account account = chartAccountOf(accounts, existingId);
            // Only a stored account can have others below it, so a new one needs no test.
            if (parent && existingId && chartIsAccountOrBelow(run.gateway(), *parent->id, *existingId)) {
                run.log(chartCycleRefusal(code));  // the account keeps its place; the rest of the row is saved
                parent.reset();
            } else {
                // An empty parent cell makes the account a root, even one that had a parent
                // before. A parent not found yet has the same effect until the pending links are
                // made.
                account.parent_id = parent ? parent->id : std::nullopt;
                account.level = parent ? parent->level + 1 : 1;
            }
            account.code = code;
            account.name = importNameCell(row, 2);
            account.nature = words.nature;
            account.category = words.category;
            account.acc_type = chartTypeOfWord(chartCell(row, 6));
            accounts.saveAccount(account, true);
            // The account is read back for its id, which the journal entry needs. The amounts are
            // only collected here, because a single account's opening seldom balances by itself.
            if ((debit > 0 || credit > 0) && !existingId) {
                if (const auto saved = accounts.findAccountByCode(code); saved && saved->id)
                    openings.push_back({*saved->id, debit, credit, account.name});
            }
            return existingId.has_value();
        });
    std::vector<std::int64_t> relinked;
    // Runs after all rows, when a parent listed later in the file has its id.
    for (const auto& [code, parentCode] : pending) {
        const std::optional<Account> child = accounts.findAccountByCode(code);
        const std::optional<Account> parent = accounts.findAccountByCode(parentCode);
        // A parent code that still leads nowhere is passed over, and the account stays where the
        // rows put it.
        if (!child || !parent || !child->id || !parent->id) continue;
        // Tested link by link, because rows and earlier links have changed the tree. If row 10
        // names parent 20 before 20 exists, and row 20 then goes under 10, the pending link of 10
        // to 20 walks from 20 up to 10 and is refused.
        if (chartIsAccountOrBelow(run.gateway(), *parent->id, *child->id)) {
            run.log(chartCycleRefusal(code));
            continue;
        }
        // Writes the parent alone, which leaves the stored level out of date; the relinked ids are
        // collected so the levels are recomputed together after the loop.
        run.gateway().execute("UPDATE accounts SET parent_id = ? WHERE id = ?", {*parent->id, *child->id});
        relinked.push_back(*child->id);
    }
    if (!relinked.empty()) accounts.recomputeAccountLevels(relinked);
    finishChartImport(run, accounts);
    // Comes last so that the journal is posted on the finished tree. The entries hold account ids,
    // so changing an account's parent does not disturb them.
    postImportedOpeningBalances(run.gateway(), run.ledger(), run.input.userId, run.input.today, openings, run.outcome.log);
}

// Follows the same course as importChartRows, but nature, category and level come ready from
// readVerticalChartRows. There is no list of pending links: a parent is looked up when its entry
// is reached and is found only if it is stored by then.
void importVerticalChartRows(ImportRunState& run) {
    AccountService accounts(&run.gateway(), run.ledger());
    const std::vector<VerticalAccountEntry> entries = readVerticalChartRows(run.input.allRows());
    {
        std::vector<std::pair<std::string, std::function<std::pair<Halalas, Halalas>()>>> amounts;
        // Each function refers to its entry in the entries list, which therefore must not change
        // while the openings are being checked.
        for (const VerticalAccountEntry& e : entries) amounts.emplace_back(e.code, [&e] { return verticalEntryOpenings(e); });
        refuseUnpostableOpenings(run, amounts);
    }
    std::vector<OpeningBalanceEntry> openings;
    std::vector<std::vector<std::string>> keyed;  // one row per entry: its code, for the loop's label
    keyed.reserve(entries.size());
    for (const VerticalAccountEntry& e : entries) keyed.push_back({e.code});
    // Shared by all calls of the row function below and only ever moves forward, which works
    // because keyed lists the codes in the order of entries.
    std::size_t index = 0;
    run.forEachRow(
        keyed, [](const auto&) { return false; }, [](const auto& row) { return row.front(); }, "حساب «",
        [&](const std::vector<std::string>& row) {
            // The loop hands over only the code, so the full entry is found by searching on from
            // the last position. Comparing codes, instead of counting calls, keeps the two lists
            // in step even if a row is passed over.
            const VerticalAccountEntry* entry = nullptr;
            while (index < entries.size() && entries[index].code != row.front()) ++index;
            entry = &entries[index];
            std::optional<Account> parent;
            if (!entry->parentCode.empty()) parent = accounts.findAccountByCode(entry->parentCode);
            const std::optional<std::int64_t> existingId = findIdByCode(run.gateway(), CodeTable::accounts, entry->code);
            const auto [debit, credit] = existingId ? std::pair<Halalas, Halalas>{0, 0} : verticalEntryOpenings(*entry);
            Account account = chartAccountOf(accounts, existingId);
            // On a refused move the account keeps both its stored parent and its stored level,
            // while its name, nature and category are still updated.
            if (parent && existingId && chartIsAccountOrBelow(run.gateway(), *parent->id, *existingId)) {
                run.log(chartCycleRefusal(entry->code));
            } else {
                account.parent_id = parent ? parent->id : std::nullopt;
                // Taken from the entry rather than counted from the parent, unlike the template
                // layout.
                account.level = entry->level;
            }
            account.code = entry->code;
            account.name = entry->name;
            // This layout carries no account type, so a stored account keeps its own and a new one
            // starts as "normal".
            account.acc_type = existingId ? account.acc_type : "normal";
            account.nature = entry->nature;
            account.category = entry->category;
            accounts.saveAccount(account, true);
            if ((debit > 0 || credit > 0) && !existingId) {
                if (const auto saved = accounts.findAccountByCode(entry->code); saved && saved->id)
                    openings.push_back({*saved->id, debit, credit, entry->name});
            }
            // True marks an account that was there before this row, false one the row created.
            return existingId.has_value();
        });
    finishChartImport(run, accounts);
    postImportedOpeningBalances(run.gateway(), run.ledger(), run.input.userId, run.input.today, openings, run.outcome.log);
}

}  // namespace tesvar
