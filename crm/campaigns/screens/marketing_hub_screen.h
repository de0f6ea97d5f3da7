#pragma once
// «الحملات والشرائح»: the marketing hub's four tabs (campaigns, segments, templates, lead sources), their
// editors, the audience preview, the launch and the results of a campaign. A thin view over
// MarketingHubState; its lists are read on a worker and every save, launch and cancel runs there too.

#include <QDialog>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "crm/campaigns/marketing_hub_state.h"

class QLabel;
class QTabWidget;
class QVBoxLayout;
class QPushButton;

namespace tesvar {

class FormTextField;

// What the source editor gives back.
struct SourceEntry {
    std::string name, kind, matchKeys, cost;
    bool active = true;
};
class SourceEditorDialog : public QDialog {
    Q_OBJECT
public:
    SourceEditorDialog(const std::optional<Row>& source, QWidget* parent = nullptr);
    SourceEntry value() const;

private:
    FormTextField *name_, *cost_, *keys_;
    std::string kind_;
    bool active_;
};

struct TemplateEntry {
    std::string name, kind, body;
};
class TemplateEditorDialog : public QDialog {
    Q_OBJECT
public:
    TemplateEditorDialog(const std::optional<Row>& row, QWidget* parent = nullptr);
    TemplateEntry value() const;

private:
    FormTextField *name_, *body_;
    std::string kind_;
};

// The segment editor: its fields follow the chosen audience and the form keeps what was typed.
class SegmentEditorDialog : public QDialog {
    Q_OBJECT
public:
    SegmentEditorDialog(SegmentForm form, Rows sources, std::vector<std::pair<std::int64_t, std::string>> services,
                        std::vector<std::string> leadModules, std::function<std::int64_t(const AudienceCriteria&)> count,
                        QWidget* parent = nullptr);
    const SegmentForm& form() const { return form_; }
    void chooseAudience(const std::string& audience);

private:
    void rebuild();
    void readTexts();

    SegmentForm form_;
    Rows sources_;
    std::vector<std::pair<std::int64_t, std::string>> services_;
    std::vector<std::string> leadModules_;
    std::function<std::int64_t(const AudienceCriteria&)> count_;
    QVBoxLayout* body_;
    QPushButton* countButton_;
    std::vector<std::pair<std::string*, FormTextField*>> texts_;
};

struct CampaignEntry {
    std::string name, body, offer, cost, attrDays, channel;
    std::optional<std::int64_t> segmentId, sourceId;
};
class CampaignEditorDialog : public QDialog {
    Q_OBJECT
public:
    CampaignEditorDialog(const MarketingHubState& hub, const std::optional<Row>& row, std::optional<std::int64_t> presetSegment,
                         QWidget* parent = nullptr);
    CampaignEntry value() const;

private:
    FormTextField *name_, *body_, *offer_, *cost_, *days_;
    std::string channel_;
    std::optional<std::int64_t> segment_, source_;
};

// «نتائج «…»»: the figures, then one row per recipient.
class CampaignResultsDialog : public QDialog {
    Q_OBJECT
public:
    CampaignResultsDialog(const std::string& name, const CampaignResultCounts& counts, const Rows& recipients, bool mayChange,
                          std::function<void(std::int64_t patientId)> openPatient, QWidget* parent = nullptr);
    // Pressed «تعديل التكلفة».
    std::function<void()> onEditCost;
};

class MarketingHubScreen : public QWidget {
    Q_OBJECT
public:
    MarketingHubScreen(CrmContext context, std::function<bool(std::string_view module)> moduleOn, int tab = 0,
                       QWidget* parent = nullptr);

    MarketingHubState& state() { return *state_; }
    QTabWidget* tabs() const { return tabs_; }
    void reload();

    void editSource(const std::optional<Row>& row);
    void editTemplate(const std::optional<Row>& row);
    void deactivateTemplate(std::int64_t id);
    void editSegment(const std::optional<Row>& row);
    void deleteSegment(const Row& row);
    void previewSegment(const Row& row);
    // A patient of a result or an audience opens in the patient's 360 file.
    void openPatientFile(std::int64_t patientId);
    void addPresets();
    void editCampaign(std::optional<std::int64_t> presetSegment, const std::optional<Row>& row);
    void launchCampaign(const Row& row);
    void cancelCampaign(const Row& row);
    void showResults(const Row& row);

    // The dialogs and the question; tests replace them.
    std::function<std::optional<SourceEntry>(QWidget*, const std::optional<Row>&)> askSource;
    std::function<std::optional<TemplateEntry>(QWidget*, const std::optional<Row>&)> askTemplate;
    std::function<std::optional<SegmentForm>(QWidget*, SegmentForm)> askSegment;
    std::function<std::optional<CampaignEntry>(QWidget*, const std::optional<Row>&, std::optional<std::int64_t>)> askCampaign;
    std::function<bool(QWidget*, const std::string& text)> askLaunch;
    std::function<void(QWidget*, const std::string& name, const CampaignResultCounts&, const Rows&, std::int64_t id)> showResultsDialog;
    // How a launch's messages travel, and the outbox worker's start after a WhatsApp launch.
    std::function<CampaignDelivery(const CrmContext&)> deliveryFor;
    std::function<void()> triggerOutboxWorker;
    std::function<bool()> whatsAppReady;

signals:
    void reloaded();
    void finished();  // an action's last step ran

private:
    void draw();
    void afterAction();

    CrmContext context_;
    std::function<bool(std::string_view)> moduleOn_;
    std::unique_ptr<MarketingHubState> state_;
    QTabWidget* tabs_;
    std::vector<QVBoxLayout*> lists_;
};

}  // namespace tesvar
