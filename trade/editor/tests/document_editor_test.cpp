// The document editor's state on a real company file: opening and defaults, the read-only rule and the
// action bar, entering lines by scanner and scale label, the header handlers, the save with its refusals,
// questions, distribution and follow-ups, imports and returns.
#include <gtest/gtest.h>

#include "accounting/posting/document_figures.h"

#include <chrono>
#include <cmath>
#include <functional>
#include <tuple>

#include "accounting/ledger/account_service.h"
#include "accounting/posting/exact_document_figures.h"
#include "core/dates/dates.h"
#include "core/format/numbers.h"
#include "database/testing/forwarding_gateway.h"
#include "trade/documents/return_source.h"
#include "trade/editor/editor_kinds.h"
#include "trade/editor/editor_lookups.h"
#include "trade/editor/return_pick_state.h"
#include "trade/editor/tests/editor_fixture.h"

namespace tesvar::testing {
namespace {

// Runs the document editor without a screen: a test builds a book with items, partners and
// settings, opens an editor by kind or by stored id, calls the handlers a form would call, then
// compares the editor's state, the recording host and rows read back by SQL. The host outlives the
// editors of a book, so toasts, questions and scripted answers carry over between steps; tests set
// or clear them just before the step they judge. Background documents are saved through the
// service, bypassing the editor, or inserted as plain rows. A successful save resets the form, so
// whatever was shown has to be read before saving. The last groups exercise the return picker, the
// payment form and the lookups directly.
std::int64_t invoices(EditorBook& book) { return book.count("SELECT COUNT(*) FROM invoices"); }

// The editors share one book and nothing is saved between them, which is why number 1 is still the
// preview for the sixth kind as for the first.
TEST(DocumentEditorOpening, NewDocumentsTakeTheirKindsDefaults) {
    EditorBook book;
    struct Case {
        const char* kind;
        const char* method;
        // Expected receiving warehouse. The transfer is the one row with a value: it sends from
        // warehouse 1, so its default receiver is 2.
        std::optional<std::int64_t> to;
    };
    for (const Case& c : std::vector<Case>{{"sale", "cash", std::nullopt},
                                          {"purchase", "cash", std::nullopt},
                                          {"purchase_return", "credit", std::nullopt},
                                          {"purchase_order", "credit", std::nullopt},
                                          {"transfer", "credit", 2},
                                          {"stock_in", "credit", std::nullopt}}) {
        auto e = book.editor(c.kind);
        EXPECT_TRUE(e->loaded());
        EXPECT_EQ(e->document().payment_method, c.method) << c.kind;
        EXPECT_EQ(e->document().warehouse_id, 1) << c.kind;
        EXPECT_EQ(e->document().warehouse_to_id, c.to) << c.kind;
        // Compared as text: the untouched rate box reads "1.0", not "1", so a change in how the
        // default is formatted shows up here.
        EXPECT_EQ(e->exchangeRateText(), "1.0");
        // Filling in defaults must not count as an edit, otherwise an untouched form would be
        // reported as changed.
        EXPECT_FALSE(e->hasUnsavedChanges());
        EXPECT_EQ(e->documentNumberText(), "1") << c.kind;  // the preview of the first number
    }
    // With a single warehouse a transfer has no receiver.
    book.db().execute("UPDATE warehouses SET is_active = 0 WHERE id > 1");
    // Warehouse 1 is the sender and the one left active, so no candidate remains for the default
    // of 2. A new editor is opened after the update, so the warehouses are looked at afresh.
    EXPECT_EQ(book.editor("transfer")->document().warehouse_to_id, std::nullopt);
    // Tax is on for trading kinds under tax.enabled, off for stock notes.
    EXPECT_TRUE(book.editor("sale")->taxOn());
    EXPECT_FALSE(book.editor("stock_in")->taxOn());
}

// One sale is posted and one saved as a draft (the third argument of the save), under the same
// settings, so the difference in what the editor allows comes from the document's state alone. The
// table after them varies the user's right instead of the state.
TEST(DocumentEditorOpening, PostedSalesAreReadOnlyAndRightsDecideTheRest) {
    EditorBook book(TradeSettings{{"tax.enabled", "1"}, {"zatca.phase", "phase2"}, {"zatca.tax_number", "300000000000003"}});
    const auto item = book.item("A", "111", 10);
    book.receive(item, 10, 5);
    TradeDocument sale = doc("sale", {itemLine(item, 1, 10)});
    const auto posted = book.service()->saveTradeDocument(sale, std::nullopt);
    TradeDocument draft = doc("sale", {itemLine(item, 1, 10)});
    const auto drafted = book.service()->saveTradeDocument(draft, std::nullopt, true);

    auto locked = book.editor(EditorOpening{"sale", posted});
    ASSERT_TRUE(locked->editorLockReason());
    // Matched by a fragment, that electronic invoicing is switched on, so the rest of the sentence
    // may be reworded without touching the test.
    EXPECT_NE(locked->editorLockReason()->find("الفوترة الإلكترونية مفعّلة"), std::string::npos);
    EXPECT_FALSE(locked->canEdit());
    // An action carries two separate flags: on a locked sale saving is checked for being disabled,
    // while saving as a draft is checked for being absent from the bar.
    EXPECT_FALSE(locked->action(EditorAction::save).enabled);
    EXPECT_FALSE(locked->action(EditorAction::saveAsDraft).shown);
    // With nothing to save, the button just sends, so its label is the bare name and it stays
    // enabled. The draft below gets the longer label that says it saves first.
    EXPECT_EQ(locked->action(EditorAction::whatsApp).label, "واتساب");
    EXPECT_TRUE(locked->action(EditorAction::whatsApp).enabled);
    // The call goes past the disabled button on purpose: the save has to refuse by itself and tell
    // the host, because a shortcut or another caller may reach it without the button.
    EXPECT_FALSE(locked->saveDocumentFromEditor());
    EXPECT_TRUE(book.host.lastWasError());

    auto editable = book.editor(EditorOpening{"sale", drafted});
    EXPECT_TRUE(editable->canEdit());
    EXPECT_TRUE(editable->action(EditorAction::saveAsDraft).shown);
    EXPECT_EQ(editable->action(EditorAction::whatsApp).label, "حفظ وواتساب");

    struct Case {
        const char* kind;
        const char* right;
        bool canEdit;
    };
    for (const Case& c : std::vector<Case>{{"quote", "inv.sale.edit", true},
                                          {"stock_in", "inv.sale.edit", false},
                                          {"stock_in", "inv.transfer", true},
                                          {"purchase_return", "inv.return", true},
                                          {"sale_return", "inv.sale.edit", false}}) {
        // The context is built from the single right of the row, so the table shows what one right
        // opens by itself: inv.transfer makes a stock_in editable and inv.sale.edit does not,
        // while a quote accepts inv.sale.edit.
        auto e = book.editor(EditorOpening{c.kind}, {}, book.contextWith({c.right}));
        EXPECT_EQ(e->canEdit(), c.canEdit) << c.kind << " " << c.right;
    }
    // A quotation posts nothing, so its button says just "save", where a new sale's says "save and
    // post".
    EXPECT_EQ(book.editor("quote")->action(EditorAction::save).label, "حفظ");
}

TEST(DocumentEditorOpening, TheActionBarFollowsKindAndState) {
    EditorBook book;
    // Gathers the labels in the order actions() gives them, so the comparisons below fix the order
    // of the buttons as well as their presence. Whether a button is enabled plays no part: print
    // and round are in the sale's list although both are disabled on an empty new sale.
    auto shown = [](DocumentEditor& e) {
        std::vector<std::string> labels;
        for (const auto& a : e.actions())
            if (a.shown) labels.push_back(a.label);
        return labels;
    };
    auto sale = book.editor("sale");
    EXPECT_EQ(shown(*sale), (std::vector<std::string>{"حفظ وترحيل", "حفظ وطباعة", "حفظ كمسودّة", "إضافة مادة", "طباعة",
                                                      "حفظ وواتساب", "استيراد من مستند", "تقريب"}));
    EXPECT_FALSE(sale->action(EditorAction::round).enabled);  // no line yet
    EXPECT_FALSE(sale->action(EditorAction::print).enabled);  // not saved
    // Against the sale, a purchase return loses the draft, WhatsApp, import and rounding buttons
    // and gains the one that fetches lines from its source invoice.
    auto ret = book.editor("purchase_return");
    EXPECT_EQ(shown(*ret), (std::vector<std::string>{"حفظ وترحيل", "حفظ وطباعة", "إضافة مادة", "طباعة", "من فاتورة"}));
    // The same action under another label: a stock note is filled from a "document", a purchase
    // return from an "invoice".
    EXPECT_EQ(book.editor("stock_out")->action(EditorAction::fromSource).label, "من مستند");
    // Instalments depend on the session's module flag. The sale opened above without that flag
    // does not list them.
    EXPECT_TRUE(book.editor(EditorOpening{"sale"}, EditorSession{.installmentsModuleOn = true})->action(EditorAction::instalments).shown);
}

TEST(DocumentEditorLines, ScannerAddsMergesAndReadsScaleLabels) {
    // Two settings carry this test: increase_qty makes a repeated scan raise the quantity of the
    // existing line, and the scale prefix 2 makes a code starting with 2 a candidate for a scale
    // label.
    EditorBook book(TradeSettings{{"tax.enabled", "1"}, {"sales.add_method", "increase_qty"}, {"pos.scale_prefix", "2"}});
    const auto a = book.item("A", "6281000000017", 10);
    const auto w = book.item("12345", "999", 20);  // a weighed item: its code is in the label
    book.item("B1", "777", 5);
    // B2 holds B1's main code as its second barcode, which makes 777 ambiguous for the scan
    // further down.
    book.item("B2", "778", 5, 15, {{"barcode2", "777"}});
    auto e = book.editor("sale");
    EXPECT_TRUE(e->addScannedCode("6281000000017"));
    // Blanks around the code are dropped, so the padded scan finds the same item and brings the
    // one line to quantity 2.
    EXPECT_TRUE(e->addScannedCode(" 6281000000017 "));
    ASSERT_EQ(e->document().lines.size(), 1u);
    EXPECT_DOUBLE_EQ(e->document().lines[0].qty, 2);
    EXPECT_DOUBLE_EQ(e->document().lines[0].price, 10);
    EXPECT_DOUBLE_EQ(e->document().lines[0].tax_rate, 15);
    // The texts of the line's fields have to follow a merge too, not just the numbers behind them.
    // The price with tax is 10 × 1.15 = 11.5.
    EXPECT_EQ(e->lineEditors()[0].qty, "2");
    EXPECT_EQ(e->lineEditors()[0].priceWithTax, "11.5");
    EXPECT_TRUE(e->hasUnsavedChanges());

    // 2 + 12345 + 001250 + a check digit, and the same without it: 1.25 of the weighed item.
    EXPECT_TRUE(e->addScannedCode("2123450012507"));
    EXPECT_TRUE(e->addScannedCode("212345001250"));
    ASSERT_EQ(e->document().lines.size(), 2u);
    EXPECT_EQ(e->document().lines[1].item_id, w);
    // The six digits after the item code are thousandths: 001250 is 1.25. The two labels merge
    // into one line, 1.25 + 1.25 = 2.5, so the optional check digit changes nothing.
    EXPECT_DOUBLE_EQ(e->document().lines[1].qty, 2.5);

    // An unknown code inside a label, a code two items carry, and a text that is no label.
    EXPECT_TRUE(e->addScannedCode("2543210012507"));
    // The scan returned true although no line was added: true means the code was recognised and
    // answered, here by a toast, while false leaves it to the caller, for instance to search.
    EXPECT_EQ(book.host.lastToast(),
              "ملصق ميزان: الصنف «54321» غير مسجّل. إن كانت علبةً عاديةً فسجّل باركودها كاملاً في بطاقة الصنف.");
    EXPECT_FALSE(e->addScannedCode("777"));  // two items: the search offers them
    // Begins with 3 rather than the prefix 2, so it is taken as an ordinary code, and no item
    // carries it.
    EXPECT_FALSE(e->addScannedCode("3123450012507"));
    EXPECT_FALSE(e->addScannedCode(""));
    // None of the last four codes, the unknown label, the ambiguous one, the foreign prefix and
    // the empty text, may leave a line behind.
    EXPECT_EQ(e->document().lines.size(), 2u);
    EXPECT_EQ(e->document().lines[0].item_id, a);
}

// The host plays the dialogs: serials is what the serial prompt returns and values are the numbers
// typed into successive prompts. The counts and titles it records show what the editor asked for.
TEST(DocumentEditorLines, KeysEditTheLastLineAndSerialsAreAskedWhenForced) {
    EditorBook book;
    // force_serial_out makes a sale ask for serial numbers as the line is added, and factor2 puts
    // 12 pieces into the second unit, which decides how many are asked for.
    const auto item = book.item("A", "111", 10, 15, {{"has_serial", 1}, {"force_serial_out", 1}, {"unit2", "كرتونة"}, {"factor2", 12}});
    auto e = book.editor("sale");
    e->editLastLineQuantity();
    EXPECT_EQ(book.host.lastToast(), "لا أسطر في الفاتورة");
    book.host.serials = std::vector<std::string>{"S1", "S2"};
    e->addItem(*e->items().getItemById(item), 2, 2);
    // Serials are counted in pieces, not in the unit sold: 2 of the second unit at 12 pieces are
    // 24.
    EXPECT_EQ(book.host.serialCounts, (std::vector<int>{24}));
    // Two serials for 24 pieces are accepted as given and joined by a comma and a blank into the
    // line's one text.
    EXPECT_EQ(e->document().lines[0].serial, "S1, S2");
    // Handed out in order: 0.0 answers the quantity prompt and 7.5 the price prompt that follows
    // it.
    book.host.values = {0.0, 7.5};
    e->editLastLineQuantity();
    EXPECT_EQ(book.host.valueTitles.back(), "كمية مادة A");
    EXPECT_DOUBLE_EQ(e->document().lines[0].qty, 1);  // 0 becomes 1
    e->editLastLinePrice();
    EXPECT_DOUBLE_EQ(e->document().lines[0].price, 7.5);
    // The price field is rewritten with two decimals after the prompt, so 7.5 reads "7.50".
    EXPECT_EQ(e->lineEditors()[0].price, "7.50");
    const auto keys = e->editorShortcuts();
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].second, EditorShortcut::lineQuantity);
}

