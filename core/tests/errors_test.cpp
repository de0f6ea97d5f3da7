#include <gtest/gtest.h>

#include "core/errors/errors.h"

namespace tesvar {
namespace {

TEST(ErrorTextForms, EachTypeReadsAsTheUserSeesIt) {
    struct Case {
        std::string text;
        std::string expected;
    };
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
        throw OfflineSwitchException("انقطع");
    } catch (const DbException& e) {
        EXPECT_EQ(e.message(), "انقطع");
        EXPECT_NE(dynamic_cast<const OfflineSwitchException*>(&e), nullptr);
        EXPECT_EQ(dynamic_cast<const ServerUnreachableException*>(&e), nullptr);
    }
}

TEST(ErrorKinds, CurrentErrorTextOfAnyThrownValue) {
    try {
        throw 7;
    } catch (...) {
        EXPECT_EQ(currentErrorText(), "خطأ غير معروف");
    }
    try {
        throw ValidationError("رسالة");
    } catch (...) {
        EXPECT_EQ(currentErrorText(), "رسالة");
    }
}

}  // namespace
}  // namespace tesvar
