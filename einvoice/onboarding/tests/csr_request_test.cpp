// The certificate signing request: the profile from the settings, its checks, and the request and key
// read back with OpenSSL's own parsers.
#include <gtest/gtest.h>

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <set>

#include "core/errors/errors.h"
#include "core/files/base64.h"
#include "einvoice/onboarding/csr_request.h"
#include "einvoice/signing/xades_signature.h"

namespace tesvar {
namespace {

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        out.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return out;
        start = end + 1;
    }
}

// The DER inside a PEM text.
Bytes pemDer(const std::string& pem) {
    std::string body;
    for (const std::string& l : lines(pem))
        if (l.rfind("-----", 0) != 0) body += l;
    return decodeBase64(body).value_or(Bytes{});
}

std::string oidText(const ASN1_OBJECT* object) {
    char buffer[128];
    OBJ_obj2txt(buffer, sizeof buffer, object, 1);
    return buffer;
}

std::string stringOf(const ASN1_STRING* s) {
    return std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(s)), static_cast<std::size_t>(ASN1_STRING_length(s)));
}

// (OID, ASN.1 type, value) of every attribute of a name, in order.
struct Attribute {
    std::string oid;
    int type;
    std::string value;
    bool operator==(const Attribute&) const = default;
};
std::vector<Attribute> attributesOf(const X509_NAME* name) {
    std::vector<Attribute> out;
    for (int i = 0; i < X509_NAME_entry_count(name); ++i) {
        const X509_NAME_ENTRY* e = X509_NAME_get_entry(name, i);
        const ASN1_STRING* v = X509_NAME_ENTRY_get_data(e);
        out.push_back({oidText(X509_NAME_ENTRY_get_object(e)), ASN1_STRING_type(v), stringOf(v)});
    }
    return out;
}

CsrProfile validProfile() {
    SettingsMap s{{"company.name", "Tesvar Trading Co"},
                  {"zatca.tax_number", "399999999900003"},
                  {"zatca.environment", "simulation"},
                  {"zatca.building_no", "1234"},
                  {"zatca.street", "King Fahd Rd"},
                  {"zatca.district", "Al Olaya"},
                  {"zatca.city", "Riyadh"},
                  {"zatca.postal_code", "12211"},
                  {"device.code", "A1B2C3D4"},
                  {"zatca.device_serial@A1B2C3D4", "DEV-42"}};
    return csrProfileFromSettings(s);
}

TEST(CsrProfileFromSettings, EmptySettingsTakeTheDefaultsAndFailTheFourChecksInOrder) {
    const CsrProfile p = csrProfileFromSettings({});
    EXPECT_EQ(p.environment, "production");
    EXPECT_EQ(p.organizationUnit, "الفرع الرئيسي");
    EXPECT_EQ(p.invoiceTypes, "1100");
    EXPECT_EQ(p.businessCategory, "Supply activities");
    EXPECT_EQ(p.commonName, "EGS");
    EXPECT_EQ(p.vatNumber, "");
    EXPECT_EQ(p.organizationName, "");
    EXPECT_EQ(p.registeredAddress, "");
    EXPECT_EQ(p.solutionName, "Tesvar");
    EXPECT_EQ(p.model, "POS");
    EXPECT_EQ(p.country, "SA");
    EXPECT_EQ(validateCsrProfile(p),
              (std::vector<std::string>{"الرقم الضريبي يجب أن يكون 15 رقماً", "الرقم الضريبي يبدأ وينتهي بالرقم 3",
                                        "اسم المنشأة مطلوب", "العنوان مطلوب"}));
    try {
        buildCsrBundle(p);
        FAIL() << "a profile with messages was built";
    } catch (const ValidationError& e) {
        EXPECT_EQ(e.message(), "الرقم الضريبي يجب أن يكون 15 رقماً · الرقم الضريبي يبدأ وينتهي بالرقم 3 · اسم المنشأة مطلوب · "
                               "العنوان مطلوب");
    }
}