TEST(DocumentEditorHeader, HandlersChangeTheDocument) {
    EditorBook book(TradeSettings{{"tax.enabled", "1"}, {"tax.rate", "5"}});
    book.db().execute("INSERT INTO currencies (code, name, rate, is_base) VALUES ('USD', 'دولار', 3.75, 0)");
    book.db().execute("INSERT INTO cost_centers (code, name) VALUES ('1', 'فرع'), ('2', 'معرض')");
    const auto item = book.item("A", "111", 100);
    auto e = book.editor("sale");
    EXPECT_TRUE(e->showsCurrency());
    // 2 is the id of the dollar row inserted above. Choosing the currency copies its rate into the
    // document and into the rate box.
    e->chooseCurrency(2);
    EXPECT_DOUBLE_EQ(e->document().rate, 3.75);
    EXPECT_EQ(e->exchangeRateText(), "3.75");
    e->setExchangeRateText("abc");
    // A text that is no number falls back to the rate 1, not to 0 and not to the earlier 3.75, so
    // amounts are then taken as base currency.
    EXPECT_DOUBLE_EQ(e->document().rate, 1);

    e->setPaidText("50");
    // Changing to a method that pays at once keeps the amount typed. Changing to credit clears it
    // to 0, since nothing is paid when the document is made.
    e->choosePaymentMethod("card");
    EXPECT_EQ(e->paidText(), "50");
    e->choosePaymentMethod("credit");
    EXPECT_EQ(e->paidText(), "0");

    // The shares are amounts and are taken as they come: there is no line yet for 60 + 55 to
    // match. Their sum is compared with the document's value by the save, not by this setter.
    e->setCostSplit({{1, 60, std::nullopt}, {2, 55, std::nullopt}});
    EXPECT_EQ(e->costSplitButtonText(), "2 مراكز");
    // A document has either one centre or a split. Choosing a centre therefore discards the split,
    // and the user is told so because typed shares are lost.
    e->chooseCostCenter(1);
    EXPECT_TRUE(e->costSplit().empty());
    EXPECT_EQ(book.host.lastToast(), "أُلغي التوزيع — المستند على مركز واحد");
    book.host.toasts.clear();
    e->chooseCostCenter(2);
    // No split is left to cancel, so the second choice has nothing to report. The toasts were
    // cleared just before so that the earlier message is not counted.
    EXPECT_TRUE(book.host.toasts.empty());

    auto note = book.editor("stock_in");
    note->addItem(*note->items().getItemById(item));
    EXPECT_DOUBLE_EQ(note->document().lines[0].tax_rate, 0);
    // The switch reaches lines already entered: the line added while the note's tax was off moves
    // from 0 to 5, this book's tax.rate.
    note->setTaxOn(true);
    EXPECT_DOUBLE_EQ(note->document().lines[0].tax_rate, 5);

    // The discount switch: 10 % of 200 becomes 20, and back.
    e->addItem(*e->items().getItemById(item), std::nullopt, 2);
    e->setDiscountRateText("10");
    e->setDiscountAsAmount(true);
    EXPECT_EQ(e->discountAmountText(), "20");
    EXPECT_EQ(e->discountRateText(), "0");
    e->setDiscountAsAmount(false);
    EXPECT_EQ(e->discountRateText(), "10");
    // Going back to a rate clears the amount, so that the same discount is not held in both fields
    // and taken twice.
    EXPECT_DOUBLE_EQ(e->document().discount_value, 0);
}

// Follows what choosing a partner brings into a form that already has a line: name, balance, tax
// kind, discount and the last price column. After that it checks when a typed buyer name survives.
TEST(DocumentEditorHeader, PartnerBalanceTaxKindAndLastPrices) {
    EditorBook book(TradeSettings{{"tax.enabled", "1"}});
    const auto item = book.item("A", "111", 100);
    book.receive(item, 10, 40);
    auto e = book.editor("sale");
    EXPECT_EQ(e->partyNameText(), "نقدي / بدون");
    // The sale has no such column until a partner is known, because its last price is that
    // customer's. A purchase has its column from the start.
    EXPECT_EQ(e->lastPriceColumnTitle(), std::nullopt);
    EXPECT_EQ(book.editor("purchase")->lastPriceColumnTitle(), "آخر سعر شراء");

    // An earlier credit sale to the customer at 90 leaves a balance and a last price.
    TradeDocument earlier = doc("sale", {itemLine(item, 1, 90)});
    earlier.partner_id = book.customer();
    earlier.payment_method = "credit";
    book.service()->saveTradeDocument(earlier, std::nullopt);
    book.db().execute("UPDATE partners SET discount_rate = 5, is_taxable = 1, tax_number = '300000000000003' WHERE id = ?",
                      {book.customer()});
    // Read after the update, so the partner handed to the editor carries the 5 % discount and the
    // tax number.
    const auto partner = e->partners().getPartnerById(book.customer());
    // The line goes in before the partner is applied, so the last price has to be looked up for
    // lines already there, not just for those added later.
    e->addItem(*e->items().getItemById(item));
    e->applyPartner(*partner, true);
    EXPECT_EQ(e->partyNameText(), "زبون أول");
    // The earlier credit sale of 1 × 90 is unpaid, so the customer owes 90.00.
    EXPECT_EQ(e->partnerBalanceText(), "عليه 90.00");
    EXPECT_EQ(e->taxKindText(), "ضريبية");
    EXPECT_EQ(e->discountRateText(), "5");
    EXPECT_EQ(e->lastPriceColumnTitle(), "آخر بيع للعميل");
    // 90.00 comes from the earlier sale to this customer. The item card's own price is 100, which
    // would give the game away if it were shown here.
    EXPECT_EQ(e->lastPriceText(0), "90.00");

    // A walk-in buyer's name goes when another partner is chosen, and stays when the same one is chosen again.
    e->mutableDocument().buyer_name = "سالم";
    e->applyPartner(*partner, false);
    EXPECT_EQ(e->document().buyer_name, "سالم");
    // A copy with nothing but another id: the name and the rest are equal, so the id is what
    // decides whether the buyer's name is dropped.
    Partner other = *partner;
    other.id = book.vendor();
    e->applyPartner(other, false);
    EXPECT_EQ(e->document().buyer_name, "");
}

// Guards against a lookup that reads a limited number of the newest sale lines and picks the items
// out of them afterwards: thousands of BUSY lines would fill such a window, and OLD would come
// back without its price of 33.
TEST(DocumentEditorLookups, LastPricesAreFoundPerItemWhateverOtherItemsSold) {
    EditorBook book;
    const auto old = book.item("OLD", "1", 10);
    const auto busy = book.item("BUSY", "2", 10);
    // One old sale of the first item, then 4001 newer sale lines of another.
    book.db().execute("INSERT INTO invoices (id, doc_no, kind, doc_date, status) VALUES (1, 'S1', 'sale', '2020-01-01', 'open')");
    book.db().execute("INSERT INTO invoice_lines (invoice_id, line_no, item_id, qty, price) VALUES (1, 1, ?, 1, 33)", {old});
    book.db().execute("INSERT INTO invoices (id, doc_no, kind, doc_date, status) VALUES (2, 'S2', 'sale', '2026-01-01', 'open')");
    // Collected and sent as one batch rather than as 4001 separate calls.
    std::vector<SqlStatement> lines;
    for (int i = 0; i < 4001; ++i)
        lines.push_back({"INSERT INTO invoice_lines (invoice_id, line_no, item_id, qty, price) VALUES (2, ?, ?, 1, 12)", {i + 1, busy}});
    book.db().batch(lines);
    // Both items are asked for in one call, so the busy one competes with the old one inside the
    // same lookup.
    const auto info = loadItemsStockInfo(book.db(), {old, busy}, std::nullopt, std::nullopt);
    EXPECT_DOUBLE_EQ(info.at(old).lastSalePrice, 33);
    EXPECT_DOUBLE_EQ(info.at(busy).lastSalePrice, 12);
}

TEST(DocumentEditorTotals, RoundingATaxedSaleLandsOnTheWholeAmount) {
    EditorBook book;
    const auto item = book.item("A", "111", 87.22);
    auto e = book.editor("sale");
    e->addItem(*e->items().getItemById(item));
    // The amount due the save stores: 87.22 + 13.083 of VAT, 100.30.
    EXPECT_EQ(toHalalas(e->totals().net), 10030);
    e->roundDocumentTotal();
    // Rounding works through the document discount: it switches the box to an amount and leaves
    // the rate at 0, so a rate and the rounding amount do not add up.
    EXPECT_TRUE(e->discountAsAmount());
    EXPECT_EQ(e->discountRateText(), "0");
    // The tolerance is a little more than half a halala, enough for the rounding of the VAT but
    // not for a total that is one halala off.
    EXPECT_LT(std::fabs(e->totals().net - 100), 0.006);
    // An amount that is already whole is answered with a message and not treated as an error, so
    // pressing the button again is harmless.
    e->roundDocumentTotal();
    EXPECT_EQ(book.host.lastToast(), "المبلغ مقرّب أصلاً");
    EXPECT_FALSE(book.host.lastWasError());
}

