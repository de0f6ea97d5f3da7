// The radiology service on a real company file with a real media store: reports from the first opening to
// verification, the rights each write re-tests, templates, and images stored, shared, deleted and printed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "core/errors/errors.h"
#include "core/testing/pictures.h"
#include "core/testing/test_home.h"
#include "database/gateway/data_gateway.h"
#include "database/media/media_store.h"
#include "health/lab/radiology_service.h"
#include "health/testing/health_fixture.h"

namespace tesvar {
namespace {
namespace fs = std::filesystem;

// Each test gets a new object of this class, with its own home folder and company file. The home
// is declared first, so it exists before the company file is opened and is taken down after it.
class RadiologyServiceTest : public ::testing::Test {
protected:
    testing::TestHome home_;
    testing::HealthCompany file_;
    std::int64_t visit_ = 0, xray_ = 0, us_ = 0, cbc_ = 0;

    // Two radiology services and one lab service on a single visit. The lab one is there to be
    // refused.
    void SetUp() override {
        file_.addDoctor({});
        visit_ = file_.addVisit(file_.addPatient("F-1"), "2025-06-15");
        xray_ = file_.addService({.code = "XR", .name = "أشعة صدر", .category = "radiology"});
        us_ = file_.addService({.code = "US", .name = "سونار", .category = "radiology"});
        cbc_ = file_.addService({.code = "CBC", .name = "صورة دم", .category = "lab"});
    }
    // Adds a new order on each call and returns its row id, so a test can ask for as many as it
    // needs.
    std::int64_t order(std::int64_t service, const std::string& status = "ordered") {
        return file_.db().execute("INSERT INTO visit_orders (visit_id, service_id, status) VALUES (?, ?, ?)", {visit_, service, status});
    }
    // Without an argument nothing is restricted; a set grants just those rights. All services made
    // here share one file, so one user's save is seen by the next.
    RadiologyService service(std::optional<std::set<std::string>> rights = std::nullopt) {
        return RadiologyService(file_.context(std::move(rights)));
    }
    // Reads the table directly, so the check does not depend on the service under test.
    std::string status(std::int64_t report) {
        return queryScalar(file_.db(), "SELECT status FROM rad_reports WHERE id = ?", {report})->toText();
    }
    // Writes real image bytes, since the service looks at the content and not just at the
    // extension. The stream is a temporary that closes at the end of its statement, so the file is
    // complete when the path is returned.
    fs::path picture(const std::string& name, const char* format = "png") {
        const fs::path path = home_.root() / name;
        const auto bytes = testing::encodeImage(testing::gradientImage(40, 20, false), format);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    // Gives back the message of the refusal, or a text that matches no expected message when the
    // action went through. Other kinds of exception are not caught and fail the test.
    template <class F>
    std::string refusal(F&& action) {
        try {
            action();
        } catch (const BusinessRuleError& e) {
            return e.what();
        }
        return "(no error)";
    }
};

// A report goes from pending to reported to verified. The refusals are tried at each stage, with
// the state checked afterwards.
TEST_F(RadiologyServiceTest, ReportFromFirstOpeningToVerification) {
    RadiologyService rad = service();
    const std::int64_t o = order(xray_);
    // The order is on the worklist as pending before any report row exists; ensureRadReport
    // creates that row on the first opening.
    ASSERT_EQ(rad.listRadiologyWorklist().size(), 1u);
    EXPECT_EQ(rad.listRadiologyWorklist()[0].docStatus, "pending");
    const std::int64_t report = rad.ensureRadReport(o);
    EXPECT_EQ(rad.ensureRadReport(o), report) << "a second opening finds the same row";
    EXPECT_EQ(status(report), "pending");

    EXPECT_EQ(refusal([&] { rad.ensureRadReport(order(cbc_)); }), kNotRadiologyOrder);
    // Spaces and line breaks do not count as text, so this report would be empty. It stays
    // pending, which is why verifying it is refused next.
    EXPECT_EQ(refusal([&] { rad.saveRadReport(report, "  ", "\n", 1); }), kWriteFindingsOrImpression);
    EXPECT_EQ(refusal([&] { rad.verifyRadReport(report, 1); }), kNoReportToVerify);
    EXPECT_EQ(refusal([&] { rad.saveRadReport(9999, "x", "", 1); }), kReportMissing);

    // One of the two texts is enough. The impression is stored without its outer spaces, and the
    // last argument is kept as the user who wrote it.
    rad.saveRadReport(report, "", " No acute findings ", 3);
    auto row = rad.radReportById(report);
    EXPECT_EQ(row->status, "reported");
    EXPECT_EQ(row->impression, "No acute findings");
    EXPECT_EQ(row->userId, 3);

    // clinic.radiology saves; only clinic.radiology.verify verifies.
    RadiologyService writer = service({{"clinic.radiology"}});
    // A reported text may still be replaced until it is verified.
    writer.saveRadReport(report, "Clear lungs", "Normal", 4);
    EXPECT_EQ(refusal([&] { writer.verifyRadReport(report, 4); }), missingPermissionText(kRadiologyVerifyRight));
    EXPECT_EQ(status(report), "reported");
    // The rights do not include one another: being allowed to verify does not allow writing.
    EXPECT_EQ(refusal([&] { service({{"clinic.radiology.verify"}}).saveRadReport(report, "x", "y", 1); }),
              missingPermissionText(kRadiologyRight));

    service({{"clinic.radiology.verify"}}).verifyRadReport(report, 5);
    // The earlier row is a copy from before the verification, so it has to be read again.
    row = rad.radReportById(report);
    EXPECT_EQ(row->status, "verified");
    EXPECT_EQ(row->verifiedBy, 5);
    EXPECT_EQ(row->findings, "Clear lungs");
    // Verification closes the report. This service has no restricted rights, so it is the state
    // that refuses both the change and a second verification.
    EXPECT_EQ(refusal([&] { rad.saveRadReport(report, "changed", "", 1); }), kReportVerified);
    EXPECT_EQ(refusal([&] { rad.verifyRadReport(report, 1); }), kNoReportToVerify);
    EXPECT_EQ(rad.radReportById(report)->findings, "Clear lungs");
    EXPECT_TRUE(rad.listRadiologyWorklist().empty()) << "the default list hides verified reports only";
    EXPECT_EQ(rad.listRadiologyWorklist("verified").size(), 1u);
}

// Two of the expected names are not inserted here; they come with the company file. The template
// of the other service and the one of another kind must stay out.
TEST_F(RadiologyServiceTest, TemplatesAreTheGeneralOnesAndTheServicesByName) {
    file_.db().execute("INSERT INTO report_templates (kind, service_id, name, findings) VALUES ('radiology', ?, 'B chest own', 'F')", {xray_});
    file_.db().execute("INSERT INTO report_templates (kind, service_id, name) VALUES ('radiology', ?, 'Another service')", {us_});
    file_.db().execute("INSERT INTO report_templates (kind, name) VALUES ('letter', 'Not radiology')");
    std::vector<std::string> names;
    for (const RadTemplate& t : service().listRadReportTemplates(xray_)) names.push_back(t.name);
    // The service's own template sorts between the two general ones, so own templates are not put
    // in a group of their own.
    EXPECT_EQ(names, (std::vector<std::string>{"Abdominal ultrasound — normal", "B chest own", "Chest X-ray — normal"}));
    // Index 1 is the service's own template, which was inserted without an impression.
    const auto templates = service().listRadReportTemplates(xray_);
    EXPECT_EQ(templates[1].impression, "") << "a template without an impression gives an empty one";
}

TEST_F(RadiologyServiceTest, ImagesAreStoredSharedDeletedAndTheFirstTwoPrintableArePrinted) {
    RadiologyService rad = service();
    const std::int64_t report = rad.ensureRadReport(order(xray_));
    const fs::path chest = picture("chest.png");
    // The title is what is left of a Windows path after its folders are cut off, while the picture
    // itself is read from the path given beside it.
    const std::int64_t first = rad.attachRadImage(report, chest, pickedFileName("C:\\scans\\chest.png"));
    auto images = rad.listRadImages(report);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].title, "chest.png");
    // The stored file gets a name of its own: it starts with rad_ and keeps the extension of the
    // picked file. The same name is the key in media_files.
    EXPECT_EQ(images[0].filePath.rfind("rad_", 0), 0u);
    EXPECT_EQ(images[0].filePath.substr(images[0].filePath.size() - 4), ".png");
    EXPECT_EQ(queryInt(file_.db(), "SELECT COUNT(*) FROM media_files WHERE name = ?", {images[0].filePath}), 1);

