#pragma once
// The states of the bookings list and of the quote form, without any window. Each holds what its screen
// shows and the rules between the user's acts and the booking service: the filters and the rows of the list
// with their labels and colours, the form's departure, customer, agent, lines, summary and the quote it
// saves. The loads and the save are plain functions of a context that the screen runs on a worker; their
// answers come back to the state on the screen's thread, where only the newest load of each kind shows.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "database/gateway/sql_value.h"
#include "ui/widgets/state/latest_load.h"
#include "umrah/bookings/umrah_booking_service.h"
#include "umrah/setup/umrah_repository.h"

namespace tesvar {

// What the list asks of the booking service: the departure, the typed text and the status chip.
struct UmrahBookingsQuery {
    std::optional<std::int64_t> departureId;
    std::string text;
    std::optional<std::string> status;
};

// One row of the list as it is drawn.
struct UmrahBookingRowView {
    std::int64_t id = 0;
    std::string title;
    std::string subtitle;
    std::string total;      // the booking's total, VAT included
    std::string paid;       // "المدفوع x", or empty
    std::string status;     // the label on the chip
    std::uint32_t colour = 0;
};

// One status chip: the code ("" for every status), its label and whether it is the chosen one.
struct UmrahStatusChip {
    std::string code;
    std::string label;
    bool checked = false;
};

class UmrahBookingsScreenState {
public:
    using ContextSource = std::function<UmrahContext()>;
    explicit UmrahBookingsScreenState(ContextSource contextFor);

    static constexpr std::string_view kTitle = "حجوزات العمرة والحج — ";
    static constexpr std::string_view kEmpty = "لا حجوزات — ابدأ بعرض سعر جديد";

    bool mayBook() const;

    // The filters; a change asks the screen to reload.
    void selectStatus(std::optional<std::string> status) { status_ = std::move(status); }
    void selectDeparture(std::optional<std::int64_t> departureId) { departure_ = departureId; }
    const std::optional<std::string>& status() const { return status_; }
    std::optional<std::int64_t> departure() const { return departure_; }
    UmrahBookingsQuery query(const std::string& text) const { return {departure_, text, status_}; }

    // A load: the ticket, the worker's read, and its answer. An answer that a newer load overtook is dropped
    // (false); a failed one (none) keeps the rows shown and still counts as shown.
    LatestLoad::Ticket beginLoad() { return loads_.begin(); }
    static Rows load(const UmrahContext& context, const UmrahBookingsQuery& query);
    bool applyLoad(LatestLoad::Ticket ticket, std::optional<Rows> rows);
    int loadsShown() const { return loadsShown_; }

    const Rows& rows() const { return rows_; }
    std::optional<std::int64_t> bookingIdAt(std::size_t index) const;
    std::vector<UmrahBookingRowView> rowViews() const;
    std::vector<UmrahStatusChip> chips() const;
    std::string titleText() const;

    UmrahContext context() const { return contextFor_(); }
    const ContextSource& contextSource() const { return contextFor_; }

private:
    ContextSource contextFor_;
    std::optional<std::int64_t> departure_;
    std::optional<std::string> status_;
    LatestLoad loads_;
    int loadsShown_ = 0;
    Rows rows_;
};

struct QuoteLine {
    std::int64_t pilgrimId = 0;
    std::string name;
    std::string room;
};

// What the form reads when it opens: the agents and, for a quote being edited, the booking, its pilgrims
// and its customer's name.
struct QuoteFormLoad {
    Rows agents;
    std::optional<Row> booking;
    Rows pilgrims;
    std::string partnerName;
};

// The fields the form shows, filled from a loaded quote.
struct QuoteFormFields {
    std::string contactName;
    std::string contactMobile;
    std::string discount;
    std::string validUntil;
    std::string notes;
};

// The typed fields the save reads.
struct QuoteFormInput {
    std::string contactName;
    std::string contactMobile;
    std::string validUntil;
    std::string discount;
    std::string notes;
};

class UmrahQuoteFormState {
public:
    using ContextSource = std::function<UmrahContext()>;
    UmrahQuoteFormState(ContextSource contextFor, std::optional<std::int64_t> bookingId);

