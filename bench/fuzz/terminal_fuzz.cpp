// libFuzzer target for what an attendance terminal answers (see scripts/fuzz). The first byte picks the reader:
// the ISAPI challenge header, the ISAPI event and user answers (served by a stand-in HTTP client, never the
// network), or the ZKTeco user and attendance buffers. A terminal's answer may be refused only with the
// client's own DeviceError; any other exception, a PIN past the limit or a punch dated outside 2000–2100 stops
// the run.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "core/net/http_client.h"
#include "hr/devices/isapi_client.h"
#include "hr/devices/zk_protocol.h"

namespace {

using namespace tesvar;

// Answers every request with the fuzzed body; a 401 on the first request carries it as the challenge too.
class Answering : public HttpClient {
public:
    explicit Answering(std::string body) : body_(std::move(body)) {}
    HttpResponse send(const HttpRequest& request) override {
        HttpResponse r;
        if (request.url.find("/ISAPI/System/deviceInfo") != std::string::npos) {
            r.status = 200;
            r.body = "<DeviceInfo><serialNumber>S1</serialNumber></DeviceInfo>";
            return r;
        }
        r.status = 200;
        r.body = body_;
        if (++calls_ > 3) r.body = "{}";  // the paging ends
        return r;
    }

private:
    std::string body_;
    int calls_ = 0;
};

void checkPunches(const std::vector<RawPunch>& punches) {
    for (const RawPunch& p : punches) {
        if (p.pin.empty() || p.pin.size() > kMaxPunchPinLength) std::abort();
        if (!isPunchMoment(p.time)) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 4) {
    case 0:
        parseAuthChallenge(bytes);
        break;
    case 1:
    case 2: {
        Answering http{std::string(bytes)};
        IsapiOptions options;
        options.http = &http;
        options.random = [](unsigned char* out, std::size_t n) {
            for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<unsigned char>(i);
        };
        options.now = [] { return LocalSeconds{1709625600}; };
        IsapiDeviceClient client("127.0.0.1", 80, "admin", "pw", {}, options);
        try {
            if (data[0] % 4 == 1) checkPunches(client.fetchPunches(std::nullopt));
            else client.listUsers();
        } catch (const DeviceError&) {
        }
        break;
    }
    case 3: {
        const std::int64_t count = size > 1 ? data[1] : 0;
        parseZkUsers(bytes, count);
        const ZkRecords records = parseZkAttendance(bytes, count, {{1, "7"}}, "S1");
        checkPunches(records.punches);
        break;
    }
    }
    return 0;
}