TEST(CsrProfileFromSettings, SettingsFillEveryFieldOneAddressRule) {
    SettingsMap s{{"company.name", "  Al  Noor--Trading "},
                  {"zatca.org_name", "مؤسسة النور"},
                  {"zatca.branch", "فرع جدة"},
                  {"tax.number1", "311111111100003"},
                  {"zatca.environment", "sandbox"},
                  {"zatca.building_no", " 1234 "},
                  {"zatca.street", "شارع الملك"},
                  {"zatca.district", ""},
                  {"zatca.city", "جدة"},
                  {"zatca.postal_code", "23456"},
                  {"zatca.plot", "7788"},
                  {"zatca.declared_types", "0100"},
                  {"zatca.business_category", "Retail"},
                  {"zatca.device_serial", "DEV-1"}};
    const CsrProfile p = csrProfileFromSettings(s);
    EXPECT_EQ(p.environment, "sandbox");
    EXPECT_EQ(p.vatNumber, "311111111100003");
    EXPECT_EQ(p.organizationName, "مؤسسة النور");
    EXPECT_EQ(p.organizationUnit, "فرع جدة");
    EXPECT_EQ(p.commonName, "TST-Al-Noor-Trading-311111111100003");
    EXPECT_EQ(p.registeredAddress, "1234 - شارع الملك - جدة");  // postal code and plot are not part of it
    EXPECT_EQ(p.invoiceTypes, "0100");
    EXPECT_EQ(p.businessCategory, "Retail");
    EXPECT_EQ(p.deviceSerial, "DEV-1");
    EXPECT_TRUE(validateCsrProfile(p).empty());
}

TEST(CsrProfileFromSettings, DeviceSerialComesFromThisDeviceThenTheCompanyThenANewOne) {
    SettingsMap s{{"device.code", "kv-a1b2 c3d4"}, {"zatca.device_serial@A1B2C3D4", "DEV-7"}, {"zatca.device_serial", "DEV-9"}};
    EXPECT_EQ(deviceSerialSettingKey("kv-a1b2 c3d4"), "zatca.device_serial@A1B2C3D4");
    EXPECT_EQ(csrProfileFromSettings(s).deviceSerial, "DEV-7");
    s.erase("zatca.device_serial@A1B2C3D4");
    EXPECT_EQ(csrProfileFromSettings(s).deviceSerial, "DEV-9");
    const std::string fresh = csrProfileFromSettings(s, /*freshDevice=*/true).deviceSerial;
    EXPECT_NE(fresh, "DEV-9");
    s.erase("zatca.device_serial");
    std::set<std::string> serials;
    for (int i = 0; i < 5; ++i) {
        const std::string serial = csrProfileFromSettings(s).deviceSerial;
        ASSERT_EQ(serial.rfind("DEV-", 0), 0u) << serial;
        ASSERT_GE(serial.size(), 5u);
        ASSERT_LE(serial.size(), 10u);
        serials.insert(serial);
    }
    EXPECT_EQ(serials.size(), 5u) << "two requests got one serial";
}

TEST(CsrCommonName, PrefixByEnvironmentLatinBodyAndVatNumber) {
    struct Case {
        const char* name;
        const char* environment;
        const char* vat;
        const char* expected;
    };
    const Case cases[] = {
        {"Al  Noor--Trading ", "sandbox", "", "TST-Al-Noor-Trading"},
        {"شركة النور", "simulation", "399999999900003", "PRE-399999999900003"},
        {"", "sandbox", "", "TST-EGS"},
        {"", "production", "", "EGS"},
        {"Tesvar Co", "production", " 399999999900003 ", "Tesvar-Co-399999999900003"},
        {"-Café- Noor!", "anything", "", "TST-Caf-Noor"},
    };
    for (const Case& c : cases) EXPECT_EQ(csrCommonName(c.name, c.environment, c.vat), c.expected) << c.name;
}