// The totals keep the exact sums of the lines and follow the lines that changed: after every change, however
// it reached the lines (a scan, a setter, the grid's edit in place, a removal anywhere), each figure is the
// very value a sum of every line in full gives, and so are the texts of every line.
TEST(DocumentEditorTotals, KeptSumsEqualAFullSumAfterEveryChange) {
    EditorBook book;
    std::vector<std::int64_t> items;
    // Chosen to be awkward to add: several have no exact double, and 1234.567 and 33.333 go beyond
    // two decimals, so sums kept step by step would drift from a full sum if they were kept as
    // plain doubles.
    const double prices[] = {87.22, 19.99, 4.35, 1234.567, 0.01, 33.333};
    const double vats[] = {15, 15, 0, 5, 15, 0};
    // The barcodes run from 628000 to 628005 and the average costs are 3.7, 7.4 and so on up to
    // 22.2, so a line costed as the wrong item changes the profit.
    for (int i = 0; i < 6; ++i)
        items.push_back(book.item("I" + std::to_string(i), "62800" + std::to_string(i), prices[i], vats[i],
                                  {{"avg_cost", 3.7 * (i + 1)}}));
    auto e = book.editor("sale");
    // The index is captured by value because the returned step runs later, after the call that
    // made it has ended.
    const auto scan = [&](int i) { return [&, i](DocumentEditor& d) { d.addScannedCode("62800" + std::to_string(i)); }; };
    // Imitates a grid cell: the line is changed directly, past the setters, and the editor is told
    // afterwards. One step below leaves the telling out on purpose, since the totals have to
    // notice such a change by themselves. The use of at() makes a wrong index fail loudly instead
    // of touching foreign memory.
    const auto inPlace = [](std::size_t line, auto edit) {
        return [line, edit](DocumentEditor& d) {
            edit(d.mutableDocument().lines.at(line));
            d.linesEditedInGrid();
        };
    };
    // The steps run in this order on one editor, and the line indexes depend on it. Without
    // increase_qty a repeated scan adds a line, so 1 + 40 scans give 41 lines and indexes such as
    // 13 or 17 exist. Moving or removing an early step can break those after it.
    const std::vector<std::pair<std::string, std::function<void(DocumentEditor&)>>> steps = {
        {"first scan", scan(0)},
        {"scans", [&](DocumentEditor& d) { for (int i = 0; i < 40; ++i) scan(i % 6)(d); }},
        {"quantity", [](DocumentEditor& d) { d.setLineQuantity(3, "2.75"); }},
        {"price", [](DocumentEditor& d) { d.setLinePrice(7, "19.995"); }},
        {"price with tax", [](DocumentEditor& d) { d.setLinePriceWithTax(11, "100"); }},
        {"discount rate", [](DocumentEditor& d) { d.setLineDiscountRate(5, "7.5"); }},
        {"discount amount", [](DocumentEditor& d) { d.setLineDiscountValue(5, "1.13"); }},
        {"document discount", [](DocumentEditor& d) { d.setDiscountRateText("3.25"); }},
        {"grid: excise", inPlace(9, [](DocumentLine& l) { l.tax2_rate = 50; })},
        {"grid: declared VAT", inPlace(10, [](DocumentLine& l) { l.declared_vat = 2.345; })},
        {"grid: quantity 0", inPlace(12, [](DocumentLine& l) { l.qty = 0; })},
        {"grid: no item", inPlace(13, [](DocumentLine& l) { l.item_id.reset(); })},
        {"another item in place, read before the editor is told",
         [&](DocumentEditor& d) { d.mutableDocument().lines.at(4).item_id = items[5]; }},
        {"remove the first", [](DocumentEditor& d) { d.removeLine(0); }},
        {"remove in the middle", [](DocumentEditor& d) { d.removeLine(17); }},
        {"remove the last", [](DocumentEditor& d) { d.removeLine(d.document().lines.size() - 1); }},
        {"a price beyond exact range", inPlace(2, [](DocumentLine& l) { l.price = 1e300; })},
        {"scan while out of range", scan(4)},
        {"back in range", inPlace(2, [](DocumentLine& l) { l.price = 12.5; })},
        {"tax off for all", [](DocumentEditor& d) { d.setTaxOn(false); }},
        {"tax on for all", [](DocumentEditor& d) { d.setTaxOn(true); }},
        {"more scans", [&](DocumentEditor& d) { for (int i = 0; i < 9; ++i) scan(5 - i % 6)(d); }},
        {"every line removed", [](DocumentEditor& d) { while (!d.document().lines.empty()) d.removeLine(0); }},
        {"a scan into the emptied document", scan(3)},
    };
    // Remembers that at least one state went beyond the exact sums. Without it the price of 1e300
    // could stop reaching the plain formulas and the test would still pass, no longer covering
    // them.
    bool leftTheExactRange = false;
    for (const auto& [name, step] : steps) {
        SCOPED_TRACE(name);
        step(*e);
        const TradeDocument& d = e->document();
        leftTheExactRange = leftTheExactRange || !exactDocumentSubtotal(d).valid();
        // The totals the editor maintains are set against documentTotals, which is given nothing
        // but the document and so adds up the lines in full.
        const EditorTotals kept = e->totals();
        const DocumentTotals full = documentTotals(d);
        // Exactly equal: the same doubles, not merely within a halala.
        EXPECT_EQ(kept.subtotal, full.subtotal);
        EXPECT_EQ(kept.discount, full.discount);
        // The VAT, excise and amount due are those the save stores, made by its own function.
        const DocumentFigures stored = makeDocumentFigures(d);
        // These are compared in whole halalas because the stored figures are kept that way. The
        // subtotal and the discount above are compared as doubles.
        EXPECT_EQ(toHalalas(kept.excise), stored.own.excise);
        EXPECT_EQ(toHalalas(kept.vat), stored.own.vat);
        EXPECT_EQ(toHalalas(kept.net), stored.payable());
        // Lines without an item are passed over: one step above takes the item off a line, and
        // there is no cost to look up for it.
        std::vector<std::int64_t> ids;
        for (const DocumentLine& l : d.lines)
            if (l.item_id) ids.push_back(*l.item_id);
        if (d.lines.empty()) {
            // An empty document has no profit at all, which is different from a profit of 0.
            EXPECT_FALSE(kept.profit);
        } else {
            ASSERT_TRUE(kept.profit);
            // The expected profit is worked out from scratch, with weighted costs in the
            // document's own warehouse and the discount of the full sum, so neither input comes
            // from the editor's kept totals.
            EXPECT_EQ(*kept.profit, documentProfit(d, e->items().itemCostsForMethod(ids, "weighted", d.warehouse_id), full.discount));
        }
        // Stops the test on a mismatch, because the loop below uses one index for both lists.
        ASSERT_EQ(e->lineEditors().size(), d.lines.size());
        for (std::size_t i = 0; i < d.lines.size(); ++i) {
            // editorsOf builds the texts anew from the line, so a kept text that missed a change
            // differs from it.
            const LineEditors shown = e->lineEditors()[i], fresh = EditorLines::editorsOf(d.lines[i]);
            EXPECT_EQ(std::tie(shown.qty, shown.price, shown.priceWithTax, shown.discountRate, shown.discountValue),
                      std::tie(fresh.qty, fresh.price, fresh.priceWithTax, fresh.discountRate, fresh.discountValue))
                << "line " << i;
        }
    }
    // The price out of range did take the sums out of the exact arithmetic, into the plain formulas.
    EXPECT_TRUE(leftTheExactRange);
}

// Follows a save to its end: the toast, the e-invoice queue, the audit entry, the stored row and
// finally the form, which must be ready for the next sale.
TEST(DocumentEditorSave, CashSaleIsSavedToldAndTheFormIsReset) {
    EditorBook book;
    const auto a = book.item("A", "111", 10);
    const auto b = book.item("B", "222", 20);
    book.receive(a, 10, 5);
    book.receive(b, 10, 5);
    auto queue = std::make_shared<RecordingEInvoiceQueue>();
    std::vector<std::string> audit;
    InventoryContext ctx = book.context();
    // Keeps the action and the details of an audit entry and ignores the two arguments between
    // them, so an entry reads "save_invoice:sale".
    ctx.ledger.audit = [&](std::string_view action, std::string_view, std::optional<std::int64_t>, std::string_view details) {
        audit.push_back(std::string(action) + ":" + std::string(details));
    };
    auto e = book.editor(EditorOpening{"sale"}, EditorSession{.einvoiceQueue = queue}, ctx);
    e->addScannedCode("111");
    e->addScannedCode("222");
    e->setNotesText("ملاحظة");
    const auto id = e->saveDocumentFromEditor();
    ASSERT_TRUE(id) << book.host.lastToast();
    // rfind with position 0 tests for a beginning: the sale's number is fixed at 1, while the
    // journal number that follows is left open.
    EXPECT_EQ(book.host.lastToast().rfind("تم حفظ فاتورة مبيعات رقم 1 وترحيل قيدها رقم ", 0), 0u) << book.host.lastToast();
    // The queue receives the saved id once. A second entry would mean the invoice was queued
    // twice.
    EXPECT_EQ(queue->calls(), (std::vector<std::int64_t>{*id}));
    EXPECT_EQ(audit, (std::vector<std::string>{"save_invoice:sale"}));
    const Row row = book.rows("SELECT * FROM invoices WHERE id = ?", {*id}).front();
    // 10 + 20 = 30, and with 15 % VAT 34.50.
    EXPECT_DOUBLE_EQ(row["net_total"].realValue(), 34.5);
    EXPECT_EQ(row.text("notes"), "ملاحظة");
    // A new, empty sale with the next number.
    EXPECT_TRUE(e->document().lines.empty());
    EXPECT_FALSE(e->document().id);
    EXPECT_EQ(e->notesText(), "");
    EXPECT_EQ(e->documentNumberText(), "2");
    EXPECT_FALSE(e->hasUnsavedChanges());
}

// A sale or a sales return of a medicine leaves its track-and-trace event with the document; a draft none.
TEST(DocumentEditorSave, ADrugSaleAndItsReturnRecordTheirEventsADraftNone) {
    EditorBook book;
    const auto drug = book.item("D", "333", 10);
    book.receive(drug, 10, 5);
    // The row in drug_codes is what marks the item as a medicine in this book; the item itself is
    // created like any other.
    book.db().execute("INSERT INTO drug_codes (item_id, gtin) VALUES (?, '06287012345679')", {drug});
    struct Case {
        const char* kind;
        bool draft;
        const char* event;  // none: no event
    };
    for (const Case& c : {Case{"sale", true, nullptr}, Case{"sale", false, "dispense"}, Case{"sale_return", false, "return"}}) {
        SCOPED_TRACE(std::string(c.kind) + (c.draft ? " draft" : ""));
        // The cases share one book, so the events are wiped first and those found afterwards
        // belong to the current document.
        book.db().execute("DELETE FROM rasd_events");
        auto e = book.editor(EditorOpening{c.kind}, EditorSession{}, book.context());
        e->addScannedCode("333");
        e->addScannedCode("333");
        const auto id = e->saveDocumentFromEditor(c.draft);
        ASSERT_TRUE(id) << book.host.lastToast();
        const Rows events = book.rows("SELECT event, qty, ref_id FROM rasd_events");
        if (!c.event) {
            EXPECT_TRUE(events.empty());
            continue;
        }
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].text("event"), c.event);
        // The item was scanned twice, and the document reports it in one event with the sum, 1 + 1
        // = 2.
        EXPECT_DOUBLE_EQ(events[0]["qty"].realValue(), 2);
        // The event points to its document by id, which is how it can be traced back to the sale
        // or the return.
        EXPECT_EQ(toIntOrZero(events[0]["ref_id"]), *id);
    }
}

// Runs each refusal on a new editor of the same book. A refused save must leave the file exactly
// as it was, the form as it was typed, and the editor free for another attempt.
TEST(DocumentEditorSave, RefusalsWriteNothingAndKeepTheForm) {
    // The lock date itself is closed: 31/1/2026 is refused below, while 2026-02-10 passes.
    EditorBook book(TradeSettings{{"tax.enabled", "1"}, {"system.lock_date", "2026-01-31"}});
    const auto item = book.item("A", "111", 100);
    book.receive(item, 10, 5);
    struct Case {
        std::string name;
        // Runs after the line and the date are in place, so it changes the one thing the case is
        // about.
        std::function<void(DocumentEditor&)> prepare;
        EditorSession session;
        // Empty where just the refusal is checked and the wording is left open.
        std::string message;
    };
    const std::vector<Case> cases = {
        {"no line", [](DocumentEditor&) {}, {}, "أضف سطراً واحداً على الأقل"},
        {"bad date", [](DocumentEditor& e) { e.setDateText("2026-02-31"); }, {}, invalidDateMessage("2026-02-31")},
        {"locked date", [](DocumentEditor& e) { e.setDateText("31/1/2026"); }, {}, std::string(kLockedDateSave)},
        {"discount above the ceiling",
         [](DocumentEditor& e) { e.setDiscountRateText("10.01"); },
         EditorSession{.userId = 7, .maxDiscount = 10},
         "خصم الفاتورة 10.01٪ وسقفُ الخصم المسموح لك 10٪"},
        {"credit without a customer", [](DocumentEditor& e) { e.choosePaymentMethod("credit"); }, {}, ""},
        {"provider without its checkout", [](DocumentEditor& e) { e.mutableDocument().payment_method = "tabby"; }, {},
         std::string(kBnplNotAvailable)},
    };
    for (const Case& c : cases) {
        auto e = book.editor(EditorOpening{"sale"}, c.session);
        if (c.name != "no line") e->addItem(*e->items().getItemById(item));
        // The two date cases set their own date in prepare, so here they just get back the one
        // they have. The others receive an open date, because otherwise the lock date could be
        // what refuses them and the intended reason would go untested.
        e->setDateText(c.name == "bad date" || c.name == "locked date" ? e->dateText() : "2026-02-10");
        c.prepare(*e);
        // A dump of the whole file, compared after the attempt, catches a write anywhere, not
        // merely a new invoice row.
        const std::string before = book.file().dump();
        EXPECT_FALSE(e->saveDocumentFromEditor()) << c.name;
        EXPECT_TRUE(book.host.lastWasError()) << c.name;
        if (!c.message.empty()) EXPECT_EQ(book.host.lastToast(), c.message) << c.name;
        EXPECT_EQ(book.file().dump(), before) << c.name;
        EXPECT_EQ(e->document().lines.size(), c.name == "no line" ? 0u : 1u) << c.name;
        // The flag has to be released after a refusal too. If it stayed set, the next attempt
        // would be turned away as a second save during a running one.
        EXPECT_FALSE(e->saving());
        if (c.name != "no line") EXPECT_TRUE(e->hasUnsavedChanges()) << c.name;
    }
    // The discount ceiling lets exactly the ceiling through.
    auto e = book.editor(EditorOpening{"sale"}, EditorSession{.userId = 7, .maxDiscount = 10});
    // Together with the refused 10.01 this fixes the edge: the comparison lets 10 through and
    // stops a hundredth above it.
    e->addItem(*e->items().getItemById(item));
    e->setDateText("2026-02-10");
    e->setDiscountRateText("10");
    EXPECT_TRUE(e->saveDocumentFromEditor()) << book.host.lastToast();
}

