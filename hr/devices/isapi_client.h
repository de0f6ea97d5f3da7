#pragma once
// The client of Hikvision access-control and attendance terminals over ISAPI (HTTP): device information and
// clock, clock setting, access events read as punches, enrolled users. It answers HTTP Digest itself (MD5 and
// MD5-sess, qop "auth") and stops at the first refusal of credentials it sent, so repeated attempts can never
// lock the terminal's administrator account. Basic is sent only over https: a Basic challenge on plain http
// is refused, as it would hand the password to anyone on the network. An https terminal is reached only with
// the public key pinned at its first test.
//
// Bodies are capped at 8 MiB; event paging stops when the position does not move or a page brings no new
// event, and after 500 000 events.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "hr/devices/device_client.h"

namespace tesvar {

class HttpClient;

// The factory administrator account of the terminals, used when a device row has no user name.
inline constexpr const char* kDefaultIsapiUserName = "admin";
inline constexpr const char* kIsapiCredentialsRefused = "رفض الجهازُ اسمَ المستخدم أو كلمةَ السرّ — توقّفتُ كي لا يُقفل حسابُ المدير";
inline constexpr const char* kIsapiStillRefused = "رفض الجهازُ اسمَ المستخدم أو كلمةَ السرّ";
inline constexpr const char* kIsapiLoginRefused = "رفض الجهاز الدخول";
inline constexpr const char* kIsapiBasicOverHttp = "الجهاز يطلب كلمة السر دون تشفير — فعّل HTTPS على الجهاز";
inline constexpr const char* kIsapiKeyNotPinned = "مفتاح تشفير الجهاز لم يُثبَّت بعد — افحص الاتصال من شاشة أجهزة البصمة أولاً";
inline constexpr std::string_view kIsapiUnreadableAnswer = "ردّ الجهاز غير مفهوم — لم يُقرأ منه شيء";
inline constexpr const char* kIsapiTimeNamespace = "http://www.isapi.org/ver20/XMLSchema";
inline constexpr std::size_t kIsapiMaxBody = 8u << 20;
inline constexpr std::size_t kIsapiMaxEvents = 500000;

using RandomBytes = std::function<void(unsigned char* out, std::size_t size)>;

// "https://host" for 443, "http://host" for 80, "http://host:port" otherwise.
std::string isapiBaseAddress(std::string_view host, int port);
// name → value of every word=value or word="value" in a WWW-Authenticate header; later names replace earlier.
std::map<std::string, std::string> parseAuthChallenge(std::string_view header);
std::string md5Hex(std::string_view text);

struct DigestChallenge {
    std::optional<std::string> realm, nonce, opaque, qop, algorithm;
};
// The Authorization header text of a Digest answer for the given nonce count and client nonce.
std::string digestAuthorization(const DigestChallenge& challenge, std::string_view user, std::string_view password,
                                std::string_view method, std::string_view uri, std::uint32_t nc, std::string_view cnonce);
// The text between <tag> and </tag> (no "<" inside), trimmed; none without such an element.
std::optional<std::string> xmlTagText(std::string_view xml, std::string_view tag);
// The first 19 characters as this computer's local time (zone suffix ignored); none when shorter or unreadable.
std::optional<LocalSeconds> parseDeviceTime(std::string_view text);
// "yyyy-MM-ddTHH:mm:ss+hh:mm" with this computer's UTC offset at that moment.
std::string formatIsapiTime(LocalSeconds t);
std::optional<std::int64_t> punchStateFromText(std::optional<std::string_view> text);

struct IsapiOptions {
    HttpClient* http = nullptr;                       // none: the libcurl client
    RandomBytes random;                               // none: OpenSSL's RAND_bytes
    std::function<LocalSeconds()> now;                // none: this computer's clock
    std::chrono::milliseconds timeout = std::chrono::seconds(15);
    // For https: the pinned key ("sha256//…"), or "*" on the first test, which reports the key shown.
    std::string pinnedKey;
    // The address requests go to instead of the one host and port give (the tests' loopback terminals, whose
    // https cannot listen on 443).
    std::string baseAddress;
};

class IsapiDeviceClient : public DeviceClient {
public:
    IsapiDeviceClient(std::string host, int port, std::string user, std::string password, DeviceProgress onProgress = {},
                      IsapiOptions options = {});
    ~IsapiDeviceClient() override;

    DeviceInfo readInfo() override;
    void setClock(LocalSeconds localTime) override;
    std::vector<RawPunch> fetchPunches(std::optional<LocalSeconds> since) override;
    std::vector<DeviceUser> listUsers() override;
    void close() noexcept override;

    // The key the https peer showed ("sha256//…"), empty over http.
    const std::string& peerKey() const { return peerKey_; }

    struct Answer {
        int status = 0;
        std::string body;
    };
    Answer isapiRequest(const std::string& method, const std::string& path, const std::optional<std::string>& body = {},
                        const std::string& contentType = "application/json");

private:
    std::optional<std::string> authorizationHeader(const std::string& method, const std::string& path);
    std::string randomHex(std::size_t bytes);
    void log(const std::string& line) const;
    LocalSeconds now() const;

    std::string host_;
    int port_;
    std::string user_;
    std::string password_;
    DeviceProgress onProgress_;
    IsapiOptions options_;
    std::unique_ptr<HttpClient> ownHttp_;
    HttpClient* http_ = nullptr;
    std::string base_;
    DigestChallenge challenge_;
    std::uint32_t nonceCount_ = 0;
    bool useBasic_ = false;
    bool refused_ = false;
    std::optional<std::string> serial_;
    std::string peerKey_;
};

}  // namespace tesvar