    // Two rows naming one stored file: deleting one keeps the file, deleting the last removes it.
    const std::string stored = images[0].filePath;
    const std::int64_t twin = file_.db().execute(
        "INSERT INTO rad_images (report_id, title, file_path) VALUES (?, 'copy', ?)", {report, stored});
    rad.deleteRadImage(first);
    EXPECT_EQ(queryInt(file_.db(), "SELECT COUNT(*) FROM media_files WHERE name = ?", {stored}), 1);
    rad.deleteRadImage(twin);
    EXPECT_EQ(queryInt(file_.db(), "SELECT COUNT(*) FROM media_files WHERE name = ?", {stored}), 0);
    EXPECT_TRUE(rad.listRadImages(report).empty());

    // Of .dcm, .pdf, a vanished file and five pictures only the first two pictures by id are printed.
    const auto attach = [&](const std::string& name, const char* format) {
        return rad.attachRadImage(report, picture(name, format), name);
    };
    // Four letters and no picture: a DICOM file is accepted as an attachment even though it cannot
    // be printed.
    const fs::path dcm = home_.root() / "study.dcm";
    std::ofstream(dcm) << "DICM";
    rad.attachRadImage(report, dcm, "study.dcm");
    // The row names a file that was not stored, so printing has to step over it.
    file_.db().execute("INSERT INTO rad_images (report_id, title, file_path) VALUES (?, 'gone', 'rad_gone-000000.png')", {report});
    attach("a.jpg", "jpg");
    attach("b.bmp", "bmp");
    attach("c.png", "png");
    attach("d.jpeg", "jpg");
    // Rows without a printable picture do not use up the two places; the search goes on past them.
    const auto printable = rad.printableRadImages(report);
    ASSERT_EQ(printable.size(), 2u);
    for (const fs::path& p : printable) EXPECT_TRUE(fs::is_regular_file(p));
    const auto listed = rad.listRadImages(report);
    EXPECT_EQ(listed.size(), 6u) << "DICOM is listed but never printed";
    // By id the list is study.dcm, the vanished file, a.jpg, b.bmp, c.png, d.jpeg. Index 2 is
    // therefore the first picture, and it must be the first one printed.
    EXPECT_EQ(*rad.radImageLocalPath(listed[2]), printable[0]);

