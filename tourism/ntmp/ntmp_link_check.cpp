/*
 * Walks one branch through what an upload needs and turns the findings into steps worded for the
 * screen. linkCheck reads the settings, the branch's card and a few table counts through the
 * client it is given and appends one step per stage. At the first failure that blocks what
 * follows, the remaining stages are filled in as waiting and the list is returned, so a result
 * covers the whole stage order. The label, hint and tile functions are pure and work on such a
 * result afterwards.
 */
#include "tourism/ntmp/ntmp_link_check.h"

#include "access/settings/settings_catalogue.h"
#include "core/dates/dates.h"
#include "core/format/utf8.h"
#include "database/gateway/data_gateway.h"
#include "tourism/ntmp/ntmp_client.h"

namespace tesvar {

std::string ntmpStageLabel(NtmpStage stage) {
    switch (stage) {
    case NtmpStage::module: return "التفعيل";
    case NtmpStage::facility: return "بطاقة المنشأة";
    case NtmpStage::network: return "الوصول للوزارة";
    case NtmpStage::token: return "رمز الدخول";
    case NtmpStage::chart: return "دليل الوزارة";
    case NtmpStage::mapping: return "مطابقة الحسابات";
    case NtmpStage::test: return "دفعة التجربة";
    case NtmpStage::sending: return "الرفع";
    }
    return {};
}

std::string ntmpStageHint(NtmpStage stage) {
    switch (stage) {
    case NtmpStage::module:
        return "شغّل وحدة «الرصد السياحي» ثم فعّل الرفع المالي من إعدادات الشركة ← الرصد السياحي.";
    case NtmpStage::facility:
        return "المعرّف والسرّ من بوابة المطوّرين بعد موافقة صاحب المنشأة على طلب الوصول المقدّم برقم رخصتها "
               "السياحية — ثم «بيانات المنشأة».";
    case NtmpStage::network: return "لا وصول إلى بوابة الوزارة: راجع الشبكة والجدار الناري، ثم أعد الفحص.";
    case NtmpStage::token:
        return "ردّت الوزارة برفض المعرّف أو السرّ: تأكّد من نسخهما كما صدرا، ومن أن صاحب المنشأة وافق على طلب "
               "الوصول ولم يُدوِّر السرّ.";
    case NtmpStage::chart: return "اضغط «نزّل دليل الوزارة» — وبعده تعمل المطابقة بلا إنترنت.";
    case NtmpStage::mapping:
        return "اضغط «مطابقة كل الحسابات» — تُطابَق الحسابات كلها تلقائياً، وما يُضاف منها يُطابَق قبل كل إرسال.";
    case NtmpStage::test:
        return "الوزارة تشترط نجاح دفعة تجربة قبل أول رفع حقيقي — تُرسل وحدها مع أول رفع ولا تحتاج منك شيئاً.";
    case NtmpStage::sending: return "أيام وقفت: افتح «رفع القيود لوزارة السياحة» واقرأ سبب كل يوم.";
    }
    return {};
}

// Length and cut are taken in characters, not bytes: Arabic letters take two bytes in UTF-8, and a
// byte cut could split one. A detail of 30 characters comes back whole, one of 31 as its first 30
// plus the ellipsis.
std::string ntmpTileDetail(const std::string& detail) {
    if (utf8::length(detail) <= 30) return detail;
    return std::string(utf8::prefix(detail, 30)) + "…";
}

std::optional<NtmpStage> firstFailedStage(const std::vector<NtmpStep>& steps) {
    for (const NtmpStep& step : steps)
        if (step.state == NtmpStageState::failed) return step.stage;
    return std::nullopt;
}

// The second count accepts zero active branches as well as one. NtmpService applies the same test
// when it sends, so the two must change together or the check would count other lines than the
// upload takes.
bool isSingleFacility(NtmpClient& client) {
    DataGateway& db = client.gateway();
    return queryInt(db, "SELECT COUNT(*) FROM ntmp_facilities WHERE is_active = 1") == 1 &&
           queryInt(db, "SELECT COUNT(*) FROM branches WHERE is_active = 1") < 2;
}

std::int64_t unmappedUsedAccounts(NtmpClient& client, std::int64_t branchId) {
    DataGateway& db = client.gateway();
    const std::string startSetting = getSetting(client.settings(), "ntmp.start_date");
    // A start date that cannot be normalised is kept as its trimmed text rather than dropped. The
    // SQL below compares dates as text, which is correct for ISO dates; an empty start bounds
    // nothing.
    const std::string start = normalizeDateText(startSetting).value_or(std::string(utf8::trim(startSetting)));
    std::string sql =
        "SELECT DISTINCT l.account_id FROM journal_lines l JOIN journals j ON j.id = l.journal_id "
        "WHERE COALESCE(j.source_type, '') NOT IN ('closing', 'year_close') "
        "AND COALESCE(NULLIF(l.doc_date, ''), j.doc_date) >= ?";
    Args args{start};
    if (!isSingleFacility(client)) {
        // A branch id of 0 counts as not set: a line with 0 in a journal of branch 3 belongs to
        // branch 3, and a line with neither is compared as 0. The placeholder follows the date's,
        // so its argument is pushed second.
        sql += " AND COALESCE(NULLIF(l.branch_id, 0), NULLIF(j.branch_id, 0), 0) = ?";
        args.push_back(branchId);
    }
    const auto numbers = client.effectiveAccountNumbers();
    std::int64_t missing = 0;
    // The query returns distinct account ids in a single column, so an account used on many lines
    // counts once.
    for (const Row& row : db.query(sql, args))
        if (!numbers.count(valueToIntOrZero(row.values().front()))) ++missing;
    return missing;
}

std::vector<NtmpStep> linkCheck(NtmpClient& client, std::int64_t branchId, bool moduleOn, bool probe) {
    std::vector<NtmpStep> steps;
    const auto put = [&](NtmpStage stage, NtmpStageState state, std::string detail = {}) {
        steps.push_back({std::move(detail), stage, state});
    };
    // Relies on the enum values rising in the order of kNtmpStages: from chart it adds chart,
    // mapping, test and sending. The caller must return its result at once, because any later put
    // would add a stage a second time.
    const auto skipFrom = [&](NtmpStage stage) {
        for (NtmpStage s : kNtmpStages)
            if (static_cast<int>(s) >= static_cast<int>(stage)) put(s, NtmpStageState::waiting);
        return steps;
    };
    using S = NtmpStage;
    using T = NtmpStageState;
    DataGateway& db = client.gateway();

    // 1. Module.
    if (!moduleOn) {
        put(S::module, T::failed, kNtmpModuleOffDetail);
        return skipFrom(S::facility);
    }
    if (getSetting(client.settings(), "ntmp.enabled") != "1") {
        put(S::module, T::failed, "غير مفعّل — إعدادات الشركة ← الرصد السياحي");
        return skipFrom(S::facility);
    }
    const std::string base = client.ntmpBaseUrl();
    // Tested before any request, so a malformed address shows up as a setting to correct and not
    // as a network failure.
    if (!isValidNtmpBaseUrl(base)) {
        put(S::module, T::failed, kInvalidNtmpBaseUrl);
        return skipFrom(S::facility);
    }
    put(S::module, T::done, httpsAddressHost(base));

    // 2. Facility card.
    const auto facility = client.facilityForBranch(branchId);
    if (!facility) {
        put(S::facility, T::failed, "لم تُدخل بعد");
        return skipFrom(S::network);
    }
    if (!facility->isActive) {
        put(S::facility, T::failed, "موقوفة");
        return skipFrom(S::network);
    }
    if (facility->facilityId.empty() || facility->facilitySecret.empty()) {
        const std::string mine = client.deviceCode();
        // Another device is named only when both codes are known and differ. If this device has no
        // code, or the card is bound to none, the card is just called incomplete.
        const bool foreign = !facility->deviceId.empty() && !mine.empty() && facility->deviceId != mine;
        put(S::facility, T::failed, foreign ? "مربوطة بجهاز " + facility->deviceId : "المعرّف أو السرّ ناقص");
        return skipFrom(S::network);
    }
    put(S::facility, T::done,
        utf8::trim(facility->licenseNo).empty() ? facility->facilityId : "رخصة " + facility->licenseNo);

    // 3. Network and token.
    if (!probe) {
        // Without a probe these two stages stay open but do not end the check; the chart and the
        // stages after it are still worked out.
        put(S::network, T::waiting, "اضغط «افحص الاتصال»");
        put(S::token, T::waiting);
    } else if (!client.canReachNtmpGateway()) {
        put(S::network, T::failed, "لا وصول — راجع الشبكة");
        return skipFrom(S::token);
    } else {
        put(S::network, T::done);
        std::optional<std::string> token;
        std::string failure;
        // The HttpError handler stands before the general one so that the kind of failure can
        // choose the wording. Either way the exception ends here as a failed token step.
        try {
            token = client.getFacilityToken(*facility);
        } catch (const HttpError& e) {
            failure = e.kind() == HttpErrorKind::connection ? "انقطع الاتصال أثناء الطلب"
                      : e.kind() == HttpErrorKind::timeout  ? kNtmpTimedOut
                                                            : "تعذّر الطلب";
        } catch (const std::exception&) {
            failure = "تعذّر الطلب";
        }
        if (token) {
            put(S::token, T::done, "صالح");
        } else {
            // No token and no exception means the request was refused, so the client's last token
            // message is shown, or a general text when there is none. After an exception the
            // wording chosen above is kept.
            if (failure.empty()) {
                const auto last = client.lastTokenError();
                failure = last && !last->message.empty() ? last->message : "رُفض المعرّف أو السرّ";
            }
            put(S::token, T::failed, failure);
            return skipFrom(S::chart);
        }
    }

    // 4. Ministry chart.
    const std::int64_t chart = queryInt(db, "SELECT COUNT(*) FROM ntmp_accounts WHERE is_active = 1");
    if (chart == 0) {
        put(S::chart, T::failed, "لم يُنزَّل بعد");
        return skipFrom(S::mapping);
    }
    put(S::chart, T::done, std::to_string(chart) + " حساباً");

    // 5. Mapping.
    const std::int64_t mapped = queryInt(db, "SELECT COUNT(*) FROM ntmp_map");
    if (mapped == 0) {
        put(S::mapping, T::failed, "لم تبدأ بعد");
        return skipFrom(S::test);
    }
    // Only accounts that the upload would use can hold this stage back; an unused account without
    // a number does not matter.
    if (const std::int64_t left = unmappedUsedAccounts(client, branchId); left > 0) {
        put(S::mapping, T::failed, "بقي " + std::to_string(left) + " بلا مطابقة");
        return skipFrom(S::test);
    }
    put(S::mapping, T::done, std::to_string(mapped) + " حساباً");

    // 6. Test batch.
    if (facility->testPassed)
        put(S::test, T::done, "نجحت");
    else
        put(S::test, T::waiting, "تُرسل مع أول رفع");

    // 7. Sending.
    const std::int64_t sent =
        queryInt(db, "SELECT COUNT(*) FROM ntmp_docs WHERE branch_id = ? AND status = 'sent'", {branchId});
    // Days with status 'failed' are not counted as stopped, because the upload takes them up again
    // once their next_try has passed. Held and rejected days are left out of an ordinary run.
    const std::int64_t stopped = queryInt(
        db, "SELECT COUNT(*) FROM ntmp_docs WHERE branch_id = ? AND status IN ('held', 'rejected', 'changed')", {branchId});
    if (sent == 0)
        put(S::sending, T::waiting, "لم يُرفع يومٌ بعد");
    else if (stopped > 0)
        put(S::sending, T::failed, "رُفع " + std::to_string(sent) + " · وقف " + std::to_string(stopped));
    else
        put(S::sending, T::done, "رُفع " + std::to_string(sent) + " يوماً");
    return steps;
}

}  // namespace tesvar
