// The rules of the label screen on real templates and a real company file: how options read (stored nulls
// take the label defaults, sizes and columns are clamped), typed sizes, copies, which template is selected,
// the template commands and their right, and what a document gives the screen.
#include <gtest/gtest.h>

#include "core/errors/errors.h"
#include "core/text/translation.h"
#include "database/gateway/local_database.h"
#include "inventory/catalogue/item_service.h"
#include "inventory/tests/catalogue_fixture.h"
#include "access/settings/settings_store.h"
#include "printing/labels/label_print_state.h"
#include "printing/templates/template_store.h"
#include "printing/tests/gui_environment.h"

namespace tesvar {
namespace {

using testing::CatalogueFile;

// Made with the label defaults of 50 × 30 mm, three columns and all parts shown; the options
// passed in replace single values.
PrintTemplate labelTemplate(const TemplateOptions& options = TemplateOptions::object()) {
    return makePrintTemplate("ملصق", "label", PaperSize::label, false, options);
}

// Grants everything when true and everything but "settings.edit" when false, so a refusal in these
// tests can come from that one right alone. The flag is captured by value, which lets the check
// outlive this call.
PermissionCheck rights(bool settingsEdit) {
    return [settingsEdit](std::string_view key) { return settingsEdit || key != "settings.edit"; };
}

TEST(LabelOptionsRead, StoredNullsTakeTheLabelDefaultsAndSizesAreClamped) {
    struct Case {
        const char* what;
        TemplateOptions options;
        double width, height;
        int columns;
        bool showName, showCode, showPrice, border;
    };
    // Sizes end up between 10 and 300 mm and columns between 1 and 6. "1,000" is read as a
    // thousand and cut to 300. An unreadable height gives the minimum 10, not the default 30. The
    // texts "0" and "false" switch a flag off like the real values.
    const std::vector<Case> cases = {
        {"defaults", TemplateOptions::object(), 50, 30, 3, true, true, true, true},
        {"stored nulls", {{"show_name", nullptr}, {"show_code", nullptr}, {"show_price", nullptr}, {"border", nullptr}},
         50, 30, 3, true, true, true, true},
        {"flags off", {{"show_name", false}, {"show_code", "0"}, {"show_price", "false"}, {"border", 0}}, 50, 30, 3,
         false, false, false, false},
        {"too large", {{"label_width_mm", 400}, {"label_height_mm", "1,000"}, {"label_columns", 9}}, 300, 300, 6,
         true, true, true, true},
        {"too small", {{"label_width_mm", 4}, {"label_height_mm", "abc"}, {"label_columns", 0}}, 10, 10, 1, true,
         true, true, true},
        {"columns stored as 7", {{"label_columns", 7}}, 50, 30, 6, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PrintTemplate t = labelTemplate();
        // Set one by one on a finished template, so a null replaces a value that was there and the
        // reader itself has to bring the default back.
        for (auto it = c.options.begin(); it != c.options.end(); ++it) t.setOption(it.key(), it.value());
        const LabelOptions o = readLabelOptions(t);
        EXPECT_DOUBLE_EQ(o.widthMm, c.width);
        EXPECT_DOUBLE_EQ(o.heightMm, c.height);
        EXPECT_EQ(o.columns, c.columns);
        EXPECT_EQ(o.showName, c.showName);
        EXPECT_EQ(o.showCode, c.showCode);
        EXPECT_EQ(o.showPrice, c.showPrice);
        EXPECT_EQ(o.border, c.border);
    }
}

TEST(LabelSizeText, OnlyNumbersAboveZeroAreTaken) {
    // Typing is read leniently, with spaces around it or a point not yet followed by digits. Zero,
    // negative, non-numeric and infinite values give no result at all instead of being clamped, so
    // a half-typed size cannot become a real one.
    const std::vector<std::pair<std::string, std::optional<double>>> cases = {
        {"52.5", 52.5}, {"52.", 52}, {" 40 ", 40}, {"0", std::nullopt}, {"-3", std::nullopt},
        {"abc", std::nullopt}, {"", std::nullopt}, {"nan", std::nullopt}, {"1e999", std::nullopt},
    };
    for (const auto& [typed, expected] : cases) {
        SCOPED_TRACE(typed);
        EXPECT_EQ(parseLabelSizeText(typed), expected);
    }
}

TEST(InvoiceLabelCopies, RoundHalfAwayAndClampToOneToFiveHundred) {
    // Rounding comes first, then the limits: 2.5 becomes 3 and 499.5 becomes 500, while 0.4 rounds
    // to 0 and is lifted to 1. A negative quantity from a return also ends at 1.
    const std::vector<std::pair<double, int>> cases = {{0.4, 1}, {2.5, 3}, {1234, 500}, {0, 1}, {-2.5, 1}, {499.5, 500}};
    for (const auto& [q, copies] : cases) EXPECT_EQ(invoiceLabelCopies(q), copies) << q;
}

TEST(LabelCodeKind, Ean13OnlyForThirteenCharactersWithAValidCheckDigit) {
    struct Case {
        const char* data;
        const char* type;
        LabelCodeKind kind;
    };
    // The check digit of 628100000001 follows from weights 1 and 3 in turn: 6 + 6 + 8 + 3 + 3 =
    // 26, and 4 more reach 30. Ending in 8 it is thirteen digits but wrong, so it is shown as
    // text; twelve digits fall back to Code 128. Arabic letters and empty data cannot be encoded
    // and give text too.
    const std::vector<Case> cases = {
        {"6281000000014", "ean13", LabelCodeKind::ean13},
        {"6281000000018", "ean13", LabelCodeKind::text},  // wrong check digit
        {"628100000001", "ean13", LabelCodeKind::code128},
        {"6281000000014", "code128", LabelCodeKind::code128},
        {"ABC-12", "anything", LabelCodeKind::code128},
        {"صنف", "code128", LabelCodeKind::text},
        {"", "code128", LabelCodeKind::text},
    };
    for (const Case& c : cases) EXPECT_EQ(labelCodeKind(c.data, c.type), c.kind) << c.data << " " << c.type;
}

TEST(LabelTemplateTexts, CaptionAndProposedName) {
    // One size has a fraction and the other is whole, to show that 52.5 keeps its decimal and 30
    // gets none.
    PrintTemplate t = labelTemplate({{"label_width_mm", 52.5}, {"label_height_mm", 30}});
    t.name = "رف";
    EXPECT_EQ(labelTemplateCaption(t), "رف · 52.5×30 مم");
    EXPECT_EQ(newLabelTemplateName(t), "ملصق 52.5×30 مم");
    // An unreadable width makes the proposed name use the default 50, unlike readLabelOptions,
    // which turned an unreadable height into the minimum of 10.
    t.setOption("label_width_mm", "abc");
    EXPECT_EQ(newLabelTemplateName(t), "ملصق 50×30 مم");
}

TEST(LabelPrintStateCopies, PlusStopsAt500AndMinusAtOne) {
    LabelPrintState state;
    Item item;
    item.code = "1";
    item.name = "شاي";
    state.addItem(item);
    state.addItem(item);  // the same item twice gives two rows
    ASSERT_EQ(state.items().size(), 2u);
    // The row already has one copy, so minus changes nothing; a row leaves the list through
    // removeRow, not by counting down to zero.
    state.removeCopy(0);
    EXPECT_EQ(state.items()[0].copies, 1);
    // addCopy returns a message only when it refuses. From 1, these 498 calls reach 499, the next
    // reaches 500 silently, and the one after that is refused with the count unchanged.
    for (int i = 0; i < 498; ++i) EXPECT_FALSE(state.addCopy(0));
    EXPECT_EQ(state.items()[0].copies, 499);
    EXPECT_FALSE(state.addCopy(0));
    EXPECT_EQ(state.addCopy(0), std::optional<std::string>("الحدّ الأعلى 500 نسخة للصنف"));
    EXPECT_EQ(state.items()[0].copies, 500);
    // The total is over copies, not rows: 500 from the first row and 1 from the second.
    EXPECT_EQ(state.labelCount(), 501);
    state.removeRow(1);
    EXPECT_EQ(state.labelCount(), 500);
    EXPECT_EQ(label_texts::labelCountText(state.labelCount()), "500 ملصق");
    state.busy = true;
    EXPECT_FALSE(state.canPrint());
}

TEST(LabelPrintStateTemplates, SelectionAfterLoadingAndSizeEdits) {
    PrintTemplate a = labelTemplate();
    a.id = 1;
    a.name = "أ";
    PrintTemplate b = labelTemplate();
    b.id = 2;
    b.name = "ب";
    b.is_default = true;

    // The argument says whether the user may edit settings; it decides the save and create
    // commands, not the editing of sizes on the screen.
    LabelPrintState state(true);
    state.setLabelSizeOption("label_width_mm", 70);  // nothing selected yet: ignored
    EXPECT_FALSE(state.selected());

    // The default wins although it is second in the list. The following calls take it away and
    // then empty the list, going through the fallbacks in order.
    state.setTemplates({a, b});
    ASSERT_TRUE(state.selected());
    EXPECT_EQ(state.selected()->name, "ب");  // the default
    state.setTemplates({a});
    EXPECT_EQ(state.selected()->name, "أ");  // else the first
    state.setTemplates({});
    // Without an id there is no stored row to write a size to, so saving is off while creating a
    // new template remains possible.
    EXPECT_FALSE(state.selected()->id);      // else a fresh one that cannot be saved
    EXPECT_FALSE(state.canSaveSize());
    EXPECT_TRUE(state.canCreateTemplate());

    state.setTemplates({a, b});
    state.chooseTemplate(1);
    state.setLabelSizeOption("label_width_mm", 52.5);
    // Columns are whole numbers, so 2.6 is rounded to 3, while the width keeps its fraction. A
    // height of 0 is dropped and the earlier 30 stays.
    state.setLabelSizeOption("label_columns", 2.6);
    state.setLabelSizeOption("label_height_mm", 0);  // ignored
    EXPECT_DOUBLE_EQ(state.selected()->getOptionNumber("label_width_mm"), 52.5);
    EXPECT_EQ(state.selected()->getOptionInt("label_columns"), 3);
    EXPECT_DOUBLE_EQ(state.selected()->getOptionNumber("label_height_mm"), 30);
    // The limit of six applies when options are read, not when they are set: the template holds 7
    // and the layout gets 6. Code that needs the usable number has to go through options().
    state.setLabelSizeOption("label_columns", 7);
    EXPECT_EQ(state.selected()->getOptionInt("label_columns"), 7);
    EXPECT_EQ(state.options().columns, 6);
    // The loaded list keeps the stored sizes; choosing again drops the unsaved edits.
    EXPECT_DOUBLE_EQ(state.templates()[0].getOptionNumber("label_width_mm"), 50);
    // Leaves the template and returns to it, since the selection is a working copy taken from the
    // list anew on each choice: 52.5 is gone and 50 is back.
    state.chooseTemplate(2);
    state.chooseTemplate(1);
    EXPECT_DOUBLE_EQ(state.selected()->getOptionNumber("label_width_mm"), 50);
}

TEST(LabelTemplateCommands, WithoutSettingsEditNothingIsWrittenAndEditsStillPrint) {
    CatalogueFile file;
    PrintTemplateStore seeding(&file.db(), rights(false));
    LabelPrintState state(false);
    state.setTemplates(loadLabelTemplates(&file.db(), rights(false)));
    // The selection must have an id here; otherwise saving would be off for want of a stored
    // template and the checks on the missing right would prove nothing.
    ASSERT_TRUE(state.selected() && state.selected()->id);
    EXPECT_FALSE(state.canSaveSize());
    EXPECT_FALSE(state.canCreateTemplate());
    EXPECT_EQ(state.templateCommandsTooltip(), "لا تملك صلاحية تعديل الإعدادات");

    state.setLabelSizeOption("label_width_mm", 60);
    // Taken after the templates are loaded and the size is edited, so the comparison covers the
    // two refused commands and nothing that loading may write.
    const std::string before = file.dump();
    // Even a caller that skips the disabled buttons is refused by the store.
    EXPECT_EQ(state.saveLabelTemplateSize(seeding), "لا تملك صلاحية تعديل الإعدادات");
    // No reload function is given, as a refused creation has no new list to fetch.
    EXPECT_EQ(state.createLabelTemplate(seeding, "جديد", {}), "لا تملك صلاحية تعديل الإعدادات");
    EXPECT_EQ(file.dump(), before);
    // A refused command must release the busy flag too, or printing would stay blocked after the
    // message.
    EXPECT_FALSE(state.busy);
    EXPECT_DOUBLE_EQ(state.options().widthMm, 60);  // the size edit still prints
}

TEST(LabelTemplateCommands, SaveSizeStoresEveryOptionAndNewTemplateIsNotDefault) {
    CatalogueFile file;
    PrintTemplateStore store(&file.db(), rights(true));
    // Reads the templates from the company file again, so the checks see what was written and not
    // what the state holds in memory.
    const auto reload = [&] { return loadLabelTemplates(&file.db(), rights(true)); };
    LabelPrintState state(true);
    state.setTemplates(reload());
    ASSERT_TRUE(state.selected()->is_default);
    // Copied before the creation below, which moves the selection to the new template; the id is
    // needed afterwards to look at the old one.
    const std::int64_t defaultId = *state.selected()->id;

    state.setLabelSizeOption("label_width_mm", 52.5);
    state.setLabelSizeOption("label_columns", 4);
    EXPECT_EQ(state.saveLabelTemplateSize(store), "حُفظ مقاس الملصق في القالب «" + state.selected()->name + "»");
    // Gives an empty template when the id is not found, so a lost row shows up as a failed
    // comparison instead of an invalid access.
    const auto stored = [&](std::int64_t id) {
        for (const PrintTemplate& t : reload())
            if (t.id == id) return t;
        return PrintTemplate{};
    };
    EXPECT_DOUBLE_EQ(stored(defaultId).getOptionNumber("label_width_mm"), 52.5);
    EXPECT_EQ(stored(defaultId).getOptionInt("label_columns"), 4);

    EXPECT_EQ(state.proposedTemplateName(), "ملصق 52.5×30 مم");
    // The name is trimmed before it is stored. The new template takes over the edited size, is
    // found again through reload and becomes the selection, while the default mark stays with the
    // old one.
    EXPECT_EQ(state.createLabelTemplate(store, "  رف صغير  ", reload), "أُنشئ القالب «رف صغير»");
    ASSERT_TRUE(state.selected()->id);
    EXPECT_NE(*state.selected()->id, defaultId);
    EXPECT_EQ(state.selected()->name, "رف صغير");
    EXPECT_FALSE(state.selected()->is_default);
    EXPECT_TRUE(stored(defaultId).is_default);
    EXPECT_DOUBLE_EQ(stored(*state.selected()->id).getOptionNumber("label_width_mm"), 52.5);
    EXPECT_EQ(state.createLabelTemplate(store, "   ", reload), "");  // an empty name stores nothing
}

TEST(InvoiceLabelsLoad, CopiesFromTheSummedQuantitiesAndDeletedItemsSkipped) {
    CatalogueFile file;
    const std::int64_t tea = file.addItem("T1", "شاي");
    const std::int64_t rice = file.addItem("R1", "أرز");
    const std::int64_t salt = file.addItem("S1", "ملح");
    // The id after the last item added, so it belongs to no item; the invoice line below uses one
    // still further away.
    const std::int64_t gone = salt + 1;
    const std::int64_t doc = file.db().execute(
        "INSERT INTO invoices (doc_no, kind, doc_date) VALUES ('P-7', 'purchase', '2026-01-01')");
    const auto line = [&](std::int64_t item, double q) {
        file.db().execute("INSERT INTO invoice_lines (invoice_id, item_id, base_qty) VALUES (?, ?, ?)", {doc, item, q});
    };
    line(tea, 0.4);
    // Two lines of the same item become one entry: 1 + 1.5 = 2.5, rounded to 3 copies. Tea's 0.4
    // is lifted to 1 and salt's 1234 is cut to 500.
    line(rice, 1);
    line(rice, 1.5);
    line(salt, 1234);
    line(gone + 1000, 2);  // an item that no longer exists
    ItemService items(&file.db(), file.context());
    const InvoiceLabels labels = loadInvoiceLabels(&file.db(), items, doc);
    EXPECT_EQ(labels.invoiceNo, "P-7");
    std::map<std::string, int> copies;
    // Keyed by name because the order of the entries is not part of the rule. The comparison of
    // whole maps also fails if the line without an item produces an entry.
    for (const auto& [item, n] : labels.items) copies[item.name] = n;
    EXPECT_EQ(copies, (std::map<std::string, int>{{"شاي", 1}, {"أرز", 3}, {"ملح", 500}}));

    const std::int64_t empty = file.db().execute(
        "INSERT INTO invoices (doc_no, kind, doc_date) VALUES ('S-1', 'sale', '2026-01-01')");
    // Three different outcomes: an invoice without lines keeps its number and has no items, an
    // unknown id gives an empty number without an error, and a missing database throws.
    const InvoiceLabels none = loadInvoiceLabels(&file.db(), items, empty);
    EXPECT_EQ(none.invoiceNo, "S-1");
    EXPECT_TRUE(none.items.empty());
    EXPECT_EQ(loadInvoiceLabels(&file.db(), items, 999).invoiceNo, "");
    EXPECT_THROW(loadInvoiceLabels(nullptr, items, doc), DbException);
    EXPECT_TRUE(loadItemLabel(items, tea));
    EXPECT_FALSE(loadItemLabel(items, gone));
}

// Every message and caption of the label screen has its English form; names and numbers are carried over.
TEST(LabelTexts, EveryMessageHasItsEnglishForm) {
    // A null beside a text means that its exact wording is left open and only the absence of
    // Arabic letters is checked. Printer and template names are in Latin letters on purpose, since
    // a name is carried over as it is and an Arabic one would fail that check.
    const std::pair<std::string, const char*> cases[] = {
        {label_texts::sent(3, "Zebra GK420"), "Sent 3 labels to “Zebra GK420”"},
        {label_texts::missing("Zebra GK420"), nullptr},
        {label_texts::printFailed("paper jam"), nullptr},
        {label_texts::printerChosen("Zebra GK420"), nullptr},
        {label_texts::sizeSaved("Shelf"), nullptr},
        {label_texts::templateCreated("Shelf"), nullptr},
        {label_texts::labelCountText(7), "7 labels"},
        {std::string(label_texts::kNoLabels), nullptr},
        {std::string(label_texts::kNotConfirmed), nullptr},
        {std::string(label_texts::kNoPrinterInstalled), nullptr},
        {std::string(label_texts::kPrintTimeout), nullptr},
        {std::string(label_texts::kDialogChosen), nullptr},
        {std::string(label_texts::kCopiesLimit), "At most 500 copies per item"},
        {labelPrinterText("*", ""), nullptr},
        {labelPrinterText("", ""), nullptr},
        {"طابعة الملصقات", nullptr},
        {"اختر طابعة الملصقات", nullptr},
        {"بلا طابعة — تُفتح نافذة الطباعة", nullptr},
        {"لم يُعثر على طابعات مثبّتة على هذا الجهاز", nullptr},
        {"قالب ملصق جديد", nullptr},
        {"إنشاء", nullptr},
        {"اختيار مادة", nullptr},
        {"تعذّر حفظ الملف", nullptr},
        {"إعادة المحاولة", "Retry"},
        {"أضف مادة أو افتح الشاشة من فاتورة شراء", nullptr},
        {"الأصناف وعدد النسخ", nullptr},
        {"معاينة الورقة (A4) — التصميم من: النظام ← مصمّم قوالب الطباعة", nullptr},
        {"حفظ PDF للتجربة", nullptr},
        {newLabelTemplateName(makePrintTemplate("", "label", PaperSize::label)), "Label 50×30 mm"},
    };
    // Looks for the basic Arabic block, U+0600 to U+06FF. It also covers Arabic punctuation such
    // as the comma "،", so a mark left over in an English sentence fails as well.
    const auto hasArabic = [](const std::string& text) {
        for (QChar c : QString::fromStdString(text))
            if (c.unicode() >= 0x0600 && c.unicode() <= 0x06FF) return true;
        return false;
    };
    for (const auto& [arabic, english] : cases) {
        const std::string shown = translateToEnglish(arabic);
        EXPECT_FALSE(hasArabic(shown)) << arabic << " → " << shown;
        if (english) {
            EXPECT_EQ(shown, english);
        }
    }
}

TEST(LabelPrinterChoice, KeysAndToolbarText) {
    // The device identifier ends the key, which lets computers sharing one company file each keep
    // a printer of their own.
    EXPECT_EQ(labelPrinterKey("D7"), "labels.printer.D7");
    EXPECT_EQ(labelPrinterNameKey("D7"), "labels.printer_name.D7");
    EXPECT_EQ(labelPrinterText("zebra", "Zebra GK420"), "Zebra GK420");
    // The star stands for a deliberate choice of the print dialog, the empty text for no choice
    // yet; the toolbar has to word them differently.
    EXPECT_EQ(labelPrinterText("*", ""), "نافذة الطباعة");
    EXPECT_EQ(labelPrinterText("", ""), "لم تُختر بعد");
    EXPECT_EQ(label_texts::sent(3, "Zebra"), "أُرسل 3 ملصق إلى «Zebra»");
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

TEST(LabelTemplatePreview, SampleLabelsFollowColumnsBarcodeTypeAndClamps) {
    testing::ensureGuiApplication();
    struct Case {
        TemplateOptions options;
        int labels;
        LabelCodeKind code;
        double widthMm;
    };
    // The sample fills two rows, so the count is twice the clamped columns: 4 gives 8, 0 counts as
    // 1 and gives 2, 9 counts as 6 and gives 12. The free design is held to the same 300 mm width.
    const std::vector<Case> cases = {
        {{{"label_columns", 4}}, 8, LabelCodeKind::code128, 50},
        {{{"label_columns", 0}}, 2, LabelCodeKind::code128, 50},
        {{{"label_columns", 9}}, 12, LabelCodeKind::code128, 50},
        {{{"barcode_type", "ean13"}}, 6, LabelCodeKind::ean13, 50},  // the sample barcode is a valid EAN-13
        {{{"label_width_mm", 400}}, 6, LabelCodeKind::code128, 300},
        {{{"label_width_mm", 400}, {"free_design", true}}, 6, LabelCodeKind::code128, 300},
    };
    for (const Case& c : cases) {
        PrintTemplate t = makePrintTemplate("ملصق", "label", PaperSize::label, false, c.options);
        const auto runs = labelSheetPreview(t, LabelContext{});
        SCOPED_TRACE(t.options.dump());
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(labelCount(runs), c.labels);
        EXPECT_EQ(runs[0].label->codeKind(), c.code);
        EXPECT_DOUBLE_EQ(runs[0].label->widthMm(), c.widthMm);
        // Rendering is tried as well, because a label can report its code and size correctly and
        // still fail to draw.
        EXPECT_TRUE(runs[0].label->render(1, false));
    }
    // The sample costs 100.00 before tax; the last argument adds the 15 percent.
    EXPECT_EQ(labelPriceText(labelSampleSubject(), LabelContext{}, true), "115.00 SAR");
    EXPECT_EQ(labelPriceText(labelSampleSubject(), LabelContext{}, false), "100.00 SAR");
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

TEST(LabelPrinterChoice, StoredPerDeviceUnderTheLabelKeys) {
    CatalogueFile file;
    // Two stores on one shared file act as two computers, so a choice made on one must not show on
    // the other.
    SettingsStore device1(file.shared(), "DEV1");
    SettingsStore device2(file.shared(), "DEV2");
    const std::vector<PrinterInfo> printers = {{"zebra", "Zebra GK420"}, {"office", "Office"}};
    // Before any choice both parts are empty. Once the second device picks the dialog by passing
    // an empty identifier, "*" is stored, which keeps that choice distinct from this state.
    EXPECT_EQ(storedLabelPrinter(device1), (std::pair<std::string, std::string>{"", ""}));
    EXPECT_EQ(saveLabelPrinterChoice(device1, "zebra", printers),
              "ستُطبع الملصقات على «Zebra GK420» مباشرةً بمقاس ملصقها في الطابعة");
    EXPECT_EQ(saveLabelPrinterChoice(device2, "", printers), "ستُفتح نافذة الطباعة للملصقات");
    EXPECT_EQ(storedLabelPrinter(device1), (std::pair<std::string, std::string>{"zebra", "Zebra GK420"}));
    EXPECT_EQ(storedLabelPrinter(device2), (std::pair<std::string, std::string>{"*", ""}));
    // Reads the rows directly, since storedLabelPrinter would agree with the saving side even if
    // both used the same wrong key.
    EXPECT_EQ(queryScalar(file.db(), "SELECT v FROM settings WHERE k = 'labels.printer.DEV1'")->toText(), "zebra");
    EXPECT_EQ(queryScalar(file.db(), "SELECT v FROM settings WHERE k = 'labels.printer_name.DEV1'")->toText(),
              "Zebra GK420");
    // A printer the list does not know keeps its identifier as data and no name.
    saveLabelPrinterChoice(device1, "zebra; rm -rf /", printers);
    // The whole identifier comes back unchanged, and the name saved earlier, "Zebra GK420", is
    // replaced by an empty one; left in place it would label the new choice with the old printer.
    EXPECT_EQ(storedLabelPrinter(device1).first, "zebra; rm -rf /");
    EXPECT_EQ(storedLabelPrinter(device1).second, "");
}

}  // namespace
}  // namespace tesvar
