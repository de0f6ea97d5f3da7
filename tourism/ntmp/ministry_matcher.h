#pragma once
// Maps the company's own chart of accounts onto the ministry's chart, offline: every own account gets the
// ministry number its name, category, nature and place in the tree point to, with the reason for the choice.
//
// The text rules, the chart index, the profiles, the scores and the run are pure functions over plain
// records; MinistryMatcher reads the three tables once per run and writes a proposal in one batch. A mapping
// chosen by hand is never changed while it still fits its account; an account without a number of its own
// reports under its nearest mapped ancestor.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tesvar {

class DataGateway;

using TokenSet = std::set<std::string>;

// ---- Text rules ----

std::string normalizeAccountText(std::string_view text);
std::string stemWord(std::string_view word);
TokenSet tokenizeAccountName(std::string_view text);
// Key (normalised and stemmed word) → concept, built once per process.
const std::unordered_map<std::string, std::string>& accountKeywordMap();
// The words of each concept as listed, concepts in their order.
const std::vector<std::pair<std::string, std::vector<std::string>>>& accountKeywordTable();
bool isSignificantToken(const std::string& token);

std::string ministryGroupOf(std::string_view number);
int leadingDigit(std::string_view number);
bool isOperatingGroup(std::string_view group);

// ---- Chart index ----

struct MinistryChartRow {
    std::string accountNumber;
    std::string name;
    std::string nameAr;
    std::string normalBalance;
    std::string isActive = "1";  // as text
};

struct ChartEntry {
    std::string number;
    std::string normalBalance;  // upper case
    TokenSet tokens;
    std::string displayName;
    // Prepared once for the scorer.
    std::string group;
    int digit = 0;
    double sumWithOther = 0;     // weight of the significant tokens
    double sumWithoutOther = 0;  // the same without OTHER
};

class MinistryChartIndex {
public:
    std::vector<ChartEntry> entries;  // in the order of the rows read
    std::unordered_map<std::string, int> documentFrequency;
    int n() const { return static_cast<int>(entries.size()); }
    bool empty() const { return entries.empty(); }
    const ChartEntry* find(const std::string& number) const;
    double weight(const std::string& token) const;
    void finish();  // positions and prepared sums, after the entries are in

private:
    std::unordered_map<std::string, std::size_t> position_;
};

MinistryChartIndex buildChartIndex(const std::vector<MinistryChartRow>& rows);

double tokenWeight(const MinistryChartIndex& index, const std::string& token);
double nameSimilarity(const MinistryChartIndex& index, const TokenSet& a, const TokenSet& b);
double knownShare(const MinistryChartIndex& index, const TokenSet& a);

// ---- Own accounts ----

struct OwnAccount {
    std::int64_t id = 0;
    std::string code;
    std::string name;
    std::int64_t parentId = 0;
    std::string category;
    std::string nature;
    std::int64_t isActive = 1;
};

std::string departmentOf(const TokenSet& tokens);
std::set<int> allowedLeadingDigits(const std::string& category, const TokenSet& ownTokens);

struct AccountProfile {
    std::string category;
    std::set<int> allowedDigits;
    TokenSet contextTokens;
    std::string department;
    std::string nature;
    TokenSet ownTokens;
};

// ancestorTokens: the own tokens of the account's ancestors, nearest first. None when the category allows
// no digit.
std::optional<AccountProfile> profileAccount(const OwnAccount& account, const TokenSet& ownTokens,
                                             const std::vector<const TokenSet*>& ancestorTokens);

bool isAdmissible(const MinistryChartIndex& index, const std::string& number, const AccountProfile& profile);
double scoreCandidate(const MinistryChartIndex& index, const std::string& number, const AccountProfile& profile,
                      bool preferCatchAll = false);
int tiePriority(const MinistryChartIndex& index, const std::string& number, double score,
                const AccountProfile& profile, bool preferCatchAll);
double ownOverlap(const MinistryChartIndex& index, const std::string& number, const AccountProfile& profile);

struct Candidate {
    std::string displayName;
    std::string number;
    double score = 0;
};

std::optional<Candidate> bestCandidate(const MinistryChartIndex& index, const AccountProfile& profile,
                                       bool preferCatchAll);
bool mayOverrideInherited(const MinistryChartIndex& index, const AccountProfile& profile, const Candidate& best,
                          const std::string& inherited);

// ---- The run ----

struct StoredMapping {
    std::string number;
    bool manual = false;
};

struct MappingChange {
    std::int64_t accountId = 0;
    std::string newNumber;  // "" = follows its ancestor
    std::string newName;
    std::string oldNumber;
    bool oldManual = false;
    std::string code;
    std::string name;
    std::string reason;
    double score = 0;
};

struct Coverage {
    int covered = 0;
    int total = 0;
    bool operator==(const Coverage&) const = default;
};

struct MappingProposal {
    std::vector<MappingChange> changes;
    Coverage coverageBefore;
    Coverage coverageAfter;
    std::optional<std::string> message;
};

struct MappingWrite {
    std::int64_t accountId = 0;
    bool manual = false;
    std::string number;
};

inline constexpr const char* kChartMissingForMatch = "نزّل دليل الوزارة أولاً — وبعده تعمل المطابقة بلا إنترنت";
inline constexpr double kConfidentScore = 0.55;

bool isMappable(const OwnAccount& account);
// Leaves that are mappable, and of them those whose own number or an ancestor's is in the index.
Coverage mappedCoverage(const MinistryChartIndex& index, const std::vector<OwnAccount>& accounts,
                        const std::map<std::int64_t, std::string>& mapping);

MappingProposal proposeMappingsOver(const MinistryChartIndex& index, const std::vector<OwnAccount>& accounts,
                                    const std::map<std::int64_t, StoredMapping>& stored, bool recomputeAuto);

// ---- Over the database ----

std::vector<MinistryChartRow> readMinistryChartRows(DataGateway& gateway);
std::vector<OwnAccount> readOwnAccounts(DataGateway& gateway);
std::map<std::int64_t, StoredMapping> readStoredMappings(DataGateway& gateway);

class MinistryMatcher {
public:
    explicit MinistryMatcher(std::shared_ptr<DataGateway> gateway);

    MappingProposal proposeMappings(bool recomputeAuto = true);
    void applyProposal(const MappingProposal& proposal);
    void undoProposal(const MappingProposal& proposal);
    void applyMappingWrites(const std::vector<MappingWrite>& writes);
    // Fills in accounts added since the last run; never touches a stored mapping that still fits.
    int autoMatchNewAccounts();

private:
    std::shared_ptr<DataGateway> gateway_;
};

// One hand-chosen mapping: a trimmed non-empty number is stored as manual, an empty one removes the row.
void setManualMapping(DataGateway& gateway, std::int64_t accountId, const std::string& number);

// The coverage the mapping screen and the match dialog both show: the stored mapping against the index.
Coverage leafCoverage(DataGateway& gateway);

}  // namespace tesvar
