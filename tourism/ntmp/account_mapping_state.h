#pragma once
// The state of the ministry mapping screen, without any window: the own accounts (used and all), the active
// ministry chart, the stored and effective mappings, the leaf coverage and the facility cards, with the rules
// that turn them into visible rows and cell texts. Loads and actions run on a worker and return values; the
// view applies them on the UI thread while it is still shown.
//
// Only a user with ntmp.manage downloads the chart, chooses, removes and matches, and switches the daily
// automatic upload; each action tests the right again itself.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "access/settings/settings_store.h"
#include "database/gateway/sql_value.h"
#include "tourism/ntmp/ministry_chart.h"
#include "tourism/ntmp/ministry_matcher.h"
#include "tourism/ntmp/ntmp_client.h"
#include "tourism/ntmp/ntmp_service.h"

namespace tesvar {

class DataGateway;

struct MappingAccountRow {
    std::int64_t id = 0;
    std::string code;
    std::string name;
    std::int64_t level = 1;
    std::int64_t isActive = 1;
    std::int64_t uses = 0;
};

struct MappingScreenData {
    std::vector<MappingAccountRow> usedAccounts;
    std::vector<MappingAccountRow> allAccounts;
    Rows chart;
    Rows facilities;
    std::map<std::int64_t, std::string> ownMappings;
    std::map<std::int64_t, std::string> effectiveMappings;
    Coverage coverage;
    int autoMatched = 0;  // accounts silent matching filled in during this load
    // With a facility card: the used accounts without a number among the days the upload would send for the
    // first card's branch, the count the link card shows too.
    std::optional<std::int64_t> unmappedToSend;
};

struct MappingRefresh {
    std::map<std::int64_t, std::string> ownMappings;
    std::map<std::int64_t, std::string> effectiveMappings;
    Coverage coverage;
    std::optional<std::int64_t> unmappedToSend;
};

// What «إرسال» came to: a readiness refusal (an error toast), nothing to send (a plain toast), or a run with
// the rows, read after it, of the days that waited before it.
struct MappingSendOutcome {
    std::optional<std::string> refusal;
    std::optional<std::string> nothing;
    std::optional<NtmpRunResult> result;
    Rows days;
};

enum class MappingTone { plain, green, grey, red };

struct MappingCell {
    std::string text;
    MappingTone tone = MappingTone::plain;
    bool bold = false;
};

inline constexpr const char* kNtmpManage = "ntmp.manage";
inline constexpr const char* kNtmpSend = "ntmp.send";
inline constexpr const char* kChartFirst = "نزّل دليل الوزارة أولاً";
inline constexpr const char* kInheritedSuffix = "(من الأب)";

class AccountMappingState {
public:
    using Permission = std::function<bool(std::string_view)>;
    // DbException "لا يوجد اتصال بقاعدة البيانات" without a gateway.
    AccountMappingState(std::shared_ptr<DataGateway> gateway, SettingsMap settings, Permission may,
                        NtmpClientOptions options = {});
    ~AccountMappingState();

    bool mayManage() const { return may_ && may_(kNtmpManage); }
    bool maySend() const { return may_ && may_(kNtmpSend); }

    // ---- On a worker ----
    MappingScreenData load();
    MappingRefresh refreshCoverage();
    void chooseMapping(std::int64_t accountId, const std::string& number);
    void removeMapping(std::int64_t accountId);
    // The full match, applied at once; a proposal with a message wrote nothing.
    MappingProposal matchAll();
    void undoMatch(const MappingProposal& proposal);
    // The chart download for the branch of the first facility card.
    NtmpCallResult downloadChart();
    // «إرسال»: silent matching, readiness of the first card, the waiting days, then one run with held days
    // included. BusinessRuleError without ntmp.send.
    MappingSendOutcome send();
    // Saves ntmp.auto as "1" or "0"; BusinessRuleError without ntmp.manage.
    void saveAutoUpload(SettingsStore& store, bool on);

    // ---- On the UI thread ----
    void apply(MappingScreenData data);
    void apply(MappingRefresh refresh);

    bool loading = true;
    bool busy = false;
    bool unmappedOnly = true;
    bool allChartAccounts = false;
    std::string search;
    bool autoUpload = true;  // the setting ntmp.auto as last read or saved

    const MappingScreenData& data() const { return data_; }
    bool chartEmpty() const { return data_.chart.empty(); }
    std::int64_t firstFacilityBranch() const;
    std::optional<Row> firstFacility() const;

    std::vector<MappingAccountRow> visibleRows() const;
    MappingCell numberCell(const MappingAccountRow& row, bool english = false) const;
    MappingCell ministryNameCell(const MappingAccountRow& row) const;
    bool hasOwnNumber(const MappingAccountRow& row) const { return data_.ownMappings.count(row.id) != 0; }
    int codeIndent(const MappingAccountRow& row) const;
    // "مطابَق X من Y", green only when every leaf is covered.
    MappingCell coverageCell() const;
    MappingCell remainingCell() const;
    // The empty-content text, or none when rows are shown.
    std::optional<std::string> emptyText() const;
    // The chart rows the picker offers for a search text, in chart order.
    std::vector<Row> pickerItems(const std::string& text) const;

    SettingsMap& settings() { return settings_; }
    std::shared_ptr<DataGateway> gateway() const { return gateway_; }
    const NtmpClientOptions& clientOptions() const { return options_; }
    NtmpClient& client();

private:
    std::optional<std::int64_t> unmappedToSend(NtmpClient& client, const Rows& facilities);

    std::shared_ptr<DataGateway> gateway_;
    SettingsMap settings_;
    Permission may_;
    NtmpClientOptions options_;
    std::unique_ptr<NtmpClient> client_;
    MappingScreenData data_;
};

// "لا تغيير — مطابَق X من Y" and the like: the match's closing texts.
std::string matchCoverageText(const Coverage& c);
// "تغيّر n حساباً: k بمقابلٍ بعينه، و(n−k) صار يتبع أباه. وما اخترته بيدك لم يُمسّ."
std::string matchSummaryText(const MappingProposal& p);
std::string matchHeadline(const MappingProposal& p);

}  // namespace tesvar
