#pragma once
// «المسجلون»: the leads of a period by registration, wished appointment or follow-up date, with the day's
// counts, a status filter, a search and the follow-up of a lead (web status, follow-up date, staff note).
// A thin view over LeadListStore; every text of a lead came from a stranger's form and is shown as plain text.

#include <QDialog>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "crm/leads/lead_booking.h"
#include "crm/leads/lead_entry.h"
#include "crm/leads/lead_list.h"
#include "crm/leads/web_leads_alert.h"
#include "crm/leads/web_leads_state.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace tesvar {

// «متابعة <name>»: status, follow-up date (empty for none) and staff note; "حفظ" and "إلغاء".
class WebLeadFollowUpDialog : public QDialog {
    Q_OBJECT
public:
    WebLeadFollowUpDialog(const Lead& lead, QWidget* parent = nullptr);
    // The values; none when the date is not a date (the dialog then stays open with a message).
    std::optional<WebLeadFollowUp> value() const;
    QComboBox* statusBox() const { return status_; }
    QLineEdit* dateField() const { return date_; }
    QLineEdit* noteField() const { return note_; }

private:
    QComboBox* status_;
    QLineEdit* date_;
    QLineEdit* note_;
    QLabel* error_;
};

// «مسجل جديد»: name, mobile, requested service, where they heard of us, note and preferred date (empty for
// none); "حفظ" and "إلغاء".
class NewWebLeadDialog : public QDialog {
    Q_OBJECT
public:
    // `modules`: the CRM contact modules that are on, in their order; "القسم" offers them when there are two
    // or more, and the lead belongs to the first when it is not shown ("clinic" when none is on).
    explicit NewWebLeadDialog(std::vector<std::string> modules = {}, QWidget* parent = nullptr);
    // The entry; none when the preferred date is not a date. The date is read as the program reads any typed
    // date (2026-12-31 or 31-12-2026) and stored "yyyy-MM-dd".
    std::optional<ManualLeadEntry> value() const;
    QLineEdit* field(int index) const { return fields_.at(static_cast<std::size_t>(index)); }
    QComboBox* moduleBox() const { return module_; }

private:
    std::vector<QLineEdit*> fields_;  // name, mobile, service, source, note, preferred date
    std::vector<std::string> modules_;
    QComboBox* module_ = nullptr;
    QLabel* error_;
};

// «ربط جدول Google للمسجلين»: the web app's address, the read token (never shown: the field starts empty and
// says "محفوظ" when one is stored; left empty it keeps it) and the minutes between quiet imports.
class WebLeadSheetLinkDialog : public QDialog {
    Q_OBJECT
public:
    WebLeadSheetLinkDialog(const std::string& address, bool tokenStored, const std::string& minutes,
                           QWidget* parent = nullptr);
    SheetLinkEntry value() const;

private:
    QLineEdit* address_;
    QLineEdit* token_;
    QLineEdit* minutes_;
};

// «حجز موعد — <name>»: the doctor, the date (starting on leadBookingStartDate) and the doctor's free start times
// for it as buttons; a chosen time closes the dialog with it.
class LeadBookingDialog : public QDialog {
    Q_OBJECT
public:
    // The requested service shows under the title with `showService` (the board's booking; the details'
    // booking goes without it).
    LeadBookingDialog(CrmContext context, const Lead& lead, std::vector<Doctor> doctors, QWidget* parent = nullptr,
                      bool showService = true);
    const std::optional<LeadBooking>& chosen() const { return chosen_; }
    // Re-reads the free times of the current doctor and date.
    void refreshSlots();

private:
    CrmContext context_;
    std::int64_t leadId_;
    std::vector<Doctor> doctors_;
    QComboBox* doctorBox_;
    QDateEdit* dateEdit_;
    QWidget* slots_;
    std::optional<LeadBooking> chosen_;
};

// The feed's store of a session (its settings vault and the HTTPS client).
using LeadStoreFactory = std::function<LeadStore(const CrmContext&)>;

class WebLeadsScreen : public QWidget {
    Q_OBJECT
public:
    WebLeadsScreen(CrmContext context, std::string basis, QWidget* parent = nullptr);

    const std::vector<Lead>& leads() const { return leads_; }
    const std::optional<LeadCounts>& counts() const { return counts_; }
    const WebLeadFilter& filter() const { return filter_; }
    int running() const { return running_; }
    bool mayFollowUp(const Lead& lead) const;

    void setFilter(WebLeadFilter filter);
    void reload();
    void followUp(std::size_t index);
    // «مسجل جديد» and «جلب من جدول Google», offered to holders of clinic.leads when the screen has a store.
    void addLead();
    void pullNow();
    // «استيراد إكسل» (clinic.leads, with a store) and «تصدير إكسل» (everyone who sees the list).
    void importFile();
    void exportList();
    // «حجز» on a lead not booked yet, offered to holders of clinic.leads and clinic.appointments.
    void bookLead(std::size_t index);
    bool mayBook(const Lead& lead) const;
    // «ربط جدول Google», offered to holders of clinic.setup when the screen has a store.
    void editSheetLink();
    bool mayLinkSheet() const { return static_cast<bool>(leadStoreFor) && context_.allowed("clinic.setup"); }
    // Told the minutes once a link was saved (the session's settings and the quiet import's timer follow).
    std::function<void(const SheetLinkEntry& saved, int minutes)> onSheetLinkSaved;
    bool mayAddLeads() const { return static_cast<bool>(leadStoreFor) && context_.allowed("clinic.leads"); }

    // The feed's store; without it the screen only lists and follows up.
    LeadStoreFactory leadStoreFor;
    // The new-lead dialog; replaced in tests.
    std::function<std::optional<ManualLeadEntry>(QWidget* parent)> askNewLead;
    // The file pickers; replaced in tests. An empty path: none was picked.
    std::function<std::string(QWidget* parent)> askImportPath, askExportPath;
    std::function<std::optional<LeadBooking>(QWidget* parent, const Lead& lead, std::vector<Doctor> doctors)> askBooking;
    std::function<std::optional<SheetLinkEntry>(QWidget* parent, const std::string& address, bool tokenStored,
                                                const std::string& minutes)>
        askSheetLink;

    // The follow-up dialog; replaced in tests.
    std::function<std::optional<WebLeadFollowUp>(QWidget* parent, const Lead& lead)> askFollowUp;

signals:
    void reloaded();
    void exported(bool ok);
    void sheetLinkSaved(bool ok);

private:
    void draw();
    void readFilterControls();

    CrmContext context_;
    WebLeadFilter filter_;
    std::vector<Lead> leads_;
    std::optional<LeadCounts> counts_;
    int running_ = 0;
    QComboBox* basisBox_;
    QComboBox* statusBox_;
    QDateEdit* fromEdit_;
    QDateEdit* toEdit_;
    QLineEdit* searchField_;
    QLabel* countsLabel_;
    QWidget* addButton_;
    QWidget* pullButton_;
    QWidget* importButton_;
    QWidget* linkButton_;
    QVBoxLayout* rows_;
};

}  // namespace tesvar
