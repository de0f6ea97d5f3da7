// The acts of the laboratory's and radiology's worklist states on a real company file, without a window: each
// act is offered only in its own configuration and only for a row it can act on, the work it gives writes
// through the service and a refused work leaves the file as it was; the radiology report's state and the
// components tab's state likewise.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/errors/errors.h"
#include "core/testing/pictures.h"
#include "core/testing/test_home.h"
#include "database/gateway/data_gateway.h"
#include "health/lab/lab_components_state.h"
#include "health/lab/order_worklist_state.h"
#include "health/lab/rad_report_state.h"
#include "health/testing/health_fixture.h"

namespace tesvar {
namespace {

// The message a work is refused with, "" when it runs.
template <class F>
std::string refusal(F&& work) {
    // The work runs inside this call. An exception that does not derive from std::exception is not
    // caught here and fails the test on its own.
    try {
        work();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// GoogleTest builds a new object of this class for each test, so no test sees another's orders.
// home_ is declared before file_, so it is constructed first and destroyed last, and the company
// file never outlives the home around it.
class OrderWorklistActsTest : public ::testing::Test {
protected:
    testing::TestHome home_;
    testing::HealthCompany file_;
    // Row ids filled by SetUp. The tests pass them back as keys for orders, results and
    // components.
    std::int64_t visit_ = 0, cbc_ = 0, xray_ = 0, hb_ = 0, wbc_ = 0;

    void SetUp() override {
        file_.addDoctor({});
        visit_ = file_.addVisit(file_.addPatient("F-3"), "2025-06-15");
        cbc_ = file_.addService({.code = "CBC", .name = "صورة دم", .category = "lab"});
        xray_ = file_.addService({.code = "XR", .name = "أشعة صدر", .category = "radiology"});
        // The limits decide the flags and subtitles expected below: with 13 to 17, a typed 18 is
        // high. seq puts Hb before WBC, which the tests rely on when they index lines and
        // components.
        hb_ = file_.db().execute("INSERT INTO lab_tests (service_id, seq, name, unit, ref_low, ref_high) VALUES (?, 1, 'Hb', 'g/dL', 13, 17)", {cbc_});
        // No unit is given on purpose to the later subtitle check: this component shows as "4 -
        // 11" alone, while Hb shows its unit first.
        wbc_ = file_.db().execute("INSERT INTO lab_tests (service_id, seq, name, ref_low, ref_high) VALUES (?, 2, 'WBC', 4, 11)", {cbc_});
    }
    // Writes the order row only. No sample or report exists until a state's work makes one, so the
    // order starts as a pending card.
    std::int64_t order(std::int64_t service) {
        return file_.db().execute("INSERT INTO visit_orders (visit_id, service_id) VALUES (?, ?)", {visit_, service});
    }
    // Runs a load in one go: beginLoad hands out a ticket and a work, the work reads, and
    // finishLoad takes the result if the ticket is still current. The ASSERT leaves only this
    // helper, not the calling test, so the tests check rows().size() themselves before they index
    // a row.
    static void load(OrderWorklistState& state) {
        OrderWorklistState::Load load = state.beginLoad();
        ASSERT_TRUE(state.finishLoad(load.ticket, load.work()));
    }
    std::string sampleStatus(std::int64_t order) {
        const auto v = queryScalar(file_.db(), "SELECT status FROM lab_samples WHERE order_id = ?", {order});
        // "(none)" keeps an order with no sample row apart from one whose sample is "pending".
        return v ? v->toText() : "(none)";
    }
    std::string reportStatus(std::int64_t order) {
        const auto v = queryScalar(file_.db(), "SELECT status FROM rad_reports WHERE order_id = ?", {order});
        return v ? v->toText() : "(none)";
    }
};

// Which acts each configuration offers for its one pending card (no sample or report yet) and for a row that
// is not listed.
TEST_F(OrderWorklistActsTest, EachActIsOfferedInItsOwnConfigurationForARowItCanActOn) {
    order(cbc_);
    order(xray_);
    // One act and where it is offered. An act comes back as a work that is empty when it is not
    // offered, so converting it to bool answers the question without running it. That is why all
    // the cases can share one file: none of them changes it.
    struct ActCase {
        const char* act;
        std::function<bool(const OrderWorklistState&, std::size_t row)> offered;
        bool lab, radiology;  // offered for the pending card
    };
    const std::vector<ActCase> cases = {
        {"collect", [](const OrderWorklistState& s, std::size_t r) { return bool(s.collect(r)); }, true, false},
        {"sample of the card", [](const OrderWorklistState& s, std::size_t r) { return s.sampleOf(r).has_value(); }, false, false},
        {"recollect", [](const OrderWorklistState& s, std::size_t r) { return bool(s.recollect(r)); }, false, false},
        {"verify", [](const OrderWorklistState& s, std::size_t r) { return bool(s.verify(r)); }, false, false},
        {"printed report", [](const OrderWorklistState& s, std::size_t r) { return bool(s.report(r)); }, false, false},
        {"open the report", [](const OrderWorklistState& s, std::size_t r) { return bool(s.openReport(r)); }, false, true},
        // Acts on a sample named by id (from a dialog or a scan): offered by the laboratory only.
        {"reject", [](const OrderWorklistState& s, std::size_t) { return bool(s.reject(1, "x")); }, true, false},
        {"results", [](const OrderWorklistState& s, std::size_t) { return bool(s.results(1)); }, true, false},
        {"save results", [](const OrderWorklistState& s, std::size_t) { return bool(s.saveResults(1, {})); }, true, false},
        {"barcode", [](const OrderWorklistState& s, std::size_t) { return bool(s.findByBarcode("L0000001")); }, true, false},
    };
    for (const OrderWorklistKind kind : {OrderWorklistKind::lab, OrderWorklistKind::radiology}) {
        OrderWorklistState state(file_.context(), kind);
        load(state);
        // Two orders were placed, yet each configuration lists one: the laboratory the CBC,
        // radiology the X-ray.
        ASSERT_EQ(state.rows().size(), 1u);
        for (const ActCase& c : cases) {
            SCOPED_TRACE(std::string(c.act) + (kind == OrderWorklistKind::lab ? " / lab" : " / radiology"));
            EXPECT_EQ(c.offered(state, 0), kind == OrderWorklistKind::lab ? c.lab : c.radiology);
        }
        // A row that is not listed has nothing to act on.
        for (const char* act : {"collect", "recollect", "verify", "printed report", "open the report"}) {
            // The names must match entries of the table exactly, since the found case is used
            // without a check. The acts that take a sample id or a barcode are left out because
            // they ignore the row.
            const auto c = std::find_if(cases.begin(), cases.end(), [act](const ActCase& x) { return std::string(x.act) == act; });
            EXPECT_FALSE(c->offered(state, 7)) << act;
        }
    }
}

// A sample from collection to its printed report through the state's works, with every refusal on the way
// writing nothing.
TEST_F(OrderWorklistActsTest, TheLaboratorysActsWriteThroughTheServiceAndARefusedOneWritesNothing) {
    const std::int64_t o = order(cbc_);
    OrderWorklistState state(file_.context(), OrderWorklistKind::lab);
    // Has the laboratory right alone, so it can list and load but not verify. The state above,
    // given no rights list, may verify.
    OrderWorklistState clerk(file_.context({{"clinic.lab"}}), OrderWorklistKind::lab);
    EXPECT_TRUE(state.mayVerify());
    EXPECT_FALSE(clerk.mayVerify());
    load(state);
    // The first call picks the act for row 0, the second runs it and returns the new sample's id.
    const std::int64_t sample = state.collect(0)();
    EXPECT_EQ(sampleStatus(o), "collected");
    // Rows are what the last load read, so both states load again after the collection. Without it
    // row 0 would still be a card without a sample, and verify(0) below would give an empty work.
    load(state);
    load(clerk);
    ASSERT_EQ(state.sampleOf(0), std::optional<std::int64_t>(sample));

    // One work with its expected outcome. In refused, "?" stands for any message at all, for a
    // case where only the refusal matters and not its wording.
    struct Step {
        const char* what;
        std::function<void()> work;
        std::string refused;  // "" when it goes through
        std::string statusAfter;
    };
    // All the works are made here, before the first one runs, so each must judge the sample as it
    // stands when it runs. The two verify(0) works of the same state show it: the first is refused
    // while the sample is collected, the second goes through once results are in. The order of the
    // steps matters, as each starts from the status the one before left.
    const std::vector<Step> steps = {
        {"a blank reason", state.reject(sample, "   "), std::string(kRejectReasonRequired), "collected"},
        {"verify before results", state.verify(0), std::string(kNothingToVerify), "collected"},
        {"results", state.saveResults(sample, {{hb_, "18"}, {wbc_, "3,9"}}), "", "resulted"},
        {"verify without the right", clerk.verify(0), "?", "resulted"},
        {"verify", state.verify(0), "", "verified"},
        {"results once verified", state.saveResults(sample, {{hb_, "12"}}), std::string(kSampleVerified), "verified"},
        {"reject once verified: kept as it is", state.reject(sample, "متخثرة"), "", "verified"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // The whole file is compared, not just the status, so a refused work that had written to
        // any other table would show up too.
        const std::string before = file_.dump();
        const std::string message = refusal(step.work);
        if (step.refused.empty()) {
            EXPECT_EQ(message, "");
        } else {
            if (step.refused != "?") EXPECT_EQ(message, step.refused);
            EXPECT_NE(message, "") << "refused";
            EXPECT_EQ(file_.dump(), before) << "a refused act writes nothing";
        }
        EXPECT_EQ(sampleStatus(o), step.statusAfter);
    }

    // The barcode, trimmed, names the sample; an unknown one none.
    EXPECT_EQ(state.findByBarcode("  " + labSampleBarcode(o) + " ")(), std::optional<std::int64_t>(sample));
    EXPECT_EQ(state.findByBarcode("L9999999")(), std::nullopt);

    // A verified sample still opens in the dialog. Lines follow seq: Hb 18 is above 17, so high;
    // WBC "3,9" is read as 3.9, below 4, so low. Read as 39 it would have been high.
    const LabResultsView view = state.results(sample)();
    EXPECT_EQ(labResultsOpening(view), LabResultsOpening::dialog);
    ASSERT_TRUE(view.sample);
    EXPECT_TRUE(labSampleIsVerified(*view.sample));
    ASSERT_EQ(view.lines.size(), 2u);
    EXPECT_EQ(labFlagMark(view.lines[0].flag), LabFlagMark::high);
    EXPECT_EQ(labFlagMark(view.lines[1].flag), LabFlagMark::low);

    // report(0) goes by the listed row, so the list is first narrowed to verified samples and
    // loaded again.
    state.setStatus("verified");
    load(state);
    ASSERT_EQ(state.rows().size(), 1u);
    const LabReportContent content = state.report(0)();
    EXPECT_EQ(content.companyName, "منشأتي");
    EXPECT_EQ(content.barcode, labSampleBarcode(o));
    EXPECT_EQ(content.lines.size(), 2u);
    EXPECT_TRUE(content.verifiedAt);
}

TEST_F(OrderWorklistActsTest, RejectedThenRecollectedAndTheLabelKeepsTheOrdersBarcode) {
    const std::int64_t o = order(cbc_);
    OrderWorklistState state(file_.context(), OrderWorklistKind::lab);
    load(state);
    // The barcode comes from the order's id, so a label can be made before any sample is
    // collected.
    EXPECT_EQ(OrderWorklistState::labelled(state.rows()[0]).barcode, std::optional<std::string>(labSampleBarcode(o)));
    const std::int64_t sample = state.collect(0)();
    state.reject(sample, "متخثرة")();
    EXPECT_EQ(sampleStatus(o), "rejected");
    state.setStatus("rejected");
    load(state);
    ASSERT_EQ(state.rows().size(), 1u);
    EXPECT_EQ(state.rowActions(0, true).front(), LabRowAction::recollect);
    // The order goes back to "pending" rather than "(none)": its sample row is still there after
    // the recollection.
    state.recollect(0)();
    EXPECT_EQ(sampleStatus(o), "pending");
}

// What opening the results comes to: the dialog, the offer to set the components up, the word to define
// them first, or nothing for a sample that is gone.
TEST_F(OrderWorklistActsTest, ResultsOfATestWithoutComponentsOfferTheSetUp) {
    // No lab_tests rows are added for this service, so its sample can be collected but has no
    // lines to fill in.
    const std::int64_t sugar = file_.addService({.code = "GLU", .name = "سكر صائم", .category = "lab"});
    order(sugar);
    OrderWorklistState state(file_.context(), OrderWorklistKind::lab);
    load(state);
    const std::int64_t sample = state.collect(0)();
    const LabResultsView view = state.results(sample)();
    EXPECT_TRUE(view.lines.empty());
    EXPECT_EQ(view.serviceId, std::optional<std::int64_t>(sugar));
    EXPECT_EQ(labResultsOpening(view), LabResultsOpening::offerSetUp);
    // The same view without its service: there is nothing to set components up for, so the offer
    // gives way to the word to define them first.
    LabResultsView unknownService = view;
    unknownService.serviceId.reset();
    EXPECT_EQ(labResultsOpening(unknownService), LabResultsOpening::defineFirst);
    // An id that no sample has does not throw. The work returns a view, and that view opens
    // nothing.
    EXPECT_EQ(labResultsOpening(state.results(sample + 100)()), LabResultsOpening::nothing);
}

// Follows one report from pending through reported to verified, using three states opened in turn
// with different rights.
TEST_F(OrderWorklistActsTest, TheRadiologyReportsActsAndTheLockOfAVerifiedReport) {
    const std::int64_t o = order(xray_);
    // Tied to the X-ray service. It comes last of the three templates the writer sees, at index 2;
    // the other two are not inserted by this test.
    file_.db().execute("INSERT INTO report_templates (kind, service_id, name, findings) VALUES ('radiology', ?, 'Chest own', 'Own findings')", {xray_});
    const std::filesystem::path picked = home_.root() / "chest.png";
    const auto bytes = testing::encodeImage(testing::gradientImage(40, 20, false), "png");
    // The stream is a temporary, destroyed at the end of the statement, so the picture is flushed
    // and closed before attach reads it.
    std::ofstream(picked, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

    // Opens the order's report through the radiology list, as a user would. If the first filter
    // lists nothing, it tries the verified reports, so the same helper serves before and after
    // verification. nullopt gives a context that may verify.
    const auto open = [&](std::optional<std::set<std::string>> rights) {
        OrderWorklistState list(file_.context(rights), OrderWorklistKind::radiology);
        list.setStatus(std::string());
        load(list);
        if (list.rows().empty()) {
            list.setStatus("verified");
            load(list);
        }
        // An EXPECT, because GoogleTest's ASSERT macros return without a value and cannot be used
        // in a lambda that returns one.
        EXPECT_EQ(list.rows().size(), 1u);
        return RadReportState(list.context(), list.location(), list.openReport(0)());
    };
    RadReportState writer = open(std::set<std::string>{"clinic.radiology"});
    EXPECT_EQ(reportStatus(o), "pending") << "opening makes the report";
    EXPECT_FALSE(writer.verified());
    EXPECT_FALSE(writer.mayVerify());
    ASSERT_EQ(writer.templates().size(), 3u);
    ASSERT_TRUE(writer.templateAt(2));
    EXPECT_EQ(writer.templateAt(2)->findings, "Own findings");
    EXPECT_EQ(writer.templateAt(3), nullptr);

    writer.attach(picked)();
    // Two reads are begun before either finishes, and the later ticket wins. The late finish of
    // the first brings an empty list; the one image still present afterwards proves that it did
    // not replace the newer result.
    RadReportState::ImagesLoad first = writer.beginImagesLoad();
    RadReportState::ImagesLoad second = writer.beginImagesLoad();
    EXPECT_TRUE(writer.finishImagesLoad(second.ticket, second.work()));
    EXPECT_FALSE(writer.finishImagesLoad(first.ticket, {})) << "an overtaken read of the images is dropped";
    ASSERT_EQ(writer.images().size(), 1u);
    EXPECT_EQ(writer.images()[0].title, "chest.png");
    const std::optional<std::filesystem::path> local = writer.localFile(0)();
    ASSERT_TRUE(local);
    EXPECT_TRUE(std::filesystem::is_regular_file(*local));
    EXPECT_FALSE(writer.localFile(1)) << "an image not listed has no file";
    EXPECT_FALSE(writer.removeImage(1));

    struct Step {
        const char* what;
        std::function<void()> work;
        std::string refused;  // "" when it goes through, "?" for any message
        std::string statusAfter;
    };
    // As in the laboratory test, the works are made up front and run in order. One of the two
    // texts is enough to move the report from pending to reported.
    const std::vector<Step> steps = {
        {"both texts blank", writer.save("", ""), std::string(kWriteFindingsOrImpression), "pending"},
        {"findings alone", writer.save("Clear lungs", ""), "", "reported"},
        {"verify without the right", writer.saveAndVerify("Clear lungs", "Normal"), "?", "reported"},
    };
    // The file is not compared after a refusal here, because saveAndVerify may save the texts
    // before its verification is refused.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const std::string message = refusal(step.work);
        if (step.refused.empty()) EXPECT_EQ(message, "");
        else if (step.refused == "?") EXPECT_NE(message, "");
        else EXPECT_EQ(message, step.refused);
        EXPECT_EQ(reportStatus(o), step.statusAfter);
    }
    // The failed verification's first step stands: the texts are saved, the report stays reported.
    EXPECT_EQ(queryScalar(file_.db(), "SELECT impression FROM rad_reports WHERE order_id = ?", {o})->toText(), "Normal");

    // Opened with the right to verify, so the same call that was refused to the writer now goes
    // through.
    RadReportState verifier = open(std::nullopt);
    EXPECT_TRUE(verifier.mayVerify());
    EXPECT_EQ(refusal(verifier.saveAndVerify("Clear lungs", "Normal")), "");
    EXPECT_EQ(reportStatus(o), "verified");

    RadReportState locked = open(std::nullopt);
    EXPECT_TRUE(locked.verified());
    EXPECT_EQ(locked.templateAt(0), nullptr) << "a verified report takes no template";
    EXPECT_FALSE(locked.attach(picked)) << "nor an image";
    EXPECT_FALSE(locked.removeImage(0)) << "nor loses one";
    ASSERT_TRUE(locked.localFile(0)) << "its images still open";
    const std::string before = file_.dump();
    // Unlike attach and removeImage, save still gives a work on a verified report, and the refusal
    // comes when it runs. The exact message matters: calling an empty std::function would also
    // throw, but with another text.
    EXPECT_EQ(refusal(locked.save("Other", "Other")), std::string(kReportVerified));
    EXPECT_EQ(file_.dump(), before);
    const RadReportContent printed = locked.printout()();
    EXPECT_EQ(printed.findings, "Clear lungs");
    EXPECT_EQ(printed.impression, "Normal");
    EXPECT_EQ(printed.images.size(), 1u);
}

TEST_F(OrderWorklistActsTest, TheComponentsTabsStateNumbersANewComponentAndRefusesWhatItCannotDo) {
    // The verify right alone is enough to edit components; the plain laboratory right, tried
    // further down, is not.
    LabComponentsState state(file_.context({{"clinic.lab.verify"}}));
    EXPECT_FALSE(state.componentToEdit(std::nullopt)) << "no service chosen before the load";
    LabComponentsState::SetupLoad first = state.beginLoad();
    LabComponentsState::SetupLoad second = state.beginLoad();
    ASSERT_TRUE(state.finishLoad(second.ticket, second.work()));
    EXPECT_FALSE(state.finishLoad(first.ticket, {})) << "an overtaken load is dropped";
    // The load itself chose the service; nothing has called chooseService yet.
    ASSERT_EQ(state.selectedService(), std::optional<std::int64_t>(cbc_));
    ASSERT_EQ(state.components().size(), 2u);
    EXPECT_EQ(state.subtitle(0), "g/dL · 13 - 17");
    EXPECT_EQ(state.subtitle(1), "4 - 11");

    const std::optional<LabComponent> fresh = state.componentToEdit(std::nullopt);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->serviceId, cbc_);
    // The next number after the listed components, whose seq are 1 and 2. The new component has no
    // id until it is saved.
    EXPECT_EQ(fresh->seq, 3);
    EXPECT_FALSE(fresh->id);
    EXPECT_FALSE(state.componentToEdit(2)) << "a row not listed";
    EXPECT_FALSE(state.deactivate(2));
    EXPECT_FALSE(LabComponentsState(file_.context({{"clinic.lab"}})).mayEdit());

    // The typed fields: an empty name and a limit that is no number are refused before anything is saved.
    const LabComponentFields shown = labComponentFields(*fresh);
    struct Typed {
        std::string name, refLow, refused;
    };
    // The last case is the only one accepted. Its comma groups thousands, so "1,500" is 1500,
    // whereas the result "3,9" typed in the laboratory test is a decimal.
    for (const Typed& t : {Typed{"  ", "", std::string(kComponentNameRequired)}, Typed{"PLT", "x1", "«الحد الأدنى» ليس رقماً"},
                           Typed{"PLT", "1,500", ""}}) {
        SCOPED_TRACE(t.name + "/" + t.refLow);
        LabComponentFields typed = shown;
        typed.name = t.name;
        typed.refLow = t.refLow;
        // Declared outside the lambda so that the component read is still at hand after refusal()
        // returns. It stays empty when the typed fields are refused.
        std::optional<LabComponent> read;
        EXPECT_EQ(refusal([&] { read = LabComponentsState::readTyped(*fresh, shown, typed); }), t.refused);
        if (t.refused.empty()) {
            ASSERT_TRUE(read);
            EXPECT_EQ(read->refLow, 1500);
            state.save(*read)();
        }
    }
    // Saving and deactivating change the file, not the list held by the state, so each is followed
    // by a reload: three components after PLT is saved, two after row 2 is deactivated.
    LabComponentsState::ComponentsLoad reload = state.beginComponentsLoad();
    ASSERT_TRUE(state.finishComponentsLoad(reload.ticket, reload.work()));
    ASSERT_EQ(state.components().size(), 3u);
    state.deactivate(2)();
    reload = state.beginComponentsLoad();
    ASSERT_TRUE(state.finishComponentsLoad(reload.ticket, reload.work()));
    EXPECT_EQ(state.components().size(), 2u);

    // A service asked for is found once it is listed.
    const std::int64_t sugar = file_.addService({.code = "GLU", .name = "سكر صائم", .category = "lab"});
    // The wish is made before the service is listed. A failed takeWantedIndex keeps it, so the
    // next load can still satisfy it; a successful one clears it.
    state.want(sugar);
    EXPECT_FALSE(state.takeWantedIndex()) << "not listed yet";
    LabComponentsState::SetupLoad again = state.beginLoad();
    ASSERT_TRUE(state.finishLoad(again.ticket, again.work()));
    const std::optional<std::size_t> index = state.takeWantedIndex();
    ASSERT_TRUE(index);
    EXPECT_EQ(state.services()[*index].first, sugar);
    EXPECT_FALSE(state.takeWanted()) << "forgotten once found";
    ASSERT_TRUE(state.chooseService(*index));
    // Valid indexes end at size() - 1, so size() itself is refused.
    EXPECT_FALSE(state.chooseService(state.services().size()));
    // Choosing a service is followed by a load of its components. The list comes back empty
    // because none were added for this service, which also shows that the CBC's components are not
    // carried over.
    reload = state.beginComponentsLoad();
    ASSERT_TRUE(state.finishComponentsLoad(reload.ticket, reload.work()));
    EXPECT_TRUE(state.components().empty());
}

}  // namespace
}  // namespace tesvar
