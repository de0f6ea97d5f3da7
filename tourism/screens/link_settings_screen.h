#pragma once
// «إعدادات الربط»: the links to the official bodies in three cards (Shomoos, the daily tourism statistics,
// the ministry ledger upload), the Shomoos link test, the counts of the queue, and the ways to the queue and
// the ministry screens. A thin view over LinkSettingsState: the save, the counts and the test run on a
// worker. The stored password is never shown; a red banner stands while a body is in demo mode.

#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "tourism/queue/link_settings.h"

class QVBoxLayout;

namespace tesvar {

class FormTextField;
class NtmpLinkCard;

// The one tab key of each screen this one opens, whichever menu or screen opens it.
inline constexpr const char* kOfficialBodiesTabKey = "الفندق/شموس والرصد";
inline constexpr const char* kOfficialBodiesScreen = "GovReportingQueueScreen";
inline constexpr const char* kMinistryReportsTabKey = "الحسابات/تقارير وزارة السياحة";
inline constexpr const char* kMinistryReportsScreen = "TourismReportsScreen";
inline constexpr const char* kNtmpMappingTabKey = "الحسابات/الرفع المالي لوزارة السياحة";
inline constexpr const char* kNtmpMappingScreen = "NtmpSetupScreen";
inline constexpr const char* kLinkSettingsScreen = "GovLinkSettingsScreen";

class LinkSettingsScreen : public QWidget {
    Q_OBJECT
public:
    // `makeLinkCard` builds the ministry link check card of the current branch (none: no card).
    LinkSettingsScreen(std::shared_ptr<LinkSettingsState> state, std::function<QWidget*()> makeLinkCard = {},
                       QWidget* parent = nullptr);
    ~LinkSettingsScreen() override;

    LinkSettingsState& state() { return *state_; }
    void save();
    void testLink();
    void loadCounts();
    bool working() const { return pending_ > 0; }
    // What is typed or chosen and not yet saved is asked about before the tab goes; the question is
    // replaceable for tests (true leaves). Invokable by name for the shell.
    Q_INVOKABLE bool confirmLeave();
    Q_INVOKABLE bool hasUnsavedChanges() const;
    std::function<bool(const std::string& message)> askLeave;
    static constexpr const char* kLeaveQuestion = "في إعدادات الربط تغييراتٌ لم تُحفظ — أتتركها؟";

signals:
    void settled();

private:
    void rebuild();
    void finish();
    void readFields();
    // The form as it stands in the fields, and what of it tells a change.
    LinkSettingsForm typedForm() const;
    static std::string fingerprintOf(const LinkSettingsForm& form);
    std::string savedFingerprint_;
    QWidget* shomoosCard();
    QWidget* tourismCard();
    QWidget* ministryCard();
    QWidget* countsLine(const std::string& target);
    QWidget* card(const char* icon, const char* title, const char* text, QWidget* controls);
    FormTextField* field(const char* name, const char* label, const std::string& value, int width,
                        const char* hint = nullptr, bool numeric = false, bool enabled = true);

    std::shared_ptr<LinkSettingsState> state_;
    std::function<QWidget*()> makeLinkCard_;
    QWidget* linkCard_ = nullptr;  // made once; the cards are rebuilt around it
    QVBoxLayout* column_ = nullptr;
    QVBoxLayout* cards_ = nullptr;
    int pending_ = 0;
};

}  // namespace tesvar