TEST(DocumentEditorSave, AFailedSaveKeepsEveryTypedLine) {
    EditorBook book;
    const auto item = book.item("A", "111", 10);
    book.receive(item, 10, 5);
    auto e = book.editor("transfer");
    for (int i = 0; i < 3; ++i) e->addItem(*e->items().getItemById(item), std::nullopt, i + 1);
    // Takes away the default receiver, so the transfer cannot be saved although its three lines,
    // of 1, 2 and 3, are complete.
    e->chooseReceivingWarehouse(std::nullopt);
    e->setNotesText("نقل");
    EXPECT_FALSE(e->saveDocumentFromEditor());
    EXPECT_EQ(book.host.lastToast(), "يجب تحديد المستودع المستلم في المناقلة");
    EXPECT_EQ(e->document().lines.size(), 3u);
    EXPECT_EQ(e->notesText(), "نقل");
    // Neither an id nor a number may stay behind after the failure: the form must still be a new
    // document, so that the next attempt inserts it and takes its number then.
    EXPECT_FALSE(e->document().id);
    EXPECT_EQ(e->document().doc_no, "");
    EXPECT_EQ(book.count("SELECT COUNT(*) FROM invoices WHERE kind = 'transfer'"), 0);
    // Fixed, the same form saves with the first number.
    e->chooseReceivingWarehouse(2);
    ASSERT_TRUE(e->saveDocumentFromEditor()) << book.host.lastToast();
    // The failed attempt did not use up a number, so the first transfer stored is still number 1.
    EXPECT_EQ(book.rows("SELECT doc_no FROM invoices WHERE kind = 'transfer'").front().text("doc_no"), "1");
}

// The host keeps giving the same answer until it is changed, so the three saves up to the change
// are all declined. A recorded question is the dialog's title and its message joined by a bar.
TEST(DocumentEditorSave, TheQuestionsAreAskedAndDecliningWritesNothing) {
    EditorBook book(TradeSettings{{"tax.enabled", "1"}, {"zatca.phase", "phase2"}, {"zatca.tax_number", "300000000000003"}});
    const auto item = book.item("A", "111", 100);
    // A price of 0 gives the purchase lines no value, which is what brings up the question about
    // goods entering stock without a cost.
    const auto free = book.item("F", "222", 0);
    // A sales return without its invoice under clearance.
    auto ret = book.editor("sale_return");
    ret->addItem(*ret->items().getItemById(item));
    book.host.answer = false;
    EXPECT_FALSE(ret->saveDocumentFromEditor());
    EXPECT_EQ(book.host.questions.back().rfind("مرتجع بلا فاتورة أصلية | ", 0), 0u);
    // Goods received at no value: one line, then four.
    auto purchase = book.editor("purchase");
    purchase->addItem(*purchase->items().getItemById(free));
    EXPECT_FALSE(purchase->saveDocumentFromEditor());
    EXPECT_EQ(book.host.questions.back(), "صنف بلا قيمة | الصنف «مادة F» بقيمة صفر — سيدخل المخزون بلا تكلفة. هل تريد المتابعة؟");
    for (int i = 0; i < 3; ++i) purchase->addItem(*purchase->items().getItemById(free));
    // The name is changed on the line alone. Its appearance in the message shows that the question
    // uses the lines' names, not those of the item cards.
    purchase->mutableDocument().lines[1].item_name = "ب";
    EXPECT_FALSE(purchase->saveDocumentFromEditor());
    // The first three lines are named, a repeated name included, and the fourth is covered by "and
    // others".
    EXPECT_EQ(book.host.questions.back(),
              "صنف بلا قيمة | 4 أسطر بقيمة صفر (مادة F، ب، مادة F وغيرها) — ستدخل المخزون بلا تكلفة. هل تريد المتابعة؟");
    // Nothing was received in this book beforehand, so a count of 0 covers all three declined
    // saves.
    EXPECT_EQ(invoices(book), 0);
    book.host.answer = true;
    EXPECT_TRUE(purchase->saveDocumentFromEditor()) << book.host.lastToast();
}

// A return refunded in cash from a box that cannot pay it gives the warning every payment out of a box gives
// and asks: declined, nothing is written; accepted, the return is saved. A box that holds enough is not asked.
TEST(DocumentEditorSave, ARefundThatTakesTheBoxBelowZeroAsksFirst) {
    EditorBook book;
    const auto item = book.item("A", "111", 100, 0);
    // Builds a return without a source invoice, refunded in cash. It is called again later because
    // the form of the first one is reset once it is saved.
    const auto refund = [&](const char* paid) {
        auto ret = book.editor("sale_return");
        ret->addItem(*ret->items().getItemById(item));
        ret->choosePaymentMethod("cash");
        ret->setPaidText(paid);
        return ret;
    };
    auto ret = refund("100");
    book.host.answer = false;
    book.host.questions.clear();
    EXPECT_FALSE(ret->saveDocumentFromEditor());
    ASSERT_EQ(book.host.questions.size(), 1u);
    // The message carries the balance before and after: the box holds 0.00, and 0 − 100 leaves
    // −100.00.
    EXPECT_EQ(book.host.questions.back(),
              "رصيد الحساب لا يكفي | رصيد الحساب 0.00 لا يكفي: يصير بعد الصرف -100.00 — تأكّد من الحساب قبل الصرف — أتابع الصرف؟");
    EXPECT_EQ(invoices(book), 0);
    book.host.answer = true;
    EXPECT_TRUE(ret->saveDocumentFromEditor()) << book.host.lastToast();
    EXPECT_EQ(invoices(book), 1);

    // Money in the box: a refund it covers saves without a question.
    const auto cash = book.rows("SELECT id FROM accounts WHERE code = '1311'");
    ASSERT_EQ(cash.size(), 1u);
    book.db().execute("INSERT INTO journals (doc_no, doc_date) VALUES ('J', '2025-01-01')");
    const auto journal = queryInt(book.db(), "SELECT MAX(id) FROM journals");
    // The accepted refund left the box at −100. A debit of 500 lifts it to 400, so the next refund
    // of 100 leaves 300 and there is nothing to ask. The debit is written as a bare row because
    // just this account's balance matters here.
    book.db().execute("INSERT INTO journal_lines (journal_id, account_id, debit, credit) VALUES (?, ?, 500, 0)", {journal, cash.front()["id"]});
    book.host.questions.clear();
    auto covered = refund("100");
    EXPECT_TRUE(covered->saveDocumentFromEditor()) << book.host.lastToast();
    // The streamed text is evaluated only when the check fails, that is when a question exists, so
    // front() is not called on an empty list.
    EXPECT_TRUE(book.host.questions.empty()) << book.host.questions.front();
}

// The same check holds for every document that pays out of a box, a purchase paid in cash too: asked once,
// declined nothing is written, accepted it is saved once.
TEST(DocumentEditorSave, APurchasePaidFromAnEmptyBoxAsksFirst) {
    EditorBook book;
    const auto item = book.item("A", "111", 100, 0);
    auto purchase = book.editor("purchase");
    purchase->addItem(*purchase->items().getItemById(item));
    // Sets the price on the line itself, so the amount paid, 50, does not depend on the price a
    // purchase line starts with.
    purchase->mutableDocument().lines[0].price = 50;
    purchase->choosePaymentMethod("cash");
    purchase->setPaidText("50");
    book.host.answer = false;
    book.host.questions.clear();
    EXPECT_FALSE(purchase->saveDocumentFromEditor());
    ASSERT_EQ(book.host.questions.size(), 1u);
    // 0 − 50 = −50.00: the same sentence as for a refund, with this document's amount.
    EXPECT_EQ(book.host.questions.back(),
              "رصيد الحساب لا يكفي | رصيد الحساب 0.00 لا يكفي: يصير بعد الصرف -50.00 — تأكّد من الحساب قبل الصرف — أتابع الصرف؟");
    EXPECT_EQ(invoices(book), 0);
    book.host.answer = true;
    EXPECT_TRUE(purchase->saveDocumentFromEditor()) << book.host.lastToast();
    EXPECT_EQ(invoices(book), 1);
}

TEST(DocumentEditorSave, TheCreditLimitComparesInTheBaseCurrency) {
    EditorBook book;
    book.db().execute("INSERT INTO currencies (code, name, rate, is_base) VALUES ('USD', 'دولار', 3.75, 0)");
    // The limit is in the base currency, as is what the customer already owes; the second sale
    // below is in dollars.
    book.db().execute("UPDATE partners SET credit_limit = 1000 WHERE id = ?", {book.customer()});
    // Tax is 0, so the amounts owed are the plain 300 and 300 × 3.75.
    const auto item = book.item("A", "111", 300, 0);
    book.receive(item, 10, 5);
    auto e = book.editor("sale");
    const auto partner = e->partners().getPartnerById(book.customer());
    e->addItem(*e->items().getItemById(item));
    e->applyPartner(*partner, false);
    e->choosePaymentMethod("credit");
    // 300 riyals against a limit of 1000: no question.
    ASSERT_TRUE(e->saveDocumentFromEditor()) << book.host.lastToast();
    // The first sale is now owed but stays under the limit, and the same editor, reset by the
    // save, takes the second one.
    EXPECT_TRUE(book.host.questions.empty());
    // 300 dollars are 1125 riyals, with 300 already owed: the question comes, and declining saves nothing.
    e->addItem(*e->items().getItemById(item));
    e->applyPartner(*partner, false);
    e->choosePaymentMethod("credit");
    // At 3.75 the 300 dollars count as 1125 riyals, which with the 300 owed makes 1425. Compared
    // without the rate, 300 + 300 = 600 would stay below 1000 and the question would be missed.
    e->chooseCurrency(2);
    book.host.answer = false;
    EXPECT_FALSE(e->saveDocumentFromEditor());
    ASSERT_EQ(book.host.questions.size(), 1u);
    EXPECT_EQ(book.host.questions[0], "تحذير ائتماني | هذه الفاتورة تتجاوز السقف الائتماني للزبون. هل تريد المتابعة؟");
    EXPECT_EQ(invoices(book), 2);  // the two receipts' purchase and the first sale
}

TEST(DocumentEditorSave, TheCostCentreSplitIsCheckedFirstAndWrittenWithTheDocument) {
    EditorBook book;
    book.db().execute("INSERT INTO cost_centers (code, name) VALUES ('1', 'فرع'), ('2', 'معرض')");
    const auto item = book.item("A", "111", 100, 0);
    book.receive(item, 10, 5);
    // Taken after the goods were received, because the receipt is itself stored among the
    // invoices.
    const auto before = invoices(book);
    auto e = book.editor("sale");
    e->addItem(*e->items().getItemById(item));
    e->setCostSplit({{1, 60, std::nullopt}, {2, 30, std::nullopt}});
    EXPECT_FALSE(e->saveDocumentFromEditor());
    EXPECT_EQ(book.host.lastToast(), "مجموع التوزيع 90.00 لا يساوي قيمة المستند 100.00");
    EXPECT_EQ(invoices(book), before);
    // The shares have a table of their own, so it is checked as well: 60 + 30 = 90 does not match
    // 100, and neither the sale nor a part of its split may be written.
    EXPECT_EQ(book.count("SELECT COUNT(*) FROM doc_cost_centers"), 0);
    EXPECT_EQ(e->document().lines.size(), 1u);

    e->setCostSplit({{1, 60, std::nullopt}, {2, 40, "عرض"}});
    const auto id = e->saveDocumentFromEditor();
    ASSERT_TRUE(id) << book.host.lastToast();
    // The shares are found by document type and id together, one row per centre.
    EXPECT_EQ(book.count("SELECT COUNT(*) FROM doc_cost_centers WHERE doc_type = 'invoice' AND doc_id = ?", {*id}), 2);
    // The split belongs to the saved document; the reset form must not pass it on to the next
    // sale.
    EXPECT_TRUE(e->costSplit().empty());
    // Opening the saved document shows its split again.
    EXPECT_EQ(book.editor(EditorOpening{"sale", *id})->costSplit().size(), 2u);
}

