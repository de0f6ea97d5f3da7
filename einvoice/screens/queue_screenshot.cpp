// Renders the e-invoice queue screen to PNG files in Arabic and English: invoices waiting with the gateway
// reachable, the same offline, a rejected invoice in the list with a send log, and outside phase 2:
//   QT_QPA_PLATFORM=offscreen build/einvoice/tesvar-einvoice-queue-screenshot <folder>
// The company is a temporary file with a test certificate; the gateway is the tests' fake on 127.0.0.1.
#include <QApplication>
#include <QDir>

#include <iostream>

#include "core/dates/dates.h"
#include "core/text/translation.h"
#include "core/net/http_client.h"
#include "einvoice/generation/tests/fake_gateway.h"
#include "einvoice/generation/tests/generation_fixture.h"
#include "einvoice/screens/queue_answer_dialog.h"
#include "einvoice/screens/queue_screen.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/state/action_runner_core.h"
#include "core/log/program_log.h"

using namespace tesvar;
using namespace tesvar::testing;

namespace {

void settle() {
    for (int i = 0; i < 50; ++i) {
        WorkerPool::shared().waitIdle();
        QCoreApplication::processEvents();
    }
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(out);
    QFont font("Noto Sans Arabic");
    font.setPointSizeF(10);
    QApplication::setFont(font);
    applyTheme(false);

    CompanyFile file;
    MemorySecretStore store;
    ZatcaChainLocks locks;
    const TestCertificate certificate = issueCertificate();
    FakeGateway gateway(certificate.pem, "production-secret");
    CurlHttpClient http;
    writeCredentialRow(*file.db(), store, linkedRow(certificate), true);
    bool reachable = true;
    SettingsMap settings = phaseTwoSettings();
    ZatcaQueue::Options options;
    options.service = {.secretStore = &store, .chainLocks = &locks, .http = &http, .baseUrl = gateway.baseUrl()};
    options.log = [](const std::string&) {};
    options.resolver = [&reachable](const std::string&, std::chrono::milliseconds) { return reachable; };

    // Today's sales: two prepared and waiting, one refused by the authority, one without a document.
    const std::string today = todayIsoDate();
    auto sale = [&](const char* buyer) {
        const std::int64_t id = file.addSale(3);
        file.db()->execute("UPDATE invoices SET doc_date = ?, buyer_name = ? WHERE id = ?", {today, buyer, id});
        return id;
    };
    ZatcaQueue queue(file.db(), settings, options);
    queue.prepareZatcaDocument(sale("مؤسسة الريادة"));
    queue.prepareZatcaDocument(sale("محمد العتيبي"));
    const std::int64_t refused = sale("شركة الأفق");
    queue.prepareZatcaDocument(refused);
    gateway.script({{400, R"({"validationResults":{"errorMessages":[{"code":"BR-KSA-F-06","message":"VAT number invalid"}]}})"}});
    queue.resendEInvoice(refused, [](std::string_view) { return true; });
    sale("");
    // One refused line rate, for the answer dialog.
    file.db()->execute("UPDATE invoice_lines SET tax_rate = 12 WHERE invoice_id = ? AND line_no = 2", {refused});

    for (const char* language : {"ar", "en"}) {
        setUiLanguage(language);
        QApplication::setLayoutDirection(std::string(language) == "en" ? Qt::LeftToRight : Qt::RightToLeft);
        for (const char* shot : {"waiting", "offline", "rejected", "phase1"}) {
            reachable = std::string(shot) != "offline";
            SettingsMap shown = settings;
            if (std::string(shot) == "phase1") shown["zatca.phase"] = "phase1";
            EinvoiceQueueScreen screen(file.db(), shown, options, [](std::string_view) { return true; });
            screen.resize(1100, 620);
            screen.show();
            settle();
            if (std::string(shot) == "rejected") {
                // Send the refused one again: the authority refuses it once more and the log says why.
                gateway.script({{400, R"({"validationResults":{"errorMessages":[{"code":"BR-KSA-F-06","message":"VAT number invalid"}]}})"}});
                screen.state().selection = {refused};
                screen.sendSelectedEinvoices();
                settle();
            }
            const QString path = out + QStringLiteral("/einvoice-queue-%1-%2.png").arg(shot, language);
            if (!screen.grab().save(path)) logWarning("could not write " + path.toStdString());
            else std::cout << path.toStdString() << "\n";
        }
        EInvoiceAnswerDialog dialog(loadEInvoiceAnswer(*file.db(), refused, true));
        dialog.show();
        settle();
        const QString path = out + QStringLiteral("/einvoice-queue-answer-%1.png").arg(language);
        if (!dialog.grab().save(path)) logWarning("could not write " + path.toStdString());
        else std::cout << path.toStdString() << "\n";
    }
    return 0;
}
