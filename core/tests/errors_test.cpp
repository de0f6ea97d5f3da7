/*
 * Checks the texts and the kinship of the program's exceptions. Each error keeps its message apart
 * from an optional cause; what() joins them, while userErrorText leaves the cause out unless
 * asked. Handlers choose by base type, so the tests also fix which types a thrown error can be
 * caught as. Values that aren't exceptions still give a readable text.
 */
#include <gtest/gtest.h>

#include "core/errors/errors.h"

namespace tesvar {
namespace {

TEST(ErrorTextForms, EachTypeReadsAsTheUserSeesIt) {
    struct Case {
        // Holds its own copy of what(), because the exception in each row is a temporary that is
        // gone once the row is built; a plain pointer would dangle.
        std::string text;
        std::string expected;
    };
    // A cause goes in brackets after the message. When the cause is itself a DbException, its full
    // text is used, prefix included; for a standard exception it is what(). A server that can't be
    // reached still reads as "DbException", so the text doesn't tell the kinds apart. Timeouts cut
    // the seconds to a whole number: 90.7 becomes 90.
    const Case cases[] = {
        {DbException("لا يوجد اتصال بقاعدة البيانات").what(), "DbException: لا يوجد اتصال بقاعدة البيانات"},
        {DbException("فشل", "timeout").what(), "DbException: فشل (timeout)"},
        {DbException("خارجي", DbException("داخلي")).what(), "DbException: خارجي (DbException: داخلي)"},
        {DbException("فشل", std::runtime_error("socket closed")).what(), "DbException: فشل (socket closed)"},
        {ServerUnreachableException("تعذّر الوصول إلى الخادم http://x").what(), "DbException: تعذّر الوصول إلى الخادم http://x"},
        {ValidationError("الاسم مطلوب").what(), "الاسم مطلوب"},
        {BusinessRuleError("قاعدة").what(), "قاعدة"},
        {MediaFileException("الملف فارغ").what(), "الملف فارغ"},
        {SecretStoreException("DPAPI").what(), "تعذّر الوصول إلى مخزن الأسرار على الجهاز (DPAPI)"},
        {NphiesException("انتهت مهلة الاتصال").what(), "نفيس: انتهت مهلة الاتصال"},
        {NphiesException("ردّ فارغ", "500").what(), "نفيس: ردّ فارغ (500)"},
        {PrintApiException("StartDoc", 1801).what(), "StartDoc (1801)"},
        {StepTimeoutException("فتح قاعدة البيانات", std::chrono::seconds(120)).what(), "فتح قاعدة البيانات: > 120s"},
        {StepTimeoutException("x", std::chrono::duration<double>(90.7)).what(), "x: > 90s"},
        {MediaMigrationReport{}.toString(), "adopted=0 rewritten=0 missing=0 archived=0"},
        {MediaMigrationReport{1, 2, 3, 4}.toString(), "adopted=1 rewritten=2 missing=3 archived=4"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.text, c.expected);
}

TEST(ErrorKinds, ServerKindsAreDbExceptionsAndCanBeToldApart) {
    try {
        // Caught below by reference to the base type, which keeps the real type alive; catching by
        // value would slice it off and the casts would fail.
        throw OfflineSwitchException("انقطع");
    } catch (const DbException& e) {
        // message() is the bare text, without the "DbException: " prefix that what() puts in
        // front.
        EXPECT_EQ(e.message(), "انقطع");
        EXPECT_NE(dynamic_cast<const OfflineSwitchException*>(&e), nullptr);
        EXPECT_EQ(dynamic_cast<const ServerUnreachableException*>(&e), nullptr);
    }
}

TEST(ErrorKinds, CurrentErrorTextOfAnyThrownValue) {
    try {
        // An int has no what(), so the general text for an unknown error is used.
        throw 7;
    } catch (...) {
        // Reads the exception being handled at this moment, so it has to be called inside the
        // catch block.
        EXPECT_EQ(currentErrorText(), "خطأ غير معروف");
    }
    try {
        throw ValidationError("رسالة");
    } catch (...) {
        EXPECT_EQ(currentErrorText(), "رسالة");
    }
}

// A refused right is caught by every handler that caught either kind of refusal, and by the plain ones: one
// std::exception below it, whatever catches it.
TEST(ErrorKinds, ARefusedRightIsEveryKindOfRefusalAtOnce) {
    // Throws a new error on each call, so the same refusal can be tried against several handlers.
    const auto refused = [] { throw RightRefusedError("hr.payroll", "لا تملك صلاحية: الرواتب"); };
    EXPECT_THROW(refused(), ValidationError);
    EXPECT_THROW(refused(), BusinessRuleError);
    EXPECT_THROW(refused(), UserError);
    EXPECT_THROW(refused(), std::runtime_error);
    try {
        // With two separate std::exception bases the conversion would be ambiguous, and the
        // handler below wouldn't match at all. Catching it here proves that there is a single
        // shared one.
        refused();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "لا تملك صلاحية: الرواتب");
        // Recovers the full type from the base reference, which is how a general handler can still
        // find out which right was refused.
        const auto* right = dynamic_cast<const RightRefusedError*>(&e);
        ASSERT_NE(right, nullptr);
        EXPECT_EQ(right->permission(), "hr.payroll");
        EXPECT_EQ(right->message(), "لا تملك صلاحية: الرواتب");
        // The permission name is kept apart from the cause, so it isn't added to the text the user
        // reads.
        EXPECT_FALSE(right->cause());
    }
    // A database failure is a user error too, with its message apart from its cause.
    try {
        throw DbException("تعذّر الحفظ", "disk I/O error");
    } catch (const UserError& e) {
        EXPECT_EQ(e.message(), "تعذّر الحفظ");
        EXPECT_EQ(e.cause(), "disk I/O error");
    }
}

// The user's text never carries the "DbException: " prefix. With no cause, both forms are the
// same; with one, the shown form adds it in brackets, as in "(disk full)".
TEST(ErrorKinds, UserTextOfEachKindWithAndWithoutTheCause) {
    struct Case {
        // Holds any thrown value, including an int, so one table can cover what a single exception
        // type couldn't.
        std::exception_ptr error;
        std::string hidden;
        std::string shown;
    };
    // A null pointer, meaning no error at all, gives the same general text as an unknown value and
    // must not be rethrown. Only leading "Exception: " markers are removed, repeated ones too.
    const Case cases[] = {
        {std::make_exception_ptr(ValidationError("الاسم مطلوب")), "الاسم مطلوب", "الاسم مطلوب"},
        {std::make_exception_ptr(BusinessRuleError("الفترة مقفلة")), "الفترة مقفلة", "الفترة مقفلة"},
        {std::make_exception_ptr(RightRefusedError("x", "لا تملك صلاحية: x")), "لا تملك صلاحية: x", "لا تملك صلاحية: x"},
        {std::make_exception_ptr(DbException("لا يوجد اتصال بقاعدة البيانات")), "لا يوجد اتصال بقاعدة البيانات",
         "لا يوجد اتصال بقاعدة البيانات"},
        {std::make_exception_ptr(DbException("تعذّر الحفظ", "disk full")), "تعذّر الحفظ", "تعذّر الحفظ (disk full)"},
        {std::make_exception_ptr(ServerUnreachableException("تعذّر الوصول", "refused")), "تعذّر الوصول", "تعذّر الوصول (refused)"},
        {std::make_exception_ptr(UserError("رسالة", std::string("سبب"))), "رسالة", "رسالة (سبب)"},
        {std::make_exception_ptr(std::runtime_error("socket closed")), "socket closed", "socket closed"},
        // A plain refusal's leading markers go, so the user reads its message; a marker inside the text stays.
        {std::make_exception_ptr(std::runtime_error("Exception: Exception: القسط مسدَّد")), "القسط مسدَّد", "القسط مسدَّد"},
        {std::make_exception_ptr(std::runtime_error("فشل: Exception: x")), "فشل: Exception: x", "فشل: Exception: x"},
        {std::make_exception_ptr(7), "خطأ غير معروف", "خطأ غير معروف"},
        {nullptr, "خطأ غير معروف", "خطأ غير معروف"},
    };
    for (const Case& c : cases) {
        // Without a second argument the cause stays hidden, so a caller has to ask before
        // technical detail reaches the user.
        EXPECT_EQ(userErrorText(c.error), c.hidden) << c.hidden;
        EXPECT_EQ(userErrorText(c.error, ErrorCause::shown), c.shown) << c.shown;
    }
    // A user error with a cause keeps both in its text form, as DbException always did.
    EXPECT_STREQ(UserError("رسالة", std::string("سبب")).what(), "رسالة (سبب)");
}

}  // namespace
}  // namespace tesvar