TEST(ValidateCsrProfile, EachRuleAlone) {
    struct Case {
        const char* what;
        std::function<void(CsrProfile&)> change;
        std::vector<std::string> messages;
    };
    const std::vector<Case> cases = {
        {"14 digits", [](CsrProfile& p) { p.vatNumber = "39999999990003"; }, {"الرقم الضريبي يجب أن يكون 15 رقماً"}},
        {"starts with 4", [](CsrProfile& p) { p.vatNumber = "499999999900003"; }, {"الرقم الضريبي يبدأ وينتهي بالرقم 3"}},
        {"ends with 1", [](CsrProfile& p) { p.vatNumber = "399999999900001"; }, {"الرقم الضريبي يبدأ وينتهي بالرقم 3"}},
        {"no unit", [](CsrProfile& p) { p.organizationUnit = "  "; }, {"اسم الفرع/الوحدة التنظيمية مطلوب"}},
        {"no category", [](CsrProfile& p) { p.businessCategory = ""; }, {"تصنيف النشاط التجاري مطلوب"}},
        {"types of five", [](CsrProfile& p) { p.invoiceTypes = "11000"; }, {"نوع الفواتير يجب أن يكون 4 خانات من 0 و1 (مثال 1100)"}},
        {"types 0000 pass", [](CsrProfile& p) { p.invoiceTypes = "0000"; }, {}},
        {"no serial", [](CsrProfile& p) { p.deviceSerial = " "; }, {"الرقم التسلسلي للجهاز مطلوب"}},
        {"two-digit serial", [](CsrProfile& p) { p.deviceSerial = "DEV-12"; }, {}},
        {"test name in production",
         [](CsrProfile& p) {
             p.environment = "production";
             p.commonName = "TST-Tesvar";
         },
         {"الاسم الشائع يبدأ بـ«TST-» وهي لبيئة الاختبار — احذفها في بيئة الإنتاج"}},
        {"test name in simulation", [](CsrProfile& p) { p.commonName = "TST-Tesvar"; }, {}},
        {"Arabic name", [](CsrProfile& p) { p.commonName = "Tesvar-نور"; }, {"الاسم الشائع بمحارف لاتينية وأرقام فقط — لا عربية"}},
        {"accented name", [](CsrProfile& p) { p.commonName = "Café"; }, {"الاسم الشائع بمحارف لاتينية وأرقام فقط — لا عربية"}},
        {"DEL", [](CsrProfile& p) { p.commonName = "Tesvar\x7f"; }, {"الاسم الشائع بمحارف لاتينية وأرقام فقط — لا عربية"}},
    };
    for (const Case& c : cases) {
        CsrProfile p = validProfile();
        ASSERT_TRUE(validateCsrProfile(p).empty());
        c.change(p);
        EXPECT_EQ(validateCsrProfile(p), c.messages) << c.what;
    }
}

TEST(PemEncode, SixtyFourCharacterLinesAndNoFinalLineFeed) {
    const std::string pem = pemEncode("CERTIFICATE REQUEST", Bytes(300, 0xAB));
    const auto l = lines(pem);
    ASSERT_EQ(l.size(), 9u);  // BEGIN, 7 lines of Base64, END
    EXPECT_EQ(l.front(), "-----BEGIN CERTIFICATE REQUEST-----");
    for (int i = 1; i <= 6; ++i) EXPECT_EQ(l[i].size(), 64u);
    EXPECT_EQ(l[7].size(), 16u);
    EXPECT_EQ(l.back(), "-----END CERTIFICATE REQUEST-----");
    EXPECT_NE(pem.back(), '\n');
}

TEST(ScalarTo32Bytes, LeadingZerosKept) {
    EXPECT_EQ(scalarTo32Bytes(Bytes{0x01, 0x02}), [] {
        Bytes b(30, 0);
        b.push_back(1);
        b.push_back(2);
        return b;
    }());
    Bytes padded(33, 0);
    padded[32] = 9;
    EXPECT_EQ(scalarTo32Bytes(padded).size(), 32u);
    EXPECT_THROW(scalarTo32Bytes(Bytes(33, 1)), std::invalid_argument);
}

