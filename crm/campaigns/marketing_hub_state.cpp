/*
 * Turns rows of campaigns, sources, segments and recipients into the texts, tiles, tones and
 * allowed actions that a marketing screen shows, and carries the screen's input back to the
 * stores. The free functions work on their arguments alone, so a row or form goes in and display
 * data comes out. A segment makes a round trip: stored JSON becomes criteria, then form text, and
 * segmentFormCriteria turns the edited form into criteria again for saving. MarketingHubState
 * holds the lists and audience sizes that reload fills. Its operations taking a CrmContext build a
 * store for that one call and leave those lists alone, so a change shows up after the next reload.
 */
#include "crm/campaigns/marketing_hub_state.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "core/format/numbers.h"
#include "core/format/sentence.h"
#include "core/format/utf8.h"
#include "crm/setup/campaign_sms.h"
#include "health/clinic/clinic_setup_repository.h"

namespace tesvar {

namespace {

// Puts the separator before each part except the first, so no parts give an empty text and one
// part stands without a separator. An empty part still gets its separator, which is why callers
// add a part only when it has something to show.
std::string hubJoin(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) out.append(i ? separator : "").append(parts[i]);
    return out;
}

// An absent limit becomes an empty field, while a stored 0 is shown as "0"; the two must stay
// distinct in the form.
std::string hubOptionalText(const std::optional<std::int64_t>& v) { return v ? std::to_string(*v) : std::string(); }

std::string oneDecimal(double v) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.1f", v);
    return buffer;
}

// An empty translate function is allowed and leaves the Arabic text as it is; calling it unchecked
// would throw std::bad_function_call.
std::string hubTr(const HubTranslate& t, const std::string& text) { return t ? t(text) : text; }

}  // namespace

std::string decimalWithFraction(double value) { return realText(value); }

std::string sourceRowSubtitle(const Row& s, const HubTranslate& t) {
    std::vector<std::string> parts = {hubTr(t, labelOfCode(crmSourceKindLabels(), s.text("kind")))};
    const double cost = s.number("monthly_cost");
    // A cost of 0 is left out instead of being shown as an amount.
    if (cost > 0) parts.push_back(hubTr(t, "شهرياً ") + formatAmount(LooseValue(cost)));
    if (!s.text("match_keys").empty()) parts.push_back(s.text("match_keys"));
    return hubJoin(parts, " · ");
}

std::string campaignRowSubtitle(const Row& c, const HubTranslate& t) {
    std::vector<std::string> parts = {hubTr(t, "الشريحة: ") + (c["segment_name"].isNull() ? std::string("—") : c.text("segment_name"))};
    if (!c["source_name"].isNull()) parts.push_back(hubTr(t, "المصدر: ") + c.text("source_name"));
    const double cost = c.number("cost");
    if (cost > 0) parts.push_back(hubTr(t, "التكلفة ") + formatAmount(LooseValue(cost)));
    // A campaign with no sent_at, such as a draft, gets no launch part. For the others the wording
    // depends on "delivered": a row without that column is described as launched, since nothing is
    // known about how many messages arrived.
    if (!c["sent_at"].isNull()) {
        // Needs 16 characters: 10 for the date, one separator that is dropped, and 5 for hours and
        // minutes. "2025-06-15T10:30:00" becomes "2025-06-15 10:30"; a shorter value is shown
        // unchanged, which also keeps substr from starting past the end.
        const std::string at = c.text("sent_at");
        // The moment is isolated after the Arabic word so that it reads 2025-06-15 10:30, not 15-06-2025.
        const std::string moment = at.size() >= 16 ? at.substr(0, 10) + " " + at.substr(11, 5) : at;
        // The direction is taken from the translated word, not the Arabic one, because the
        // translation may be written left to right and then calls for different isolation.
        const std::string shown = isolateInSentence(moment, hasRightToLeftLetter(hubTr(t, "أُطلقت ")));
        const std::string recipients = std::to_string(c.integer("recipients"));
        // A launch that reached nobody is said as such, not as launched.
        if (c.contains("delivered") && c.integer("delivered") == 0)
            parts.push_back(hubTr(t, "جُرّبت ") + shown + hubTr(t, " — لم تصل إلى أحد من ") + recipients);
        else
            parts.push_back(hubTr(t, "أُطلقت ") + shown + hubTr(t, " إلى ") + recipients);
    }
    return hubJoin(parts, " · ");
}

