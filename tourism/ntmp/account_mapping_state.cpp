/*
 * Gathers what the ministry mapping screen shows, carries out its actions, and turns the gathered
 * data into visible rows and coloured cells. load() and refreshCoverage() only build and return a
 * struct; apply() moves it into data_, and the const methods read data_ together with the public
 * filter fields. A changed mapping therefore shows up only after a fresh result has been applied.
 * Actions that need a right throw BusinessRuleError before doing any work, while load() just skips
 * its matching step. One client, built on first use, serves loading, refreshing and the chart
 * download, whereas send() sets up a service of its own.
 */
#include "tourism/ntmp/account_mapping_state.h"

#include <algorithm>

#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "database/gateway/data_gateway.h"
#include "tourism/ntmp/ntmp_link_check.h"

namespace tesvar {

namespace {

// Changes only the bytes A to Z, so the UTF-8 bytes of Arabic text pass through untouched and the
// result does not depend on the locale.
std::string lowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Blank text comes back empty, which visibleRows() takes as no search. The early return is needed
// because substr() throws when its start is npos.
std::string trimmedText(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(first, last - first + 1));
}

}  // namespace

AccountMappingState::AccountMappingState(std::shared_ptr<DataGateway> gateway, SettingsMap settings, Permission may,
                                         NtmpClientOptions options)
    : gateway_(std::move(gateway)), settings_(std::move(settings)), may_(std::move(may)), options_(std::move(options)) {
    // Tests the member, because the parameter of nearly the same name has already been moved from.
    if (!gateway_) throw DbException(kNoDatabaseMessage);
    // A missing ntmp.auto counts as on; a stored value other than "1" counts as off.
    const auto hit = settings_.find("ntmp.auto");
    autoUpload = hit == settings_.end() || hit->second == "1";
}

AccountMappingState::~AccountMappingState() = default;

// Later calls return the same client and do not hand settings_ over again.
NtmpClient& AccountMappingState::client() {
    if (!client_) client_ = initNtmpClient(gateway_, settings_, options_);
    return *client_;
}

// The order matters: silent matching runs before the mappings and coverage are read, so the
// numbers it fills in are already part of this result.
MappingScreenData AccountMappingState::load() {
    MappingScreenData d;
    // The left join keeps accounts without journal lines, and COUNT(l.id) gives them 0 where
    // COUNT(*) would give 1.
    const Rows rows = gateway_->query(
        "SELECT a.id, a.code, a.name, a.level, a.is_active, COUNT(l.id) AS uses FROM accounts a "
        "LEFT JOIN journal_lines l ON l.account_id = a.id GROUP BY a.id, a.code, a.name, a.level, a.is_active "
        "ORDER BY a.code");
    for (const Row& r : rows) {
        MappingAccountRow a{r.integer("id"), r.text("code"), r.text("name"), r.integer("level"),
                            r.integer("is_active"), r.integer("uses")};
        // An inactive account that has entries stays in both lists; an inactive one without
        // entries is in neither.
        if (a.uses >= 1) d.usedAccounts.push_back(a);
        if (a.uses >= 1 || a.isActive == 1) d.allAccounts.push_back(a);
    }
    // Busiest accounts first, ties by code: codes 11, 12 and 13 with 5, 9 and 5 uses come out as
    // 12, 11, 13. The full list keeps the code order of the query.
    std::stable_sort(d.usedAccounts.begin(), d.usedAccounts.end(), [](const auto& x, const auto& y) {
        if (x.uses != y.uses) return x.uses > y.uses;
        return x.code < y.code;
    });
    d.chart = listActiveMinistryAccounts(*gateway_);
    if (mayManage() && !d.chart.empty()) {
        try {
            d.autoMatched = MinistryMatcher(gateway_).autoMatchNewAccounts();
        } catch (const std::exception&) {
            d.autoMatched = 0;  // silent matching never stops the screen from opening
        }
    }
    NtmpClient& c = client();
    d.ownMappings = c.loadOwnMappings();
    d.effectiveMappings = c.effectiveAccountNumbers();
    d.coverage = leafCoverage(*gateway_);
    d.facilities = c.listNtmpFacilities();
    d.unmappedToSend = unmappedToSend(c, d.facilities);
    return d;
}

