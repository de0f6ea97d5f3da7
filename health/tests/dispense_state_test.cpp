// The dispense dialog's decisions around "صرف": a stale quote answer is dropped, a name-matched item waits
// for the pharmacist's confirmation, the over-dispense question, and the packs that go with the request.
#include <gtest/gtest.h>

#include "health/pharmacy/dispense_state.h"
#include "health/testing/health_fixture.h"

namespace tesvar {
namespace {

// Tests the dispense dialog's state on a company file made for each test. The fixture stacks three
// layers, each built over the one before: the file, the lines with their quantities and scanned
// packs, and the dialog state that decides over those lines. Tests change the lines directly or
// through a loaded prescription, then ask the state what blocks the dispense, what it has to ask,
// or what request it would send. The state refers to the lines rather than holding its own, so an
// edit made through one shows in the answers of the other.
struct DispenseStateFile {
    testing::HealthCompany file;
    DispenseLinesState lines{PharmacyService(file.context()), RasdStore(file.context())};
    DispenseDialogState state{lines};
};

TEST(DispenseDialogState, AnAnswerToAnOlderComputationIsDropped) {
    DispenseStateFile f;
    // Each beginQuote gives its own ticket, and starting the second makes the first out of date.
    // The answers arrive in reverse here: the newer is taken, then the older is refused, so visit
    // 2 stays.
    const auto first = f.state.beginQuote();
    const auto second = f.state.beginQuote();
    DispenseQuote older, newer;
    older.visitId = 1;
    newer.visitId = 2;
    EXPECT_TRUE(f.state.acceptQuote(second, newer));
    EXPECT_FALSE(f.state.acceptQuote(first, older));
    EXPECT_EQ(f.state.quote()->visitId, 2);
}

// A block stops the dispense, while a question leaves it to the pharmacist. The cases show the two
// are separate: a quantity above the remainder gives a question and no block.
TEST(DispenseDialogState, WhatHoldsBackTheDispense) {
    struct Case {
        const char* label;
        std::vector<DispenseLine> lines;
        bool suggestFirst;
        std::optional<std::string> block, question;
    };
    const std::vector<Case> cases = {
        {"a line with item", {newDispenseLine(std::nullopt, 1, "", 5, "Amoxil")}, false, std::nullopt, std::nullopt},
        {"a line without item", {newDispenseLine(std::nullopt, 1, "Amoxil")}, false, "اختر الصنف من المخزون لكل سطر", std::nullopt},
        {"a suggested item", {newDispenseLine(std::nullopt, 1, "", 5, "Amoxil")}, true, "أكّد الصنف المقترح قبل الصرف", std::nullopt},
        {"above the remainder", {newDispenseLine(7, 2, "Amoxil", 5, "Amoxil")}, false, std::nullopt,
         "الكمية أكبر من المتبقّي في الوصفة (2) — صرفٌ زائد؟"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        DispenseStateFile f;
        f.lines.lines() = c.lines;
        // Raises the quantity to 3 where 2 are left, which is what brings up the question naming
        // 2. The label is compared as a std::string because comparing two char pointers would
        // compare addresses, not text.
        if (c.label == std::string("above the remainder")) f.lines.setQuantityText(0, "3");
        if (c.suggestFirst) f.state.markSuggested(0);
        EXPECT_EQ(f.state.dispenseBlock(), c.block);
        EXPECT_EQ(f.state.overDispenseQuestion(), c.question);
        if (c.suggestFirst) {
            // Confirming clears the mark on that row, and with it the sole reason for the block.
            f.state.confirmSuggestion(0);
            EXPECT_EQ(f.state.dispenseBlock(), std::nullopt);
        }
    }
}

TEST(DispenseDialogState, PacksOfARemovedRowDoNotGoWithTheRequest) {
    DispenseStateFile f;
    auto& db = f.file.db();
    const auto a = db.execute("INSERT INTO items (code, name) VALUES ('A', 'Amoxil')");
    const auto b = db.execute("INSERT INTO items (code, name) VALUES ('B', 'Brufen')");
    // The codes are stored with 14 digits, the form that a GS1 pack code carries after (01); what
    // follows (21) is the serial. The first scan therefore finds Amoxil with serial SA1.
    db.execute("INSERT INTO drug_codes (item_id, gtin) VALUES (?, '06287012345679'), (?, '06287012345686')", {a, b});
    ASSERT_TRUE(f.lines.scanDispensePack("(01)06287012345679(21)SA1").accepted);
    ASSERT_TRUE(f.lines.scanDispensePack("(01)06287012345686(21)SB1").accepted);
    ASSERT_EQ(f.lines.lines().size(), 2u);
    // Row 1 is Brufen's, so its pack SB1 has to leave with it; a pack left behind would be sent
    // without a line.
    ASSERT_TRUE(f.lines.removeLine(1));
    const PharmacyDispenseRequest request = f.state.dispenseRequest(14.38);
    ASSERT_EQ(request.lines.size(), 1u);
    ASSERT_EQ(request.packs.size(), 1u);
    EXPECT_EQ(request.packs[0].itemId, a);
    EXPECT_EQ(request.packs[0].pack.serial, "SA1");
    EXPECT_DOUBLE_EQ(request.paidNow, 14.38);
}

// A clinic prescription's lines as the dialog opens them: what is left of each, a line with its item named by
// it, a line matched to the stock by its drug name only as a suggestion, one matching nothing without an item,
// and a line dispensed in full left out.
TEST(DispenseDialogState, APrescriptionOpensWithWhatIsLeftAndNameMatchesAsSuggestions) {
    DispenseStateFile f;
    auto& db = f.file.db();
    const auto amoxil = db.execute("INSERT INTO items (code, name, item_type) VALUES ('AMX', 'Amoxil 500', 'stock')");
    db.execute("INSERT INTO items (code, name, item_type) VALUES ('PAN', 'Panadol', 'stock')");
    const auto patient = f.file.addPatient("F-1");
    const auto visit = f.file.addVisit(patient, "2025-06-15");
    const auto rx = db.execute("INSERT INTO prescriptions (visit_id, rx_no) VALUES (?, 'R-1')", {visit});
    // Prescribed 3, with 1 dispensed below, so the dialog should open this line with 2.
    const auto named = db.execute("INSERT INTO prescription_lines (prescription_id, item_id, drug_name, dose, qty) VALUES (?, ?, 'Amoxil', '500 mg', 3)",
                                  {rx, amoxil});
    db.execute("INSERT INTO prescription_lines (prescription_id, drug_name, qty) VALUES (?, 'Panadol', 1)", {rx});
    db.execute("INSERT INTO prescription_lines (prescription_id, drug_name, qty) VALUES (?, 'غير موجود', 2)", {rx});
    // Prescribed 1 and dispensed 1 leaves 0, so this line is not opened.
    const auto done = db.execute("INSERT INTO prescription_lines (prescription_id, item_id, drug_name, qty) VALUES (?, ?, 'Amoxil', 1)",
                                 {rx, amoxil});
    const auto dispense = db.execute("INSERT INTO pharmacy_dispenses (prescription_id, dispense_date) VALUES (?, '2025-06-15')", {rx});
    db.execute("INSERT INTO pharmacy_dispense_lines (dispense_id, rx_line_id, item_id, qty) VALUES (?, ?, ?, 1), (?, ?, ?, 1)",
               {dispense, named, amoxil, dispense, done, amoxil});

    f.state.loadPrescription(f.file.context(), rx);
    const auto& lines = f.lines.lines();
    ASSERT_EQ(lines.size(), 3u) << "the line dispensed in full is left out";
    EXPECT_EQ(lines[0].rxLineId, named);
    EXPECT_EQ(lines[0].quantityText, "2") << "3 prescribed, 1 dispensed";
    EXPECT_EQ(lines[0].itemId, amoxil);
    EXPECT_FALSE(f.state.isSuggested(0));
    EXPECT_TRUE(lines[1].itemId);
    EXPECT_TRUE(f.state.isSuggested(1)) << "matched by its name only";
    EXPECT_FALSE(lines[2].itemId);
    EXPECT_FALSE(f.state.isSuggested(2));
    // Row 1 waits for confirmation and row 2 has no item; the missing item is the reason reported
    // first.
    EXPECT_EQ(f.state.dispenseBlock(), "اختر الصنف من المخزون لكل سطر");
    EXPECT_EQ(DispenseDialogState::findStockDrugs(f.file.context(), "Pana").size(), 1u);
    // The quote mark is searched for as plain text. Taken as part of the SQL, the condition would
    // match the stock items instead of none.
    EXPECT_TRUE(DispenseDialogState::findStockDrugs(f.file.context(), "' OR 1=1 --").empty());
}

}  // namespace
}  // namespace tesvar
