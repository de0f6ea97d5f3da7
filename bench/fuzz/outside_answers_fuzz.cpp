// libFuzzer target for the answers of outside services (see scripts/fuzz): the shared bounded JSON reader, the
// tax authority's answer as it is described and stored, and the ministry's report as it is shown. None may
// throw; the stored answer stays within its 4 000 characters.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/format/outside_json.h"
#include "einvoice/generation/zatca_response.h"
#include "tourism/ntmp/ministry_reports.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tesvar;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (const auto value = parseOutsideJson(bytes)) {
        if (outsideJsonTooDeep(bytes)) std::abort();
        (void)value->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    describeZatcaResponse("400", bytes);
    if (storableZatcaResponse(bytes).size() > 4 * 4000) std::abort();
    flattenReportJson(std::string(bytes));
    return 0;
}