// The screen and its link card count the same accounts: those the upload of the first card's branch would
// hold a day for. Without a card nothing is sent, and every used account without a number counts.
std::optional<std::int64_t> AccountMappingState::unmappedToSend(NtmpClient& client, const Rows& facilities) {
    // No value is different from 0 here: remainingCell() then counts the used accounts itself.
    if (facilities.empty()) return std::nullopt;
    return unmappedUsedAccounts(client, facilities.front().integer("branch_id"));
}

// Reads again only what a changed mapping can alter; the accounts, the chart and the cards stay as
// the last load left them.
MappingRefresh AccountMappingState::refreshCoverage() {
    NtmpClient& c = client();
    MappingRefresh r{c.loadOwnMappings(), c.effectiveAccountNumbers(), leafCoverage(*gateway_), std::nullopt};
    r.unmappedToSend = unmappedToSend(c, c.listNtmpFacilities());
    return r;
}

void AccountMappingState::chooseMapping(std::int64_t accountId, const std::string& number) {
    if (!mayManage()) throw BusinessRuleError("لا صلاحية: " + std::string(kNtmpManage));
    setManualMapping(*gateway_, accountId, number);
}

void AccountMappingState::removeMapping(std::int64_t accountId) {
    if (!mayManage()) throw BusinessRuleError("لا صلاحية: " + std::string(kNtmpManage));
    // Removal takes the same path as a choice, with an empty number.
    setManualMapping(*gateway_, accountId, "");
}

MappingProposal AccountMappingState::matchAll() {
    if (!mayManage()) throw BusinessRuleError("لا صلاحية: " + std::string(kNtmpManage));
    MinistryMatcher matcher(gateway_);
    MappingProposal p = matcher.proposeMappings(true);
    // A proposal carrying a message is returned without being applied. The caller keeps the
    // returned proposal, since undoMatch() needs it.
    if (!p.message) matcher.applyProposal(p);
    return p;
}

void AccountMappingState::undoMatch(const MappingProposal& proposal) {
    if (!mayManage()) throw BusinessRuleError("لا صلاحية: " + std::string(kNtmpManage));
    MinistryMatcher(gateway_).undoProposal(proposal);
}

NtmpCallResult AccountMappingState::downloadChart() {
    if (!mayManage()) throw BusinessRuleError("لا صلاحية: " + std::string(kNtmpManage));
    NtmpClient& c = client();
    const Rows cards = c.listNtmpFacilities();
    // Without a card the lookup runs with branch 0. If no facility is found, the user gets a
    // message in the result, not an exception.
    const std::int64_t branch = cards.empty() ? 0 : cards.front().integer("branch_id");
    const auto facility = c.facilityForBranch(branch);
    if (!facility) {
        NtmpCallResult r;
        r.message = "أدخل بيانات المنشأة أولاً";
        return r;
    }
    return downloadMinistryChart(c, *facility);
}

MappingSendOutcome AccountMappingState::send() {
    if (!maySend()) throw BusinessRuleError("لا صلاحية لرفع القيود لوزارة السياحة");
    MappingSendOutcome out;
    NtmpServiceOptions options;
    options.client = options_;
    NtmpService service(gateway_, settings_, nullptr, options);
    // Matching comes before the readiness check and the upload so that new numbers count in this
    // run; its failure does not stop the sending.
    try {
        MinistryMatcher(gateway_).autoMatchNewAccounts();
    } catch (...) {
        // Unmapped accounts hold their days, which say so.
    }
    const std::vector<NtmpFacility> facilities = service.activeFacilities();
    const NtmpReadiness ready = service.client().checkFacilityReady(facilities.empty() ? 0 : facilities.front().branchId);
    if (!ready.ok) {
        out.refusal = ready.message;
        return out;
    }
    const bool single = service.isSingleFacility();
    std::vector<std::pair<std::int64_t, std::string>> pairs;
    // The waiting days are noted before the run, because their records are read by branch and day
    // once it is over.
    for (const NtmpFacility& f : facilities)
        for (const std::string& day : service.pendingDays(f.branchId, true, 20, single)) pairs.emplace_back(f.branchId, day);
    if (pairs.empty()) {
        out.nothing = service.nothingToSendMessage();
        return out;
    }
    NtmpUploadRequest request;
    request.includeBlocked = true;
    out.result = service.runUpload(request);
    // A day without a record is skipped, so the list can be shorter than the days noted.
    for (const auto& [branch, day] : pairs)
        if (auto row = service.dayRecord(branch, day)) out.days.push_back(std::move(*row));
    return out;
}