TEST(DocumentEditorImport, ConvertingAQuotationKeepsItsDiscountsAndClosesItOnlyOnAPostedSave) {
    EditorBook book;
    const auto a = book.item("A", "111", 100, 0);
    const auto b = book.item("B", "222", 50, 0);
    book.receive(a, 10, 5);
    book.receive(b, 10, 5);
    // The third line has quantity 0: it is stored with the quotation but has nothing to invoice.
    TradeDocument quote = doc("quote", {itemLine(a, 2, 100), itemLine(b, 1, 50), itemLine(b, 0, 50)});
    quote.lines[0].discount_rate = 10;
    quote.lines[1].discount_value = 5;
    // Three forms of discount at once: 10 % of 200 leaves 180, 5 off 50 leaves 45, and 15 off the
    // document leaves 225 − 15 = 210 before tax. Losing any of them on the way would change the
    // total compared below.
    quote.discount_value = 15;
    quote.partner_id = book.customer();
    const auto quoteId = book.service()->saveTradeDocument(quote, std::nullopt);
    // Reads the status from the file on each call, so it can be asked again after a later save.
    auto status = [&] { return book.rows("SELECT status FROM invoices WHERE id = ?", {quoteId}).front().text("status"); };

    auto e = book.editor(EditorOpening{.kind = "sale", .convertFromId = quoteId});
    ASSERT_EQ(e->document().lines.size(), 2u);  // the zero-quantity line stays behind
    EXPECT_DOUBLE_EQ(e->document().lines[0].discount_rate, 10);
    EXPECT_DOUBLE_EQ(e->document().lines[1].discount_value, 5);
    EXPECT_DOUBLE_EQ(e->document().discount_value, 15);
    // The link to the quotation. It has to be in the document before the save, since a posted save
    // closes the quotation it came from.
    EXPECT_EQ(e->document().source_doc_id, quoteId);
    EXPECT_EQ(e->document().partner_id, book.customer());
    EXPECT_EQ(e->partyNameText(), "زبون أول");
    // The service wrote the assigned number into quote when it saved it, so the message can be
    // compared with that number.
    EXPECT_EQ(book.host.lastToast(), "استُورد سطران من " + quote.doc_no);
    EXPECT_TRUE(e->hasUnsavedChanges());
    // The sale comes to exactly what was quoted; the line left behind had quantity 0 and added
    // nothing.
    EXPECT_DOUBLE_EQ(e->totals().net, quote.lines.empty() ? 0 : documentNetTotal(quote));
    EXPECT_EQ(e->importableDocuments().size(), 1u);

    // A draft leaves the quotation open and importable.
    ASSERT_TRUE(e->saveDocumentFromEditor(true)) << book.host.lastToast();
    EXPECT_EQ(status(), "open");
    // A posted sale closes it.
    auto posted = book.editor(EditorOpening{.kind = "sale", .convertFromId = quoteId});
    ASSERT_TRUE(posted->saveDocumentFromEditor()) << book.host.lastToast();
    EXPECT_EQ(status(), "closed");
    // Once closed, the quotation disappears from the list offered for import, so it is not
    // invoiced a second time from there.
    EXPECT_TRUE(book.editor("sale")->importableDocuments().empty());
}