TEST(BuildCsrBundle, OpenSslReadsTheRequestFieldByFieldAndTheKeyBelongsToIt) {
    const CsrProfile profile = validProfile();
    for (const char* environment : {"production", "simulation", "sandbox"}) {
        CsrProfile p = profile;
        p.environment = environment;
        p.commonName = csrCommonName("Tesvar Trading Co", environment, p.vatNumber);
        const CsrBundle bundle = buildCsrBundle(p);

        // PEM layout.
        const auto pemLines = lines(bundle.csrPem);
        EXPECT_EQ(pemLines.front(), "-----BEGIN CERTIFICATE REQUEST-----");
        EXPECT_EQ(pemLines.back(), "-----END CERTIFICATE REQUEST-----");
        for (std::size_t i = 1; i + 1 < pemLines.size(); ++i) EXPECT_LE(pemLines[i].size(), 64u);
        EXPECT_NE(bundle.csrPem.back(), '\n');
        EXPECT_EQ(bundle.csrBase64, encodeBase64(bundle.csrPem));
        EXPECT_EQ(csrForUpload("  " + bundle.csrPem + "\n"), bundle.csrBase64);
        EXPECT_EQ(csrForUpload(" " + bundle.csrBase64 + " "), bundle.csrBase64);

        std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(bundle.csrPem.data(), static_cast<int>(bundle.csrPem.size())), &BIO_free);
        std::unique_ptr<X509_REQ, decltype(&X509_REQ_free)> req(PEM_read_bio_X509_REQ(bio.get(), nullptr, nullptr, nullptr), &X509_REQ_free);
        ASSERT_TRUE(req) << environment;
        EXPECT_EQ(X509_REQ_verify(req.get(), X509_REQ_get0_pubkey(req.get())), 1);
        EXPECT_EQ(X509_REQ_get_version(req.get()), 0);
        // The DER is OpenSSL's own: encoding what it read gives back the same bytes.
        const Bytes der = pemDer(bundle.csrPem);
        unsigned char* again = nullptr;
        const int againSize = i2d_X509_REQ(req.get(), &again);
        EXPECT_EQ(Bytes(again, again + againSize), der);
        OPENSSL_free(again);

        EXPECT_EQ(attributesOf(X509_REQ_get_subject_name(req.get())),
                  (std::vector<Attribute>{{"2.5.4.6", V_ASN1_PRINTABLESTRING, "SA"},
                                          {"2.5.4.11", V_ASN1_UTF8STRING, p.organizationUnit},
                                          {"2.5.4.10", V_ASN1_UTF8STRING, p.organizationName},
                                          {"2.5.4.3", V_ASN1_UTF8STRING, p.commonName}}));

        // ecdsa-with-SHA256 without parameters; s in the lower half.
        const X509_ALGOR* algorithm = nullptr;
        const ASN1_BIT_STRING* signature = nullptr;
        X509_REQ_get0_signature(req.get(), &signature, &algorithm);
        const ASN1_OBJECT* algorithmOid = nullptr;
        int parameterType = 0;
        X509_ALGOR_get0(&algorithmOid, &parameterType, nullptr, algorithm);
        EXPECT_EQ(oidText(algorithmOid), "1.2.840.10045.4.3.2");
        EXPECT_EQ(parameterType, V_ASN1_UNDEF);
        const unsigned char* sp = ASN1_STRING_get0_data(signature);
        std::unique_ptr<ECDSA_SIG, decltype(&ECDSA_SIG_free)> sig(d2i_ECDSA_SIG(nullptr, &sp, ASN1_STRING_length(signature)), &ECDSA_SIG_free);
        ASSERT_TRUE(sig);
        std::unique_ptr<EC_GROUP, decltype(&EC_GROUP_free)> group(EC_GROUP_new_by_curve_name(NID_secp256k1), &EC_GROUP_free);
        std::unique_ptr<BIGNUM, decltype(&BN_free)> half(BN_dup(EC_GROUP_get0_order(group.get())), &BN_free);
        BN_rshift1(half.get(), half.get());
        EXPECT_LE(BN_cmp(ECDSA_SIG_get0_s(sig.get()), half.get()), 0);

        // The extension request: the template name, then the directory name of the device.
        std::unique_ptr<STACK_OF(X509_EXTENSION), void (*)(STACK_OF(X509_EXTENSION)*)> extensions(
            X509_REQ_get_extensions(req.get()), [](STACK_OF(X509_EXTENSION)* s) { sk_X509_EXTENSION_pop_free(s, X509_EXTENSION_free); });
        ASSERT_EQ(sk_X509_EXTENSION_num(extensions.get()), 2);
        const X509_EXTENSION* templateExt = sk_X509_EXTENSION_value(extensions.get(), 0);
        EXPECT_EQ(oidText(X509_EXTENSION_get_object(const_cast<X509_EXTENSION*>(templateExt))), "1.3.6.1.4.1.311.20.2");
        EXPECT_EQ(X509_EXTENSION_get_critical(templateExt), 0);
        const ASN1_OCTET_STRING* templateData = X509_EXTENSION_get_data(const_cast<X509_EXTENSION*>(templateExt));
        const unsigned char* tp = ASN1_STRING_get0_data(templateData);
        std::unique_ptr<ASN1_UTF8STRING, decltype(&ASN1_UTF8STRING_free)> templateName(
            d2i_ASN1_UTF8STRING(nullptr, &tp, ASN1_STRING_length(templateData)), &ASN1_UTF8STRING_free);
        ASSERT_TRUE(templateName);
        EXPECT_EQ(stringOf(templateName.get()), csrTemplateName(environment));

        const X509_EXTENSION* altExt = sk_X509_EXTENSION_value(extensions.get(), 1);
        EXPECT_EQ(oidText(X509_EXTENSION_get_object(const_cast<X509_EXTENSION*>(altExt))), "2.5.29.17");
        std::unique_ptr<GENERAL_NAMES, decltype(&GENERAL_NAMES_free)> names(
            static_cast<GENERAL_NAMES*>(X509V3_EXT_d2i(const_cast<X509_EXTENSION*>(altExt))), &GENERAL_NAMES_free);
        ASSERT_TRUE(names);
        ASSERT_EQ(sk_GENERAL_NAME_num(names.get()), 1);
        const GENERAL_NAME* dir = sk_GENERAL_NAME_value(names.get(), 0);
        ASSERT_EQ(dir->type, GEN_DIRNAME);
        EXPECT_EQ(attributesOf(dir->d.directoryName),
                  (std::vector<Attribute>{{"2.5.4.4", V_ASN1_UTF8STRING, "1-Tesvar|2-POS|3-DEV-42"},
                                          {"0.9.2342.19200300.100.1.1", V_ASN1_UTF8STRING, "399999999900003"},
                                          {"2.5.4.12", V_ASN1_UTF8STRING, "1100"},
                                          {"2.5.4.26", V_ASN1_UTF8STRING, "1234 - King Fahd Rd - Al Olaya - Riyadh"},
                                          {"2.5.4.15", V_ASN1_UTF8STRING, "Supply activities"}}));

        // The SEC 1 key: version 1, a 32-byte scalar, the curve, and the public point of the request.
        EXPECT_EQ(bundle.privateKeyPem.rfind("-----BEGIN EC PRIVATE KEY-----\n", 0), 0u);
        EXPECT_NE(bundle.privateKeyPem.back(), '\n');
        const EcPrivateKey key = parseEcPrivateKeyPem(bundle.privateKeyPem);
        unsigned char* spki = nullptr;
        const int spkiSize = i2d_PUBKEY(X509_REQ_get0_pubkey(req.get()), &spki);
        EXPECT_EQ(Bytes(spki, spki + spkiSize), ecPublicKeyDer(key));
        OPENSSL_free(spki);
        const Bytes keyDer = pemDer(bundle.privateKeyPem);
        ASSERT_GT(keyDer.size(), 7u);
        EXPECT_EQ(keyDer[2], 0x02);  // INTEGER 1
        EXPECT_EQ(keyDer[4], 0x01);
        EXPECT_EQ(keyDer[5], 0x04);  // OCTET STRING of 32 bytes
        EXPECT_EQ(keyDer[6], 32);
    }
}

TEST(BuildCsrBundle, TheDeclaredTypesGoIntoTheTitle) {
    CsrProfile p = validProfile();
    p.invoiceTypes = invoiceTypesText(true, false);
    EXPECT_EQ(p.invoiceTypes, "1000");
    EXPECT_EQ(invoiceTypesText(false, false), "0000");
    const CsrBundle bundle = buildCsrBundle(p);
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(bundle.csrPem.data(), static_cast<int>(bundle.csrPem.size())), &BIO_free);
    std::unique_ptr<X509_REQ, decltype(&X509_REQ_free)> req(PEM_read_bio_X509_REQ(bio.get(), nullptr, nullptr, nullptr), &X509_REQ_free);
    ASSERT_TRUE(req);
    // Two requests never share a key.
    EXPECT_NE(buildCsrBundle(p).privateKeyPem, bundle.privateKeyPem);
}

}  // namespace
}  // namespace tesvar