void AccountMappingState::saveAutoUpload(SettingsStore& store, bool on) {
    if (!mayManage()) throw BusinessRuleError("لا صلاحية لتغيير «إرسال يومي تلقائي»");
    // Stored first: if saving throws, the settings copy and the switch both keep their old value.
    saveSetting(store, "ntmp.auto", on ? "1" : "0");
    settings_["ntmp.auto"] = on ? "1" : "0";
    autoUpload = on;
}

void AccountMappingState::apply(MappingScreenData d) {
    // Must be read before the move on the next line empties the struct.
    const bool noneUsed = d.usedAccounts.empty();
    data_ = std::move(d);
    // Only ever switches the full list on. With no used account the screen opens on the whole
    // chart, and a reload does not undo the user's own choice of it.
    allChartAccounts = allChartAccounts || noneUsed;
    loading = false;
}

// Replaces four fields and leaves the row lists alone, so filters and account order survive the
// refresh.
void AccountMappingState::apply(MappingRefresh r) {
    data_.ownMappings = std::move(r.ownMappings);
    data_.effectiveMappings = std::move(r.effectiveMappings);
    data_.coverage = r.coverage;
    data_.unmappedToSend = r.unmappedToSend;
}

std::int64_t AccountMappingState::firstFacilityBranch() const {
    return data_.facilities.empty() ? 0 : data_.facilities.front().integer("branch_id");
}

std::optional<Row> AccountMappingState::firstFacility() const {
    if (data_.facilities.empty()) return std::nullopt;
    return data_.facilities.front();
}

std::vector<MappingAccountRow> AccountMappingState::visibleRows() const {
    std::vector<MappingAccountRow> out;
    const std::string needle = trimmedText(search);
    for (const auto& row : allChartAccounts ? data_.allAccounts : data_.usedAccounts) {
        // An inherited number counts as mapped here, so such an account is hidden along with those
        // that have their own.
        if (unmappedOnly && data_.effectiveMappings.count(row.id)) continue;
        // The search is a case-sensitive substring of the code or the name; either one is enough.
        if (!needle.empty() && row.code.find(needle) == std::string::npos && row.name.find(needle) == std::string::npos)
            continue;
        out.push_back(row);
    }
    return out;
}

MappingCell AccountMappingState::numberCell(const MappingAccountRow& row, bool english) const {
    // The own number is looked up first, so the inherited suffix appears only on accounts that
    // have none themselves.
    if (const auto own = data_.ownMappings.find(row.id); own != data_.ownMappings.end())
        return {own->second, MappingTone::green, true};
    if (const auto up = data_.effectiveMappings.find(row.id); up != data_.effectiveMappings.end())
        return {up->second + " " + (english ? translateToEnglish(kInheritedSuffix) : std::string(kInheritedSuffix)),
                MappingTone::grey, false};
    return {"—", MappingTone::red, false};
}

// A dash means the account has no number; a question mark means its number is not in the loaded
// chart. The general name stands in when the Arabic one is empty.
MappingCell AccountMappingState::ministryNameCell(const MappingAccountRow& row) const {
    const auto hit = data_.effectiveMappings.find(row.id);
    if (hit == data_.effectiveMappings.end()) return {"—"};
    for (const Row& c : data_.chart)
        if (c.text("account_number") == hit->second) {
            const std::string ar = c.text("name_ar");
            return {ar.empty() ? c.text("name") : ar};
        }
    return {"؟"};
}

