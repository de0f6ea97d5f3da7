/*
 * Turns constant tables of hotel and clinic defaults into ordered lists of SQL statements; nothing
 * is executed here, the caller runs the lists. hotelSeedStatements and clinicSeedStatements each
 * give a whole batch that closes with the module's version row. The clinic batch is put together
 * from its diagnosis codes, the three smaller lists (radiology templates, CRM rows, CRM contact
 * indexes) and the index statements. The tables and columns named must exist before a batch runs,
 * and the order within a list has to be kept.
 */
#include "database/schema/schema_tables.h"

#include "database/schema/schema.h"

#include <utility>

// The rows a new hotel or clinic module starts with. Every insert is guarded (WHERE NOT EXISTS or
// INSERT OR IGNORE), so a batch that runs again on a file that already has the rows changes nothing, and a
// row a user has since edited keeps the user's values.

namespace tesvar::schema {

namespace {

// The fields that differ from code to code; price and VAT rate are the same for all and are bound
// in hotelSeedStatements. The code is what the insert's guard looks for.
struct TransactionCodeSeed {
    const char* code;
    const char* name;
    const char* nameEn;
    const char* kind;
    int muni;
    int sort;
};

// The sort values run from 1 to 14 in the order of the rows, so a code put in the middle needs the
// later ones renumbered. muni is 1 for ROOM, XBED and LATE only. A change to a row here reaches
// only files that do not hold its code yet.
constexpr TransactionCodeSeed kTransactionCodes[] = {
    {"ROOM", "إقامة", "Room charge", "room", 1, 1},
    {"BRKF", "إفطار", "Breakfast", "service", 0, 2},
    {"LUNCH", "غداء", "Lunch", "service", 0, 3},
    {"DINNER", "عشاء", "Dinner", "service", 0, 4},
    {"RSVC", "خدمة الغرف", "Room service", "service", 0, 5},
    {"LNDRY", "غسيل وكيّ", "Laundry", "service", 0, 6},
    {"MINI", "ميني بار", "Minibar", "service", 0, 7},
    {"XBED", "سرير إضافي", "Extra bed", "service", 1, 8},
    {"LATE", "مغادرة متأخرة", "Late check-out", "service", 1, 9},
    {"DMG", "تلفيات", "Damages", "service", 0, 10},
    {"TRANS", "مواصلات", "Transportation", "service", 0, 11},
    {"MUNI", "رسوم بلدية", "Municipality fee", "service", 0, 12},
    {"NOSHOW", "رسوم عدم حضور", "No-show fee", "service", 0, 13},
    {"DISC", "خصم", "Discount", "discount", 0, 14},
};

// The display texts are descriptive only: the code, together with the system name bound in
// clinicSeedStatements, identifies the entry.
struct DiagnosisSeed {
    const char* code;
    const char* display;
    const char* displayAr;
};

// Everyday primary-care codes of the ICD-10 Australian Modification.
constexpr DiagnosisSeed kDiagnosisCodes[] = {
    {"J06.9", "Acute upper respiratory infection, unspecified", "التهاب حاد في الجهاز التنفسي العلوي"},
    {"J02.9", "Acute pharyngitis, unspecified", "التهاب البلعوم الحاد"},
    {"J03.9", "Acute tonsillitis, unspecified", "التهاب اللوزتين الحاد"},
    {"J20.9", "Acute bronchitis, unspecified", "التهاب القصبات الحاد"},
    {"A09", "Gastroenteritis and colitis of unspecified origin", "التهاب المعدة والأمعاء"},
    {"K21.9", "Gastro-oesophageal reflux disease without oesophagitis", "ارتجاع المريء"},
    {"K29.7", "Gastritis, unspecified", "التهاب المعدة"},
    {"E11.9", "Type 2 diabetes mellitus without complication", "السكري النوع الثاني"},
    {"E78.5", "Hyperlipidaemia, unspecified", "ارتفاع الدهون"},
    {"I10", "Essential (primary) hypertension", "ارتفاع ضغط الدم"},
    {"M54.5", "Low back pain", "ألم أسفل الظهر"},
    {"M25.56", "Pain in joint, lower leg", "ألم مفصل الركبة"},
    {"N39.0", "Urinary tract infection, site not specified", "التهاب المسالك البولية"},
    {"R50.9", "Fever, unspecified", "حمّى"},
    {"R51", "Headache", "صداع"},
    {"L20.9", "Atopic dermatitis, unspecified", "التهاب الجلد التأتبي"},
    {"L70.0", "Acne vulgaris", "حب الشباب"},
    {"H10.9", "Conjunctivitis, unspecified", "التهاب الملتحمة"},
    {"H66.9", "Otitis media, unspecified", "التهاب الأذن الوسطى"},
    {"K02.9", "Dental caries, unspecified", "تسوس الأسنان"},
    {"K05.1", "Chronic gingivitis", "التهاب اللثة المزمن"},
    {"Z00.0", "General medical examination", "فحص طبي عام"},
    {"Z34.9", "Supervision of normal pregnancy, unspecified", "متابعة حمل طبيعي"},
    {"D50.9", "Iron deficiency anaemia, unspecified", "فقر الدم بعوز الحديد"},
    {"F41.9", "Anxiety disorder, unspecified", "اضطراب القلق"},
};

struct LeadSourceSeed {
    const char* name;
    const char* kind;
    const char* matchKeys;  // comma-separated words by which an incoming lead is recognised
};

// The keys are joined by commas without spaces, Latin words in lower case, with Arabic spellings
// beside them. No key stands in two rows, which keeps a word tied to a single source; keep it so
// when adding one.
constexpr LeadSourceSeed kLeadSources[] = {
    {"سناب شات", "social", "snap,snapchat,سناب"},
    {"إنستغرام", "social", "instagram,insta,ig,انستغرام,انستقرام"},
    {"تيك توك", "social", "tiktok,تيك"},
    {"إكس (تويتر)", "social", "twitter,x.com,تويتر"},
    {"إعلانات جوجل", "search", "google,gclid,adwords,جوجل"},
    {"الموقع الإلكتروني", "website", "website,site,seo,الموقع"},
    {"واتساب", "whatsapp", "whatsapp,wa,واتس"},
    {"إحالة مريض", "referral", "referral,friend,إحالة,صديق"},
    {"زيارة مباشرة", "walk_in", "walk,desk,مباشر"},
};

struct MessageTemplateSeed {
    const char* name;
    const char* kind;
    const char* body;  // {name}, {clinic}, {doctor} and {points} are filled when the message is sent
};

// The bodies are stored with their placeholders unfilled. Every body uses {name}, while {doctor}
// occurs only in the no_show text and {points} only in the welcome text, so those two need a value
// only there.
constexpr MessageTemplateSeed kMessageTemplates[] = {
    {"استدعاء — موعد المراجعة", "recall", "مرحباً {name}، حان موعد مراجعتك الدورية في {clinic}. للحجز ردّ بكلمة «حجز» أو اتصل بنا."},
    {"تهنئة عيد الميلاد", "birthday", "كل عام وأنت بخير يا {name} 🎉 فريق {clinic} يتمنى لك عاماً بصحة وعافية."},
    {"استبيان بعد الزيارة", "feedback", "شكراً لزيارتك {clinic} يا {name}. من 0 إلى 10: ما مدى احتمال أن توصي بنا لأحد معارفك؟ ردّك يهمّنا."},
    {"لم يحضر الموعد", "no_show", "افتقدناك اليوم يا {name}. هل تحب أن نحجز لك موعداً آخر مع {doctor}؟"},
    {"مريض منقطع", "inactive", "اشتقنا لك يا {name}! مرّ وقتٌ على آخر زيارة لـ{clinic} — احجز فحصك الآن."},
    {"ترحيب بمريض جديد", "welcome", "أهلاً بك في {clinic} يا {name}. رقم ملفك محفوظ لدينا، ونقاطك الحالية {points}."},
};

// REPLACE, where the seed rows use a guard: an older version number has to give way to the current
// one, not be kept.
constexpr const char* kVersionRowSql = "INSERT OR REPLACE INTO app_meta (k, v) VALUES (?, ?)";

// Takes its list by value and moves the statements out, so a temporary passed in is not copied.
// The order is kept and the new statements go after those already there.
void append(std::vector<SqlStatement>& to, std::vector<SqlStatement> from) {
    for (auto& statement : from) to.push_back(std::move(statement));
}

}  // namespace

std::vector<SqlStatement> radiologyTemplateSeed() {
    // The guard tests kind and name together, so a template of another kind with the same name
    // does not block the insert. Edited findings stay as they are, since the text is not compared.
    constexpr const char* sql =
        "INSERT INTO report_templates (kind, name, findings, impression) SELECT 'radiology', ?, ?, ? "
        "WHERE NOT EXISTS (SELECT 1 FROM report_templates WHERE kind = 'radiology' AND name = ?)";
    struct Template {
        const char* name;
        const char* findings;
        const char* impression;
    };
    static constexpr Template templates[] = {
        {"Chest X-ray — normal",
         "The lungs are clear. No focal consolidation, effusion or pneumothorax.\n"
         "The cardiac silhouette is within normal limits.\n"
         "Bony thorax is intact.",
         "Normal chest radiograph."},
        {"Abdominal ultrasound — normal",
         "Liver normal in size and echotexture, no focal lesion.\n"
         "Gallbladder without stones.\n"
         "Both kidneys normal in size with no hydronephrosis or stones.\n"
         "Spleen and pancreas unremarkable.",
         "Normal abdominal ultrasound."},
    };
    std::vector<SqlStatement> statements;
    // Four placeholders, three fields: the name is bound first as the value and again at the end
    // for the guard.
    for (const auto& t : templates) statements.push_back({sql, {t.name, t.findings, t.impression, t.name}});
    return statements;
}

std::vector<SqlStatement> crmSeedStatements() {
    // IF NOT EXISTS covers only the index name. SQLite still reports an error when the table or a
    // column is missing, so leads, patients and appointments must already have these columns.
    std::vector<SqlStatement> statements = {
        {"CREATE INDEX IF NOT EXISTS ix_leads_stage ON leads(stage, assigned_to)", {}},
        {"CREATE INDEX IF NOT EXISTS ix_patients_source ON patients(source_id)", {}},
        {"CREATE INDEX IF NOT EXISTS ix_patients_referred ON patients(referred_by)", {}},
        {"CREATE INDEX IF NOT EXISTS ix_appointments_campaign ON appointments(campaign_id)", {}},
    };
    // The Arabic name is the guard's key. Changing a name in kLeadSources would make a repeated
    // run add a second row to a file that holds the old one.
    for (const auto& s : kLeadSources) {
        statements.push_back({"INSERT INTO crm_sources (name, kind, match_keys) SELECT ?, ?, ? "
                              "WHERE NOT EXISTS (SELECT 1 FROM crm_sources WHERE name = ?)",
                              {s.name, s.kind, s.matchKeys, s.name}});
    }
    for (const auto& t : kMessageTemplates) {
        statements.push_back({"INSERT INTO crm_templates (name, kind, body) SELECT ?, ?, ? "
                              "WHERE NOT EXISTS (SELECT 1 FROM crm_templates WHERE name = ?)",
                              {t.name, t.kind, t.body, t.name}});
    }
    return statements;
}

// The activities index ends with the time, so one contact's activities can be found by type and id
// and read in time order without a sort. The UPDATE touches only rows whose module is NULL, so a
// second run finds none and leads of another module keep theirs.
std::vector<SqlStatement> crmContactIndexStatements() {
    return {
        {"CREATE INDEX IF NOT EXISTS ix_crm_act_contact ON crm_activities(contact_type, contact_id, at)", {}},
        {"CREATE INDEX IF NOT EXISTS ix_crm_tasks_contact ON crm_tasks(contact_type, contact_id)", {}},
        // Leads from before the module column belong to the clinic.
        {"UPDATE leads SET module = 'clinic' WHERE module IS NULL", {}},
    };
}

std::vector<SqlStatement> hotelSeedStatements() {
    std::vector<SqlStatement> statements;
    for (const auto& c : kTransactionCodes) {
        // Nine values for eight columns, the last being the code again for the guard. Each code
        // starts with price 0.0 and VAT rate 15.0: XBED becomes kind 'service', price 0.0,
        // vat_rate 15.0, muni 1, sort 8.
        statements.push_back(
            {"INSERT INTO htl_trx_codes (code, name, name_en, kind, price, vat_rate, muni, sort) "
             "SELECT ?, ?, ?, ?, ?, ?, ?, ? WHERE NOT EXISTS (SELECT 1 FROM htl_trx_codes WHERE code = ?)",
             {c.code, c.name, c.nameEn, c.kind, 0.0, 15.0, c.muni, c.sort, c.code}});
    }
    // The single rate plan is written out in the SQL, so there is nothing to bind and the argument
    // list is empty.
    statements.push_back({"INSERT INTO htl_rate_plans (code, name, meals) SELECT 'RACK', 'السعر العام', 'RO' "
                          "WHERE NOT EXISTS (SELECT 1 FROM htl_rate_plans WHERE code = 'RACK')",
                          {}});
    // A new file holds no daily rows yet, so the one-row-per-day rule can be set at once.
    statements.push_back({kTourismDailyIndexSql, {}});
    // Last, so the module counts as seeded only when the whole batch is committed.
    statements.push_back({kVersionRowSql, {"hotel_schema_version", std::to_string(kHotelSchemaVersion)}});
    return statements;
}

std::vector<SqlStatement> clinicSeedStatements() {
    std::vector<SqlStatement> statements;
    // Unlike the inserts with WHERE NOT EXISTS, this one relies on a uniqueness rule of ref_codes
    // to skip a code that is already there.
    for (const auto& d : kDiagnosisCodes) {
        statements.push_back({"INSERT OR IGNORE INTO ref_codes (system, code, display, display_ar) VALUES (?, ?, ?, ?)",
                              {"icd10am", d.code, d.display, d.displayAr}});
    }
    // The three parts are separate functions because the clinic upgrade steps run them too; a
    // change in one reaches new files and upgraded ones alike.
    append(statements, radiologyTemplateSeed());
    append(statements, crmSeedStatements());
    append(statements, crmContactIndexStatements());
    statements.push_back({kAppointmentSlotIndexSql, {}});
    statements.push_back({kVisitQueueIndexSql, {}});
    statements.push_back({kCrmTaskKeyIndexSql, {}});
    statements.push_back({kAdmittedPatientIndexSql, {}});
    statements.push_back({kAdmittedBedIndexSql, {}});
    statements.push_back({kDrugCodesGtinKeyIndexSql, {}});
    statements.push_back({kExtPrescriptionNoIndexSql, {}});
    statements.push_back({kClaimsByFollowedClaimIndexSql, {}});
    // The conversion from string_view to std::string has to be written out, and it gives the
    // statement its own copy of the text.
    for (std::string_view sql : orderWorklistStatements()) statements.push_back({std::string(sql), {}});
    // Last, so the module counts as seeded only when the whole batch is committed.
    statements.push_back({kVersionRowSql, {"clinic_schema_version", std::to_string(kClinicSchemaVersion)}});
    return statements;
}

}  // namespace tesvar::schema