// A line's own exemption reason: only an item line at 0 % on an editable sales-side document takes one, and
// only a code of the settings' list (trimmed); anything else is refused with a sentence and the line keeps
// what it had.
TEST(DocumentEditorLineExemption, OnlyAZeroRateSalesLineTakesAReasonOfTheList) {
    struct Case {
        const char* name;
        const char* kind;
        double vat;
        std::optional<std::string> code;
        // What the setter returns: true when the choice is taken, and that includes clearing the
        // reason with no code.
        bool taken;
        // The code left on the line afterwards. For a refusal it is what the line had before, here
        // none.
        std::optional<std::string> kept;
        // The sentence shown on refusal, empty where the choice is taken without a word.
        std::string_view refusal;
    };
    const std::vector<Case> cases{
        {"an export", "sale", 0, "VATEX-SA-32", true, "VATEX-SA-32", {}},
        {"typed with blanks", "sale", 0, "  VATEX-SA-29 ", true, "VATEX-SA-29", {}},
        {"back to the document's", "sale", 0, std::nullopt, true, std::nullopt, {}},
        {"a quotation", "quote", 0, "VATEX-SA-33", true, "VATEX-SA-33", {}},
        {"a sales return", "sale_return", 0, "VATEX-SA-30", true, "VATEX-SA-30", {}},
        {"a taxed line", "sale", 15, "VATEX-SA-32", false, std::nullopt, kLineExemptionZeroOnly},
        {"a purchase", "purchase", 0, "VATEX-SA-32", false, std::nullopt, kLineExemptionZeroOnly},
        {"a code not in the list", "sale", 0, "VATEX-SA-99", false, std::nullopt, kLineExemptionUnknown},
        {"a text that is no code", "sale", 0, "VATEX-SA-32'; DELETE FROM invoice_lines; --", false, std::nullopt,
         kLineExemptionUnknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new book per case, because the same barcode is created each time with another tax
        // rate.
        EditorBook book;
        const auto item = book.item("X", "6284001", 80, c.vat);
        book.receive(item, 10, 40);
        auto e = book.editor(c.kind);
        ASSERT_TRUE(e->addScannedCode("6284001"));
        ASSERT_EQ(e->document().lines.size(), 1u);
        // The offer depends on kind and rate, not on the code, so it also stands for the cases
        // whose code is then refused. The conversion to std::string makes this a comparison of
        // text rather than of pointers.
        EXPECT_EQ(e->offersLineExemption(0), c.kind != std::string("purchase") && c.vat == 0);
        book.host.toasts.clear();
        EXPECT_EQ(e->setLineExemption(0, c.code), c.taken);
        EXPECT_EQ(e->document().lines[0].vat_exempt_code, c.kept);
        EXPECT_EQ(book.host.lastToast(), std::string(c.refusal));
        EXPECT_EQ(book.host.lastWasError(), !c.taken);
    }
    EditorBook book;
    auto e = book.editor("sale");
    // Index 3 in a document without lines must be answered with false and not read past the end.
    EXPECT_FALSE(e->setLineExemption(3, std::string("VATEX-SA-32"))) << "no such line";
}

// A reason belongs to a 0 % line only: a line whose rate moves to 15 % loses it in the editor, and a record that
// still carries one on a taxed line is stored without it. A quotation's reasons come with its lines into the invoice made from it.
TEST(DocumentEditorLineExemption, ARateMovedAwayFromZeroDropsTheReasonAndAQuotationHandsItsOn) {
    EditorBook book;
    const auto a = book.item("A", "6284101", 80, 0);
    const auto b = book.item("B", "6284102", 50, 0);
    book.receive(a, 10, 40);
    book.receive(b, 10, 20);
    auto e = book.editor("sale");
    ASSERT_TRUE(e->addScannedCode("6284101"));
    ASSERT_TRUE(e->addScannedCode("6284102"));
    ASSERT_TRUE(e->setLineExemption(0, std::string("VATEX-SA-32")));
    ASSERT_TRUE(e->setLineExemption(1, std::string("VATEX-SA-29")));
    e->mutableDocument().lines[0].tax_rate = 15;
    // The rate was changed past the setters, so this call is where the editor goes through the
    // lines and takes the reason off the one that is now taxed.
    e->linesEditedInGrid();
    EXPECT_EQ(e->document().lines[0].vat_exempt_code, std::nullopt);
    EXPECT_EQ(e->document().lines[1].vat_exempt_code, std::optional<std::string>("VATEX-SA-29"));
    const auto id = e->saveDocumentFromEditor();
    ASSERT_TRUE(id) << book.host.lastToast();
    // The stored row is searched for both facts at once: taxed at 15 and without a code.
    EXPECT_EQ(book.count("SELECT COUNT(*) FROM invoice_lines WHERE invoice_id = ? AND vat_exempt_code IS NULL AND tax_rate = 15", {*id}), 1);

    // Written past the editor: the save itself drops it, and the record says so.
    TradeDocument sale = doc("sale", {itemLine(a, 1, 80, 15), itemLine(b, 1, 50, 0)});
    // Puts a reason on the taxed line, which the editor would not do, so that the service has to
    // deal with it.
    sale.lines[0].vat_exempt_code = "VATEX-SA-32";
    sale.lines[1].vat_exempt_code = "VATEX-SA-29";
    const auto direct = book.service()->saveTradeDocument(sale, std::nullopt);
    // The save clears the code in the caller's document as well as in the stored row, so the two
    // do not disagree afterwards.
    EXPECT_EQ(sale.lines[0].vat_exempt_code, std::nullopt);
    const Rows stored = book.rows("SELECT vat_exempt_code FROM invoice_lines WHERE invoice_id = ? ORDER BY line_no", {direct});
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_TRUE(stored[0]["vat_exempt_code"].isNull());
    EXPECT_EQ(stored[1].text("vat_exempt_code"), "VATEX-SA-29");

    // A quoted export is invoiced as one.
    auto quote = book.editor("quote");
    ASSERT_TRUE(quote->addScannedCode("6284101"));
    ASSERT_TRUE(quote->setLineExemption(0, std::string("VATEX-SA-32")));
    const auto quoteId = quote->saveDocumentFromEditor();
    ASSERT_TRUE(quoteId) << book.host.lastToast();
    auto invoice = book.editor(EditorOpening{.kind = "sale", .convertFromId = *quoteId});
    ASSERT_EQ(invoice->document().lines.size(), 1u);
    EXPECT_EQ(invoice->document().lines[0].vat_exempt_code, std::optional<std::string>("VATEX-SA-32"));
}

// Follows a pick from source to saved return, then sets a stock note beside it: a return replaces
// its lines and its reference, a stock note adds to both.
TEST(DocumentEditorImport, AReturnTakesItsSourcesLinesPartyAndNotes) {
    EditorBook book;
    const auto item = book.item("A", "111", 100, 0);
    book.receive(item, 10, 5);
    TradeDocument sale = doc("sale", {itemLine(item, 4, 100)});
    sale.buyer_name = "سالم";
    const auto saleId = book.service()->saveTradeDocument(sale, std::nullopt);
    auto e = book.editor("sale_return");
    // A note of the same form as the one the pick writes, naming another invoice. It must be
    // replaced, because a return has one source and the old number would mislead.
    e->setNotesText("مرتجع من فاتورة 99");
    ReturnSourcePicker picker(book.db(), sourceKindsFor("sale_return"));
    picker.openSourceInvoice(saleId);
    // The list holds one quantity per line of the source, so this takes 3 of the 4 sold.
    e->copyLinesFromSelection(picker.choose({3}));
    ASSERT_EQ(e->document().lines.size(), 1u);
    EXPECT_DOUBLE_EQ(e->document().lines[0].qty, 3);
    EXPECT_EQ(e->document().source_doc_id, saleId);
    EXPECT_EQ(e->document().buyer_name, "سالم");
    EXPECT_EQ(e->notesText(), "مرتجع من فاتورة " + sale.doc_no);
    EXPECT_EQ(e->paidText(), "300");  // a cash source: refunded in cash
    EXPECT_EQ(book.host.lastToast(), "أُدرج سطر واحد من الفاتورة " + sale.doc_no);
    // Picking again replaces the lines of a return.
    e->copyLinesFromSelection(picker.choose({1}));
    // The second pick leaves one line, not two: a return's lines come from its current choice.
    EXPECT_EQ(e->document().lines.size(), 1u);
    ASSERT_TRUE(e->saveDocumentFromEditor()) << book.host.lastToast();
    // The source reads closed after 1 of its 4 units went back. Further down one sale is returned
    // from several times, so this status does not bar another return.
    EXPECT_EQ(book.rows("SELECT status FROM invoices WHERE id = ?", {saleId}).front().text("status"), "closed");

    // A stock note adds to its lines and appends the note.
    TradeDocument out = doc("stock_out", {itemLine(item, 2, 5)});
    const auto outId = book.service()->saveTradeDocument(out, std::nullopt);
    auto in = book.editor("stock_in");
    in->setNotesText("جرد");
    ReturnSourcePicker notes(book.db(), sourceKindsFor("stock_in"));
    notes.openSourceInvoice(outId);
    in->copyLinesFromSelection(notes.choose({1}));
    // Picking the same source twice is allowed for a stock note: both picks stay as lines of their
    // own, and the reference is appended twice after the typed text.
    in->copyLinesFromSelection(notes.choose({1}));
    EXPECT_EQ(in->document().lines.size(), 2u);
    EXPECT_EQ(in->notesText(), "جرد · مرتجع من فاتورة " + out.doc_no + " · مرتجع من فاتورة " + out.doc_no);
}

// Through the picker and the editor, a sale of 6 × 200.15 at 15 % less 60.00 (VAT 171.135, 171.14) goes back
// in three returns of 2, each carrying its 20.00 of the discount: each is saved and gives back what the returns
// up to it come to less what those before it gave (57.05 of 57.045, 57.04 of 114.09, and the 57.05 left). The
// footer shows 3 of the line as 600.45, the exact 3 × 200.15 rounded once.
TEST(DocumentEditorImport, ReturnsInTheSalesProportionAreSavedAndAddUpToTheSale) {
    EditorBook book({{"tax.enabled", "1"}});
    const auto item = book.item("A", "111", 100, 0);
    book.receive(item, 10, 5);
    // 6 × 200.15 = 1200.90, less 60 is 1140.90, and 15 % of that is 171.135, stored as 171.14.
    TradeDocument sale = doc("sale", {itemLine(item, 6, 200.15, 15)});
    sale.discount_value = 60;
    const auto saleId = book.service()->saveTradeDocument(sale, std::nullopt);
    ASSERT_EQ(toHalalas(sale.paid_amount), 131204);  // 1 140.90 + 171.14
    int returned = 0;  // of the line, before this return
    // The parts add up to the sale's tax: 57.05 + 57.04 + 57.05 = 171.14. Rounding 57.045
    // separately would give 57.05 three times, 171.15, a halala more than was charged.
    for (const Halalas vat : {5705, 5704, 5705}) {
        ReturnPickState pick(book.db(), "sale_return", std::nullopt);
        pick.openSource(saleId);
        // Typed just to read the footer and replaced by 2 below. Before the third return 4 units
        // are back and 2 are left, so 3 is no longer possible there and the footer check is
        // skipped.
        pick.setQuantityText(0, "3");
        if (returned <= 3) EXPECT_EQ(pick.footerText(), "سطر واحد · قيمة المرتجع قبل الضريبة 600.45");
        returned += 2;
        pick.setQuantityText(0, "2");
        auto e = book.editor("sale_return");
        e->copyLinesFromSelection(pick.choice());
        const auto id = e->saveDocumentFromEditor();
        ASSERT_TRUE(id) << book.host.lastToast();
        const Row row = book.rows("SELECT discount_value, tax_value FROM invoices WHERE id = ?", {*id}).front();
        // The return's part of the discount follows its quantity: 60 × 2 / 6 = 20.00.
        EXPECT_EQ(toHalalas(readNumberCell(row["discount_value"])), 2000);
        EXPECT_EQ(toHalalas(readNumberCell(row["tax_value"])), vat);
    }
}

// A sale of 6 returned 2 at a time and one of 4 returned a unit at a time, at 8.45 + 15 % under a document
// discount that does not split evenly: before each save the footer's figures add up and are what the save then
// stores (its part at 8.45 before tax, never a halala off: no 8.44, no 8.46 less −0.14 %), the discount box too,
// a return paid by what it works out leaves nothing shown remaining, and the saved line keeps the sale's price
// with no discount of its own.
TEST(DocumentEditorImport, EachPartReturnsFooterIsWhatItsSaveStores) {
    // How many were sold and how many go back at a time: 6 by 2 makes three returns and 4 by 1
    // makes four, which use up the sale exactly.
    struct Parts {
        int sold, each;
    };
    for (const Parts parts : {Parts{6, 2}, Parts{4, 1}})
        for (const double discount : {10.57, 10.58, 1.00, 0.05, 2.02}) {
            SCOPED_TRACE(std::to_string(parts.sold) + " in parts of " + std::to_string(parts.each) + " less " + std::to_string(discount));
            // A new book for each combination, so that earlier returns do not reduce what this
            // sale has left.
            EditorBook book({{"tax.enabled", "1"}});
            const auto item = book.item("A", "111", 100, 0);
            book.receive(item, 10, 5);
            TradeDocument sale = doc("sale", {itemLine(item, parts.sold, 8.45, 15)});
            sale.discount_value = discount;
            sale.payment_method = "cash";
            const auto saleId = book.service()->saveTradeDocument(sale, std::nullopt);
            for (int n = 0; n < parts.sold / parts.each; ++n) {
                SCOPED_TRACE(n);
                ReturnPickState pick(book.db(), "sale_return", std::nullopt);
                pick.openSource(saleId);
                pick.setQuantityText(0, std::to_string(parts.each));
                auto e = book.editor("sale_return");
                e->copyLinesFromSelection(pick.choice());
                // Tiles are looked up by caption, so their order in the bar is not part of this
                // check and a missing caption can be tested by count.
                std::map<std::string, std::string> tiles;
                for (const TotalsTile& tile : e->totalsBarTiles()) tiles[tile.caption] = tile.value;
                // Totals, tiles and discount box are all read before the save, because the form is
                // reset by it and would then show the next, empty return.
                const EditorTotals shown = e->totals();
                const std::string box = e->discountAmountText();
                const auto id = e->saveDocumentFromEditor();
                ASSERT_TRUE(id) << book.host.lastToast();
                const Row row = book.rows("SELECT net_total, tax_value, paid_amount FROM invoices WHERE id = ?", {*id}).front();
                const auto stored = loadDocumentFigures(book.db(), *id);
                ASSERT_TRUE(stored);
                // The tile for a remaining amount must be absent altogether, not present with
                // 0.00, when the refund covers the return.
                EXPECT_EQ(tiles.count("المتبقي"), 0u) << tiles["المتبقي"];
                // 8.45 times the part: 16.90 for two units and 8.45 for one, whatever the
                // discount.
                EXPECT_EQ(tiles["قبل الضريبة"], formatAmount(fromHalalas(845 * parts.each)));
                EXPECT_EQ(tiles["الحسم"], formatAmount(fromHalalas(stored->own.discount)));
                EXPECT_EQ(toHalalas(toDoubleOrZero(LooseValue(box))), stored->own.discount) << box;
                EXPECT_EQ(toHalalas(shown.subtotal), stored->own.net);
                // The footer has to add up as printed: each figure is turned into halalas first,
                // and subtotal less discount plus VAT must give the net. No excise is involved
                // here.
                EXPECT_EQ(toHalalas(shown.subtotal) - toHalalas(shown.discount) + toHalalas(shown.vat), toHalalas(shown.net));
                EXPECT_EQ(toHalalas(shown.vat), toHalalas(readNumberCell(row["tax_value"])));
                EXPECT_EQ(toHalalas(shown.net), toHalalas(readNumberCell(row["net_total"])));
                EXPECT_EQ(toHalalas(readNumberCell(row["paid_amount"])), toHalalas(readNumberCell(row["net_total"])));
                const Row line = book.rows("SELECT price, discount_rate, discount_value FROM invoice_lines WHERE invoice_id = ?", {*id}).front();
                // The part's share of the discount stays on the document. Worked into the line it
                // would turn 8.45 into a nearby price or a small percentage.
                EXPECT_EQ(toHalalas(line.number("price")), 845);
                EXPECT_EQ(line.number("discount_rate"), 0);
                EXPECT_EQ(line.number("discount_value"), 0);
            }
        }
}

// 4 teas at 5.00 + 15 % sold for cash: one picked back (5.75), then raised to 2 in the lines, by its field or
// in the grid. A refund the editor worked out follows the figures and is saved with a journal that balances;
// one the user typed stays, and a part refund with nobody to owe the rest is refused for what it is, never
// as the default accounts' fault.
TEST(DocumentEditorImport, ACashReturnsRefundFollowsItsRaisedQuantity) {
    // One sale is set up anew per case. What varies is how the quantity is raised and whether the
    // refund was typed, since a typed amount must not be overwritten.
    struct Case {
        const char* name;
        bool grid;
        const char* typedPaid;  // none: the editor's own
        const char* shownPaid;
        bool saved;
    };
    for (const Case& c : {Case{"by the quantity field", false, nullptr, "11.5", true},
                          Case{"in the grid", true, nullptr, "11.5", true},
                          Case{"a typed refund", false, "5", "5", false}}) {
        EditorBook book({{"tax.enabled", "1"}});
        const auto tea = book.item("T", "333", 5, 15);
        book.receive(tea, 10, 1);
        DocumentLine line = itemLine(tea, 4, 5);
        line.tax_rate = 15;
        TradeDocument sale = doc("sale", {line});
        const auto saleId = book.service()->saveTradeDocument(sale, std::nullopt);
        ReturnPickState pick(book.db(), "sale_return", std::nullopt);
        pick.openSource(saleId);
        pick.setQuantityText(0, "1");
        auto e = book.editor("sale_return");
        e->copyLinesFromSelection(pick.choice());
        // One unit: 5 × 1.15 = 5.75, worked out by the editor from the pick.
        ASSERT_EQ(e->paidText(), "5.75") << c.name;
        // Typed before the quantity is raised, because the point is whether the later change
        // leaves it alone.
        if (c.typedPaid) e->setPaidText(c.typedPaid);
        if (c.grid) {
            e->mutableDocument().lines[0].qty = 2;
            e->linesEditedInGrid();
        } else {
            e->setLineQuantity(0, "2");
        }
        // Two units: 2 × 5 × 1.15 = 11.50, whether the quantity came by the field or by the grid.
        EXPECT_EQ(toHalalas(e->totals().net), 1150) << c.name;
        EXPECT_EQ(e->paidText(), c.shownPaid) << c.name;
        const auto id = e->saveDocumentFromEditor();
        EXPECT_EQ(id.has_value(), c.saved) << c.name << ": " << book.host.lastToast();
        if (id) {
            const Row row = book.rows("SELECT paid_amount, net_total FROM invoices WHERE id = ?", {*id}).front();
            EXPECT_EQ(toHalalas(readNumberCell(row["paid_amount"])), 1150) << c.name;
            EXPECT_EQ(toHalalas(readNumberCell(row["net_total"])), 1150) << c.name;
        } else {
            EXPECT_EQ(book.count("SELECT COUNT(*) FROM invoices WHERE kind = 'sale_return'"), 0) << c.name;
            // 11.50 less the typed 5 leaves 6.50, and with no partner on the document nobody can
            // be owed it. The message must give this amount, and must not send the user to the
            // settings.
            EXPECT_NE(book.host.lastToast().find("الباقي 6.50"), std::string::npos) << book.host.lastToast();
            EXPECT_EQ(book.host.lastToast().find("الإعدادات"), std::string::npos) << book.host.lastToast();
        }
    }
}

// A return saved at a till while its shift is open belongs to that shift (its refund left that drawer); a
// shift of another till is not this one's, and without an open shift the document has none.
TEST(DocumentEditorSave, ADocumentSavedAtATillWithAnOpenShiftBelongsToIt) {
    EditorBook book({{"tax.enabled", "1"}, {"device.code", "kv-a1b2c3"}});
    const auto item = book.item("A", "111", 100, 0);
    book.receive(item, 10, 5);
    TradeDocument sale = doc("sale", {itemLine(item, 4, 100)});
    const auto saleId = book.service()->saveTradeDocument(sale, std::nullopt);
    // Returns one unit and reads back the shift it was stored with. The sale has 4 units and this
    // runs three times, so what is left of the sale does not interfere.
    const auto saveReturn = [&] {
        auto e = book.editor("sale_return");
        ReturnSourcePicker picker(book.db(), sourceKindsFor("sale_return"));
        picker.openSourceInvoice(saleId);
        e->copyLinesFromSelection(picker.choose({1}));
        const auto id = e->saveDocumentFromEditor();
        // A check that continues, because the ones that stop a test need a function without a
        // return value and this lambda returns one. If the save fails, the id falls back to 0, no
        // row is found and the result is empty.
        EXPECT_TRUE(id) << book.host.lastToast();
        const Rows row = book.rows("SELECT shift_id FROM invoices WHERE id = ?", {id.value_or(0)});
        if (row.empty() || row.front()["shift_id"].isNull()) return std::optional<std::int64_t>();
        return std::optional<std::int64_t>(toIntOrZero(row.front()["shift_id"]));
    };
    EXPECT_EQ(saveReturn(), std::nullopt) << "no shift is open";
    book.db().execute("INSERT INTO pos_shifts (terminal, opened_at, opening_cash, status) VALUES ('FF00', '2026-03-10T08:00:00', 0, 'open')");
    EXPECT_EQ(saveReturn(), std::nullopt) << "another till's shift";
    // The insert returns the new shift's id, used below. This shift matches because its terminal
    // is the part of device.code after the dash, in capitals; FF00 above did not.
    const auto shift = book.db().execute(
        "INSERT INTO pos_shifts (terminal, opened_at, opening_cash, status) VALUES ('A1B2C3', '2026-03-10T08:00:00', 200, 'open')");
    EXPECT_EQ(saveReturn(), std::optional<std::int64_t>(shift));
}

TEST(DocumentEditorSave, ASecondSaveWhileOneRunsDoesNothing) {
    EditorBook book;
    const auto item = book.item("A", "111", 10, 0);
    book.receive(item, 10, 5);
    // The question of the first save starts a second one, as a double click would.
    struct ReentrantHost : RecordingHost {
        // Empty until the editor is loaded, since the editor needs the host to be built first.
        // Questions asked before that do not start a second save.
        DocumentEditor* editor = nullptr;
        // Starts at a value a refused save cannot return. Finding it empty later shows both that
        // the second save was attempted and that it did nothing.
        std::optional<std::int64_t> inner = 99;
        bool confirm(const std::string& t, const std::string& m, const std::string& ok) override {
            // This does not run on endlessly: the inner save is turned away while the outer one is
            // busy, before it gets to ask anything.
            if (editor) inner = editor->saveDocumentFromEditor();
            return RecordingHost::confirm(t, m, ok);
        }
    } host;
    // With a limit of 1, the credit sale of 10 is sure to raise the question the test depends on.
    book.db().execute("UPDATE partners SET credit_limit = 1 WHERE id = ?", {book.customer()});
    // Built directly rather than through the book, which would give it the book's own host instead
    // of the one that saves again.
    DocumentEditor e(&book.db(), book.context(), {}, EditorOpening{"sale"}, host);
    e.load();
    host.editor = &e;
    e.addItem(*e.items().getItemById(item));
    e.applyPartner(*e.partners().getPartnerById(book.customer()), false);
    e.choosePaymentMethod("credit");
    const auto id = e.saveDocumentFromEditor();
    EXPECT_TRUE(id);
    EXPECT_EQ(host.inner, std::nullopt);
    // One stored sale is the actual aim: two would mean the double click had sold the goods twice.
    EXPECT_EQ(book.count("SELECT COUNT(*) FROM invoices WHERE kind = 'sale'"), 1);
}

TEST(DocumentEditorOpening, AStoredDocumentOpensWithItsFiguresAndJournalNumber) {
    EditorBook book;
    const auto item = book.item("A", "111", 10, 0);
    book.receive(item, 10, 5);
    TradeDocument sale = doc("sale", {itemLine(item, 2, 10)});
    sale.discount_rate = 5;
    sale.buyer_name = "  سالم ";
    const auto id = book.service()->saveTradeDocument(sale, std::nullopt);
    auto e = book.editor(EditorOpening{"sale", id});
    // The sale was stored with a rate, so the discount box opens as a rate and shows the 5 rather
    // than the amount it makes.
    EXPECT_FALSE(e->discountAsAmount());
    EXPECT_EQ(e->discountRateText(), "5");
    EXPECT_EQ(e->dateText(), "2026-01-10");
    // The name was stored with blanks around it and is shown without them.
    EXPECT_EQ(e->partyNameText(), "سالم");
    const auto journal = e->journalNumberText();
    EXPECT_TRUE(journal.isNumber);
    // The text is the very number looked up for the document, and isNumber tells it apart from the
    // preview and the "no journal" text that the same field can show.
    EXPECT_EQ(journal.text, documentJournalNumber(book.db(), id));
    EXPECT_FALSE(journal.text.empty());
    // Loading fills many fields, and none of that may count as a change by the user.
    EXPECT_FALSE(e->hasUnsavedChanges());
    // A missing id leaves an empty record of the kind, without defaults.
    auto missing = book.editor(EditorOpening{"sale", 999});
    EXPECT_TRUE(missing->document().lines.empty());
    // No warehouse is filled in, unlike in a new sale, so a record that was not found is not
    // mistaken for a new one with defaults.
    EXPECT_EQ(missing->document().warehouse_id, std::nullopt);
    EXPECT_EQ(book.editor("transfer")->journalNumberText().text, "بلا قيد");
}

}  // namespace
}  // namespace tesvar::testing

