// HR attachments: the size limits refused before any write, the stored name and content (standard Base64),
// the listing that never reads the content, the audit rows of attach and detach, the strict reading of a
// stored text, and the private copy an opening writes (cleaned name, 0600, never through a planted link,
// only the offered types handed to the opener, nothing for a row gone meanwhile).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "core/errors/errors.h"
#include "core/files/app_folders.h"
#include "core/files/base64.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "hr/file/hr_attachments.h"
#include "hr/testing/hr_fixture.h"

namespace tesvar {
namespace {

namespace fs = std::filesystem;
using testing::HrCompany;

// Turns the outcome into text that can be compared: the exception's message, or an empty string
// when the action went through. An exception not derived from std::exception is not caught here.
std::string attachRefusal(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "";
}

// A repeatable pattern starting 7, 138, 13. Because 131 is odd, each run of 256 bytes holds every
// byte value once, so zeros and high bytes are covered too.
std::vector<std::uint8_t> bytesOf(std::size_t n) {
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>((i * 131 + 7) % 256);
    return bytes;
}

// The process id and test name keep parallel runs apart. Clearing first matters because a test
// that stops early never reaches its own remove_all, and a leftover link or file would change the
// next result.
fs::path scratchFolder() {
    fs::path folder = fs::temp_directory_path() / ("hr-attach-test-" + std::to_string(::getpid()) + "-" +
                                                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

fs::path writeFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

TEST(HrAttachments, SizeLimitsAreCheckedBeforeAnythingIsWritten) {
    HrCompany s;
    const std::int64_t e = s.addEmployee({.code = "1"});
    const std::int64_t doc = s.addDocument(e);
    const fs::path folder = scratchFolder();
    AttachmentsPanelState panel(s.context(), "doc", doc, true, {}, [](const fs::path&) { return true; });
    // Taken after the employee and document are added, so the later comparison covers only what
    // the refused calls did.
    const std::string before = s.dump();
    struct Case {
        std::size_t size;
        const char* message;
    };
    // The two sizes just outside the allowed range. Each goes through the panel, which reads a
    // picked file, and through the service, which gets the bytes directly; both must give the same
    // message.
    const Case cases[] = {{0, "الملف فارغ"}, {kHrFileMaxBytes + 1, "الملف أكبر من 3 م.ب — صغّر الصورة أو قسّم الملف"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const fs::path picked = writeFile(folder / "scan.pdf", bytesOf(c.size));
        EXPECT_EQ(attachRefusal([&] { panel.attach(picked); }), c.message);
        EXPECT_EQ(attachRefusal([&] { HrFileService(s.context()).addHrFile("doc", doc, "scan.pdf", bytesOf(c.size)); }), c.message);
    }
    EXPECT_EQ(s.dump(), before);  // no row, no audit entry
    // The limit itself is allowed. Its stored length of 4194304 follows from Base64 turning 3
    // bytes into 4 characters: 3145728 / 3 * 4, with no padding.
    const fs::path exact = writeFile(folder / "exact.pdf", bytesOf(kHrFileMaxBytes));
    const std::int64_t id = panel.attach(exact);
    EXPECT_EQ(s.count("hr_files"), 1);
    EXPECT_EQ(HrFileService(s.context()).readHrFileData(id), bytesOf(kHrFileMaxBytes));
    const Rows rows = s.db().query("SELECT length(data) AS n, name, size FROM hr_files");
    EXPECT_EQ(toIntOrZero(rows.front()["n"]), 4194304);
    EXPECT_EQ(rows.front().text("name"), "exact.pdf");  // no folders
    fs::remove_all(folder);
}

TEST(HrAttachments, StoredAsStandardBase64WithTheLastComponentOfTheName) {
    struct Case {
        const char* picked;
        const char* stored;
    };
    // The backslash path matters on Linux, where the standard path type does not treat a backslash
    // as a separator and would keep the whole text as the name.
    const Case names[] = {{"/home/a/docs/scan.pdf", "scan.pdf"}, {"C:\\x\\b.png", "b.png"}, {"plain.jpg", "plain.jpg"}};
    for (const Case& c : names) {
        HrCompany s;
        HrFileService service(s.context());
        // Chosen to tell the standard alphabet from the URL one: FB FF 00 encodes to +/8A, which
        // the URL alphabet would write as -_8A. The lone fourth byte 3E gives Pg== and so checks
        // the padding.
        const std::vector<std::uint8_t> bytes{0xFB, 0xFF, 0x00, 0x3E};
        const std::int64_t id = service.addHrFile("contract", 5, c.picked, bytes);
        const Rows rows = s.db().query("SELECT * FROM hr_files WHERE id = ?", {id});
        EXPECT_EQ(rows.front().text("name"), c.stored);
        EXPECT_EQ(rows.front().text("data"), "+/8APg==");
        EXPECT_EQ(toIntOrZero(rows.front()["size"]), 4);
        EXPECT_EQ(rows.front().text("created_at"), "2025-06-10T10:00:00");
        // The audit entity is the owner type with hr_ in front, and the details hold the shortened
        // name, not the picked path.
        EXPECT_EQ(s.count("audit_log", "action = 'attach' AND entity = 'hr_contract' AND entity_id = 5 AND details = '" +
                                           std::string(c.stored) + "'"),
                  1);
    }
    // Every remainder of three round-trips.
    for (std::size_t n = 1; n <= 10; ++n) EXPECT_EQ(decodeBase64(encodeBase64(bytesOf(n))), bytesOf(n));
}

TEST(HrAttachments, TheListingNeverReadsTheContent) {
    HrCompany s;
    // The other document's file is added between the two, so the listing has to filter by owner
    // and cannot rely on neighbouring ids.
    const std::int64_t a = s.addFile("doc", 1, "a.pdf");
    s.addFile("doc", 2, "other.pdf");
    const std::int64_t b = s.addFile("doc", 1, "b.jpg");
    // A content column that cannot be read as text would fail any query selecting it.
    s.db().execute("UPDATE hr_files SET data = randomblob(16) WHERE owner_id = 1");
    const auto files = HrFileService(s.context()).listHrFiles("doc", 1);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].id, a);
    EXPECT_EQ(files[1].id, b);
    EXPECT_EQ(files[0].created_at, "2025-06-10T10:00:00");
    // The listing is answered from its index alone, never from the rows whose content precedes created_at.
    std::string plan;
    // SQLite names a COVERING INDEX in the plan when the index holds every column the statement
    // needs. The statement explained is the one spelled out here, so a change to the listing's
    // columns or order has to be repeated in it.
    for (const Row& row : s.db().query("EXPLAIN QUERY PLAN SELECT id, name, size, created_at FROM hr_files WHERE owner_type = ? "
                                       "AND owner_id = ? ORDER BY id",
                                       {std::string("doc"), std::int64_t{1}}))
        plan += row.text("detail") + "\n";
    EXPECT_NE(plan.find("COVERING INDEX ix_hr_files_list"), std::string::npos) << plan;
    // Sizes are rounded to the nearest KB of 1024 bytes: 300 is 0.29 and drops to 0, while 1536 is
    // 1.5 and goes up to 2.
    EXPECT_EQ(attachmentSizeLabel(300), "0 KB");
    EXPECT_EQ(attachmentSizeLabel(1536), "2 KB");
    EXPECT_EQ(attachmentSizeLabel(3145728), "3072 KB");
    EXPECT_TRUE(isPdfAttachment("SCAN.PDF"));
    EXPECT_FALSE(isPdfAttachment("a.jpeg"));
}

TEST(HrAttachments, ATamperedStoredTextIsRefusedBeforeDecoding) {
    HrCompany s;
    HrFileService service(s.context());
    const std::int64_t id = s.addFile("doc", 1, "a.pdf");
    struct Case {
        std::string data;
        bool refused;
    };
    // Each refused text breaks one rule: a line break, a character outside the alphabet, a length
    // that is no multiple of four, and a length over the limit. The last adds 4 characters and not
    // 1, so that its length stays a multiple of four and only the limit can refuse it.
    const Case cases[] = {{"YWJj", false},
                          {"YW\nJj", true},
                          {"YWJ*", true},
                          {"YWJ", true},
                          {std::string(kHrFileMaxStoredChars, 'A'), false},
                          {std::string(kHrFileMaxStoredChars + 4, 'A'), true}};
    for (const Case& c : cases) {
        s.db().execute("UPDATE hr_files SET data = ? WHERE id = ?", {c.data, id});
        EXPECT_EQ(attachRefusal([&] { service.readHrFileData(id); }), c.refused ? "المرفق تالف ولا يُقرأ" : "") << c.data.substr(0, 8);
    }
    // An id without a row is not an error: the result is simply empty.
    EXPECT_FALSE(service.readHrFileData(id + 100));
}

TEST(HrAttachments, DeletesAreAuditedAndNeedTheOwnersRight) {
    HrCompany s;
    const std::int64_t id = HrFileService(s.context()).addHrFile("doc", 9, "scan.pdf", {1, 2, 3});
    const std::int64_t contractFile = HrFileService(s.context()).addHrFile("contract", 4, "c.pdf", {1});
    // This user holds hr.employees alone. That is enough for files of a doc but not of a contract
    // or an employee, so the right is decided by the owner type.
    const auto clerk = s.context(std::set<std::string>{"hr.employees"});
    EXPECT_NE(attachRefusal([&] { HrFileService(clerk).deleteHrFile(contractFile); }), "");
    EXPECT_NE(attachRefusal([&] { HrFileService(clerk).addHrFile("contract", 4, "c.pdf", {1}); }), "");
    EXPECT_NE(attachRefusal([&] { HrFileService(clerk).addHrFile("employee", 4, "c.pdf", {1}); }), "");
    HrFileService(clerk).deleteHrFile(id);
    HrFileService(clerk).deleteHrFile(id);  // gone already: no error
    EXPECT_EQ(s.count("hr_files"), 1);
    // Still one entry after two deletes: the second found no row and logged nothing.
    EXPECT_EQ(s.count("audit_log", "action = 'detach' AND entity = 'hr_doc' AND entity_id = 9 AND details = 'scan.pdf'"), 1);
    // Editing needs both the host's flag and the user's right. Here the flag is true but the right
    // is missing; in the next panel the flag is false, and pick must return false although the
    // picker would supply a path.
    AttachmentsPanelState readOnly(clerk, "contract", 4, true, {}, {});
    EXPECT_FALSE(readOnly.editable());
    AttachmentsPanelState hostSaysNo(s.context(), "doc", 9, false, [] { return std::optional<fs::path>("/etc/passwd"); }, {});
    EXPECT_FALSE(hostSaysNo.pick());
}

TEST(HrAttachments, CleanedCopyNames) {
    struct Case {
        std::string stored;
        std::string clean;
    };
    const std::string longStem(200, 'a');
    const std::string arabicStem = std::string(70, 'x') + "وثيقة-الإقامة-الجديدة-للموظف";
    const Case cases[] = {
        {"scan.pdf", "scan.pdf"},
        {"../../etc/passwd", "passwd"},
        {"..", "file"},
        {".", "file"},
        {"", "file"},
        {"a\\..\\b\nc\x01.pdf", "bc.pdf"},
        {longStem + ".pdf", std::string(116, 'a') + ".pdf"},
    };
    for (const Case& c : cases) EXPECT_EQ(cleanAttachmentName(c.stored), c.clean) << c.stored;
    // Arabic letters take two bytes each in UTF-8, so the exact length after the cut is left open;
    // only the limit and the whole extension are checked.
    const std::string cut = cleanAttachmentName(arabicStem + ".jpeg");
    EXPECT_LE(cut.size(), 120u);
    EXPECT_EQ(cut.substr(cut.size() - 5), ".jpeg");
    EXPECT_EQ(attachmentCopyName(12, "scan.pdf"), "tesvar-hr-12-scan.pdf");
    for (const char* name : {"a.pdf", "A.PDF", "b.Jpg", "c.jpeg", "d.png", "e.webp", "f.HEIC", "g.doc", "h.docx"})
        EXPECT_TRUE(isOpenableAttachment(name)) << name;
    // The last extension decides, so a.pdf.exe is refused, and a bare pdf without a dot counts as
    // having none.
    for (const char* name : {"x.desktop", "run.sh", "a.html", "noext", "pdf", "a.pdf.exe"}) EXPECT_FALSE(isOpenableAttachment(name)) << name;
}

TEST(HrAttachments, TheCopyIsPrivateAndNeverFollowsAPlantedLink) {
    const fs::path folder = scratchFolder();
    const fs::path victim = folder / "victim.txt";
    writeFile(victim, {'k', 'e', 'e', 'p'});
    // Must equal the name writeAttachmentCopy builds from id 7, otherwise the link would not be in
    // its way and the test would prove nothing.
    const fs::path planted = folder / "tesvar-hr-7-scan.pdf";
    fs::create_symlink(victim, planted);
    const fs::path copy = writeAttachmentCopy(folder, 7, "scan.pdf", {'P', 'D', 'F'});
    EXPECT_EQ(copy, planted);
    struct stat st {};
    // lstat looks at the entry itself; stat would follow a surviving link and report the victim as
    // a regular file.
    ASSERT_EQ(::lstat(copy.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::ifstream in(victim);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "keep");
    // Opened again: the earlier copy is replaced.
    writeAttachmentCopy(folder, 7, "scan.pdf", {'N', 'E', 'W', '!'});
    // The first copy had 3 bytes and the second has 4, so appending would show as 7.
    EXPECT_EQ(fs::file_size(copy), 4u);
    fs::remove_all(folder);
}

TEST(HrAttachments, OpeningHandsTheWholePathOfTheCopyToTheOpener) {
    HrCompany s;
    const std::int64_t first = HrFileService(s.context()).addHrFile("doc", 1, "scan.pdf", {'a', 'b'});
    const std::int64_t second = HrFileService(s.context()).addHrFile("doc", 2, "scan.pdf", {'c'});
    std::vector<fs::path> opened;
    bool answer = true;
    // The opener records the path before it answers, so a failed opening is counted in opened as
    // well. Capturing answer by reference lets the test change the outcome later.
    AttachmentsPanelState panel(s.context(), "doc", 1, true, {}, [&](const fs::path& p) {
        opened.push_back(p);
        return answer;
    });
    const auto files = HrFileService(s.context()).listHrFiles("doc", 1);
    panel.openAttachment(files.front());
    // The entry is built by hand because the listing above covers document 1 only. With equal
    // names, the record id is what keeps the two copies apart.
    panel.openAttachment({second, "scan.pdf", 1, ""});
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], privateTempFolder() / ("tesvar-hr-" + std::to_string(first) + "-scan.pdf"));
    EXPECT_NE(opened[0], opened[1]);  // same name, different records
    struct stat st {};
    ASSERT_EQ(::stat(opened[0].c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(fs::file_size(opened[0]), 2u);
    answer = false;
    EXPECT_EQ(attachRefusal([&] { panel.openAttachment(files.front()); }), "تعذّر فتح الملف");
    answer = true;
    // A type the picker never offers is not handed over.
    const std::int64_t script = s.addFile("doc", 1, "run.desktop");
    EXPECT_EQ(attachRefusal([&] { panel.openAttachment({script, "run.desktop", 3, ""}); }), "تعذّر فتح الملف");
    // A row another workstation deleted meanwhile: nothing happens.
    const std::size_t before = opened.size();
    // The list was read before this delete, so its first entry now points at a row that is gone.
    // Opening it must end without a message and without a call to the opener.
    s.db().execute("DELETE FROM hr_files WHERE id = ?", {first});
    EXPECT_EQ(attachRefusal([&] { panel.openAttachment(files.front()); }), "");
    EXPECT_EQ(opened.size(), before);
}

}  // namespace
}  // namespace tesvar
