/*
 * A tool method gathers its dates, user and confirmation first, then hands a lambda to run(),
 * which carries it out on a freshly made service and puts the outcome at the front of the log.
 * Work and completion share the result through a shared pointer, so the worker part never touches
 * this object. busy_ stays on from the start of run() to its completion, and alive_ tells a late
 * completion that the screen has gone.
 */
#include "reports/files/data_tools_state.h"

#include "accounting/common/amounts.h"
#include "core/dates/dates.h"
#include "core/errors/errors.h"

namespace tesvar {

namespace {

const char* kConvertTitle = "تحويل أسعار البيع";

// The length is tested before any character is indexed. The fixed width also matters to
// closeFiscalYear, which compares days as text: "2024-9-30" has nine characters and is refused,
// though as text it would sort after "2024-12-31".
bool isDay(const std::string& text) {
    return text.size() == 10 && text[4] == '-' && text[7] == '-' && parseIsoDateTime(text).has_value();
}

}  // namespace

// Filling in a missing today hook here lets closeFiscalYear call it without a test. The dates
// start as the whole calendar year: a today of 2025-06-15 gives 2025-01-01 to 2025-12-31.
DataToolsState::DataToolsState(DataToolsHooks hooks) : hooks_(std::move(hooks)) {
    if (!hooks_.today) hooks_.today = [] { return todayIsoDate(); };
    const std::string year = hooks_.today().substr(0, 4);
    from_ = year + "-01-01";
    to_ = year + "-12-31";
}

// A completion still waiting holds its own copy of the pointer, so it can read this flag after the
// object is gone.
DataToolsState::~DataToolsState() { *alive_ = false; }

void DataToolsState::toast(const std::string& text, bool error) const {
    if (hooks_.toast) hooks_.toast(text, error);
}

void DataToolsState::run(std::function<ToolRunResult(DataToolsService&)> tool, bool reloadSettings) {
    if (busy_ || !hooks_.makeService) return;
    busy_ = true;
    if (changed) changed();
    auto result = std::make_shared<ToolRunResult>();
    // Captures copies of the hooks and no `this`, because it may run on a worker while the screen
    // is being used or closed.
    auto work = [make = hooks_.makeService, tool = std::move(tool), result, reload = reloadSettings ? hooks_.reloadSettings
                                                                                                     : std::function<void()>{}] {
        const auto service = make();
        *result = tool(*service);
        // Reached only when the tool returned without throwing, whether or not its result is ok.
        if (reload) reload();
    };
    auto done = [this, alive = alive_, result](std::optional<std::string> error) {
        // Must stay ahead of every use of a member, since `this` may no longer exist when the
        // worker finishes.
        if (!*alive) return;
        if (error) {
            log_.insert(log_.begin(), ToolRunResult{"خطأ", *error, false});
            toast(*error, true);
        } else {
            log_.insert(log_.begin(), *result);
            toast(result->message, !result->ok);
        }
        // Cleared before changed() so that the redraw already sees the tools as available.
        busy_ = false;
        if (changed) changed();
    };
    if (hooks_.runInBackground) {
        hooks_.runInBackground(std::move(work), std::move(done));
        return;
    }
    // Without a background runner the work happens before run() returns, and an exception takes
    // the same route into the log as a worker's error text.
    try {
        work();
        done(std::nullopt);
    } catch (const std::exception& e) {
        done(errorText(e));
    }
}

void DataToolsState::rebuildStockCosts() {
    run([](DataToolsService& s) { return s.rebuildStockCosts(); });
}

void DataToolsState::rebuildStockBalances() {
    run([](DataToolsService& s) { return s.rebuildStockBalances(); });
}

void DataToolsState::convertSellingPrices(bool toInclusive) {
    if (busy_ || !hooks_.confirm) return;
    const std::string message =
        toInclusive ? "سيُضرب سعرُ بيع كل مادة بنسبة ضريبتها ليصير شاملاً للضريبة. ولا يُتراجع عنه إلا بتشغيل العكس. أمتأكّد؟"
                    : "سيُقسم سعرُ بيع كل مادة على نسبة ضريبتها ليصير صافياً قبل الضريبة. ولا يُتراجع عنه إلا بتشغيل العكس. أمتأكّد؟";
    if (!hooks_.confirm(kConvertTitle, message, "حوّل") || !*alive_) return;
    run([toInclusive](DataToolsService& s) { return s.convertSellingPrices(toInclusive); });
}

void DataToolsState::postUnpostedDocuments() {
    if (busy_ || !hooks_.makeService || !hooks_.confirm) return;
    std::int64_t count = 0;
    try {
        // Counted on the calling thread by a service of its own, as the question needs the number;
        // run() makes another service for the posting. A failure here is shown as a toast and
        // leaves no log entry.
        count = hooks_.makeService()->countUnpostedDocuments();
    } catch (const std::exception& e) {
        toast(errorText(e), true);
        return;
    }
    if (count == 0) {
        toast(data_tools_texts::kNothingToPost, false);
        return;
    }
    const std::string message =
        "وُجد " + std::to_string(count) +
        " مستنداً محفوظاً بلا قيد محاسبي.\nسيُبنى لكل واحد قيده من بياناته وتكلفته المخزَّنة، وتُنشأ حسابات الجهات الناقصة إن "
        "كانت هي السبب.\n**ولن تُمسّ حركة المخزون**: المستند حرّكه يومَه بتكاليف يومه.\nخُذ نسخة احتياطية أولاً. هل تريد المتابعة؟";
    if (!hooks_.confirm("ترحيل المستندات غير المرحّلة", message, "ترحيل") || !*alive_) return;
    const auto user = hooks_.userId ? hooks_.userId() : std::nullopt;
    run([user](DataToolsService& s) { return s.postUnpostedDocuments(user); });
}

void DataToolsState::checkJournalBalances() {
    run([](DataToolsService& s) { return s.checkJournalBalances(); });
}

// Does not go through run(): the stock take does its own work inside the hook, so busy_ is not
// set, and a false answer leaves the log as it was.
void DataToolsState::openPhysicalCount() {
    if (busy_ || !hooks_.openStockCount) return;
    if (!hooks_.openStockCount() || !*alive_) return;
    log_.insert(log_.begin(), ToolRunResult{"الجرد الفعلي", "نُفِّذت تسوية الجرد — راجع حركة المواد.", true});
    if (changed) changed();
}

void DataToolsState::closeFiscalYear() {
    if (busy_ || !hooks_.confirm) return;
    const std::string end = trimmed(to_), start = trimmed(from_);
    if (!isDay(end)) {
        toast("اكتب تاريخ نهاية السنة بصيغة yyyy-MM-dd", true);
        return;
    }
    // Days written yyyy-MM-dd sort as text in date order. On 2025-06-15 an end of 2025-12-31 is
    // greater and is refused; an end equal to today passes.
    if (end > hooks_.today().substr(0, 10)) {
        toast("السنة لم تنتهِ بعد — الإقفال يثبّت كل تاريخ حتى " + end + " فتتوقف فواتير اليوم. أقفلها بعد انتهائها.", true);
        return;
    }
    const std::string message = "سيُقفل الإيرادات والمصاريف في حساب الأرباح والخسائر، ويُرحّل الصافي إلى رأس المال، ثم يضبط تاريخ "
                                "تثبيت العمليات على " + end + ".\nهل تريد المتابعة؟";
    if (!hooks_.confirm("إقفال السنة المالية", message, "تنفيذ الإقفال") || !*alive_) return;
    const auto user = hooks_.userId ? hooks_.userId() : std::nullopt;
    // Settings are read again afterwards because the close moves the date up to which operations
    // are locked.
    run([start, end, user](DataToolsService& s) { return s.closeFiscalYear(start, end, user); }, true);
}

void DataToolsState::undoYearClose() {
    if (busy_ || !hooks_.confirm) return;
    // Taken once, before the question, so the date the user confirms is the one the tool receives.
    const std::string end = trimmed(to_);
    const std::string message = "سيُحذف قيد إقفال السنة بتاريخ " + end +
                                " وتعود أرصدة الإيرادات والمصاريف كما كانت، ويُفكّ تثبيت العمليات إن كان الإقفال هو الذي ضبطه.\nهل "
                                "تريد المتابعة؟";
    if (!hooks_.confirm("التراجع عن الإقفال", message, "تراجع") || !*alive_) return;
    run([end](DataToolsService& s) { return s.undoYearClose(end); }, true);
}

}  // namespace tesvar