namespace tesvar::testing {
namespace {

// With tax off nothing was taken out of the price when the line was made, so nothing is put back: the card
// keeps the price the line shows.
TEST(DocumentEditorLines, WithTaxOffTheItemCardKeepsTheLinePrice) {
    // The setting for prices with tax stays on while tax itself is off; this combination is the
    // point. Adding the tax back here would write 115 into the card for a line that shows 100.
    EditorBook book(TradeSettings{{"tax.enabled", "0"}, {"tax.price_includes", "1"}});
    const auto item = book.item("A", "111", 90, 15);
    auto sale = book.editor("sale");
    sale->addItem(*sale->items().getItemById(item));
    sale->mutableDocument().lines[0].price = 100;
    // An empty result means the card was written; a refusal comes back as its sentence.
    EXPECT_EQ(sale->saveLineToItemCard(0), std::nullopt);
    EXPECT_DOUBLE_EQ(sale->items().getItemById(item)->levelPrices.at(1), 100);
}

// Goes through what one line can change in its card: the name and level price in the first unit,
// the unit's own price in another, and the cost from a purchase. The refusals come last.
TEST(DocumentEditorLines, ALineIsWrittenBackIntoItsItemCard) {
    EditorBook book(TradeSettings{{"tax.enabled", "1"}, {"tax.price_includes", "1"}});
    const auto item = book.item("A", "111", 90, 15, {{"unit2", "كرتونة"}, {"factor2", 12}});
    auto sale = book.editor("sale");
    sale->addItem(*sale->items().getItemById(item));
    sale->mutableDocument().lines[0].price = 100;
    sale->mutableDocument().lines[0].item_name = "أرز فاخر";
    // Both edits on the line, the price and the name, are written by this one call.
    EXPECT_EQ(sale->saveLineToItemCard(0), std::nullopt);
    auto stored = sale->items().getItemById(item);
    EXPECT_EQ(stored->name, "أرز فاخر");
    EXPECT_DOUBLE_EQ(stored->levelPrices.at(1), 115);  // prices include tax: the card keeps the price with tax
    // In the second unit the unit's own price changes, not the level price.
    sale->addItem(*stored, 2);
    sale->mutableDocument().lines[1].price = 1000;
    EXPECT_EQ(sale->saveLineToItemCard(1), std::nullopt);
    stored = sale->items().getItemById(item);
    // 1000 × 1.15 = 1150, filed under unit 2. The level price of 115 set before must come through
    // unchanged.
    EXPECT_DOUBLE_EQ(stored->unitPrices.at(2).at(1), 1150);
    EXPECT_DOUBLE_EQ(stored->levelPrices.at(1), 115);
    // A purchase line sets the unit's cost.
    auto purchase = book.editor("purchase");
    purchase->addItem(*stored);
    purchase->mutableDocument().lines[0].price = 40;
    EXPECT_EQ(purchase->saveLineToItemCard(0), std::nullopt);
    // The cost is kept as typed, 40, with no tax added, unlike the selling prices above.
    EXPECT_DOUBLE_EQ(purchase->items().getItemById(item)->unitCosts.at(1), 40);
    // A deleted item, and a user without the right.
    purchase->mutableDocument().lines[0].item_id = 999;
    EXPECT_EQ(purchase->saveLineToItemCard(0), "الصنف غير موجود");
    auto clerk = book.editor(EditorOpening{"sale"}, {}, book.contextWith({"inv.sale.edit"}));
    EXPECT_FALSE(clerk->offersSaveToItemCard());
    clerk->addItem(*clerk->items().getItemById(item));
    // The button is not offered to this clerk, but the call is made anyway: the right has to be
    // checked on writing too. The text is compared by its beginning, since the reason follows it.
    const auto refused = clerk->saveLineToItemCard(0);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->rfind("تعذّر الحفظ في بطاقة الصنف: ", 0), 0u);
    // A transfer does not offer the action even to a user who has the rights.
    EXPECT_FALSE(book.editor("transfer")->offersSaveToItemCard());
}

TEST(DocumentEditorHeader, PaymentMethodsKeepAStoredProviderAndJournalTextsFollowTheState) {
    EditorBook book;
    auto e = book.editor("sale");
    auto keys = [](const DocumentEditor& editor) {
        std::vector<std::string> out;
        for (const auto& m : editor.paymentMethodChoices()) out.push_back(m.key);
        return out;
    };
    // The payment providers are not among the choices of a new sale.
    EXPECT_EQ(keys(*e), (std::vector<std::string>{"cash", "credit", "bank", "card"}));
    e->mutableDocument().payment_method = "tamara";
    // A provider already on the document is added at the end, so the box can show the method the
    // document has instead of an empty or a different one.
    EXPECT_EQ(keys(*e).back(), "tamara");
    e->setPaidText("20");
    e->choosePaymentMethod("tabby");
    // Choosing a provider clears the amount typed, 20, as choosing credit does.
    EXPECT_EQ(e->paidText(), "0");
    EXPECT_FALSE(e->offersSecondPayment());
    // A new sale shows the preview of its journal; a new stock note without a partner posts none.
    EXPECT_TRUE(book.editor("sale")->journalNumberText().isPreview);
    // A stock note without a partner says that it has no journal, where the new sale shows a
    // preview number.
    EXPECT_EQ(book.editor("stock_in")->journalNumberText().text, "بلا قيد");
    EXPECT_EQ(book.editor("quote")->infoNote(),
              "مستند تمهيدي: لا يحرّك المخزون ولا يولّد قيداً — يُستورَد لاحقاً إلى فاتورة مبيعات.");
}

}  // namespace
}  // namespace tesvar::testing


