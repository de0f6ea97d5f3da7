/*
 * Takes a messaging campaign from draft to result: it saves sources, templates and drafts,
 * previews the audience, sends the messages and credits bookings, visits and revenue to them.
 * People come from AudienceStore; the launch copies them into crm_campaign_recipients, and resumed
 * sending, attribution and the result counts work from those rows. A recipient's status and
 * sent_at are read together: "queued" without sent_at is still waiting, "queued" with sent_at has
 * been claimed by a sending. Attribution measures from the campaign's sent_at, so it does nothing
 * before a launch, and campaignResultCounts sums what attribution last wrote.
 */
#include "crm/campaigns/campaign_store.h"

#include <cmath>
#include <cstdio>
#include <map>

#include "company/messaging/sms_gateway.h"
#include "company/messaging/whatsapp_outbox.h"
#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "database/gateway/data_gateway.h"

namespace tesvar {

namespace {

// A text of blanks becomes none, so an offer left empty in the editor is stored as NULL.
std::optional<std::string> campaignTrimmedOrNone(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    const std::string_view t = utf8::trim(*text);
    if (t.empty()) return std::nullopt;
    return std::string(t);
}

// Tells whether a white-space character starts at byte i; width is its length in bytes and is set
// only when the answer is true. The caller must pass an i inside the text.
bool isUtf8Space(std::string_view s, std::size_t i, std::size_t& width) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
        width = 1;
        return true;
    }
    // No-break space, and the Arabic-typing spaces of the general-punctuation block.
    if (s.substr(i, 2) == "\xC2\xA0") {
        width = 2;
        return true;
    }
    // The bounds test comes first, because a three-byte character cut off at the end of the text
    // must not be read past.
    if (i + 2 < s.size() + 0 && c == 0xE2 && static_cast<unsigned char>(s[i + 1]) == 0x80) {
        const unsigned char d = static_cast<unsigned char>(s[i + 2]);
        // After E2 80, the bytes 80 to 8A are U+2000 to U+200A and AF is U+202F, the narrow
        // no-break space. The zero-width space, E2 80 8B, does not end a word.
        if (d <= 0x8A || d == 0xAF) {
            width = 3;
            return true;
        }
    }
    return false;
}

// NULL has to stay distinct from an id here, because attribution decides by the presence of an id
// which tables to search.
std::optional<std::int64_t> campaignIdOrNone(const Value& v) {
    if (v.isNull()) return std::nullopt;
    return toIntOrZero(v.loose());
}

// The member a recipient row stands for, when the rebuilt audience no longer has it.
AudienceMember memberOfRecipientRow(const Row& r) {
    // The facts stay empty, as the launch stores none of them in the recipient row.
    AudienceMember m;
    m.patientId = campaignIdOrNone(r["patient_id"]);
    m.leadId = campaignIdOrNone(r["lead_id"]);
    m.contactType = r.optionalText("contact_type");
    m.contactId = campaignIdOrNone(r["contact_id"]);
    m.name = r.text("name");
    m.mobile = r.text("mobile");
    return m;
}

}  // namespace

const CodeLabels& campaignStatusLabels() {
    static const CodeLabels t = {{"draft", "مسودة"},           {"sent", "أُطلقت"},
                                 {"cancelled", "ملغاة"},       {"undelivered", "لم تصل لأحد"},
                                 {"sending", "لم تُرسل بعد"}};
    return t;
}
// Also the list of channels saveCampaign accepts. sendCampaign sends everything that is not "sms"
// by WhatsApp, so a new entry here needs its own branch there.
const CodeLabels& campaignChannelLabels() {
    static const CodeLabels t = {{"whatsapp", "واتساب"}, {"sms", "رسالة نصية"}};
    return t;
}
// "queued" covers two states, waiting and handed to WhatsApp; only sent_at tells them apart.
const CodeLabels& recipientStatusLabels() {
    static const CodeLabels t = {{"queued", "بالانتظار"}, {"skipped", "تُخطّيت"}, {"sent", "أُرسلت"}, {"failed", "فشلت"}};
    return t;
}
const CodeLabels& crmSourceKindLabels() {
    static const CodeLabels t = {{"ads", "إعلانات مدفوعة"}, {"social", "تواصل اجتماعي"}, {"search", "محركات البحث"},
                                 {"website", "الموقع"},         {"referral", "إحالة"},         {"walk_in", "زيارة مباشرة"},
                                 {"whatsapp", "واتساب"},        {"sms", "رسائل"},              {"other", "أخرى"}};
    return t;
}
const CodeLabels& crmTemplateKindLabels() {
    static const CodeLabels t = {{"campaign", "حملة"}, {"recall", "استدعاء"}, {"birthday", "عيد ميلاد"},
                                 {"feedback", "استبيان"}, {"no_show", "لم يحضر"}, {"inactive", "منقطع"},
                                 {"welcome", "ترحيب"},  {"other", "أخرى"}};
    return t;
}