std::string recipientRowSubtitle(const Row& r, const HubTranslate& t) {
    std::vector<std::string> parts = {hubTr(t, labelOfCode(recipientStatusLabels(), r.text("status")))};
    if (!r["appt_date"].isNull()) parts.push_back(hubTr(t, "حجز ") + r.text("appt_date"));
    // Only the presence of a visit counts here; its number is not shown.
    if (!r["visit_id"].isNull()) parts.push_back(hubTr(t, "حضر"));
    const double revenue = r.number("revenue");
    if (revenue > 0) parts.push_back(formatAmount(LooseValue(revenue)));
    return hubJoin(parts, " · ");
}

// A count equal to the limit means the list may have been cut there, so it is marked as a minimum:
// with a limit of 300, 299 members read "299" and 300 read "300+". The limit passed must be the
// one the list was built with.
std::string audiencePreviewTitle(std::string_view name, std::size_t members, std::size_t limit) {
    return std::string(name) + " — " + std::to_string(members) + (members == limit ? "+" : "");
}

// Builds the question asked before a launch. Labels and fixed phrases are translated, but the
// campaign's name and the sample go in as given. Any channel other than "whatsapp" gets the
// closing line for short messages, and whatsAppReady matters for WhatsApp alone.
std::string campaignLaunchConfirmation(std::string_view name, std::int64_t count, std::string_view channel,
                                       std::string_view sample, bool whatsAppReady, const HubTranslate& t) {
    std::string closing;
    if (channel == "whatsapp") {
        closing = hubTr(t, "تدخل الرسائل صندوق واتساب وتُرسل على خطة الإرسال (فاصل وسقف يومي)");
        if (!whatsAppReady) closing += hubTr(t, " — واتساب غير مربوط الآن، تُرسل عند ربطه");
        closing += ".";
    } else {
        closing = hubTr(t, "تُرسل الرسائل القصيرة الآن.");
    }
    return hubTr(t, "إرسال «") + std::string(name) + hubTr(t, "» إلى ") + std::to_string(count) + hubTr(t, " مستلم عبر ") +
           hubTr(t, labelOfCode(campaignChannelLabels(), channel)) + "؟\n\n" + hubTr(t, "نموذج الرسالة:") + "\n" +
           std::string(sample) + "\n\n" + closing;
}

// Derives a display status from the stored one; the result is not meant to be written back. A
// "sent" campaign with nothing delivered reads "sending" while rows are pending and "undelivered"
// once none are: delivered 0 and pending 4 give "sending". One delivered message is enough to keep
// "sent", as is a row without the "delivered" column.
std::string campaignShownStatus(const Row& c) {
    const std::string status = c.text("status");
    if (status != "sent" || !c.contains("delivered") || c.integer("delivered") > 0) return status;
    return c.integer("pending") > 0 ? "sending" : "undelivered";
}

// Works from the stored status, not from campaignShownStatus, whose "sending" and "undelivered"
// would match none of these tests. Without mayChange just the results of a sent campaign remain
// open. A sent campaign with 5 pending rows offers launch and results, but neither edit nor
// cancel.
CampaignRowActions campaignRowActions(const Row& c, bool mayChange) {
    const std::string status = c.text("status");
    CampaignRowActions a;
    a.edit = a.cancel = status == "draft" && mayChange;
    // A launched campaign whose sending was cut short is launched again for its rows never tried.
    a.launch = mayChange && (status == "draft" || (status == "sent" && c.integer("pending") > 0));
    a.results = status == "sent";
    return a;
}