namespace tesvar::testing {
namespace {

// A source invoice's date reads year first in the right-to-left list: bare, its digits followed the Arabic
// around it and showed «19-12-2026».
TEST(ReturnPick, ASourcesDateIsIsolatedInItsDetails) {
    EditorBook book;
    const auto a = book.item("A", "111", 10, 0);
    // The receipt is stored as a document as well. The single source found below shows that the
    // list keeps to sales.
    book.receive(a, 50, 5);
    TradeDocument sale = doc("sale", {itemLine(a, 2, 10)});
    book.service()->saveTradeDocument(sale, std::nullopt);
    ReturnPickState pick(book.db(), "sale_return", std::nullopt);
    ASSERT_EQ(pick.sources().size(), 1u);
    const Row& row = pick.sources().front();
    const std::string date = row.text("doc_date");
    ASSERT_FALSE(date.empty());
    // U+2066 opens a left-to-right isolate and U+2069 closes it, so the date keeps its own
    // direction inside the Arabic text. The amount after it is 2 × 10.
    EXPECT_EQ(pick.sourceRowDetails(row), "\u2066" + date + "\u2069 · 20.00");
}

// A taxed line's price reads as the till showed it, in halalas: 5 before VAT is «السعر 5.75 شامل الضريبة», and
// 25.18 is 28.96, never the 28.957 its VAT adds.
TEST(ReturnPick, ATaxedLinesPriceIsShownWithItsVat) {
    const std::pair<double, const char*> cases[] = {{5, " · السعر 5.75 شامل الضريبة"}, {25.18, " · السعر 28.96 شامل الضريبة"}};
    for (const auto& [price, shown] : cases) {
        EditorBook book;
        const auto tea = book.item("T", "333", price, 15);
        book.receive(tea, 10, 1);
        DocumentLine line = itemLine(tea, 2, price);
        line.tax_rate = 15;
        TradeDocument sale = doc("sale", {line});
        const auto saleId = book.service()->saveTradeDocument(sale, std::nullopt);
        ReturnPickState pick(book.db(), "sale_return", std::nullopt);
        pick.openSource(saleId);
        ASSERT_EQ(pick.lineCount(), 1u);
        // Cuts the details from the price on, because the parts before it are not what this test
        // is about.
        EXPECT_EQ(pick.lineDetails(0).substr(pick.lineDetails(0).find(" · السعر")), shown) << price;
    }
}

// Starts from a sale of 10 and 2 units of which 4 and 2 are already back, so one line is partly
// open and the other is used up. It then goes through the picker's ways of choosing, its list of
// sources and the kinds it offers.
TEST(ReturnPick, QuantitiesStayWithinWhatEarlierReturnsLeft) {
    EditorBook book;
    const auto a = book.item("A", "111", 10, 0);
    const auto b = book.item("B", "222", 20, 0);
    book.receive(a, 50, 5);
    book.receive(b, 50, 5);
    TradeDocument sale = doc("sale", {itemLine(a, 10, 10), itemLine(b, 2, 20)});
    sale.lines[1].discount_value = 4;
    const auto saleId = book.service()->saveTradeDocument(sale, std::nullopt);
    TradeDocument earlier = doc("sale_return", {itemLine(a, 4, 10), itemLine(b, 2, 20)});
    earlier.lines[1].discount_value = 4;  // at what the sale charged: a return never gives back more
    earlier.source_doc_id = saleId;
    book.service()->saveTradeDocument(earlier, std::nullopt);

    ReturnPickState pick(book.db(), "sale_return", std::nullopt);
    EXPECT_EQ(pick.title(), "اختر المستند الأصلي");
    ASSERT_EQ(pick.sources().size(), 1u);  // the return itself is not a sale
    pick.openSource(saleId);
    EXPECT_EQ(pick.title(), "مرتجع من مستند " + sale.doc_no);
    ASSERT_EQ(pick.lineCount(), 2u);
    EXPECT_DOUBLE_EQ(pick.returned(0), 4);
    // 10 sold less the 4 of the earlier return.
    EXPECT_DOUBLE_EQ(pick.remaining(0), 6);
    EXPECT_EQ(pick.lineDetails(0), "A · الكمية 10 قطعة · أُرجع 4 · الباقي 6 · السعر 10");
    // Nothing has been chosen yet, and without a quantity there is nothing to insert.
    EXPECT_FALSE(pick.canInsert());
    // The returned text is what the field should show. 8 is more than the 6 left and is cut to
    // "6"; "-2" stays as typed, so the typing is not disturbed, but counts as 0.
    EXPECT_EQ(pick.setQuantityText(0, "8"), "6");
    EXPECT_EQ(pick.setQuantityText(0, "-2"), "-2");
    EXPECT_DOUBLE_EQ(pick.quantity(0), 0);
    // The second line went back in full: it takes nothing, also with "المستند كاملاً".
    EXPECT_TRUE(pick.fullyReturned(1));
    pick.tick(1, true);
    EXPECT_DOUBLE_EQ(pick.quantity(1), 0);
    pick.wholeDocument();
    EXPECT_DOUBLE_EQ(pick.quantity(0), 6);
    EXPECT_DOUBLE_EQ(pick.quantity(1), 0);
    EXPECT_TRUE(pick.canInsert());
    // One line with 6 × 10 = 60.00. The used-up line has quantity 0 and is neither counted here
    // nor part of the choice below.
    EXPECT_EQ(pick.footerText(), "سطر واحد · قيمة المرتجع قبل الضريبة 60.00");
    const ReturnSourceChoice choice = pick.choice();
    ASSERT_EQ(choice.lines.size(), 1u);
    EXPECT_DOUBLE_EQ(choice.lines[0].qty, 6);
    pick.clearAll();
    EXPECT_FALSE(pick.canInsert());
    // Back to the list; a search that matches nothing empties it.
    pick.anotherDocument();
    EXPECT_FALSE(pick.hasSource());
    pick.search("لا يوجد");
    EXPECT_TRUE(pick.sources().empty());
    // Finds the document by its number although the search above still leaves the list empty, so
    // opening does not depend on what is listed.
    pick.openByNumber(sale.doc_no);
    EXPECT_TRUE(pick.hasSource());

    // A stock receipt lists stock issues first and transfers on asking; drafts never.
    TradeDocument out = doc("stock_out", {itemLine(a, 1, 5)});
    book.service()->saveTradeDocument(out, std::nullopt);
    TradeDocument draftOut = doc("stock_out", {itemLine(a, 1, 5)});
    book.service()->saveTradeDocument(draftOut, std::nullopt, true);
    ReturnPickState notes(book.db(), "stock_in", std::nullopt);
    EXPECT_EQ(notes.kinds(), (std::vector<std::string>{"stock_out", "transfer"}));
    // Two stock issues were saved and one is listed; the other is the draft.
    EXPECT_EQ(notes.sources().size(), 1u);
    notes.selectKind("transfer");
    EXPECT_EQ(notes.selectedKind(), "transfer");
    EXPECT_TRUE(notes.sources().empty());
    // A sales return has a single kind of source, so there is nothing to switch between.
    EXPECT_EQ(ReturnPickState(book.db(), "sale_return", std::nullopt).kinds().size(), 1u);
}

}  // namespace
}  // namespace tesvar::testing

#include "trade/editor/pay_invoice_form.h"

namespace tesvar::testing {
namespace {

// The form gets the document's number, the partner, what is left to pay, the partner's balance if
// known, and whether it is a purchase. It opens with the whole remainder filled in.
TEST(PayInvoice, TheAmountMayNotPassWhatIsLeft) {
    PayInvoiceForm form("S-12", "زبون أول", 100, 250, false);
    EXPECT_EQ(form.title(), "سداد فاتورة S-12 — زبون أول");
    EXPECT_EQ(form.amountText, "100.00");
    EXPECT_EQ(form.restLine(), "الباقي على الفاتورة: 100.00");
    EXPECT_EQ(form.balanceLine(), "رصيد العميل في حسابه: 250.00");
    EXPECT_EQ(form.applyLabel(), "قبض");
    // Applying and warning are separate results: 0 or "abc" cannot be applied, yet gives no
    // warning, because the warning is just for an amount above what is left.
    struct Case {
        const char* typed;
        bool apply;
        bool warning;
    };
    // The limit leaves room for half a halala: 100.005 against 100 still passes and 100.01 does
    // not. At the lower end 0.004 is too little to count as a payment. Arabic digits with blanks
    // around them are read as 50.
    for (const Case& c : std::vector<Case>{{"100", true, false},
                                          {"100.004", true, false},
                                          {"100.005", true, false},
                                          {"100.01", false, true},
                                          {"0", false, false},
                                          {"0.004", false, false},
                                          {"abc", false, false},
                                          {" ٥٠ ", true, false},
                                          // More than half a halala, read as typed (0.0055 × 10 is 0.05499… in
                                          // doubles, which refused it).
                                          {"0.0055", true, false}}) {
        form.amountText = c.typed;
        EXPECT_EQ(form.canApply(), c.apply) << c.typed;
        EXPECT_EQ(form.warning().has_value(), c.warning) << c.typed;
    }
    // 10.0055 passes 10.00 by more than half a halala; in doubles its tenfold, 100.05499…, let it through.
    PayInvoiceForm ten("S-13", "زبون أول", 10, std::nullopt, false);
    // 10.0055 is 0.0055 above what is left, just past the half halala allowed, so it is refused
    // with the warning.
    ten.amountText = "10.0055";
    EXPECT_FALSE(ten.canApply());
    EXPECT_TRUE(ten.warning().has_value());
    form.amountText = "40";
    form.method = "card";
    // The result pairs the amount as a number with the method's key, not its label.
    EXPECT_EQ(form.result(), std::make_pair(40.0, std::string("card")));
    std::vector<std::string> keys;
    for (const auto& [key, label] : PayInvoiceForm::methods()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"cash", "card", "transfer", "check"}));
    const PayInvoiceForm purchase("P-3", "مورّد أول", 99.999, std::nullopt, true);
    EXPECT_EQ(purchase.title(), "سداد فاتورة مشتريات P-3 — مورّد أول");
    // The remainder of 99.999 is shown as 100.00, rounded to halalas like any amount a user can
    // pay.
    EXPECT_EQ(purchase.amountText, "100.00");
    // No balance was given, so the line is left out instead of showing 0.00.
    EXPECT_EQ(purchase.balanceLine(), std::nullopt);
    EXPECT_EQ(purchase.amountCaption(), "المبلغ المدفوع");
}

TEST(DocumentEditorLookups, LabelRowsTaxRatesAndWhatsAppRules) {
    EditorBook book;
    const auto a = book.item("A", "111", 10, 0);
    const auto b = book.item("B", "222", 10, 0);
    const std::int64_t gone = 9999;  // an item deleted since
    book.db().execute("INSERT INTO invoices (id, doc_no, kind, doc_date) VALUES (7, 'S7', 'sale', '2026-01-01')");
    book.db().execute(
        "INSERT INTO invoice_lines (invoice_id, line_no, item_id, qty, base_qty) VALUES (7, 1, ?, 0.4, 0.4), (7, 2, ?, 100, 1200), "
        "(7, 3, ?, 2, 2)",
        {a, b, gone});
    // Labels follow the quantity in pieces: 0.4 still gets one label, and 1200 pieces, 100 of a
    // larger unit, are held at 500. The line whose item no longer exists gives no row.
    EXPECT_EQ(labelRowsFromDocument(book.db(), 7), (std::vector<std::pair<std::int64_t, int>>{{a, 1}, {b, 500}}));

    book.db().execute("INSERT INTO tax_rates (id, code, name, rate, kind, is_active) VALUES (1, 'V', 'vat', 15, 'vat', 1), "
                      "(2, 'E', 'excise', 50, 'excise', 0), (3, 'E2', 'excise', 100, 'excise', 1)");
    // A pair of VAT and excise rates. Rate 2 is switched off, so it adds no excise.
    EXPECT_EQ(documentTaxRatesSummary(book.db(), {1, 2}), std::make_pair(15.0, 0.0));
    // Excise rate 3 is listed twice but counted once: 100, not 200.
    EXPECT_EQ(documentTaxRatesSummary(book.db(), {1, 3, 3}), std::make_pair(15.0, 100.0));
    EXPECT_EQ(documentTaxRatesSummary(book.db(), {}), std::make_pair(0.0, 0.0));

    std::map<std::string, std::string, std::less<>> settings{{"wa.pay.cash", "1"}};
    EXPECT_TRUE(shouldAutoSendInvoiceWhatsApp(settings, "cash"));
    // Sending is switched on per payment method, and there is no setting for cards here.
    EXPECT_FALSE(shouldAutoSendInvoiceWhatsApp(settings, "card"));
    // This mode overrides the switch per method: cash, which was sent a moment ago, is now left to
    // the user.
    settings["wa.invoice_send"] = "icon";
    EXPECT_FALSE(shouldAutoSendInvoiceWhatsApp(settings, "cash"));
}

// A new document's date is filled from the gateway's clock: on a gateway that reads the server's time (a
// device whose own clock is days off) it is the server's day, and the save keeps it; on the file it is
// this computer's day.
TEST(DocumentEditorOpening, ANewDocumentsDateComesFromTheGatewaysClock) {
    // Stands for a server whose clock differs from this computer's. Just the time used for filling
    // in is replaced; the rest is forwarded to the book's own file.
    class ServerTimeGateway : public StandInGateway {
    public:
        using StandInGateway::StandInGateway;
        std::chrono::system_clock::time_point fillNow() const override { return at; }
        // Forty days ahead, so the two days cannot be confused. It is fixed when the object is
        // made, so the expected day stays the same through the test.
        std::chrono::system_clock::time_point at = std::chrono::system_clock::now() + std::chrono::hours(24 * 40);
    };
    EditorBook book;
    ServerTimeGateway server(book.db(), "server");
    const std::string serverDay = localIsoDate(server.at);
    book.receive(book.item("D1", "6290000000101", 10), 10, 5);
    struct Case {
        const char* what;
        DataGateway* gateway;
        std::string day;
    };
    for (const Case& c : {Case{"the server's time", &server, serverDay}, Case{"the file", &book.db(), todayIsoDate()}}) {
        SCOPED_TRACE(c.what);
        // Built directly, because the gateway is what varies here; the host is still the book's.
        DocumentEditor e(c.gateway, book.context(), {}, EditorOpening{"sale"}, book.host);
        e.load();
        EXPECT_EQ(e.dateText(), c.day);
        EXPECT_EQ(e.document().doc_date, c.day);
        e.addScannedCode("6290000000101");
        const auto saved = e.saveDocumentFromEditor();
        ASSERT_TRUE(saved) << book.host.lastToast();
        EXPECT_EQ(book.db().query("SELECT doc_date FROM invoices WHERE id = ?", {*saved}).front().text("doc_date"), c.day);
    }
}

}  // namespace
}  // namespace tesvar::testing