// The part before the first space, or the whole trimmed name when it has none. Stepping by bytes
// cannot cut a character in half, since a match starts at an ASCII byte or a UTF-8 lead byte.
std::string firstWord(std::string_view name) {
    const std::string_view t = utf8::trim(name);
    for (std::size_t i = 0; i < t.size(); ++i) {
        std::size_t width = 0;
        if (isUtf8Space(t, i, width)) return std::string(t.substr(0, i));
    }
    return std::string(t);
}

std::string fillCampaignMessage(std::string_view body, const AudienceMember& member, std::string_view companyName,
                                const std::optional<std::string>& offer) {
    std::vector<std::pair<std::string, std::string>> values = {{"name", firstWord(member.name)},
                                                               {"full_name", member.name},
                                                               {"clinic", std::string(companyName)},
                                                               {"offer", offer.value_or(std::string())}};
    // The facts depend on the audience: a tenant brings lease_end, a lead brings service. A member
    // made from a recipient row brings none, so its message is filled from the four values above.
    for (const auto& f : member.facts) values.push_back(f);
    return fillMessageTemplate(body, values);
}

// False stands for a refused message only. Any other exception, such as one from opening the
// outbox, passes to the caller.
bool enqueueCrmWhatsApp(const std::string& text, const std::string& kind, const std::string& mobile,
                        const std::string& countryCode) {
    try {
        WhatsAppMessage m;
        m.body = text;
        m.kind = kind;
        m.number = mobile;
        m.countryCode = countryCode;
        enqueueWhatsApp(openWhatsAppOutbox(), m);
        return true;
    } catch (const ValidationError&) {
        return false;  // a refused number or an empty text
    }
}

std::string campaignSendResultText(const CampaignSendResult& r) {
    return "أُرسلت " + std::to_string(r.sent) + " · فشلت " + std::to_string(r.failed) + " · تُخطّيت " + std::to_string(r.skipped);
}

// Profit as a percentage of the cost: a cost of 200 with revenue of 500 gives 150, and no revenue
// at all gives -100. Without a cost there is no ratio, so the result is none instead of a division
// by zero.
std::optional<double> campaignReturnOnCost(const CampaignResultCounts& c) {
    if (c.cost == 0) return std::nullopt;
    return (c.revenue - c.cost) * 100.0 / c.cost;
}

// Fails at construction when no database is open, so the methods can use db() without testing.
CampaignStore::CampaignStore(CrmContext context) : context_(std::move(context)) { context_.db(); }

Rows CampaignStore::listCrmCampaigns() {
    // The LEFT JOINs keep a campaign in the list when its segment or source no longer exists.
    // "pending" and "delivered" split the queued rows by sent_at, so a WhatsApp message counts as
    // delivered once a sending has claimed it.
    return db().query(
        "SELECT c.*, s.name AS segment_name, src.name AS source_name, "
        "(SELECT COUNT(*) FROM crm_campaign_recipients r WHERE r.campaign_id = c.id) AS recipients, "
        "(SELECT COUNT(*) FROM crm_campaign_recipients r WHERE r.campaign_id = c.id AND r.status = 'queued' "
        "AND r.sent_at IS NULL) AS pending, "
        "(SELECT COUNT(*) FROM crm_campaign_recipients r WHERE r.campaign_id = c.id AND r.status IN ('sent', 'queued') "
        "AND r.sent_at IS NOT NULL) AS delivered "
        "FROM crm_campaigns c LEFT JOIN crm_segments s ON s.id = c.segment_id LEFT JOIN crm_sources src ON src.id = c.source_id "
        "ORDER BY c.id DESC");
}

