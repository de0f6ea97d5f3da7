// The document blocks as the program ships them:
// - a full A4 invoice of 200 lines with every block shown (logo monogram, strip meta with both party boxes,
//   every column, totals with the QR code beside them, words, notes, warranty, terms, bank, signatures,
//   footer): layouts per second (goal: at least 10);
// - a 200-line 80 mm stacked receipt with its QR code: layouts per second (goal: at least 20).

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <memory>
#include <string>

#include "printing/data/document_print_data.h"
#include "printing/layout/document_layout.h"

namespace {

using namespace tesvar;

// argc and argv must stay valid as long as the application object, which is why they are static.
// The object is created once and never deleted, so both benchmarks in this program share it.
void ensureGui() {
    static int argc = 1;
    static char name[] = "print_blocks_bench";
    static char* argv[] = {name, nullptr};
    // Runs without a display: the offscreen platform unless the caller chose one.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!QGuiApplication::instance()) new QGuiApplication(argc, argv);
}

const char* kNames[] = {"زيت زيتون بكر ممتاز عبوة زجاجية لتر واحد صناعة محلية", "أرز بسمتي طويل الحبة كيس خمسة كيلوغرامات",
                        "حليب طازج كامل الدسم", "منظف أرضيات برائحة الليمون عبوة كبيرة اقتصادية مع غطاء أمان للأطفال",
                        "سكر أبيض ناعم"};

// Everything is set by hand in memory, so no database work is involved. Prices run from 3.25 to
// 301.75 and quantities cycle through 1 to 7.
DocumentPrintData bigSale() {
    DocumentPrintData data;
    auto settings = std::make_shared<LedgerSettings>();
    (*settings)["company.name"] = "مؤسسة تسفار للتجارة";
    (*settings)["company.currency"] = "SAR";
    (*settings)["zatca.tax_number"] = "310000000000003";
    (*settings)["zatca.reg_number"] = "1010101010";
    (*settings)["zatca.street"] = "طريق الملك عبدالعزيز";
    (*settings)["zatca.city"] = "الرياض";
    (*settings)["print.terms"] = "البضاعة المباعة لا ترد ولا تستبدل بعد سبعة أيام من تاريخ الفاتورة.";
    (*settings)["print.footer"] = "شكراً لتسوقكم معنا";
    data.settings = settings;
    // An alias, so the assignments below land in data.document itself.
    TradeDocument& d = data.document;
    d.kind = "sale";
    d.doc_no = "1001";
    d.doc_date = "2026-12-16";
    d.created_at = "2026-12-16T10:42:00";
    d.partner_id = 7;
    d.discount_value = 25;
    d.notes = "يسلم في المستودع الرئيسي صباحاً";
    for (int i = 0; i < 200; ++i) {
        DocumentLine l;
        l.item_id = i + 1;
        l.item_code = std::to_string(10000 + i);
        l.item_name = kNames[i % 5];
        l.qty = 1 + i % 7;
        l.unit_name = "حبة";
        l.price = 3.25 + i * 1.5;
        l.discount_value = i % 3 == 0 ? 1 : 0;
        l.tax_rate = 15;
        l.serial = i % 10 == 0 ? "SN" + std::to_string(i) : "";
        l.note = i % 4 == 0 ? std::optional<std::string>("ملاحظة على السطر") : std::nullopt;
        d.lines.push_back(l);
        // Descriptions are keyed by item id, the same i + 1 as l.item_id above, and not by line
        // index.
        data.itemDescriptions[i + 1] = "وصف مختصر للصنف";
    }
    d.paid_amount = 100;
    // The two payments add up to paid_amount, 60 + 40 = 100; change them together, so that the
    // payments and the paid figure agree.
    d.payments = {{"cash", 60, std::nullopt, std::nullopt}, {"card", 40, std::string("REF1"), std::nullopt}};
    data.party = {{"name", "عميل منشأة"}, {"tax_number", "300000000000003"}, {"is_taxable", "1"}, {"mobile", "0500000000"},
                  {"street", "شارع الملك فهد"}, {"city", "الرياض"}};
    data.warehouseName = "المستودع الرئيسي";
    data.userName = "المستخدم";
    data.warrantyTerms = {"الضمان سنة على عيوب الصناعة"};
    return data;
}

// Document and template are built once, before the loop, and stay constant, so their cost is not
// in the timing.
void BM_FullA4Invoice200Lines(benchmark::State& state) {
    ensureGui();
    const DocumentPrintData data = bigSale();
    const PrintTemplate t = makePrintTemplate(
        "a4", "invoice", PaperSize::a4, false,
        {{"show_qr", true},         {"show_amount_words", true}, {"show_warranty", true},    {"show_bank", true},
         {"bank_text", "SA0000"},   {"show_signature", true},    {"show_item_description", true}, {"show_line_notes", true},
         {"show_net_col", true},    {"show_tax_rate", true},     {"show_tax_col", true},     {"show_price_incl", true},
         {"show_discount", true},   {"show_line_total", true},   {"show_payments", true},    {"show_paid", true},
         {"show_balance", true},    {"show_payment_method", true}, {"show_sale_type", true}, {"show_salesman", true},
         {"zebra_rows", true},      {"show_logo", true}});
    for (auto _ : state) benchmark::DoNotOptimize(layOutDocument(DocumentLayout{data, t, 1100.0}));
    // One item is one whole layout, so the reported items per second are invoices per second, not
    // lines per second.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FullA4Invoice200Lines)->Unit(benchmark::kMillisecond);

// Uses the same 200-line sale as the A4 case, but names just three options and leaves out the last
// DocumentLayout argument, so defaults cover the rest.
void BM_Receipt80mmStacked200Lines(benchmark::State& state) {
    ensureGui();
    const DocumentPrintData data = bigSale();
    const PrintTemplate t = makePrintTemplate("80", "invoice", PaperSize::thermal80, false,
                                              {{"show_qr", true}, {"show_tax_col", true}, {"show_discount", true}});
    for (auto _ : state) benchmark::DoNotOptimize(layOutDocument(DocumentLayout{data, t}));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Receipt80mmStacked200Lines)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