std::vector<ResultTile> campaignResultTiles(const CampaignResultCounts& c) {
    using Tone = ResultTile::Tone;
    std::vector<ResultTile> tiles;
    tiles.push_back({"المستلمون", std::to_string(c.n), {}, Tone::purple});
    tiles.push_back({"أُرسلت", std::to_string(c.sent),
                     c.queued > 0 ? std::optional<std::string>("بالانتظار " + std::to_string(c.queued)) : std::nullopt,
                     Tone::purple});
    tiles.push_back({"فشلت", std::to_string(c.failed), {}, c.failed > 0 ? Tone::red : Tone::purple});
    tiles.push_back({"تفاعلوا", std::to_string(c.responded), {}, Tone::purple});
    // The share is of all recipients, skipped and failed ones included: 3 bookings among 8
    // recipients show "37.5%". With no recipients the note is left out, which avoids dividing by
    // zero.
    tiles.push_back({"حجزوا", std::to_string(c.booked),
                     c.n != 0 ? std::optional<std::string>(oneDecimal(static_cast<double>(c.booked) * 100.0 / static_cast<double>(c.n)) + "%")
                              : std::nullopt,
                     Tone::purple});
    tiles.push_back({"حضروا", std::to_string(c.visited), {}, Tone::purple});
    tiles.push_back({"الإيراد", formatAmount(LooseValue(c.revenue)), {}, Tone::purple});
    // Revenue 1500 on a cost of 1000 gives 50%, and revenue 600 gives -40% in red. With a cost of
    // 0 there is no return to compute, so a dash is shown in green. The tone follows the value
    // before rounding.
    const auto roi = campaignReturnOnCost(c);
    tiles.push_back({"العائد ROI", roi ? std::to_string(static_cast<long long>(std::round(*roi))) + "%" : std::string("—"), {},
                     !roi || *roi >= 0 ? Tone::green : Tone::red});
    return tiles;
}

// Fills the form for a stored segment, or for a new one when segment is empty; then the criteria
// come from an absent JSON text and the name stays blank. Numbers become text so that a field can
// be left empty. A field added here needs its counterpart in segmentFormCriteria, or saving an
// edited segment loses it.
SegmentForm segmentFormFor(const std::optional<Row>& segment, std::vector<std::string> offered) {
    const AudienceCriteria c = audienceCriteriaFromJson(segment ? segment->optionalText("criteria") : std::nullopt);
    SegmentForm f;
    if (segment) f.name = segment->text("name");
    f.audience = c.audience;
    f.lastVisitOlder = hubOptionalText(c.lastVisitOlder);
    f.lastVisitWithin = hubOptionalText(c.lastVisitWithin);
    f.minVisits = hubOptionalText(c.minVisits);
    f.maxVisits = hubOptionalText(c.maxVisits);
    f.minSpend = c.minSpend ? decimalWithFraction(*c.minSpend) : std::string();
    f.ageMin = hubOptionalText(c.ageMin);
    f.ageMax = hubOptionalText(c.ageMax);
    // segmentFormCriteria takes this text apart again with splitListText, so the separator must be
    // one that function splits on.
    f.cities = hubJoin(c.cities, "، ");
    f.tags = hubJoin(c.tags, "، ");
    f.nationality = c.nationality.value_or("");
    f.birthdayMonth = hubOptionalText(c.birthdayMonth);
    f.leadWithinDays = hubOptionalText(c.leadWithinDays);
    f.leaseEndWithin = hubOptionalText(c.leaseEndWithin);
    f.neverVisited = c.neverVisited;
    f.hasBalance = c.hasBalance;
    f.noUpcoming = c.noUpcoming;
    f.gender = c.gender.value_or("");
    // Three states: insured, not insured, and an empty text when the segment does not ask.
    f.insured = c.insured ? (*c.insured ? "yes" : "no") : "";
    f.leadModule = c.leadModule;
    f.services = c.serviceIds;
    f.sources = c.sourceIds;
    f.leadStages = c.leadStages;
    // Keeps the segment's own audience among the choices even if it is not offered now, for
    // instance because its module is off; otherwise the form could not show what the segment
    // holds.
    if (std::find(offered.begin(), offered.end(), c.audience) == offered.end()) offered.push_back(c.audience);
    f.offeredAudiences = std::move(offered);
    return f;
}

