// The outbox store on a real SQLite file under a private application folder: the number rule, the checks
// that refuse a row, the duplicate window, the one-transaction queueing of several recipients, the files
// folder's limits and clean-up, and the chat link. Test numbers use the unassigned country code 999, so a
// row that escaped could reach nobody.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "company/messaging/whatsapp_outbox.h"
#include "core/errors/errors.h"
#include "core/files/file_io.h"
#include "core/testing/test_home.h"
#include "database/gateway/local_database.h"

namespace tesvar {
namespace {

// The table fixes how a number and a country code become international digits. Leading `+` or `00`
// marks a number that already carries its code, so `0044 20 7946 0000` keeps 44 although 966 is
// passed in. A single leading zero is swapped for the code: `0933123456` with 963 gives
// 963933123456.
TEST(NormalizeMobileIntl, TableOfNumbers) {
    struct Case {
        const char* number;
        const char* code;
        const char* expected;
    };
    // The odd rows are rules too. `+0501234567` still has a local zero after its plus, so it
    // becomes 966501234567. `9665 0123` already begins with 966 and gains nothing, however short
    // it is. A plus in the middle stays in the result, and text with no digits gives an empty
    // string rather than a bare 966.
    const Case cases[] = {
        {"+966 50 123 4567", "966", "966501234567"},
        {"00966501234567", "966", "966501234567"},
        {"966501234567", "966", "966501234567"},
        {"0501234567", "966", "966501234567"},
        {"501234567", "966", "966501234567"},
        {"0044 20 7946 0000", "966", "442079460000"},
        {"+0501234567", "966", "966501234567"},
        {"9665 0123", "966", "96650123"},
        {"", "966", ""},
        {"abc", "966", ""},
        {"050+123", "966", "96650+123"},
        {"0933123456", "963", "963933123456"},
        {"00999500000001", "966", "999500000001"},
        // Arabic-Indic and Persian digits count as digits.
        {"٠٥٠١٢٣٤٥٦٧", "966", "966501234567"},
        {"۰۵۰۱۲۳۴۵۶۷", "966", "966501234567"},
    };
    for (const auto& c : cases) EXPECT_EQ(normalizeMobileIntl(c.number, c.code), c.expected) << c.number;
}

// The store is one shared object, so it is reset on both sides of each test. GoogleTest destroys
// `home` after TearDown, which means the store is let go while its folder still stands, and the
// next test opens a new one under its own folder.
class OutboxTest : public ::testing::Test {
protected:
    void SetUp() override { resetWhatsAppOutboxForTests(); }
    void TearDown() override { resetWhatsAppOutboxForTests(); }

    // The file has to lie in the outbox's own files folder, since a row pointing elsewhere is
    // refused. The content is only a stub.
    std::filesystem::path writeOutboxFile(const std::string& name) {
        const auto file = whatsAppFilesFolder() / name;
        writeFileAtomically(file, std::string_view("%PDF-1.4 test"), 0600);
        return file;
    }
    // Sets no file and no duplicate window; a test that needs either adds it to the returned
    // message.
    static WhatsAppMessage message(std::string number, std::string body = "مرحبا") {
        WhatsAppMessage m;
        m.number = std::move(number);
        m.body = std::move(body);
        m.kind = "invoice";
        return m;
    }

