/*
 * Turns the screen's actions into service calls, and their outcome into a list, display texts and
 * a single toast. Linking, unlinking, renaming and transferring clear the old toast first, then
 * catch whatever the services throw and report it as an error toast with a false result. After a
 * successful change to a method the list is read again, which also refreshes the shared label
 * cache. Names shown on screen come from that cache and not from link.label. Loading and account
 * searches let exceptions through to the caller.
 */
#include "accounting/payments/payment_methods_state.h"

#include <utility>

#include "accounting/common/amounts.h"
#include "core/dates/dates.h"
#include "accounting/ledger/account_service.h"
#include "database/gateway/data_gateway.h"
#include "core/errors/errors.h"
#include "core/text/translation.h"

namespace tesvar {

namespace {

// Characters as people count them: UTF-8 code points, not bytes.
std::size_t characterCount(std::string_view text) {
    // Skips UTF-8 continuation bytes (binary 10xxxxxx) and counts the rest: "شيك" is 6 bytes but 3
    // characters. A combining mark counts as a character of its own.
    std::size_t n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::string shownMessage(const std::exception& e) { return userErrorText(e); }

}  // namespace

PaymentMethodsScreenState::PaymentMethodsScreenState(DataGateway* gateway, LedgerContext context,
                                                     std::optional<std::int64_t> userId)
    : gateway_(gateway), context_(std::move(context)), userId_(userId) {}

// Defaulted here and not in the header, where AccountService is only forward-declared: unique_ptr
// needs the complete type to destroy it.
PaymentMethodsScreenState::~PaymentMethodsScreenState() = default;
// Declaring the destructor suppresses the implicit move constructor, so it is requested
// explicitly. The unique_ptr members rule out copying.
PaymentMethodsScreenState::PaymentMethodsScreenState(PaymentMethodsScreenState&&) noexcept = default;

PaymentMethodService& PaymentMethodsScreenState::service() {
    // If the constructor throws for want of a gateway, service_ stays empty and the next call
    // tries again. The service works on its own copy of the context.
    if (!service_) service_ = std::make_unique<PaymentMethodService>(gateway_, context_);
    return *service_;
}

AccountService& PaymentMethodsScreenState::accounts() {
    if (!accounts_) accounts_ = std::make_unique<AccountService>(gateway_, context_);
    return *accounts_;
}

void PaymentMethodsScreenState::fail(const std::exception& e) { toast_ = PaymentScreenToast{shownMessage(e), true}; }

// Leaves links_ and loading_ alone; showPaymentMethods is what puts the result in place.
std::vector<PaymentMethodLink> PaymentMethodsScreenState::readPaymentMethods() {
    auto links = service().listPaymentMethods();
    // The names this screen shows come from the shared cache; reading it here keeps the screen right even
    // when the cache was filled before another device renamed a method.
    loadPaymentMethodLabels(requireGateway(gateway_));
    return links;
}

void PaymentMethodsScreenState::showPaymentMethods(std::vector<PaymentMethodLink> links) {
    links_ = std::move(links);
    loading_ = false;
}

// If the read throws, showPaymentMethods is not reached, so the previous list and the loading
// state stay as they were.
void PaymentMethodsScreenState::loadPaymentMethods() { showPaymentMethods(readPaymentMethods()); }

std::string PaymentMethodsScreenState::shownBuiltInTitle(const PaymentMethodLink& link) {
    std::string title = builtInPaymentMethodTitle(link.method);
    // A method without a built-in title shows its raw key, untranslated.
    return title.empty() ? link.method : tr(title);
}

bool PaymentMethodsScreenState::hasCustomName(const PaymentMethodLink& link) {
    // The empty fallback marks "not in the cache". This works because loadPaymentMethodLabels
    // leaves out blank labels and labels equal to the built-in title.
    return !paymentMethodLabel(link.method, "").empty();
}

std::string PaymentMethodsScreenState::displayName(const PaymentMethodLink& link) {
    return paymentMethodLabel(link.method, shownBuiltInTitle(link));
}

// Meant to follow displayName: a card method renamed "Terminal" reads "Terminal" plus "  (" and
// the translated title and ")". Without a custom name the title is already the display name, so
// nothing is added.
std::string PaymentMethodsScreenState::builtInSuffix(const PaymentMethodLink& link) {
    return hasCustomName(link) ? "  (" + shownBuiltInTitle(link) + ")" : std::string();
}

// Depends on account_id alone: a linked method shows for example "1105 - Main bank", with a note
// added for credit. Unlinked credit has a text of its own because its account comes from the first
// credit sale and not from the settings.
std::string PaymentMethodsScreenState::accountLine(const PaymentMethodLink& link) {
    const bool credit = link.method == "credit";
    if (!isLinked(link))
        return credit ? tr("غير مربوط — يُنشأ «عملاء آجل — نقطة البيع» أوّلَ بيعٍ آجلٍ بلا بطاقة")
                      : tr("غير مربوط — يُستعمل الحساب الافتراضي من الإعدادات");
    std::string line = link.account_code + " - " + link.account_name;
    if (credit) line += " — " + tr("حساب عملاء الآجل المجمَّع");
    return line;
}

std::string PaymentMethodsScreenState::linkPickerTitle(const PaymentMethodLink& link) {
    if (link.method == "credit") return "حساب عملاء الآجل المجمَّع";
    // Composed from translated parts: a pattern for "account of <name>" would catch every other text that
    // starts with the same word.
    return tr("حساب") + " " + displayName(link);
}

std::vector<Account> PaymentMethodsScreenState::searchLinkAccounts(const PaymentMethodLink& link, const std::string& text) {
    if (link.method != "credit") return accounts().searchAccounts(text);
    // The pooled credit customers' account is one customer account under the customers' parent, never the
    // parent itself.
    const std::string parent = accounts().partnerParentCodes().first;
    std::vector<Account> out;
    // Keeps codes that start with the parent's code and are longer: with parent "1201", "120105"
    // passes while "1201" and "1305" do not. Elements can be moved out because the search result
    // is a temporary owned by the loop.
    for (auto& a : accounts().searchAccounts(text, true))
        if (a.code.size() > parent.size() && a.code.compare(0, parent.size(), parent) == 0) out.push_back(std::move(a));
    return out;
}

bool PaymentMethodsScreenState::linkPaymentAccount(const PaymentMethodLink& link, const std::optional<Account>& picked) {
    toast_.reset();
    // An account without an id has not been stored, so it is treated like no choice: nothing
    // changes and no toast appears.
    if (!picked || !picked->id) return false;
    try {
        // Works on a copy of the whole link because savePaymentMethod overwrites label and active
        // flag as well; the copy carries them through unchanged.
        PaymentMethodLink changed = link;
        changed.account_id = picked->id;
        changed.account_code = picked->code;
        changed.account_name = picked->name;
        service().savePaymentMethod(changed);
        loadPaymentMethods();
        toast_ = PaymentScreenToast{"رُبطت الطريقة بحساب " + picked->name, false};
        return true;
    } catch (const std::exception& e) {
        fail(e);
        return false;
    }
}

bool PaymentMethodsScreenState::unlinkPaymentAccount(const PaymentMethodLink& link) {
    toast_.reset();
    try {
        PaymentMethodLink changed = link;
        // The row is kept with a NULL account, so the label and active flag survive unlinking.
        // Code and name are cleared along with the id to keep the link consistent.
        changed.account_id.reset();
        changed.account_code.clear();
        changed.account_name.clear();
        service().savePaymentMethod(changed);
        loadPaymentMethods();
        return true;
    } catch (const std::exception& e) {
        fail(e);
        return false;
    }
}

std::string PaymentMethodsScreenState::renameDialogNote(const PaymentMethodLink& link) {
    return tr("الاسمُ الأصليّ") + ": " + shownBuiltInTitle(link) + " — " +
           tr("يظهر الاسمُ الجديد في نقطة البيع والفاتورة المطبوعة والتقارير، ولا يتغيّر القيدُ ولا ما يُرسل إلى الهيئة.");
}

bool PaymentMethodsScreenState::renamePaymentMethod(const PaymentMethodLink& link, const std::optional<std::string>& answer) {
    toast_.reset();
    // No answer means the dialog was dismissed; an empty string is a real answer and goes on to
    // restore the built-in title.
    if (!answer) return false;
    const std::string name = trimmed(*answer);
    // Counted after trimming and in characters, so surrounding spaces are free and 30 Arabic
    // letters pass although they take 60 bytes; 31 are refused.
    if (characterCount(name) > static_cast<std::size_t>(kPaymentLabelMaxLength)) {
        toast_ = PaymentScreenToast{"الاسمُ أطولُ من ٣٠ حرفاً", true};
        return false;
    }
    const std::string builtIn = shownBuiltInTitle(link);
    // Typing the title as shown counts as a reset. The service compares only with the untranslated
    // title, so without this a translated title would be stored as a custom name.
    const std::string stored = name == builtIn ? std::string() : name;
    try {
        service().savePaymentMethodLabel(link.method, stored);
        loadPaymentMethods();
    } catch (const std::exception& e) {
        fail(e);
        return false;
    }
    toast_ = stored.empty() ? PaymentScreenToast{"عاد الاسمُ الأصليّ", false} : PaymentScreenToast{"سُمّيت: " + stored, false};
    return true;
}

// Both accounts and the amount start empty, so the user has to fill them before the service
// accepts the transfer.
TransferForm PaymentMethodsScreenState::newTransferForm() {
    TransferForm form;
    form.dateText = todayIsoDate();
    form.description = std::string(kTransferTitle);
    return form;
}

std::vector<Account> PaymentMethodsScreenState::searchTransferAccounts(const std::string& text) {
    // Money moves between leaf accounts only: a parent account is a heading of the chart.
    return accounts().searchAccounts(text, true);
}

std::string PaymentMethodsScreenState::accountButtonText(const std::optional<Account>& account) {
    if (!account) return tr("اختر الحساب");
    return account->code + " - " + account->name;
}

bool PaymentMethodsScreenState::transferBetweenAccounts(const TransferForm& form) {
    toast_.reset();
    AccountTransfer transfer;
    // Nothing is validated here: a missing account leaves its id empty, and the service refuses it
    // with the same message as an amount of zero.
    if (form.from) transfer.fromAccountId = form.from->id;
    if (form.to) transfer.toAccountId = form.to->id;
    transfer.amount = toDoubleOrZero(form.amountText);
    transfer.date = form.dateText;
    transfer.description = form.description;
    try {
        // The returned journal id is not needed. The list is not reloaded either, as a transfer
        // leaves payment_links untouched.
        service().transferBetweenAccounts(transfer, userId_);
    } catch (const std::exception& e) {
        fail(e);
        return false;
    }
    // Passed through halalas like the posted lines, so the toast states the amount that was posted
    // and not the digits typed.
    toast_ = PaymentScreenToast{"رُحّلت المناقلة: " + formatAmount(fromHalalas(toHalalas(transfer.amount))), false};
    return true;
}

}  // namespace tesvar