AudienceCriteria segmentFormCriteria(const SegmentForm& f) {
    AudienceCriteria c;
    c.audience = f.audience;
    c.lastVisitOlder = parseIntOrNull(f.lastVisitOlder);
    c.lastVisitWithin = parseIntOrNull(f.lastVisitWithin);
    c.minVisits = parseIntOrNull(f.minVisits);
    c.maxVisits = parseIntOrNull(f.maxVisits);
    c.ageMin = parseIntOrNull(f.ageMin);
    c.ageMax = parseIntOrNull(f.ageMax);
    c.birthdayMonth = parseIntOrNull(f.birthdayMonth);
    c.leadWithinDays = parseIntOrNull(f.leadWithinDays);
    c.neverVisited = f.neverVisited;
    c.hasBalance = f.hasBalance;
    c.noUpcoming = f.noUpcoming;
    c.minSpend = parseAmountText(f.minSpend);
    c.serviceIds = f.services;
    c.sourceIds = f.sources;
    c.leadStages = f.leadStages;
    if (!f.gender.empty()) c.gender = f.gender;
    c.cities = splitListText(f.cities);
    c.tags = splitListText(f.tags);
    // A nationality of white space alone counts as not given, so it sets no condition.
    const std::string_view nationality = utf8::trim(f.nationality);
    if (!nationality.empty()) c.nationality = std::string(nationality);
    // Any text other than "yes" or "no" leaves the condition unset, matching the empty choice
    // written by segmentFormFor.
    if (f.insured == "yes") c.insured = true;
    if (f.insured == "no") c.insured = false;
    // The form may still hold values typed for an audience chosen earlier. The lead module and the
    // lease end are taken over just for their own audience, and criteriaForAudience gets the
    // assembled criteria last, once the audience and all fields are in place.
    if (f.audience == "leads") c.leadModule = f.leadModule;
    if (f.audience == "tenants") c.leaseEndWithin = parseIntOrNull(f.leaseEndWithin);
    return criteriaForAudience(c);
}

// The stores are built from the member context_, because the parameter has already been moved
// from. Members are initialised in the order the class declares them, so context_ must be declared
// before campaigns_ and audiences_. With no company database open, building the campaign store
// throws DbException and so does this constructor.
MarketingHubState::MarketingHubState(CrmContext context, std::function<bool(std::string_view)> moduleOn)
    : context_(std::move(context)), moduleOn_(std::move(moduleOn)), campaigns_(context_), audiences_(context_) {}

void MarketingHubState::reload() {
    Rows c = campaigns_.listCrmCampaigns();
    Rows s = audiences_.listCrmSegments();
    Rows t = campaigns_.listActiveCrmTemplates();
    Rows src = campaigns_.listCrmSources();
    // Counts the audience of each segment afresh, one count per segment, so the cost of a reload
    // grows with the number of segments.
    for (const Row& segment : s)
        sizes[segment.integer("id")] = audiences_.countAudience(audienceCriteriaFromJson(segment.optionalText("criteria")));
    // The lists are replaced after all reading and counting is done: if a query throws, the screen
    // keeps the four lists of the previous reload.
    campaigns = std::move(c);
    segments = std::move(s);
    templates = std::move(t);
    sources = std::move(src);
}

// Answers from the sizes of the last reload without a query. A segment not counted yet gives 0,
// the same as an empty audience.
std::int64_t MarketingHubState::segmentSize(const Row& segment) const {
    const auto it = sizes.find(segment.integer("id"));
    return it == sizes.end() ? 0 : it->second;
}