Rows CampaignStore::listActiveCrmTemplates() {
    return db().query("SELECT * FROM crm_templates WHERE is_active = 1 ORDER BY kind, name");
}

std::optional<Row> CampaignStore::getCampaign(std::int64_t id) {
    Rows rows = db().query("SELECT * FROM crm_campaigns WHERE id = ?", {id});
    if (rows.empty()) return std::nullopt;
    return std::move(rows.front());
}

// The oldest active template of the kind by id. A template whose body is NULL gives none as well,
// so the caller cannot tell it from a missing one.
std::optional<std::string> CampaignStore::activeTemplateBody(std::string_view kind) {
    const Rows rows =
        db().query("SELECT body FROM crm_templates WHERE is_active = 1 AND kind = ? ORDER BY id LIMIT 1", {std::string(kind)});
    if (rows.empty()) return std::nullopt;
    return rows.front().optionalText("body");
}

Rows CampaignStore::listCrmSources(bool activeOnly) {
    return db().query(activeOnly ? "SELECT * FROM crm_sources WHERE is_active = 1 ORDER BY name"
                                 : "SELECT * FROM crm_sources ORDER BY name");
}

std::int64_t CampaignStore::saveCrmSource(std::string_view name, std::string_view kind, std::string_view matchKeys,
                                          double monthlyCost, bool active, std::optional<std::int64_t> id) {
    context_.requirePermission("crm.campaigns");
    const std::string n(utf8::trim(name));
    if (n.empty()) throw BusinessRuleError(std::string(kSourceNameRequired));
    const std::string keys(utf8::trim(matchKeys));
    // The order matches the columns of both statements below; a new column has to be added in all
    // three places.
    const Args values = {n, std::string(kind.empty() ? "other" : kind), monthlyCost, keys, active ? 1 : 0};
    if (!id)
        return db().execute("INSERT INTO crm_sources (name, kind, monthly_cost, match_keys, is_active) VALUES (?, ?, ?, ?, ?)",
                            values);
    Args update = values;
    // The id goes last because WHERE holds the last "?" of the UPDATE.
    update.emplace_back(*id);
    db().execute("UPDATE crm_sources SET name = ?, kind = ?, monthly_cost = ?, match_keys = ?, is_active = ? WHERE id = ?",
                 update);
    return *id;
}

// The channel is written as 'whatsapp' in both statements. The UPDATE leaves is_active alone, so
// editing a deactivated template does not bring it back.
std::int64_t CampaignStore::saveCrmTemplate(std::string_view name, std::string_view kind, std::string_view body,
                                            std::optional<std::int64_t> id) {
    context_.requirePermission("crm.campaigns");
    const std::string n(utf8::trim(name)), b(utf8::trim(body));
    if (n.empty() || b.empty()) throw BusinessRuleError(std::string(kTemplateNameBodyRequired));
    const std::string k(kind.empty() ? "campaign" : kind);
    if (!id)
        return db().execute("INSERT INTO crm_templates (name, kind, channel, body) VALUES (?, ?, 'whatsapp', ?)", {n, k, b});
    db().execute("UPDATE crm_templates SET name = ?, kind = ?, channel = 'whatsapp', body = ? WHERE id = ?", {n, k, b, *id});
    return *id;
}

// The row stays in the table; it only disappears from listActiveCrmTemplates and
// activeTemplateBody.
void CampaignStore::deactivateCrmTemplate(std::int64_t id) {
    context_.requirePermission("crm.campaigns");
    db().execute("UPDATE crm_templates SET is_active = 0 WHERE id = ?", {id});
}

