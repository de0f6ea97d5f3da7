/*
 * Makes P-256 keys and X.509 certificates with OpenSSL and writes them as PEM files. Both public
 * functions go through newCertificate(), once for an authority and once for the server it signs,
 * or a single time for a self-signed server. OpenSSL objects are held by smart pointers, and
 * check() turns a failed step into an exception, so a throw midway frees the keys and certificates
 * made so far.
 */
#include "core/testing/test_certificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace tesvar::testing {

namespace {

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using CertPtr = std::unique_ptr<X509, decltype(&X509_free)>;

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

KeyPtr newKey() {
    KeyPtr key(EVP_EC_gen("P-256"), &EVP_PKEY_free);
    check(key != nullptr, "key generation failed");
    return key;
}

void setName(X509_NAME* name, const char* commonName) {
    check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName),
                                     -1, -1, 0) == 1,
          "name");
}

// The context names the issuer and the subject because "hash" is computed from the subject's key
// and "keyid" is read from the issuer's certificate.
void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    check(ext != nullptr, "extension");
    const int added = X509_add_ext(cert, ext, -1);
    // X509_add_ext stores a copy, so this one is freed in either case, and before the check can
    // throw.
    X509_EXTENSION_free(ext);
    check(added == 1, "extension");
}

// issuer/issuerKey null: self-signed.
CertPtr newCertificate(EVP_PKEY* key, const char* commonName, long serial, X509* issuer, EVP_PKEY* issuerKey,
                       bool authority, const ServerCertificateShape& shape = {}) {
    CertPtr cert(X509_new(), &X509_free);
    check(cert != nullptr, "allocation");
    // Versions count from zero: 2 means X.509 v3, which extensions require.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // An authority takes the default period, so a test that asks for an expired server certificate
    // still gets a valid authority.
    const ServerCertificateShape valid = authority ? ServerCertificateShape{} : shape;
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), valid.validFrom);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), valid.validUntil);
    X509_set_pubkey(cert.get(), key);
    setName(X509_get_subject_name(cert.get()), commonName);
    // When self-signed, the certificate is its own signer, so its subject name must be set before
    // it is copied as issuer name.
    X509* signer = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    // Comes before the authority key identifier, which copies the signer's subject key identifier;
    // a self-signed certificate must already hold its own.
    addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    if (authority) {
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
        addExtension(cert.get(), signer, NID_subject_alt_name, shape.names.c_str());
        addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
    }
    // Signing comes last because the signature covers every field and extension set above.
    // X509_sign returns the signature's size, hence > 0 and not == 1.
    check(X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()) > 0, "signing");
    return cert;
}

void writeCertificate(const std::filesystem::path& path, X509* cert) {
    FILE* f = std::fopen(path.c_str(), "w");
    check(f != nullptr, "cannot write the certificate");
    const bool ok = PEM_write_X509(f, cert) == 1;
    // fclose stands first so that the file is closed even after a failed write; its result also
    // catches data that could not be flushed.
    check(std::fclose(f) == 0 && ok, "cannot write the certificate");
}

void writeKey(const std::filesystem::path& path, EVP_PKEY* key) {
    // Clears group and other access as the file is created: 0666 without 077 is 0600. The mask
    // belongs to the whole process, so it is put back before anything can throw.
    const mode_t previous = ::umask(077);
    FILE* f = std::fopen(path.c_str(), "w");
    ::umask(previous);
    check(f != nullptr, "cannot write the key");
    const bool ok = PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    check(std::fclose(f) == 0 && ok, "cannot write the key");
}

}  // namespace

TestCertificates makeTestCertificates(const std::filesystem::path& folder, const ServerCertificateShape& shape) {
    const KeyPtr caKey = newKey();
    const CertPtr ca = newCertificate(caKey.get(), "Tesvar Test Authority", 1, nullptr, nullptr, true);
    const KeyPtr serverKey = newKey();
    // Signed with the authority's key, and with serial 2, since serials under one issuer must
    // differ.
    const CertPtr server = newCertificate(serverKey.get(), "127.0.0.1", 2, ca.get(), caKey.get(), false, shape);
    TestCertificates files{(folder / "test-ca.pem").string(), (folder / "server-cert.pem").string(),
                           (folder / "server-key.pem").string()};
    writeCertificate(files.caFile, ca.get());
    writeCertificate(files.certFile, server.get());
    writeKey(files.keyFile, serverKey.get());
    return files;
}

// The names still cover the loopback address, so a client's host check can pass while its trust
// check fails. caFile stays empty, as there is no authority to hand out.
TestCertificates makeUntrustedCertificates(const std::filesystem::path& folder) {
    const KeyPtr key = newKey();
    const CertPtr cert = newCertificate(key.get(), "127.0.0.1", 7, nullptr, nullptr, false);
    TestCertificates files{"", (folder / "impostor-cert.pem").string(), (folder / "impostor-key.pem").string()};
    writeCertificate(files.certFile, cert.get());
    writeKey(files.keyFile, key.get());
    return files;
}

}  // namespace tesvar::testing