std::vector<std::string> MarketingHubState::offered() const { return offeredAudiences(moduleOn_); }

// No value means there is nothing to tell. An empty moduleOn_ is treated as WhatsApp being off.
std::optional<std::string> MarketingHubState::channelHint() const {
    if (moduleOn_ && moduleOn_("whatsapp")) return std::nullopt;
    return std::string("وحدة واتساب غير مفعّلة — الحملات بالرسائل القصيرة فقط");
}

std::string MarketingHubState::companyName() const { return std::string(utf8::trim(context_.setting("company.name"))); }

// Chooses which fields the segment form shows. Patients and leads return early with forms of their
// own; the other audiences share one form whose parts are switched below. Guests, for example, get
// dealings and personal fields but no minimum spend and no cities, while tenants get lease end,
// balance and cities but no dealings.
SegmentAudienceFields segmentAudienceFields(std::string_view a) {
    SegmentAudienceFields f;
    if (a == "patients") {
        f.kind = SegmentFormKind::patients;
        f.sources = true;
        return f;
    }
    if (a == "leads") {
        f.kind = SegmentFormKind::leads;
        f.sources = true;
        return f;
    }
    // Whatever is not a customer, guest or tenant falls through to the trips heading, so a new
    // audience needs its own case here.
    f.heading = a == "customers" ? "المشتريات" : a == "guests" ? "الإقامات" : a == "tenants" ? "العقود والدفعات" : "الرحلات";
    f.dealings = a != "tenants";
    // Reads dealings, so it must come after the line that sets it.
    f.minSpend = f.dealings && a != "guests";
    f.leaseEnd = a == "tenants";
    f.balance = a == "customers" || a == "tenants";
    f.person = a == "guests" || a == "pilgrims";
    f.personCities = a != "guests";
    return f;
}

std::string campaignChannelIcon(std::string_view channel) { return channel == "sms" ? "send" : "brand-whatsapp"; }

bool campaignSendsThroughOutbox(std::string_view channel) { return channel == "whatsapp"; }

// Expects the result of campaignShownStatus: "undelivered" comes from there and not from the
// stored status. "draft" and "sending" both end in the tone for the rest.
CampaignTone campaignStatusTone(std::string_view shownStatus) {
    if (shownStatus == "sent") return CampaignTone::sent;
    if (shownStatus == "cancelled") return CampaignTone::cancelled;
    if (shownStatus == "undelivered") return CampaignTone::undelivered;
    return CampaignTone::other;
}

bool templateOfferedForCampaigns(std::string_view kind) {
    return kind == "campaign" || kind == "other" || kind == "inactive" || kind == "recall";
}

std::vector<std::pair<std::int64_t, std::string>> MarketingHubState::serviceChoices(const CrmContext& context) {
    std::vector<std::pair<std::int64_t, std::string>> out;
    for (const auto& s : ClinicSetupRepository(context.healthContext()).searchServiceCatalog()) out.emplace_back(s.id, s.name);
    return out;
}

std::int64_t MarketingHubState::countAudience(const CrmContext& context, const AudienceCriteria& criteria) {
    return AudienceStore(context).countAudience(criteria);
}

void MarketingHubState::saveSource(const CrmContext& context, std::string_view name, std::string_view kind, std::string_view matchKeys,
                                   std::string_view costText, bool active, std::optional<std::int64_t> id) {
    // A cost text that yields no amount is saved as 0.
    CampaignStore(context).saveCrmSource(name, kind, matchKeys, parseAmountText(costText).value_or(0), active, id);
}

void MarketingHubState::saveTemplate(const CrmContext& context, std::string_view name, std::string_view kind, std::string_view body,
                                     std::optional<std::int64_t> id) {
    CampaignStore(context).saveCrmTemplate(name, kind, body, id);
}

void MarketingHubState::deactivateTemplate(const CrmContext& context, std::int64_t id) { CampaignStore(context).deactivateCrmTemplate(id); }

