/*
 * Tests the state behind the payment methods screen without any widgets: the texts it shows,
 * linking, renaming and transfers between accounts. ScreenWorld supplies a company file and a set
 * of rights, and its screen() returns a state that is already loaded. A test calls an action,
 * reads the toast it left, and then checks the stored rows or compares dumps of the file, so a
 * refusal has to prove that it wrote nothing. Custom method names also live in a cache outside the
 * company file, which ScreenWorld empties before and after each test.
 */
#include <gtest/gtest.h>

#include <set>

#include "accounting/payments/payment_methods_state.h"
#include "accounting/tests/company_fixture.h"
#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/text/translation.h"

namespace tesvar {
namespace {

using testing::CompanyFile;

// The states made here hold a callback that points back to this object, so a ScreenWorld has to
// outlive them. The tests declare it first, which destroys it last.
struct ScreenWorld {
    CompanyFile company;
    std::set<std::string> rights{"settings.edit", "vouchers.edit"};

    ScreenWorld() {
        company.addStandardChart();
        // The cached names belong to the process, not to the file, so a name left by an earlier
        // test would otherwise appear in the texts of this one.
        replacePaymentMethodLabels({});
    }
    ~ScreenWorld() { replacePaymentMethodLabels({}); }

    PaymentMethodsScreenState screen() {
        auto c = company.context();
        // The key is looked up in rights at the moment of the check, so a test chooses the user's
        // rights by assigning that set.
        c.hasPermission = [this](std::string_view key) { return rights.count(std::string(key)) > 0; };
        PaymentMethodsScreenState s(&company.db(), c, std::nullopt);
        s.loadPaymentMethods();
        return s;
    }
    // Prefers the account the transfer search returns, because texts such as "1321 - المصرف" need
    // its name. The search offers leaf accounts only, so for a code it does not return, an account
    // with just the id and the code is built. The result is never empty.
    std::optional<Account> account(const std::string& code) {
        for (auto& a : screen().searchTransferAccounts(code))
            if (a.code == code) return a;
        Account a;
        a.id = company.id(code);
        a.code = code;
        return a;
    }
};

// Returns a reference into the state's list. Tests that keep a method across a save copy it, and
// look it up again to see the new values. An unknown key throws, so a mistyped one fails the test
// at once.
const PaymentMethodLink& method(const PaymentMethodsScreenState& s, const std::string& key) {
    for (const auto& l : s.links())
        if (l.method == key) return l;
    throw std::runtime_error("no method " + key);
}

// Keeps the order of the input, so the comparisons also check how a search sorts its result.
std::vector<std::string> codes(const std::vector<Account>& accounts) {
    std::vector<std::string> out;
    for (const auto& a : accounts) out.push_back(a.code);
    return out;
}

TEST(PaymentMethodsScreen, AFreshFileShowsFiveUnlinkedMethods) {
    ScreenWorld w;
    auto c = w.company.context();
    // Built by hand because screen() loads at once, and this test needs to see the state before
    // loading.
    PaymentMethodsScreenState s(&w.company.db(), c, std::nullopt);
    EXPECT_TRUE(s.loading());
    EXPECT_TRUE(s.links().empty());
    s.loadPaymentMethods();
    EXPECT_FALSE(s.loading());
    std::vector<std::string> names;
    for (const auto& l : s.links()) {
        names.push_back(PaymentMethodsScreenState::displayName(l));
        // The suffix repeats the built-in title next to a custom name; with no custom name it
        // stays empty.
        EXPECT_EQ(PaymentMethodsScreenState::builtInSuffix(l), "");
        EXPECT_EQ(PaymentMethodsScreenState::linkButtonText(l), "ربط");
    }
    EXPECT_EQ(names, (std::vector<std::string>{"نقداً", "بطاقة", "تحويل مصرفي", "شيك", "آجل"}));
    EXPECT_EQ(PaymentMethodsScreenState::accountLine(method(s, "cash")), "غير مربوط — يُستعمل الحساب الافتراضي من الإعدادات");
    // Credit has its own text for the unlinked case, while cash speaks of the default account from
    // the settings.
    EXPECT_EQ(PaymentMethodsScreenState::accountLine(method(s, "credit")),
              "غير مربوط — يُنشأ «عملاء آجل — نقطة البيع» أوّلَ بيعٍ آجلٍ بلا بطاقة");
    // The five methods are shown without stored rows, and loading the screen does not create them.
    EXPECT_EQ(queryInt(w.company.db(), "SELECT COUNT(*) FROM payment_links"), 0);
}

TEST(PaymentMethodsScreen, NeedsAnOpenDatabase) {
    // The constructor accepts a null database; the refusal comes with loadPaymentMethods(), as an
    // exception and not as a toast.
    PaymentMethodsScreenState s(nullptr, {}, std::nullopt);
    try {
        s.loadPaymentMethods();
        FAIL() << "loaded without a database";
    } catch (const DbException& e) {
        EXPECT_EQ(e.message(), "لا يوجد اتصال بقاعدة البيانات");
    }
}

TEST(PaymentMethodsScreen, LinkingAndUnlinking) {
    ScreenWorld w;
    auto s = w.screen();
    // A copy, so it still describes the unlinked method after the link is saved.
    const auto card = method(s, "card");
    EXPECT_EQ(s.linkPickerTitle(card), "حساب بطاقة");

    // Closing the picker without a choice changes nothing.
    EXPECT_FALSE(s.linkPaymentAccount(card, std::nullopt));
    EXPECT_EQ(queryInt(w.company.db(), "SELECT COUNT(*) FROM payment_links"), 0);

    ASSERT_TRUE(s.linkPaymentAccount(card, w.account("1321")));
    EXPECT_EQ(s.toast()->text, "رُبطت الطريقة بحساب المصرف");
    auto row = w.company.db().query("SELECT account_id, label, is_active FROM payment_links WHERE method = 'card'").front();
    EXPECT_EQ(row["account_id"].intValue(), w.company.id("1321"));
    EXPECT_EQ(row.text("label"), "بطاقة");
    EXPECT_EQ(row["is_active"].intValue(), 1);
    // Looked up again, since the copy in card does not know of the new account.
    const auto linked = method(s, "card");
    EXPECT_EQ(PaymentMethodsScreenState::linkButtonText(linked), "تغيير");
    EXPECT_EQ(PaymentMethodsScreenState::accountLine(linked), "1321 - المصرف");

    // Unlinking keeps the method's name.
    ASSERT_TRUE(s.renamePaymentMethod(linked, std::string("مدى")));
    ASSERT_TRUE(s.unlinkPaymentAccount(method(s, "card")));
    row = w.company.db().query("SELECT account_id, label FROM payment_links WHERE method = 'card'").front();
    EXPECT_TRUE(row["account_id"].isNull());
    EXPECT_EQ(row.text("label"), "مدى");
    // The picker title follows the custom name: it was "حساب بطاقة" before the renaming.
    EXPECT_EQ(s.linkPickerTitle(method(s, "card")), "حساب مدى");
}

// Under 121 stand 1211 and 1212, and 1212 has the child 121201, so it is no leaf and is never
// offered. 125 lies outside 121. With no customers setting, or a blank one, the search starts at
// 121 and offers 1211 and 121201. With " 1212 " the code is trimmed and only 121201 remains.
TEST(PaymentMethodsScreen, TheCreditPickerOffersOnlyCustomerLeaves) {
    ScreenWorld w;
    w.company.addAccount("1211", "عميل أ", "121");
    w.company.addAccount("1212", "عملاء الفروع", "121");
    w.company.addAccount("121201", "عميل الفرع", "1212");
    w.company.addAccount("125", "سلف الموظفين", "12");
    struct Case {
        std::optional<std::string> customersCode;
        std::vector<std::string> offered;
    };
    for (const auto& c : std::vector<Case>{{std::nullopt, {"1211", "121201"}},
                                           {std::string("  "), {"1211", "121201"}},
                                           {std::string(" 1212 "), {"121201"}}}) {
        // Stored before screen() is called, so the new state works with it. The first case stores
        // nothing and so covers a file without the setting.
        if (c.customersCode) w.company.setSetting("acc.customers", *c.customersCode);
        auto s = w.screen();
        const auto credit = method(s, "credit");
        EXPECT_EQ(s.linkPickerTitle(credit), "حساب عملاء الآجل المجمَّع");
        EXPECT_EQ(codes(s.searchLinkAccounts(credit, "")), c.offered);
    }
    auto s = w.screen();
    ASSERT_TRUE(s.linkPaymentAccount(method(s, "credit"), w.account("1211")));
    EXPECT_EQ(PaymentMethodsScreenState::accountLine(method(s, "credit")), "1211 - عميل أ — حساب عملاء الآجل المجمَّع");
    // Other methods search every account.
    EXPECT_EQ(codes(s.searchLinkAccounts(method(s, "cash"), "121")), (std::vector<std::string>{"121", "1211", "1212", "121201"}));
}

// The cases run in order on one state, and each starts from the name the previous one left. The
// second expects "كاش", for example, only because the first saved it.
TEST(PaymentMethodsScreen, Renaming) {
    ScreenWorld w;
    auto s = w.screen();
    std::string name30, name31;
    // Each of these letters takes two bytes in UTF-8, so name30 is 60 bytes long. That it is
    // accepted and name31 refused shows that the limit counts characters, not bytes.
    for (int i = 0; i < 30; ++i) name30 += "ب";
    name31 = name30 + "ب";
    struct Case {
        const char* method;
        // No value means the dialog was closed without an answer and changes nothing. An empty
        // string is an answer, and brings the original name back.
        std::optional<std::string> answer;
        bool saved;
        // Empty when no toast is expected.
        std::string toast;
        std::string shown;  // the method's name afterwards
        std::string suffix;
    };
    std::vector<Case> cases{
        {"cash", std::string("  كاش "), true, "سُمّيت: كاش", "كاش", "  (نقداً)"},
        {"cash", std::nullopt, false, "", "كاش", "  (نقداً)"},
        {"cash", std::string("نقداً"), true, "عاد الاسمُ الأصليّ", "نقداً", ""},
        {"cash", std::string("كاش"), true, "سُمّيت: كاش", "كاش", "  (نقداً)"},
        {"cash", std::string(""), true, "عاد الاسمُ الأصليّ", "نقداً", ""},
        {"card", name30, true, "سُمّيت: " + name30, name30, "  (بطاقة)"},
        {"card", name31, false, "الاسمُ أطولُ من ٣٠ حرفاً", name30, "  (بطاقة)"},
    };
    for (const auto& c : cases) {
        const auto link = method(s, c.method);
        EXPECT_EQ(s.renamePaymentMethod(link, c.answer), c.saved) << c.toast;
        // Closing the dialog must also remove the toast of the case before: the second case
        // expects none, although the first showed one.
        EXPECT_EQ(s.toast() ? s.toast()->text : "", c.toast);
        if (s.toast()) EXPECT_EQ(s.toast()->error, !c.saved);
        EXPECT_EQ(PaymentMethodsScreenState::displayName(method(s, c.method)), c.shown);
        EXPECT_EQ(PaymentMethodsScreenState::builtInSuffix(method(s, c.method)), c.suffix);
    }
    // Back to the built-in title stores that title, so no custom name is left anywhere.
    EXPECT_EQ(w.company.db().query("SELECT label FROM payment_links WHERE method = 'cash'").front().text("label"), "نقداً");
    // Getting the fallback back shows that the cache holds no name for cash, although the row in
    // the file has a label.
    EXPECT_EQ(paymentMethodLabel("cash", "fallback"), "fallback");
    EXPECT_EQ(PaymentMethodsScreenState::renameDialogNote(method(s, "cash")),
              "الاسمُ الأصليّ: نقداً — يظهر الاسمُ الجديد في نقطة البيع والفاتورة المطبوعة والتقارير، ولا يتغيّر القيدُ ولا ما "
              "يُرسل إلى الهيئة.");
}

TEST(PaymentMethodsScreen, WithoutTheSettingsRightNothingIsWritten) {
    ScreenWorld w;
    w.rights = {"vouchers.edit"};
    auto s = w.screen();
    EXPECT_FALSE(s.canEdit());
    // Taken after loading, so the comparison at the end covers just the three refused calls.
    auto before = w.company.dump();
    EXPECT_FALSE(s.linkPaymentAccount(method(s, "card"), w.account("1321")));
    EXPECT_EQ(s.toast()->text, "لا تملك صلاحية تعديل الإعدادات");
    EXPECT_TRUE(s.toast()->error);
    EXPECT_FALSE(s.renamePaymentMethod(method(s, "card"), std::string("مدى")));
    EXPECT_EQ(s.toast()->text, "لا تملك صلاحية تعديل الإعدادات");
    EXPECT_FALSE(s.unlinkPaymentAccount(method(s, "card")));
    EXPECT_EQ(w.company.dump(), before);
}

TEST(PaymentMethodsScreen, TransferBetweenAccounts) {
    ScreenWorld w;
    auto s = w.screen();
    // The form starts with today's date and a ready description; the accounts and the amount are
    // left for the user.
    auto form = PaymentMethodsScreenState::newTransferForm();
    EXPECT_EQ(form.dateText, todayIsoDate());
    EXPECT_EQ(form.description, "مناقلة بين الحسابات");
    EXPECT_EQ(form.amountText, "");
    EXPECT_EQ(PaymentMethodsScreenState::accountButtonText(form.from), "اختر الحساب");
    // The pickers offer leaf accounts only.
    EXPECT_EQ(codes(s.searchTransferAccounts("13")), (std::vector<std::string>{"1311", "1312", "1321"}));

    auto before = w.company.dump();
    struct Case {
        const char* from;
        // An empty code leaves the receiving account unchosen.
        const char* to;
        const char* amount;
        const char* toast;
    };
    for (const auto& c : std::vector<Case>{{"1311", "1321", "0", "حدّد الحسابين والمبلغ"},
                                           {"1311", "1321", "abc", "حدّد الحسابين والمبلغ"},
                                           {"1311", "", "250", "حدّد الحسابين والمبلغ"},
                                           {"1311", "1311", "250", "لا تُنقل الأموال من الحساب إلى نفسه"}}) {
        // Each case works on a copy, so an account or amount set for one does not reach the next.
        auto f = form;
        f.from = w.account(c.from);
        if (*c.to) f.to = w.account(c.to);
        f.amountText = c.amount;
        EXPECT_FALSE(s.transferBetweenAccounts(f));
        EXPECT_EQ(s.toast()->text, c.toast);
        EXPECT_TRUE(s.toast()->error);
    }
    EXPECT_EQ(w.company.dump(), before);

    form.from = w.account("1311");
    form.to = w.account("1321");
    EXPECT_EQ(PaymentMethodsScreenState::accountButtonText(form.to), "1321 - المصرف");
    // The thousands separator is accepted: "1,250" is posted as 1250 and shown in the toast as
    // 1,250.00.
    form.amountText = "1,250";
    ASSERT_TRUE(s.transferBetweenAccounts(form));
    EXPECT_EQ(s.toast()->text, "رُحّلت المناقلة: 1,250.00");
    EXPECT_FALSE(s.toast()->error);
    auto lines = w.company.db().query("SELECT account_id, debit, credit FROM journal_lines ORDER BY line_no");
    ASSERT_EQ(lines.size(), 2u);
    // The receiving account is debited on the first line and the paying account credited on the
    // second.
    EXPECT_EQ(lines[0]["account_id"].intValue(), w.company.id("1321"));
    EXPECT_EQ(lines[0]["debit"].realValue(), 1250.0);
    EXPECT_EQ(lines[1]["credit"].realValue(), 1250.0);

    // A refusal of the journal service reaches the toast as its own text.
    auto c = w.company.context({{"system.lock_date", "2099-12-31"}});
    c.hasPermission = [](std::string_view key) { return key == "vouchers.edit"; };
    // The form still carries today's date, which falls before the lock date of 2099-12-31, so the
    // journal service refuses it. The user does hold the vouchers right, so the refusal cannot
    // come from the rights check.
    PaymentMethodsScreenState locked(&w.company.db(), c, 1);
    form.amountText = "250";
    EXPECT_FALSE(locked.transferBetweenAccounts(form));
    EXPECT_EQ(locked.toast()->text, "التاريخ ضمن فترة مثبّتة — لا يمكن الحفظ");
}

TEST(PaymentMethodsScreen, TransferNeedsTheVouchersRight) {
    ScreenWorld w;
    // The right to edit journals does not stand in for the vouchers right, although a transfer
    // ends up as a journal.
    w.rights = {"settings.edit", "journals.edit"};
    auto s = w.screen();
    EXPECT_FALSE(s.canTransfer());
    auto form = PaymentMethodsScreenState::newTransferForm();
    form.from = w.account("1311");
    form.to = w.account("1321");
    form.amountText = "250";
    EXPECT_FALSE(s.transferBetweenAccounts(form));
    EXPECT_EQ(s.toast()->text, "لا تملك صلاحية سندات القبض والدفع");
    EXPECT_EQ(queryInt(w.company.db(), "SELECT COUNT(*) FROM journals"), 0);
}

TEST(PaymentMethodsScreen, InTheEnglishInterfaceTheShownTitleIsTheOriginalName) {
    ScreenWorld w;
    setUiLanguage("en");
    // The destructor puts Arabic back even when an ASSERT leaves the test early. Otherwise the
    // tests that follow would compare Arabic texts with an English interface.
    struct Restore {
        ~Restore() { setUiLanguage("ar"); }
    } restore;
    auto s = w.screen();
    const auto cash = method(s, "cash");
    EXPECT_EQ(PaymentMethodsScreenState::displayName(cash), "Cash");
    EXPECT_EQ(s.linkPickerTitle(method(s, "card")), "Account Card");
    ASSERT_TRUE(s.renamePaymentMethod(cash, std::string("Petty cash")));
    EXPECT_EQ(PaymentMethodsScreenState::builtInSuffix(method(s, "cash")), "  (Cash)");
    // Typing the title as the interface shows it is going back to the original name, not a custom "Cash".
    ASSERT_TRUE(s.renamePaymentMethod(method(s, "cash"), std::string("Cash")));
    EXPECT_EQ(s.toast()->text, "عاد الاسمُ الأصليّ");
    // The stored label is the Arabic title although "Cash" was typed, so the file does not depend
    // on the language of the interface.
    EXPECT_EQ(w.company.db().query("SELECT label FROM payment_links WHERE method = 'cash'").front().text("label"), "نقداً");
    EXPECT_FALSE(PaymentMethodsScreenState::hasCustomName(method(s, "cash")));
}

}  // namespace
}  // namespace tesvar