    testing::TestHome home;
};

TEST_F(OutboxTest, StoreLivesInTheApplicationFolderWithItsTables) {
    WhatsAppOutbox& store = openWhatsAppOutbox();
    EXPECT_EQ(store.path(), home.app() / "whatsapp" / "wa_outbox.db");
    // Opening again gives the same object, not a second store on the same file.
    EXPECT_EQ(&store, &openWhatsAppOutbox());
    // A second connection looks at the file itself, so the tables are shown to be on disk and not
    // just visible to the store's own connection.
    LocalDatabase check(store.path().string(), {.separateConnection = true});
    check.open();
    // Names in sqlite_master are unique, so a count of 3 means that each of the three exists.
    EXPECT_EQ(queryInt(check, "SELECT COUNT(*) FROM sqlite_master WHERE name IN ('wa_outbox', 'wa_meta', 'ix_wa_outbox')"), 3);
    EXPECT_FALSE(store.readReportSentOn());
    store.writeReportSentOn("2026-12-16");
    EXPECT_EQ(store.readReportSentOn(), "2026-12-16");
    struct stat st{};
    ASSERT_EQ(::stat(whatsAppFilesFolder().c_str(), &st), 0);
    // The mask drops the file type bits from st_mode; what remains must give the owner alone
    // access.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(OutboxTest, RefusalsWriteNothing) {
    WhatsAppOutbox& store = openWhatsAppOutbox();
    struct Case {
        WhatsAppMessage m;
        std::string error;
    };
    // Spaces alone count as an empty body when no file goes with the message.
    WhatsAppMessage blank = message("00999500000001", "   ");
    // With 966 in front this is 966501234, nine digits and one too few; `5012345` further down
    // makes ten and is taken. The error quotes the number as it was typed, not the normalised one.
    WhatsAppMessage shortNumber = message("501234");
    WhatsAppMessage empty = message("");
    WhatsAppMessage outside = message("00999500000001", "");
    outside.filePath = (home.root() / "secret.pem").string();
    // The file really exists and the number is good, so the refusal can only come from where the
    // file lies.
    writeFileAtomically(*outside.filePath, std::string_view("key"), 0600);
    WhatsAppMessage climbing = message("00999500000001", "");
    // As text this path begins with the files folder, and only the `..` leads out of it. Comparing
    // the start of the path without resolving it would let the database file be queued.
    climbing.filePath = (whatsAppFilesFolder() / ".." / "wa_outbox.db").string();
    const Case cases[] = {
        {blank, "الرسالة فارغة"},
        {shortNumber, "رقم غير صالح: 501234"},
        {empty, "رقم غير صالح: "},
        {outside, std::string(kOutboxFileOutsideFolder)},
        {climbing, std::string(kOutboxFileOutsideFolder)},
    };
    for (const auto& c : cases) {
        try {
            store.enqueue(c.m);
            // ADD_FAILURE records the fault and carries on, so one accepted row does not hide the
            // cases after it.
            ADD_FAILURE() << "accepted " << c.m.number;
        } catch (const ValidationError& e) {
            EXPECT_EQ(e.what(), c.error);
        }
    }
    EXPECT_EQ(store.list().size(), 0u);
    // Ten digits after normalising pass; a file row with an empty caption too.
    EXPECT_GT(store.enqueue(message("5012345")), 0);
    WhatsAppMessage file = message("00999500000001", "");
    file.filePath = writeOutboxFile("1-invoice-S_1.pdf").string();
    EXPECT_GT(store.enqueue(file), 0);
    EXPECT_EQ(store.countPending(), 2);
}

TEST_F(OutboxTest, DuplicateWindowReturnsTheFirstRowUntilItIsCancelled) {
    WhatsAppOutbox& store = openWhatsAppOutbox();
    WhatsAppMessage m = message("00999500000001");
    m.fileName = "invoice-S_1.pdf";
    m.filePath = writeOutboxFile("1-invoice-S_1.pdf").string();
    m.dedupeWindow = std::chrono::hours(1);
    const auto first = store.enqueue(m);
    // A repeat within the hour is no error: the caller gets the id of the row already queued, and
    // no row is added.
    EXPECT_EQ(store.enqueue(m), first);
    WhatsAppMessage other = m;
    other.filePath = writeOutboxFile("2-invoice-S_1.pdf").string();  // the path is not compared
    EXPECT_EQ(store.enqueue(other), first);
    WhatsAppMessage noWindow = m;
    // Without a window the same message is queued again, so two rows are now pending.
    noWindow.dedupeWindow.reset();
    EXPECT_NE(store.enqueue(noWindow), first);
    // Cancels both pending rows. The count of 2 below also proves that the two repeats above added
    // nothing.
    store.cancelPending();
    // The first row is still less than an hour old, but a cancelled row no longer stands in the
    // way of a new one.
    const auto again = store.enqueue(m);
    EXPECT_NE(again, first);
    EXPECT_EQ(store.list("cancelled").size(), 2u);
    EXPECT_EQ(store.list("pending").front()["id"].intValue(), again);
}

TEST_F(OutboxTest, SeveralRecipientsAreCheckedFirstAndQueuedTogether) {
    WhatsAppOutbox& store = openWhatsAppOutbox();
    // The good number comes first, so a store that checked and wrote one message at a time would
    // leave a row behind here.
    EXPECT_THROW(store.enqueueAll({message("00999500000001"), message("123")}), ValidationError);
    EXPECT_EQ(store.list().size(), 0u);
    const auto ids = store.enqueueAll({message("00999500000001"), message("00999500000002")});
    ASSERT_EQ(ids.size(), 2u);
    const auto rows = store.list();
    // The list runs newest first, while nextPendingRow takes the oldest; the ids come back in the
    // order of the messages given.
    EXPECT_EQ(rows[0].text("to_no"), "999500000002");
    EXPECT_EQ(rows[1].text("to_no"), "999500000001");
    EXPECT_EQ(rows[1].text("status"), "pending");
    EXPECT_EQ(rows[1].text("attempts"), "0");
    EXPECT_EQ(store.nextPendingRow()->operator[]("id").intValue(), ids[0]);
}

TEST_F(OutboxTest, FinishedFilesAreRemovedAfterTheirTime) {
    WhatsAppOutbox& store = openWhatsAppOutbox();
    WhatsAppMessage sent = message("00999500000001", "");
    sent.filePath = writeOutboxFile("1-invoice-A.pdf").string();
    WhatsAppMessage waiting = message("00999500000001", "");
    waiting.filePath = writeOutboxFile("1-invoice-B.pdf").string();
    store.enqueue(sent);
    store.enqueue(waiting);
    // The status is set straight in the table, as nothing is really sent in this test.
    store.database().execute("UPDATE wa_outbox SET status = 'sent' WHERE file_path = ?", {*sent.filePath});
    const std::string now = outboxTimeText(std::chrono::system_clock::now());
    const std::string past = outboxTimeText(std::chrono::system_clock::now() - std::chrono::hours(24 * 31));
    EXPECT_EQ(store.removeFinishedFiles(past), 0);  // not old enough yet
    // The added character makes the text sort after `now`, so a row stamped at that very moment
    // still falls before the limit. Only the sent row's file goes; the waiting one is just as old
    // but is still needed for sending.
    EXPECT_EQ(store.removeFinishedFiles(now + "9"), 1);
    EXPECT_FALSE(std::filesystem::exists(*sent.filePath));
    EXPECT_TRUE(std::filesystem::exists(*waiting.filePath));
}

TEST(WhatsAppChatLink, NumberIsThePathAndTheTextIsEncoded) {
    const std::string text = "متجر\nفاتورة رقم: S-15\nالإجمالي: 115.00 SAR & 1+1";
    const std::string link = whatsAppChatLink("0501234567", text);
    // Each Arabic letter is two UTF-8 bytes, so م becomes %D9%85, and the line break becomes %0A.
    EXPECT_TRUE(link.starts_with("https://wa.me/966501234567?text=%D9%85%D8%AA%D8%AC%D8%B1%0A")) << link;
    // `&` and `+` must be encoded: a bare `&` would end the text parameter, and a bare `+` may be
    // read as a space.
    EXPECT_NE(link.find("%20%26%201%2B1"), std::string::npos) << link;
    EXPECT_EQ(link.find(' '), std::string::npos);
    EXPECT_FALSE(isWhatsAppReady());
}

}  // namespace
}  // namespace tesvar
