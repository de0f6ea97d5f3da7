// One SMS through the gateway client to the fake provider over verified TLS on 127.0.0.1, with its two
// journal writes on a real company file: goal under 20 ms a message, averaged over 200.
#include <benchmark/benchmark.h>

#include "accounting/tests/company_fixture.h"
#include "company/messaging/sms_gateway.h"
#include "company/messaging/testing/sms_fake_gateway.h"
#include "core/testing/temp_folder.h"

namespace {

void BM_SendSmsOverTls(benchmark::State& state) {
    tesvar::testing::TempFolder folder;
    tesvar::testing::CompanyFile file;
    tesvar::testing::FakeSmsGateway fake(folder.path());
    tesvar::SmsSender sender;
    sender.gateway = std::shared_ptr<tesvar::DataGateway>(std::shared_ptr<void>(), &file.db());
    sender.transport.caFile = fake.caFile();
    sender.providerKey = [] { return std::string("bench-key"); };
    tesvar::SmsSettings settings;
    settings.values = {{"sms.url", fake.url("/api/send")},
                       {"sms.body", R"({"to":"{to}","text":"{msg}"})"},
                       {"sms.auth_header", "Authorization: Bearer {key}"},
                       {"sms.success", "OK"}};
    std::int64_t sent = 0;
    for (auto _ : state) {
        sent += tesvar::sendSms(sender, "00999500000001", "تذكير بموعدك غداً الساعة 09:20", "reminder",
                                {.settings = settings, .refId = 1, .userId = 1})
                    ? 1
                    : 0;
    }
    state.counters["sent"] = static_cast<double>(sent);
}
BENCHMARK(BM_SendSmsOverTls)->Iterations(200)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