// Creates a draft, or edits one when campaignId is given. All checks run before the first write,
// and the first failing one decides the message.
std::int64_t CampaignStore::saveCampaign(const CampaignDraft& d, std::optional<std::int64_t> userId,
                                         std::optional<std::int64_t> campaignId) {
    context_.requirePermission("crm.campaigns");
    const std::string name(utf8::trim(d.name)), body(utf8::trim(d.body));
    if (name.empty()) throw BusinessRuleError(std::string(kCampaignNameRequired));
    if (body.empty()) throw BusinessRuleError(std::string(kCampaignBodyRequired));
    if (!d.segmentId) throw BusinessRuleError(std::string(kCampaignSegmentRequired));
    bool known = false;
    for (const auto& [code, label] : campaignChannelLabels()) known = known || code == d.channel;
    if (!known) throw BusinessRuleError(std::string(kCampaignChannelUnknown));
    // In step with the first nine columns of both statements. The criteria column is written as
    // NULL because the segment supplies them, read anew on each use by campaignCriteria.
    Args values = {name, d.channel, *d.segmentId, nullptr, body, campaignTrimmedOrNone(d.offer), d.sourceId, d.cost, d.attrDays};
    // created_at and user_id are set on creation only; an edit keeps the first author and time.
    if (!campaignId) {
        values.emplace_back(context_.nowIso());
        values.emplace_back(userId);
        return db().execute(
            "INSERT INTO crm_campaigns (name, channel, segment_id, criteria, body, offer, source_id, cost, attr_days, "
            "created_at, user_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            values);
    }
    values.emplace_back(*campaignId);
    // The status test is part of the UPDATE, so a launch on another computer in between is not overwritten.
    const std::int64_t changed = db().execute(
        "UPDATE crm_campaigns SET name = ?, channel = ?, segment_id = ?, criteria = ?, body = ?, offer = ?, source_id = ?, "
        "cost = ?, attr_days = ? WHERE id = ? AND status = 'draft'",
        values);
    // Zero changed rows means the campaign is no longer a draft or its id does not exist.
    if (changed != 1) throw BusinessRuleError(std::string(kCampaignLaunchedNoEdit));
    return *campaignId;
}

// The segment's present criteria win over those in the campaign's own row, so editing a segment
// changes the audience of the drafts that use it.
AudienceCriteria CampaignStore::campaignCriteria(const Row& campaign) {
    if (!campaign["segment_id"].isNull()) {
        AudienceStore audiences(context_);
        if (auto c = audiences.segmentCriteria(campaign.integer("segment_id"))) return *c;
    }
    return audienceCriteriaFromJson(campaign.optionalText("criteria"));
}

// Shows how many people a send would address now and the text the first of them would get. Nothing
// is written.
CampaignPreview CampaignStore::previewCampaign(std::int64_t campaignId, std::string_view companyName) {
    const auto row = getCampaign(campaignId);
    if (!row) throw BusinessRuleError(std::string(kCampaignMissing));
    const std::string body = row->text("body");
    const auto offer = row->optionalText("offer");
    CampaignPreview p;
    // A launched campaign has its recipients on file, so only the ones still waiting count. If a
    // sending stopped after 40 of 100 usable rows, the count is 60. The sample comes from the
    // stored row and therefore has no facts.
    if (row->text("status") == "sent") {
        const Rows pending = db().query(
            "SELECT * FROM crm_campaign_recipients WHERE campaign_id = ? AND status = 'queued' AND sent_at IS NULL ORDER BY id",
            {campaignId});
        p.count = static_cast<std::int64_t>(pending.size());
        if (!pending.empty()) p.sample = fillCampaignMessage(body, memberOfRecipientRow(pending.front()), companyName, offer);
        return p;
    }
    AudienceStore audiences(context_);
    const AudienceCriteria criteria = campaignCriteria(*row);
    // The audience is built twice, in full for the count and then with a limit of 1 for the
    // sample.
    p.count = audiences.countAudience(criteria);
    const auto first = audiences.buildAudience(criteria, 1);
    if (!first.empty()) p.sample = fillCampaignMessage(body, first.front(), companyName, offer);
    return p;
}

// Launches a draft, or resumes a "sent" campaign that still has waiting recipients. The refusals
// about status, audience and channel come before the first write, so a refused draft stays a
// draft. The counts cover this call only: a resumed sending reports no skipped rows, because those
// were settled at launch.
CampaignSendResult CampaignStore::sendCampaign(std::int64_t campaignId, const CampaignDelivery& delivery,
                                               std::string_view companyName) {
    context_.requirePermission("crm.campaigns");
    const auto row = getCampaign(campaignId);
    if (!row) throw BusinessRuleError(std::string(kCampaignMissing));
    const std::string status = row->text("status");
    if (status != "draft" && status != "sent") throw BusinessRuleError(std::string(kCampaignAlreadyLaunched));

    const std::string country = crmPhoneCountry(context_);
    AudienceStore audiences(context_);
    // Needed when resuming too, not to choose recipients but to supply the facts for their
    // messages.
    const std::vector<AudienceMember> members = audiences.buildAudience(campaignCriteria(*row));
    CampaignSendResult result;
    std::string launchTime;
    if (status == "draft" && members.empty()) throw BusinessRuleError(std::string(kCampaignNoRecipients));
    // A launched campaign with nobody waiting is finished, and is refused before the channel is
    // even asked.
    if (status == "sent" &&
        queryInt(db(), "SELECT COUNT(*) FROM crm_campaign_recipients WHERE campaign_id = ? AND status = 'queued' AND sent_at IS NULL",
                 {campaignId}) == 0)
        throw BusinessRuleError(std::string(kCampaignAlreadyLaunched));
    // A channel that cannot send would fail every message of a campaign that then reads as launched.
    if (delivery.channelProblem)
        if (auto problem = delivery.channelProblem(row->text("channel"))) throw BusinessRuleError(*problem);
    if (status == "draft") {
        // One time for the whole launch: the campaign row, the skipped rows and the claimed rows
        // all carry it.
        launchTime = context_.nowIso();
        // Only the computer whose UPDATE changed the draft goes on.
        if (db().execute("UPDATE crm_campaigns SET status = 'sent', sent_at = ? WHERE id = ? AND status = 'draft'",
                         {launchTime, campaignId}) != 1)
            throw BusinessRuleError(std::string(kCampaignAlreadyLaunched));
        // Every recipient is on file before the first message goes out.
        db().transaction([&] {
            for (const AudienceMember& m : members) {
                // A normalized number under 10 characters is recorded as skipped. Its sent_at is
                // filled at once, which together with the status keeps it out of the waiting rows.
                const bool usable = normalizeMobileIntl(m.mobile, country).size() >= 10;
                if (!usable) ++result.skipped;
                db().execute(
                    "INSERT INTO crm_campaign_recipients (campaign_id, patient_id, lead_id, contact_type, contact_id, name, "
                    "mobile, status, sent_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                    {campaignId, m.patientId, m.leadId, m.contactType, m.contactId, m.name, m.mobile,
                     usable ? "queued" : "skipped", usable ? Value() : Value(launchTime)});
            }
        });
    } else {
        // A resumed sending reuses the first launch time, so its rows match the sent_at that
        // attribution measures from.
        launchTime = row->text("sent_at");
    }

    // Read back from the table instead of walking the members: this gives the row ids and, on a
    // resume, leaves out whoever was already handled.
    const Rows pending = db().query(
        "SELECT * FROM crm_campaign_recipients WHERE campaign_id = ? AND status = 'queued' AND sent_at IS NULL ORDER BY id",
        {campaignId});
    // Another computer may have claimed the last waiting rows since the count above.
    if (status == "sent" && pending.empty()) throw BusinessRuleError(std::string(kCampaignAlreadyLaunched));

    // The facts of the members (file number, last visit, ...) by their number.
    std::map<std::string, const AudienceMember*> byNumber;
    for (const AudienceMember& m : members) byNumber.emplace(normalizeMobileIntl(m.mobile, country), &m);

    const std::string channel = row->text("channel");
    const std::string body = row->text("body");
    const auto offer = row->optionalText("offer");
    for (const Row& r : pending) {
        const std::int64_t recipientId = r.integer("id");
        // The claim: a row another sending has taken is left to it.
        if (db().execute("UPDATE crm_campaign_recipients SET sent_at = ? WHERE id = ? AND sent_at IS NULL",
                         {launchTime, recipientId}) != 1)
            continue;
        const std::string mobile = r.text("mobile");
        // Both sides are normalized with the same country code, so the row is found however the
        // number was typed. A person who has left the audience since launch still gets the
        // message, built from the row.
        const auto found = byNumber.find(normalizeMobileIntl(mobile, country));
        const AudienceMember member = found != byNumber.end() ? *found->second : memberOfRecipientRow(r);
        const std::string text = fillCampaignMessage(body, member, companyName, offer);
        // Stays false when the delivery function for the channel is not set; testing it first
        // avoids the exception an empty std::function throws when called.
        bool ok = false;
        // The row was claimed before this attempt, so a sending cut short here does not message
        // the person again on a resume.
        try {
            if (channel == "sms")
                ok = delivery.sms && delivery.sms(mobile, text, recipientId);
            else
                ok = delivery.whatsapp && delivery.whatsapp(text, "crm:" + std::to_string(campaignId), mobile);
        } catch (const std::exception&) {
            ok = false;  // a message that cannot go out fails alone
        }
        // An accepted SMS is "sent" at once, while an accepted WhatsApp message stays "queued",
        // now with sent_at, because it has only been put in line. Both add to result.sent.
        db().execute("UPDATE crm_campaign_recipients SET status = ? WHERE id = ?",
                     {ok ? (channel == "sms" ? "sent" : "queued") : "failed", recipientId});
        (ok ? result.sent : result.failed) += 1;
    }
    return result;
}

