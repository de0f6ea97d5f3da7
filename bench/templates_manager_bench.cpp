// The templates manager: the first load of 50 templates that each name a logo in the media store (the
// starter check, the list and the fetch of every logo into an empty local cache, and the sample sale) on a
// local file (goal under 300 ms) and through the data server on loopback (goal under 1 s); and one keystroke
// in an option box rebuilding the A4 preview of the sample sale (goal under 50 ms).
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <filesystem>
#include <memory>
#include <string>

#include "company/profiles/gateway_for_profile.h"
#include "core/testing/pictures.h"
#include "core/testing/temp_folder.h"
#include "core/testing/test_home.h"
#include "database/gateway/local_database.h"
#include "database/media/media_store.h"
#include "database/schema/schema.h"
#include "dataserver/testing/test_server.h"
#include "printing/layout/document_layout.h"
#include "printing/layout/page_geometry.h"
#include "printing/templates_manager/templates_manager_state.h"

using namespace tesvar;

namespace {

void ensureGui() {
    static int argc = 1;
    static char name[] = "templates_manager_bench";
    static char* argv[] = {name, nullptr};
    // Runs without a display: the offscreen platform unless the caller chose one.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!QGuiApplication::instance()) new QGuiApplication(argc, argv);
}

PermissionCheck allowAll() {
    return [](std::string_view) { return true; };
}

// 50 invoice templates, each with a logo of its own in the media store.
void fillTemplates(DataGateway& db) {
    ensureSchema(db);
    PrintTemplateStore store(&db, allowAll(), [](std::string_view) {});
    store.ensureStarterPrintTemplates();
    MediaStore media(db);
    for (int i = 0; i < 50; ++i) {
        const std::string name = "logo_bench_" + std::to_string(i) + ".png";
        saveMediaBytes(media, name, testing::encodeImage(testing::noiseImage(320, 120, false, 11 + i), "PNG"));
        PrintTemplate t = makePrintTemplate("قالب " + std::to_string(i), "invoice", PaperSize::a4);
        t.setOption("logo_path", name);
        store.savePrintTemplate(t);
    }
}

void firstLoads(benchmark::State& state, DataGateway& db, const testing::TestHome& home) {
    ensureGui();
    for (auto _ : state) {
        state.PauseTiming();
        // Every load starts from an empty local cache, as on a device that opens the company for the first time.
        std::filesystem::remove_all(home.app() / "media");
        resetMediaCacheOnDatabaseChange(nullptr);
        TemplatesManagerEnv env;
        env.gateway = &db;
        env.hasPermission = allowAll();
        TemplatesManagerState manager(env);
        state.ResumeTiming();
        manager.load();
        benchmark::DoNotOptimize(manager.templates().size());
        if (manager.templates().size() != 57) state.SkipWithError("not every template was listed");
    }
}

void BM_FirstLoadLocalFile(benchmark::State& state) {
    testing::TestHome home;
    testing::TempFolder folder;
    LocalDatabase db(folder.file("company.db"));
    db.open();
    fillTemplates(db);
    firstLoads(state, db, home);
}
BENCHMARK(BM_FirstLoadLocalFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FirstLoadThroughDataServer(benchmark::State& state) {
    testing::TestHome home;
    testing::TestDataServer server;
    auto gateway = gatewayForProfile({.mode = DbMode::remote,
                                      .baseUrl = server.url(),
                                      .apiKey = testing::TestDataServer::kKey,
                                      .company = testing::TestDataServer::kCompany});
    gateway->open();
    fillTemplates(*gateway);
    firstLoads(state, *gateway, home);
    gateway->close();
}
BENCHMARK(BM_FirstLoadThroughDataServer)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_KeystrokeRebuildsTheA4Preview(benchmark::State& state) {
    ensureGui();
    const DocumentPrintData sample = samplePrintData(PrintContext{}, "");
    PrintTemplate t = makePrintTemplate("فاتورة A4", "invoice", PaperSize::a4, true);
    const double width = previewWidthPx(t);
    const double height = width * paperHeightMm(t) / paperWidthMm(t) - 2 * previewContentMarginPx(t);
    std::string typed;
    for (auto _ : state) {
        // One more letter in the watermark box: the option is stored and the whole preview laid out again.
        typed += "م";
        if (typed.size() > 60) typed.clear();
        t.setOption("watermark", typed);
        const Element content = layOutDocument(DocumentLayout{sample, t, height});
        benchmark::DoNotOptimize(content.rect.height());
    }
}
BENCHMARK(BM_KeystrokeRebuildsTheA4Preview)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
