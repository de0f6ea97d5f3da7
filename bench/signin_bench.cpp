// Signing in to a busy company, offscreen, as the program's window does it: 100 000 items, 10 000 partners and
// 1 000 000 sales with a line each over two years up to today. The company is made once in the temporary
// folder and kept for later runs (its name carries its version); each run opens it, types the manager's name
// and password into the login screen and presses the button.
//
// Figures per run, from the press of the button:
//   usable_ms  — the home tab is shown with its page built and the window answers its next event;
//   frozen_ms  — the longest the window went without answering its events until the home figures arrived
//                (a repeating zero timer on the window's thread measures it);
//   figures_ms — the home dashboard's figures are on the screen.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>

#include "access/screens/login_screen.h"
#include "app/screens/home/sales_dashboard.h"
#include "app/screens/registered_screens.h"
#include "app/screens/root_view.h"
#include "app/screens/shell/home_shell.h"
#include "app/screens/shell/home_shell_page.h"
#include "app/start/session_flow.h"
#include "app/state/app_state.h"
#include "company/opening/company_open.h"
#include "database/gateway/data_gateway.h"
#include "core/testing/temp_folder.h"

namespace tesvar {
namespace {

constexpr const char* kPassword = "Manager#2026";
constexpr int kItems = 100'000;
constexpr int kPartners = 10'000;
constexpr int kDocuments = 1'000'000;

std::string companyPath() {
    const char* base = std::getenv("TMPDIR");
    return std::string(base && *base ? base : "/tmp") + "/tesvar-signin-bench-v1.db";
}

CompanyOpening benchOpening() {
    CompanyOpening o;
    o.readDeviceCode = [] { return std::string("AB12CD34EF567890ABCD"); };
    o.rememberProfile = [](const DatabaseProfile&) {};
    return o;
}

DatabaseProfile benchProfile() { return DatabaseProfile{.path = companyPath(), .title = "شركة كبيرة"}; }

void fill(DataGateway& db) {
    db.transaction([&] {
        db.execute(R"sql(
            WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < ?)
            INSERT INTO items (code, name, barcode1, avg_cost, min_qty)
            SELECT 'I' || x, 'مادة ' || x || ' ' || (x % 97), '628' || printf('%010d', (x * 7919) % 10000000000),
                   (x % 97) * 0.75, x % 7 FROM n)sql",
                   {kItems});
        db.execute(R"sql(
            WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < ?)
            INSERT INTO partners (code, name, kind, mobile)
            SELECT 'C' || x, 'عميل ' || x, 'customer', '05' || printf('%08d', x) FROM n)sql",
                   {kPartners});
        // Newest last, about 1 370 a day over the two years up to today; every tenth on credit.
        db.execute(R"sql(
            WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < ?)
            INSERT INTO invoices (doc_no, kind, doc_date, warehouse_id, partner_id, payment_method, total_before,
                                  net_total, paid_amount, is_posted, status, created_at)
            SELECT 'S' || x, 'sale', date('now', '-' || ((? - x) / 1370) || ' days'), 1,
                   CASE WHEN x % 10 = 0 THEN 1 + x % ? END, CASE WHEN x % 10 = 0 THEN 'credit' ELSE 'cash' END,
                   100 + x % 50, 115 + x % 50, CASE WHEN x % 10 = 0 THEN 0 ELSE 115 + x % 50 END, 1, 'open',
                   date('now', '-' || ((? - x) / 1370) || ' days') || 'T10:00:00' FROM n)sql",
                   {kDocuments, kDocuments, kPartners, kDocuments});
        db.execute(R"sql(
            INSERT INTO invoice_lines (invoice_id, line_no, item_id, qty, price, total)
            SELECT id, 1, 1 + (id * 31) % ?, 1, 100 + id % 50, 100 + id % 50 FROM invoices)sql",
                   {kItems});
    });
    db.execute("ANALYZE");
}

// The company on disk: made and filled once, then only opened.
void ensureCompany() {
    if (std::filesystem::exists(companyPath())) return;
    std::cerr << "making the company of " << kDocuments << " documents at " << companyPath() << " (once)…\n";
    AppState state;
    CompanyValues values;
    values.companyName = "شركة كبيرة";
    values.managerPassword = kPassword;
    openCompanyDatabase(state, benchProfile(), true, values, benchOpening());
    fill(*state.settingsStore().gateway());
    closeCompany(state);
}

bool waitFor(const std::function<bool()>& done) {
    QElapsedTimer limit;
    limit.start();
    while (!done()) {
        if (limit.elapsed() > 120'000) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

HomeDashboard* homeDashboard(RootView& root) {
    auto* page = root.findChild<HomeShellPage*>("homePage");
    if (!page || !page->shell()) return nullptr;
    return page->shell()->findChild<HomeDashboard*>();
}

void BM_SignInToTheHomeTab(benchmark::State& state) {
    ensureCompany();
    std::vector<double> usable, frozen, figures;
    for (auto _ : state) {
        AppState app;
        registerScreens(app);
        RootView root(app, [] {});
        root.enableShellDuties();
        root.resize(1400, 900);
        root.show();
        openCompanyDatabase(app, benchProfile(), false, {}, benchOpening());
        auto* login = root.findChild<LoginScreen*>();
        if (!waitFor([&] { return root.currentWidget() == login; })) {
            state.SkipWithError("no login screen");
            break;
        }
        login->findChild<QLineEdit*>("loginUserName")->setText("admin");
        login->findChild<QLineEdit*>("loginPassword")->setText(kPassword);
        QApplication::processEvents();

        // The window's thread answers this timer whenever it is free; the widest gap between two answers
        // is the longest the window stood frozen.
        QElapsedTimer clock;
        qint64 last = 0, widest = 0;
        QTimer tick;
        tick.setInterval(0);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            widest = std::max(widest, now - last);
            last = now;
            // The offers the shell makes after login (the recovery code) are answered "later" at once.
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->reject();
        });
        clock.start();
        tick.start();
        login->findChild<QPushButton*>("loginButton")->click();
        qint64 shown = -1;
        const bool ready = waitFor([&] {
            if (shown < 0 && root.currentWidget() && root.currentWidget()->objectName() == "homePage" && homeDashboard(root))
                shown = clock.elapsed();
            const HomeDashboard* dashboard = homeDashboard(root);
            return dashboard && !dashboard->loading();
        });
        const qint64 loaded = clock.elapsed();
        tick.stop();
        if (!ready || shown < 0) {
            state.SkipWithError("the home tab did not load");
            break;
        }
        usable.push_back(static_cast<double>(shown));
        frozen.push_back(static_cast<double>(widest));
        figures.push_back(static_cast<double>(loaded));
        closeCompany(app);
    }
    auto median = [](std::vector<double> v) {
        if (v.empty()) return 0.0;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    state.counters["usable_ms"] = median(usable);
    state.counters["frozen_ms"] = median(frozen);
    state.counters["figures_ms"] = median(figures);
    state.SetLabel("goal: never frozen, the home tab usable at once; before: frozen 2 672 ms, usable 321 ms, figures 3 587 ms");
}
BENCHMARK(BM_SignInToTheHomeTab)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
}  // namespace tesvar

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Device preferences of the run stay in a folder of its own.
    tesvar::testing::TempFolder home;
    ::setenv("TESVAR_HOME", home.file("home").c_str(), 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