// Cancels drafts only. On a launched campaign the status test matches no row and the call changes
// nothing, without an error.
void CampaignStore::markCampaignCancelled(std::int64_t campaignId) {
    context_.requirePermission("crm.campaigns");
    db().execute("UPDATE crm_campaigns SET status = 'cancelled' WHERE id = ? AND status = 'draft'", {campaignId});
}

// Renews the figures of campaigns launched in the last 90 days; older ones keep what was last
// written. Comparing the first ten characters of sent_at as text works because ISO dates sort in
// time order.
void CampaignStore::runCampaignAttribution() {
    const std::string since = addDaysIso(context_.today(), -90);
    const Rows ids = db().query(
        "SELECT id FROM crm_campaigns WHERE status = 'sent' AND substr(sent_at, 1, 10) >= ? ORDER BY id", {since});
    for (const Row& r : ids) attributeCampaign(r.integer("id"));
}

// Works out each recipient's outcome afresh, so it can be run again as new bookings and bills
// arrive. All reading is done first and the writes are collected for one batch at the end.
void CampaignStore::attributeCampaign(std::int64_t campaignId) {
    const auto campaign = getCampaign(campaignId);
    if (!campaign || campaign->text("sent_at").empty()) return;
    const std::string sentAt = campaign->text("sent_at");
    // The day part serves columns that hold only a date, the full sentAt those with a time.
    const std::string sentDate = sentAt.substr(0, 10);
    const std::int64_t days = campaign->integer("attr_days");
    // The window is counted from the day of sending: attr_days of 14 ends it 14 days later, and 0
    // or a negative value gives 30 days.
    const std::string windowEnd = addDaysIso(sentDate, days > 0 ? days : 30);

    // The recipient's own patient wins; otherwise the lead's present patient_id is used, so a lead
    // who became a patient after the message is followed into the clinic tables.
    const Rows recipients = db().query(
        "SELECT r.id, r.status, r.sent_at, COALESCE(r.patient_id, l.patient_id) AS pid, r.contact_type, r.contact_id, l.partner_id "
        "FROM crm_campaign_recipients r LEFT JOIN leads l ON l.id = r.lead_id WHERE r.campaign_id = ? ORDER BY r.id",
        {campaignId});
    std::vector<SqlStatement> writes;
    for (const Row& r : recipients) {
        const Value rid = r["id"];
        // Only a message that went out can have brought anyone: a failed or skipped one counts nothing, and
        // neither does one still waiting that was never tried (a sending cut short before it).
        const std::string sendStatus = r.text("status");
        const bool delivered = sendStatus == "sent" || (sendStatus == "queued" && !r["sent_at"].isNull());
        if (!delivered) {
            // Writes zeros and NULLs instead of passing over the row, which also clears whatever
            // an earlier run had credited to it.
            writes.push_back({"UPDATE crm_campaign_recipients SET appointment_id = NULL, visit_id = NULL, booked_ref = NULL, "
                              "revenue = 0, responded = 0 WHERE id = ?",
                              {rid}});
            continue;
        }
        std::optional<std::string> contactType = r.optionalText("contact_type");
        std::optional<std::int64_t> contactId = campaignIdOrNone(r["contact_id"]);
        const auto partner = campaignIdOrNone(r["partner_id"]);
        // A lead linked to a partner is searched as a customer, by the invoices of that partner.
        if (!contactType && partner) contactType = "customer";
        if (!contactId) contactId = partner;
        // Recipients without a patient are credited through their contact. If type or id is
        // missing there is nothing to search, and the row keeps its values.
        if (r["pid"].isNull()) {
            if (!contactType || !contactId) continue;
            const ContactAttribution a = attributeContactRecipient(*contactType, *contactId, sentAt, sentDate, windowEnd);
            writes.push_back({"UPDATE crm_campaign_recipients SET booked_ref = ?, revenue = ?, responded = ? WHERE id = ?",
                              {a.bookedRef, a.revenue, a.responded ? 1 : 0, rid}});
            continue;
        }
        const std::int64_t pid = r.integer("pid");
        // Counts by when the appointment was made, not by its own date: one booked inside the
        // window for a day after it still counts.
        const Rows appt = db().query(
            "SELECT id FROM appointments WHERE patient_id = ? AND created_at >= ? AND substr(created_at, 1, 10) <= ? "
            "ORDER BY created_at, id LIMIT 1",
            {pid, sentAt, windowEnd});
        // A visit on the day of sending counts only if it was entered after the message; one
        // without created_at is judged by its day alone. The replace puts both time forms in the
        // "T" form, since a space sorts before "T" and would make a later time look earlier.
        const Rows visit = db().query(
            "SELECT id FROM visits WHERE patient_id = ? AND visit_date BETWEEN ? AND ? AND status <> 'cancelled' "
            "AND (created_at IS NULL OR created_at = '' OR replace(created_at, ' ', 'T') >= ?) ORDER BY visit_date, id LIMIT 1",
            {pid, sentDate, windowEnd, sentAt});
        // Adds up all bills in the window, not just those of the visit found above. A bill whose
        // visit was entered before the message is left out; a bill without a visit passes through
        // the LEFT JOIN with a NULL created_at.
        const double revenue = queryDouble(
            db(),
            "SELECT COALESCE(SUM(b.gross), 0) FROM clinic_bills b LEFT JOIN visits v ON v.id = b.visit_id WHERE b.patient_id = ? "
            "AND b.bill_date BETWEEN ? AND ? AND b.status <> 'cancelled' AND (v.created_at IS NULL OR v.created_at = '' OR "
            "replace(v.created_at, ' ', 'T') >= ?)",
            {pid, sentDate, windowEnd, sentAt});
        bool responded = !appt.empty() || !visit.empty();
        // Without a booking or visit, an incoming activity since the message is enough. This test
        // has no end date, so a late reply counts too.
        if (!responded)
            responded = queryInt(db(), "SELECT COUNT(*) FROM crm_activities WHERE patient_id = ? AND direction = 'in' AND at >= ?",
                                 {pid, sentAt}) > 0;
        const Value apptId = appt.empty() ? Value() : appt.front()["id"];
        const Value visitId = visit.empty() ? Value() : visit.front()["id"];
        writes.push_back({"UPDATE crm_campaign_recipients SET appointment_id = ?, visit_id = ?, revenue = ?, responded = ? WHERE id = ?",
                          {apptId, visitId, revenue, responded ? 1 : 0, rid}});
        // COALESCE leaves the appointment with the campaign that was recorded on it first; a later
        // campaign does not take it over.
        if (!appt.empty())
            writes.push_back({"UPDATE appointments SET campaign_id = COALESCE(campaign_id, ?) WHERE id = ?", {campaignId, apptId}});
    }
    if (!writes.empty()) db().batch(writes);
}

