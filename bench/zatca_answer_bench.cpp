// Reading the tax authority's answer of a rejected document into the lines the user is shown: an answer of
// 3 000 and of 30 000 messages (×1 and ×10), as JSON and as text the JSON reader refuses (cut short), which
// is searched for its messages instead; and answers of 5 and 8 MiB that start with "{" but are no JSON (the
// client takes answers up to 8 MiB): a code with no message after it, codes each followed by a "message"
// that is no member, and a code whose text is never closed, with no brace anywhere after them.
//
//   tesvar-bench-zatca-answers
#include <benchmark/benchmark.h>

#include <string>

#include "einvoice/generation/zatca_response.h"

namespace {

using namespace tesvar;

// {"validationResults":{"errorMessages":[{"type":"ERROR","code":"BR-KSA-…","category":"KSA","message":"…"},…]}}
std::string answer(int messages, bool cutShort) {
    std::string body = R"({"validationResults":{"status":"ERROR","errorMessages":[)";
    for (int i = 0; i < messages; ++i) {
        if (i) body += ',';
        body += R"({"type":"ERROR","code":"BR-KSA-)" + std::to_string(i) +
                R"(","category":"KSA","message":"السطر )" + std::to_string(i) + R"( غير صالح \"قيمة\" — line invalid"})";
    }
    body += R"(]},"reportingStatus":"NOT_REPORTED"})";
    if (cutShort) body.resize(body.size() - 3);
    return body;
}

void BM_DescribeAnswer(benchmark::State& st) {
    const int messages = static_cast<int>(st.range(0));
    const bool cutShort = st.range(1) != 0;
    const std::string body = answer(messages, cutShort);
    std::size_t length = 0;
    for (auto _ : st) {
        const std::string text = describeZatcaResponse("400", body);
        length = text.size();
        benchmark::DoNotOptimize(text);
    }
    st.counters["answer_MB"] = static_cast<double>(body.size()) / 1e6;
    st.counters["shown_MB"] = static_cast<double>(length) / 1e6;
    st.SetLabel(cutShort ? "searched as text" : "JSON");
}
BENCHMARK(BM_DescribeAnswer)
    ->ArgsProduct({{3000, 30000}, {0, 1}})
    ->ArgNames({"messages", "cut"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(false);

// A code, then `mib` MiB of one kind of filler and no closing brace: plain bytes after the code's text, codes
// each followed by a "message" that is no member, or the code's own text never closed.
std::string noJson(int mib, int shape) {
    std::string body = shape == 2 ? R"({"code":")" : R"({"code":"A",)";
    const std::string filler = shape == 1 ? R"("code":"B","message" x,)" : "x";
    while (body.size() < static_cast<std::size_t>(mib) << 20) body += filler;
    return body;
}

void BM_DescribeNoJson(benchmark::State& st) {
    const std::string body = noJson(static_cast<int>(st.range(0)), static_cast<int>(st.range(1)));
    std::size_t length = 0;
    for (auto _ : st) {
        const std::string text = describeZatcaResponse("400", body);
        length = text.size();
        benchmark::DoNotOptimize(text);
    }
    st.counters["answer_MB"] = static_cast<double>(body.size()) / 1e6;
    st.counters["shown_MB"] = static_cast<double>(length) / 1e6;
    static const char* const kShapes[] = {"one code, no brace", "codes with no message", "a code's text never closed"};
    st.SetLabel(kShapes[st.range(1)]);
}
BENCHMARK(BM_DescribeNoJson)
    ->ArgsProduct({{5, 8}, {0, 1, 2}})
    ->ArgNames({"MiB", "shape"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(1);

}  // namespace

BENCHMARK_MAIN();
