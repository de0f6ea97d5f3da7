/*
 * Takes a device from its company data to an active production certificate, one stage after
 * another, and stops at the first stage that fails. Progress leaves through two optional
 * callbacks, while the result gathers the log lines and the key of the failed stage. What one
 * stage obtains is read back from the stored credentials by the next, so a later run can skip
 * certificates that already exist. There is no try block, so an exception from the service or from
 * making the request passes to the caller.
 */
#include "einvoice/onboarding/device_link_run.h"

#include "core/format/utf8.h"

namespace tesvar {

using utf8::trim;

std::string linkStageKey(LinkStage stage) {
    switch (stage) {
    case LinkStage::data: return "data";
    case LinkStage::csr: return "csr";
    case LinkStage::compliance: return "compliance";
    case LinkStage::checks: return "checks";
    case LinkStage::production: return "production";
    }
    // Reached only by a value outside the enum. With no default case, a compiler can warn when a
    // new stage has no key.
    return {};
}

namespace {

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

}  // namespace

CsrBundle saveNewCsrRequest(ZatcaService& service, const CsrProfile& profile, const SettingWriter& saveSetting) {
    // The bundle is made before anything is stored, so a rejected profile or a failed key leaves
    // the old credentials and settings untouched.
    const CsrBundle bundle = buildCsrBundle(profile);
    ZatcaCredentialUpdate update;
    update.environment = profile.environment;
    update.privateKey = bundle.privateKeyPem;
    update.csr = bundle.csrPem;
    service.saveZatcaCredentials(update);
    // The writer may be empty, in which case the credentials are saved but neither setting is. The
    // settings come after the credentials, so an exception while saving those leaves the settings
    // as they were.
    if (saveSetting) {
        saveSetting("zatca.environment", profile.environment);
        saveSetting(deviceSerialSettingKey(service.deviceCode()), profile.deviceSerial);
    }
    return bundle;
}

LinkRunResult runDeviceOnboarding(const LinkRunContext& context, const std::optional<CsrProfile>& profile,
                                  const LinkStageCallback& stage, const LinkLineReport& line, std::string_view otp) {
    LinkRunResult result;
    auto report = [&](LinkStage s, LinkState state, std::optional<std::string> note = std::nullopt) {
        if (stage) stage(s, state, note);
    };
    auto say = [&](const std::string& text) {
        // The line is kept in the result even when nobody listens, so a caller without a callback
        // can still show the log.
        result.lines.push_back(text);
        if (line) line(text);
    };
    // Returns a copy of the shared result, with the lines told so far.
    auto fail = [&](const char* failedStage) {
        result.ok = false;
        result.failedStage = failedStage;
        return result;
    };

    if (profile) {
        report(LinkStage::csr, LinkState::running);
        const std::vector<std::string> messages = validateCsrProfile(*profile);
        if (!messages.empty()) {
            // The stage note has room for the first message only; the returned line carries them
            // all.
            report(LinkStage::csr, LinkState::failed, messages.front());
            std::string joined;
            for (const std::string& m : messages) joined += (joined.empty() ? "" : " · ") + m;
            return {false, {joined}, "csr"};
        }
        ZatcaService service = context.service();
        saveNewCsrRequest(service, *profile, context.saveSetting);
        say("✓ وُلِّد طلبُ شهادةٍ جديد برقم جهاز " + profile->deviceSerial);
    }

    // Built again after the request, because the settings it reads may just have changed; the
    // service used above belongs to the earlier environment.
    ZatcaService service = context.service();
    report(LinkStage::data, LinkState::running);
    const ZatcaReadiness readiness = service.checkZatcaReadiness();
    // A complaint about the certificate, the CSR or the key does not fail the data stage, since
    // the later stages deal with those. The test searches the message text, so rewording the
    // readiness messages can change where a run stops.
    if (readiness.ok || contains(readiness.message, "شهادة") || contains(readiness.message, "CSR") ||
        contains(readiness.message, "المفتاح")) {
        report(LinkStage::data, LinkState::done);
    } else {
        report(LinkStage::data, LinkState::failed, readiness.message);
        say("✖ " + readiness.message);
        return fail("data");
    }

    ZatcaCredentials credentials = service.loadZatcaCredentials();
    if (credentialText(credentials, "csr").empty()) {
        report(LinkStage::csr, LinkState::failed, std::string("لم يُولَّد طلب الشهادة"));
        return {false, {"لم يُولَّد طلب الشهادة (CSR) بعد"}, "csr"};
    }
    report(LinkStage::csr, LinkState::done);

    const std::string code(trim(otp));
    // A shorter code counts as none: "12" continues with a stored compliance certificate or else
    // ends the run as "otp". A code of four or more bytes requests a certificate even when one is
    // stored.
    const bool hasOtp = code.size() >= 4;
    const bool hasCompliance = !credentialText(credentials, "compliance_cert").empty();
    if (!hasOtp && hasCompliance) {
        say("✓ شهادة الامتثال موجودة");
    } else if (!hasOtp) {
        report(LinkStage::compliance, LinkState::failed, std::string("أدخل رمز OTP من بوابة فاتورة"));
        return {false, {"أدخل رمز OTP من بوابة فاتورة"}, "otp"};
    } else {
        report(LinkStage::compliance, LinkState::running);
        say("طلب شهادة الامتثال…");
        const ZatcaSubmitResult r = service.requestComplianceCsid(code);
        if (r.ok) {
            say("✓ صدرت شهادة الامتثال");
        } else if (r.status == "already_onboarded" &&
                   !credentialText(service.loadZatcaCredentials(), "compliance_cert").empty()) {
            say("✓ الجهاز مربوطٌ من قبل — يُكمَل بشهادته القائمة");
        } else {
            const std::string message = r.message.value_or("");
            report(LinkStage::compliance, LinkState::failed, message);
            say("✖ " + message);
            return fail("compliance");
        }
    }

    report(LinkStage::compliance, LinkState::done);
    // The copy loaded before the compliance request may be out of date, so it is replaced before
    // the production certificate is looked for.
    credentials = service.loadZatcaCredentials();
    // An existing production certificate ends the run as a success, and neither the checks nor a
    // new production request is made.
    if (!credentialText(credentials, "production_cert").empty()) {
        report(LinkStage::checks, LinkState::done);
        report(LinkStage::production, LinkState::done);
        say("✓ شهادة الإنتاج موجودة — الربط نشط");
        result.ok = true;
        return result;
    }

    report(LinkStage::checks, LinkState::running, std::string("٠ / ٦"));
    say("إجراء فحوص الامتثال…");
    // The callback captures locals by reference, so it is valid only while this function runs.
    const ComplianceCheckResult checks = service.runComplianceChecks([&](int done, int total) {
        report(LinkStage::checks, LinkState::running, std::to_string(done) + " / " + std::to_string(total));
    });
    std::string summary = "✓ اجتاز " + std::to_string(checks.passed);
    if (checks.failed > 0) summary += " · أخفق " + std::to_string(checks.failed);
    say(summary);
    for (const std::string& l : checks.lines) say("  • " + l);

    // A run of zero checks is not a pass: 0 passed and 0 failed ends in the failure below, as does
    // 5 passed and 1 failed.
    if (checks.failed == 0 && checks.passed > 0) {
        report(LinkStage::checks, LinkState::done);
        report(LinkStage::production, LinkState::running);
        say("طلب شهادة الإنتاج…");
        const ZatcaSubmitResult r = service.requestProductionCsid();
        if (r.ok) {
            report(LinkStage::production, LinkState::done);
            say("✓ صدرت شهادة الإنتاج — الربط نشط");
            result.ok = true;
            return result;
        }
        const std::string message = r.message.value_or("");
        report(LinkStage::production, LinkState::failed, message);
        say("✖ " + message);
        return fail("production");
    }
    report(LinkStage::checks, LinkState::failed,
           "اجتاز " + std::to_string(checks.passed) + " · أخفق " + std::to_string(checks.failed));
    say("✖ لا تُطلب شهادة الإنتاج قبل اجتياز الفحوص كلِّها");
    return fail("checks");
}

}  // namespace tesvar