    // A right is re-tested on every image write.
    RadiologyService reader = service({{"clinic.radiology.verify"}});
    // The right to verify does not cover images, neither adding nor deleting, and the count after
    // it shows that nothing changed.
    EXPECT_THROW(reader.attachRadImage(report, chest, "x"), BusinessRuleError);
    EXPECT_THROW(reader.deleteRadImage(listed[2].id), BusinessRuleError);
    EXPECT_EQ(rad.listRadImages(report).size(), 6u);
}

// Older rows hold a full path on disk in place of a stored name. Such a path is followed when it
// lies in a picture folder and its bytes are a picture.
TEST_F(RadiologyServiceTest, AnOldPathIsFollowedOnlyIntoThePictureFolders) {
    RadiologyService rad = service();
    const std::int64_t report = rad.ensureRadReport(order(xray_));
    // An old row naming a file in the profile's picture folder, upper-case extension: found and printed.
    const fs::path folder = home_.documents() / "Tesvar" / "item_images";
    fs::create_directories(folder);
    const auto bytes = testing::encodeImage(testing::gradientImage(40, 20, false), "jpg");
    // The upper-case extension checks that it is compared without regard to case.
    std::ofstream(folder / "OLD.JPG", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    file_.db().execute("INSERT INTO rad_images (report_id, title, file_path) VALUES (?, 'old', ?)", {report, (folder / "OLD.JPG").string()});
    // A row naming any other file on this computer, or a file whose bytes are not a picture: never opened.
    const fs::path elsewhere = home_.root() / "private" / "keys.png";
    fs::create_directories(elsewhere.parent_path());
    // Real picture bytes under a picture's extension: the folder is the one thing wrong with this
    // file, so the refusal can come from nothing else.
    std::ofstream(elsewhere, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The opposite case: the right folder and extension, but content that is not a picture.
    std::ofstream(folder / "fake.png") << "not a picture";
    file_.db().execute("INSERT INTO rad_images (report_id, title, file_path) VALUES (?, 'x', ?), (?, 'y', ?)",
                       {report, elsewhere.string(), report, (folder / "fake.png").string()});

    const auto images = rad.listRadImages(report);
    ASSERT_EQ(images.size(), 3u);
    // In the order of the inserts: the old picture is found, the one outside the folders and the
    // false one are not.
    EXPECT_TRUE(rad.radImageLocalPath(images[0]));
    EXPECT_FALSE(rad.radImageLocalPath(images[1]));
    EXPECT_FALSE(rad.radImageLocalPath(images[2]));
    // Printing uses the same test as the lookup, so one of the three rows is left.
    EXPECT_EQ(rad.printableRadImages(report).size(), 1u);
    // Deleting an old row never deletes its file on disk.
    rad.deleteRadImage(images[1].id);
    // The file belongs to the user's disk and not to the media store, so removing the row must
    // leave it in place.
    EXPECT_TRUE(fs::exists(elsewhere));
}

}  // namespace
}  // namespace tesvar