void MarketingHubState::saveSegment(const CrmContext& context, const SegmentForm& form, std::optional<std::int64_t> id) {
    AudienceStore(context).saveCrmSegment(segmentFormCriteria(form), form.name, id);
}

void MarketingHubState::deleteSegment(const CrmContext& context, std::int64_t id) { AudienceStore(context).deleteCrmSegment(id); }

std::vector<AudienceMember> MarketingHubState::previewSegment(const CrmContext& context, const std::optional<std::string>& criteriaJson) {
    // Builds at most 300 members for the preview; audiencePreviewTitle needs this same number as
    // its limit for the plus sign to be right.
    return AudienceStore(context).buildAudience(audienceCriteriaFromJson(criteriaJson), 300);
}

void MarketingHubState::addPresets(const CrmContext& context, const std::vector<std::string>& offered, int month) {
    AudienceStore store(context);
    addPresetSegments(store, offered, month);
}

// The draft is taken by value because its cost and window are overwritten from the typed texts,
// whatever it held before. Texts that yield no number give a cost of 0 and a window of 30 days,
// the same defaults as in CampaignDraft.
void MarketingHubState::saveCampaign(const CrmContext& context, CampaignDraft draft, std::string_view costText,
                                     std::string_view attrDaysText, std::optional<std::int64_t> id) {
    draft.cost = parseAmountText(costText).value_or(0);
    draft.attrDays = parseIntOrNull(attrDaysText).value_or(30);
    CampaignStore(context).saveCampaign(draft, context.userId, id);
}

CampaignPreview MarketingHubState::previewCampaign(const CrmContext& context, std::int64_t id, std::string_view companyName) {
    return CampaignStore(context).previewCampaign(id, companyName);
}

// Messages go out one by one inside this call, so it lasts as long as the sending does. Refusals,
// such as a campaign with no recipients, reach the caller as exceptions.
CampaignSendResult MarketingHubState::sendCampaign(const CrmContext& context, std::int64_t id, const CampaignDelivery& delivery,
                                                   std::string_view companyName) {
    return CampaignStore(context).sendCampaign(id, delivery, companyName);
}

CampaignDelivery MarketingHubState::companyDelivery(const CrmContext& context, SmsTransport transport,
                                                   std::function<std::string()> providerKey) {
    // One sender is shared by the SMS and the channel-problem functions, so the check looks at the
    // very set-up that will send. Shared ownership keeps it alive as long as any copy of the
    // delivery exists, after this function has returned.
    auto sender = std::make_shared<CampaignSmsSender>(CampaignSmsSender::forContext(context, std::move(transport)));
    sender->sms.providerKey = std::move(providerKey);
    const std::string country = crmPhoneCountry(context);
    // The order follows the members of CampaignDelivery. This function takes the number first and
    // the text second, while the WhatsApp one takes the text first and the number last; all of
    // these are strings, so a mix-up would compile.
    return {[sender](const std::string& mobile, const std::string& text, std::int64_t ref) {
                return sendCampaignSms(*sender, mobile, text, ref);
            },
            [country](const std::string& text, const std::string& kind, const std::string& mobile) {
                return enqueueCrmWhatsApp(text, kind, mobile, country);
            },
            [sender](const std::string& channel) { return campaignChannelProblem(*sender, channel); }};
}

void MarketingHubState::cancelCampaign(const CrmContext& context, std::int64_t id) { CampaignStore(context).markCampaignCancelled(id); }

CampaignResults MarketingHubState::campaignResults(const CrmContext& context, std::int64_t id) {
    CampaignStore store(context);
    // Attribution writes what it finds into the recipient rows, so it must run before the counts
    // and the list are read; in the other order both would show the state of the previous run.
    // Opening the results therefore also writes to the database.
    store.attributeCampaign(id);
    return CampaignResults{store.campaignResultCounts(id), store.listCampaignRecipients(id)};
}

}  // namespace tesvar
