#pragma once
// How far the upload of one branch's ledger to the ministry is ready: eight steps in a fixed order, each
// done, failed or waiting with a short detail, and the hint of the first failed one. The check writes
// nothing but what its reads cause (an unbound card is bound to this device, a token fills the client's
// cache); the network and the token are asked only when the check probes.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tesvar {

class NtmpClient;

enum class NtmpStage { module, facility, network, token, chart, mapping, test, sending };
enum class NtmpStageState { waiting, done, failed };

struct NtmpStep {
    std::string detail;
    NtmpStage stage = NtmpStage::module;
    NtmpStageState state = NtmpStageState::waiting;
    bool operator==(const NtmpStep&) const = default;
};

inline constexpr NtmpStage kNtmpStages[] = {NtmpStage::module, NtmpStage::facility, NtmpStage::network, NtmpStage::token,
                                            NtmpStage::chart,  NtmpStage::mapping,  NtmpStage::test,    NtmpStage::sending};

// The tile label of a stage ("التفعيل", …), Arabic.
std::string ntmpStageLabel(NtmpStage stage);
// The hint shown under the tiles when stage is the first failed one.
std::string ntmpStageHint(NtmpStage stage);

inline constexpr const char* kNtmpModuleOffDetail = "وحدة الرصد السياحي متوقفة";

// The eight steps in stage order. DbException of a read reaches the caller; errors of the token request
// become the token step's detail.
std::vector<NtmpStep> linkCheck(NtmpClient& client, std::int64_t branchId, bool moduleOn, bool probe);

// Accounts without a ministry account number among those used on days the upload would send: lines dated
// on or after ntmp.start_date, of the facility's branch unless the company uploads as a single facility,
// closing journals left out.
std::int64_t unmappedUsedAccounts(NtmpClient& client, std::int64_t branchId);

// Exactly one active card and fewer than two active branches: every line of the company is the facility's.
bool isSingleFacility(NtmpClient& client);

// The detail as a tile shows it: its first 30 characters and "…" when longer.
std::string ntmpTileDetail(const std::string& detail);

// The first failed step, if any.
std::optional<NtmpStage> firstFailedStage(const std::vector<NtmpStep>& steps);

}  // namespace tesvar