int AccountMappingState::codeIndent(const MappingAccountRow& row) const {
    if (!allChartAccounts) return 0;
    // Twelve per level below the first, held between 0 and 72: level 1 gives 0, level 3 gives 24,
    // and level 7 or deeper gives 72. The list of used accounts is not indented, being sorted by
    // use.
    return static_cast<int>(std::clamp<std::int64_t>(12 * (row.level - 1), 0, 72));
}

MappingCell AccountMappingState::coverageCell() const {
    const Coverage& c = data_.coverage;
    // The test on total keeps an empty chart of accounts grey, as 0 of 0 would otherwise pass for
    // full coverage.
    const bool full = c.total > 0 && c.covered == c.total;
    return {"مطابَق " + std::to_string(c.covered) + " من " + std::to_string(c.total),
            full ? MappingTone::green : MappingTone::grey, true};
}

MappingCell AccountMappingState::remainingCell() const {
    if (data_.usedAccounts.empty()) return {"لا قيود بعد — طابِق الدليل مسبقاً", MappingTone::grey};
    // Prefers the count made for the first card's branch; without one, counts every used account
    // that has neither its own nor an inherited number.
    const auto n = data_.unmappedToSend
                       ? *data_.unmappedToSend
                       : static_cast<std::int64_t>(std::count_if(data_.usedAccounts.begin(), data_.usedAccounts.end(), [&](const auto& r) {
                             return data_.effectiveMappings.count(r.id) == 0;
                         }));
    if (n == 0) return {"كل الحسابات المستعملة مطابَقة", MappingTone::green};
    return {"بقي " + std::to_string(n) + " حساباً بلا مطابقة", MappingTone::red};
}

// The order of the tests picks the text: a missing ministry chart outranks everything, then
// visible rows mean no text. The last text is reached only with no used accounts and the full list
// switched off.
std::optional<std::string> AccountMappingState::emptyText() const {
    if (chartEmpty()) return "نزّل دليل حسابات الوزارة أولاً — وبعده تعمل المطابقة بلا إنترنت";
    if (!visibleRows().empty()) return std::nullopt;
    if (!data_.usedAccounts.empty() || allChartAccounts) return "لا حسابات مطابقة لهذا البحث";
    return "لا قيود بعد — اختر «كل حسابات الدليل» لتطابقه مسبقاً";
}

// Empty text offers the whole chart. Letter case is ignored only in the general name, so "CASH"
// finds "Cash"; the number and the Arabic name are compared as typed.
std::vector<Row> AccountMappingState::pickerItems(const std::string& text) const {
    std::vector<Row> out;
    const std::string lower = lowerAscii(text);
    for (const Row& r : data_.chart) {
        if (text.empty() || r.text("account_number").find(text) != std::string::npos ||
            lowerAscii(r.text("name")).find(lower) != std::string::npos ||
            r.text("name_ar").find(text) != std::string::npos)
            out.push_back(r);
    }
    return out;
}

std::string matchCoverageText(const Coverage& c) {
    return "مطابَق " + std::to_string(c.covered) + " من " + std::to_string(c.total);
}

// With 5 leaves covered before and 8 of 10 after, the text gives 8 of 10 and then 5 in brackets.
std::string matchHeadline(const MappingProposal& p) {
    return matchCoverageText(p.coverageAfter) + " (كان " + std::to_string(p.coverageBefore.covered) + ")";
}

std::string matchSummaryText(const MappingProposal& p) {
    const auto n = p.changes.size();
    // A change with an empty new number means the account now follows its parent. Of 7 changes
    // with 2 empty, the text reports 7, then 5 matched and 2 following.
    const auto k = std::count_if(p.changes.begin(), p.changes.end(), [](const auto& c) { return !c.newNumber.empty(); });
    return "تغيّر " + std::to_string(n) + " حساباً: " + std::to_string(k) + " بمقابلٍ بعينه، و" +
           std::to_string(n - static_cast<std::size_t>(k)) + " صار يتبع أباه. وما اخترته بيدك لم يُمسّ.";
}

}  // namespace tesvar
