// The clearance checklist of a settlement: what the data says about custody, loans and the last month's
// payroll, and the entries the HR clerk ticks by hand as the employee leaves (social insurance, Qiwa, the exit
// visa, the handover, the accounts). Only the hand-ticked keys are stored, on the settlement's row.
#include <algorithm>

#include "core/errors/errors.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "core/format/sentence.h"
#include "database/gateway/data_gateway.h"
#include "hr/records/hr_rules.h"
#include "hr/settlements/settlement_service.h"

namespace tesvar {

const std::vector<std::string>& clearanceHandKeys() {
    static const std::vector<std::string> keys{"gosi", "qiwa", "exit", "handover", "access"};
    return keys;
}

bool clearanceItemDone(const ClearanceItem& item, const Settlement& settlement) {
    if (item.done) return *item.done;
    return clearanceKeys(settlement.clearance).count(item.key) > 0;
}

std::vector<ClearanceItem> SettlementService::settlementClearanceChecklist(const Settlement& s,
                                                                           const std::optional<Employee>& employee) const {
    std::vector<ClearanceItem> items;

    const std::vector<CustodyItem> custody = outstandingCustody(s.employee_id);
    ClearanceItem custodyItem{"custody", "إرجاع العهد", custody.empty() ? true : s.custody_deduct, std::nullopt};
    if (!custody.empty()) {
        std::string names;
        for (const CustodyItem& c : custody) names += (names.empty() ? "" : "، ") + c.description;
        custodyItem.note = names + (s.custody_deduct ? " — تُخصم قيمتها" : "");
    }
    items.push_back(custodyItem);

    ClearanceItem loansItem{"loans", "السلف", true, std::nullopt};
    if (exceedsAmount(s.loans, 0)) loansItem.note = "يُخصم باقيها " + formatAmount(s.loans);
    items.push_back(loansItem);

    // The last days of service are paid by the payroll of the end date's month, never by the settlement.
    const std::string month = s.end_date.size() >= 7 ? s.end_date.substr(0, 7) : std::string();
    const Rows runs = db().query(
        "SELECT r.doc_no FROM hr_runs r JOIN hr_run_emps e ON e.run_id = r.id "
        "WHERE r.period = ? AND r.status IN ('posted', 'paid') AND e.employee_id = ? ORDER BY r.id LIMIT 1",
        {month, s.employee_id});
    if (runs.empty())
        items.push_back({"payroll", "مسير الشهر الأخير", false, "أعدّ مسيراً لشهر " + isolateInSentence(month, true) + " قبل الترحيل — يُصرف به أجرُ أيّامه الأخيرة"});
    else
        items.push_back({"payroll", "مسير الشهر الأخير", true, runs.front().text("doc_no")});

    items.push_back({"gosi", "الاستبعاد من التأمينات الاجتماعية", std::nullopt, std::nullopt});
    items.push_back({"qiwa", "إنهاء العقد في قوى", std::nullopt, std::nullopt});
    if (employee && !isSaudiEmployee(*employee))
        items.push_back({"exit", "تأشيرة الخروج النهائي أو نقل الخدمات", std::nullopt, std::nullopt});
    items.push_back({"handover", "تسليم الأعمال والملفات", std::nullopt, std::nullopt});
    items.push_back({"access", "إيقاف حساب البرنامج والبصمة والبريد", std::nullopt, std::nullopt});
    return items;
}

std::string SettlementService::saveClearance(std::int64_t id, std::string_view key, bool ticked) const {
    requireWriteRight();
    const auto& hand = clearanceHandKeys();
    // Only the entries ticked by hand are stored; the others follow the data and are never ticked.
    if (std::find(hand.begin(), hand.end(), key) == hand.end())
        throw ValidationError("بند إخلاء غير معروف: " + std::string(key));
    return db().transaction([&] {
        const Rows rows = db().query("SELECT clearance FROM hr_settlements WHERE id = ?", {id});
        if (rows.empty()) throw ValidationError(std::string(kSettlementMissing));
        std::set<std::string> keys = clearanceKeys(rows.front().text("clearance"));
        if (ticked)
            keys.emplace(key);
        else
            keys.erase(std::string(key));
        const std::string text = clearanceText(keys);
        db().execute("UPDATE hr_settlements SET clearance = ? WHERE id = ?", {text, id});
        return text;
    });
}

}  // namespace tesvar
