// Outside files whose reading once grew with the square of their size, each at ×1 and ×10:
// - a workbook of one long cell (3 MB and 30 MB of text), read to its refusal as a cell over the limit;
// - a workbook of one shared string of 100 000 and 1 000 000 runs (both under the string's 16 MB bound, so
//   each is parsed whole before the cell that shows it is refused as too long);
// - a cleared invoice of 10 000 and 100 000 AdditionalDocumentReference elements, the QR's after them all.
// Linear means the ×10 case takes at most about twelve times the ×1 case.
//
//   tesvar-bench-import-bounds
#include <benchmark/benchmark.h>

#include <string>

#include "core/files/xlsx_reader.h"
#include "core/testing/workbook_files.h"
#include "einvoice/generation/zatca_response.h"

namespace {

using namespace tesvar;
using testing::ZipPart;

std::string workbookWith(const std::string& sheetRows, const std::string& sharedStrings = {}) {
    std::vector<ZipPart> parts = testing::workbookParts({{"S", {{"x"}}}});
    for (ZipPart& part : parts) {
        if (part.name == "xl/worksheets/sheet1.xml" && !sheetRows.empty())
            part.content = "<?xml version=\"1.0\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                           "<sheetData>" + sheetRows + "</sheetData></worksheet>";
        if (part.name == "xl/sharedStrings.xml" && !sharedStrings.empty()) part.content = sharedStrings;
    }
    return testing::zipPackage(parts);
}

void readRefused(benchmark::State& state, const std::string& bytes) {
    for (auto _ : state) {
        try {
            benchmark::DoNotOptimize(spreadsheetRowsOfWorkbook(bytes));
            state.SkipWithError("read");
        } catch (const SpreadsheetError&) {
        }
    }
    state.counters["file_bytes"] = double(bytes.size());
}

void BM_WorkbookOneLongCell(benchmark::State& state) {
    const std::size_t megabytes = static_cast<std::size_t>(state.range(0));
    readRefused(state, workbookWith("<row><c t=\"inlineStr\"><is><t>" + std::string(megabytes << 20, 'x') + "</t></is></c></row>"));
}
BENCHMARK(BM_WorkbookOneLongCell)->Arg(3)->Arg(30)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_WorkbookSharedStringRuns(benchmark::State& state) {
    std::string runs;
    for (std::int64_t i = 0; i < state.range(0); ++i) runs += "<r><t>x</t></r>";
    readRefused(state, workbookWith({}, "<?xml version=\"1.0\"?><sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><si>" +
                                            runs + "</si></sst>"));
}
BENCHMARK(BM_WorkbookSharedStringRuns)->Arg(100000)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_ClearedQrAfterManyReferences(benchmark::State& state) {
    std::string xml =
        R"(<Invoice xmlns="urn:oasis:names:specification:ubl:schema:xsd:Invoice-2" )"
        R"(xmlns:cac="urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2" )"
        R"(xmlns:cbc="urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2">)";
    for (std::int64_t i = 0; i < state.range(0); ++i)
        xml += "<cac:AdditionalDocumentReference><cbc:ID>ICV</cbc:ID><cbc:UUID>7</cbc:UUID></cac:AdditionalDocumentReference>";
    xml += "<cac:AdditionalDocumentReference><cbc:ID>QR</cbc:ID><cac:Attachment><cbc:EmbeddedDocumentBinaryObject>AQID"
           "</cbc:EmbeddedDocumentBinaryObject></cac:Attachment></cac:AdditionalDocumentReference></Invoice>";
    for (auto _ : state) {
        const std::string qr = clearedQrText(xml);
        if (qr != "AQID") state.SkipWithError("no QR");
        benchmark::DoNotOptimize(qr);
    }
    state.counters["xml_bytes"] = double(xml.size());
}
BENCHMARK(BM_ClearedQrAfterManyReferences)->Arg(10000)->Arg(30000)->Arg(100000)->Arg(300000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