    static constexpr std::string_view kChooseDeparture = "اختر الرحلة";
    static constexpr std::string_view kSaved = "حُفظ عرض السعر";
    // Every price the form shows is the package's price before VAT; the summary adds the VAT.
    static constexpr std::string_view kRoomCaption = "الغرفة (السعر قبل الضريبة)";

    std::string windowTitle() const;
    // Three days from today.
    std::string defaultValidUntil() const;
    std::optional<std::int64_t> bookingId() const { return bookingId_; }

    // The opening read, on a worker, and its answer: the fields to show when a quote was loaded.
    static QuoteFormLoad load(const UmrahContext& context, std::optional<std::int64_t> bookingId);
    std::optional<QuoteFormFields> applyLoad(std::optional<QuoteFormLoad> got);
    bool loaded() const { return loaded_; }

    // The agent choices: "" for direct, then each agent as "name (rate%)".
    std::vector<std::pair<std::string, std::string>> agentItems() const;
    std::string agentValue() const { return agent_ ? std::to_string(*agent_) : std::string(); }
    void chooseAgent(const std::string& id);
    std::optional<std::int64_t> agentId() const { return agent_; }

    // A departure chosen: its package follows on a worker. None clears the package at once (no load due).
    std::optional<LatestLoad::Ticket> selectDeparture(std::optional<std::int64_t> departureId);
    static std::optional<UmrahPackage> loadPackage(const UmrahContext& context, std::int64_t departureId);
    bool applyPackage(LatestLoad::Ticket ticket, std::optional<std::optional<UmrahPackage>> got);
    std::optional<std::int64_t> departureId() const { return departure_; }
    const std::optional<UmrahPackage>& package() const { return package_; }

    // The customer picked (or cleared); the contact fields that were empty take the customer's name and mobile.
    struct ContactFill {
        std::optional<std::string> name, mobile;
    };
    ContactFill setPartner(const std::optional<Row>& partner, const std::string& typedName, const std::string& typedMobile);
    std::optional<std::int64_t> partnerId() const { return partner_; }
    const std::string& partnerName() const { return partnerName_; }
    std::string customerText() const;

    // The lines.
    static std::optional<Row> loadPilgrim(const UmrahContext& context, std::int64_t pilgrimId);
    // False when the pilgrim is already on the quote.
    bool addPilgrim(const Row& pilgrim);
    bool removeLine(std::size_t index);
    bool setLineRoom(std::size_t index, const std::string& room);
    const std::vector<QuoteLine>& lines() const { return lines_; }
    std::string linesTitle() const;
    std::vector<std::pair<std::string, std::string>> roomOptions(std::size_t index) const;
    std::string summaryText(const std::string& typedDiscountText) const;

    // The quote to save, or the message that refuses it before the service is asked.
    std::variant<std::string, UmrahQuoteInput> quote(const QuoteFormInput& typed) const;
    static std::int64_t save(const UmrahContext& context, const UmrahQuoteInput& input);
    void saved(std::int64_t id) { saved_ = id; }
    std::optional<std::int64_t> savedId() const { return saved_; }

    UmrahContext context() const { return contextFor_(); }
    const ContextSource& contextSource() const { return contextFor_; }

private:
    ContextSource contextFor_;
    std::optional<std::int64_t> bookingId_;
    std::optional<std::int64_t> departure_, partner_, agent_;
    std::string partnerName_;
    std::optional<UmrahPackage> package_;
    Rows agents_;
    std::vector<QuoteLine> lines_;
    std::optional<std::int64_t> saved_;
    bool loaded_ = false;
    LatestLoad packages_;
};

}  // namespace tesvar