// Finds what a non-patient contact bought or booked after the message. bookedRef joins the kind
// and the lowest matching id, such as "invoice:52", while the revenue covers all matches. A
// contact type outside the four runs no booking query and can only count as responded.
ContactAttribution CampaignStore::attributeContactRecipient(std::string_view contactType, std::int64_t contactId,
                                                            std::string_view sentAt, std::string_view sentDate,
                                                            std::string_view windowEnd) {
    ContactAttribution a;
    const std::string at(sentAt), from(sentDate), to(windowEnd);
    Rows rows;
    std::string prefix;
    if (contactType == "customer" || contactType == "tenant") {
        // Invoices are matched by doc_date, so one from the day of sending counts whatever its
        // hour. Only posted sales that are not cancelled are included.
        prefix = "invoice:";
        rows = db().query(
            "SELECT MIN(id) AS ref, COALESCE(SUM(net_total), 0) AS revenue FROM invoices WHERE partner_id = ? AND kind = 'sale' "
            "AND status <> 'cancelled' AND is_posted = 1 AND doc_date BETWEEN ? AND ?",
            {contactId, from, to});
    } else if (contactType == "guest") {
        // Revenue is the rate times the nights, with at least one night: a rate of 300 for three
        // nights gives 900, and arrival and departure on the same day give 300. The OR covers main
        // and accompanying guests, and a reservation matching both ways is still added once.
        prefix = "reservation:";
        rows = db().query(
            "SELECT MIN(r.id) AS ref, COALESCE(SUM(r.rate * MAX(1, julianday(r.departure) - julianday(r.arrival))), 0) AS revenue "
            "FROM htl_reservations r WHERE (r.guest_id = ? OR r.id IN (SELECT res_id FROM htl_res_guests WHERE guest_id = ?)) "
            "AND r.status NOT IN ('cancelled', 'no_show') AND r.created_at >= ? AND substr(r.created_at, 1, 10) <= ?",
            {contactId, contactId, at, to});
    } else if (contactType == "pilgrim") {
        // Adds the price of this pilgrim alone, not that of the whole booking.
        prefix = "umr_booking:";
        rows = db().query(
            "SELECT MIN(b.id) AS ref, COALESCE(SUM(bp.price), 0) AS revenue FROM umr_bookings b "
            "JOIN umr_booking_pilgrims bp ON bp.booking_id = b.id WHERE bp.pilgrim_id = ? AND b.status IN ('confirmed', 'completed') "
            "AND b.created_at >= ? AND substr(b.created_at, 1, 10) <= ?",
            {contactId, at, to});
    }
    // An aggregate without GROUP BY returns one row even when nothing matched, so the NULL ref is
    // the sign of no booking, not an empty result.
    if (!rows.empty() && !rows.front()["ref"].isNull()) {
        a.bookedRef = prefix + rows.front()["ref"].toText();
        a.revenue = rows.front().number("revenue");
    }
    // The activities are queried only when there is no booking.
    a.responded = a.bookedRef.has_value() ||
                  queryInt(db(), "SELECT COUNT(*) FROM crm_activities WHERE contact_type = ? AND contact_id = ? AND direction = 'in' AND at >= ?",
                           {std::string(contactType), contactId, at}) > 0;
    return a;
}

// In SQLite a comparison yields 1 or 0, so each SUM counts the rows where it holds. "failed"
// includes the skipped rows, and "booked" accepts an appointment or a contact's booked_ref,
// whichever way the recipient was credited.
CampaignResultCounts CampaignStore::campaignResultCounts(std::int64_t campaignId) {
    const Rows rows = db().query(
        "SELECT COUNT(*) AS n, SUM(status = 'sent') AS sent, SUM(status IN ('failed', 'skipped')) AS failed, "
        "SUM(status = 'queued') AS queued, SUM(responded) AS responded, "
        "SUM(appointment_id IS NOT NULL OR booked_ref IS NOT NULL) AS booked, SUM(visit_id IS NOT NULL) AS visited, "
        "SUM(revenue) AS revenue FROM crm_campaign_recipients WHERE campaign_id = ?",
        {campaignId});
    CampaignResultCounts c;
    if (!rows.empty()) {
        const Row& r = rows.front();
        c.n = r.integer("n");
        c.sent = r.integer("sent");
        c.failed = r.integer("failed");
        c.queued = r.integer("queued");
        c.responded = r.integer("responded");
        c.booked = r.integer("booked");
        c.visited = r.integer("visited");
        c.revenue = r.number("revenue");
    }
    // The cost belongs to the campaign and not to its recipients, so it takes a query of its own;
    // campaignReturnOnCost needs it next to the revenue.
    c.cost = queryDouble(db(), "SELECT cost FROM crm_campaigns WHERE id = ?", {campaignId});
    return c;
}

Rows CampaignStore::listCampaignRecipients(std::int64_t campaignId) {
    // The LEFT JOIN adds the appointment's date and keeps recipients who have none.
    return db().query(
        "SELECT r.*, a.appt_date FROM crm_campaign_recipients r LEFT JOIN appointments a ON a.id = r.appointment_id "
        "WHERE r.campaign_id = ? ORDER BY r.id",
        {campaignId});
}

// Unlike saveCampaign this has no status test, so the cost can still be corrected after launch,
// and the return worked out from it changes accordingly.
void CampaignStore::updateCampaignCost(std::int64_t campaignId, double cost) {
    context_.requirePermission("crm.campaigns");
    db().execute("UPDATE crm_campaigns SET cost = ? WHERE id = ?", {cost, campaignId});
}

}  // namespace tesvar
