#pragma once
// The two providers' clients (Tabby, Tamara), the provider table and the factory that makes a client for
// each use from the current settings, the provider secrets and the demo switch.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "trade/bnpl/bnpl_client.h"

namespace tesvar {

struct BnplConfig {
    BnplTextMap settings;
    BnplTextMap credentials;
    std::string setting(const std::string& key) const;
    std::string secret(const std::string& name) const;  // trimmed, empty when absent
};
struct TabbyConfig : BnplConfig {};
struct TamaraConfig : BnplConfig {};

// The payment's amount as two-decimal text ("1234.50"), in its halalas.
std::string tabbyAmountText(double amount);
std::string tabbyRejectionMessage(const std::string& reason);

class TabbyClient : public BnplClient {
public:
    TabbyClient(TabbyConfig config, bool demo, std::shared_ptr<BnplTransport> transport = nullptr);
    std::string providerKey() const override { return "tabby"; }
    std::string providerLabel() const override { return "تابي"; }
    std::string currency() const override;
    std::vector<std::string> configurationProblems() const override;
    std::optional<std::string> checkEligibility(const std::optional<std::string>& email, const std::string& phone,
                                                double amount) override;
    BnplSession createCheckout(const BnplBuyer& buyer, const std::vector<BnplOrderItem>& items,
                               const std::string& mode, const std::string& reference, double amount) override;
    void cancelCheckout(const std::optional<std::string>& sessionId) override;
    BnplStatusReport fetchStatus(const std::string& orderId) override;
    void capturePayment(const std::string& orderId, const std::string& reference, double amount) override;
    void refundPayment(const std::string& orderId, const std::string& reference,
                       const std::optional<std::string>& reason, double amount) override;
    void voidPayment(const std::string& orderId, double amount) override;

    bool uae() const;
    std::string apiOrigin() const;

private:
    BnplJson post(const std::string& path, const BnplJson& body);
    std::string phone(const std::string& typed) const;
    std::string email(const std::optional<std::string>& given) const;
    TabbyConfig config_;
};

class TamaraClient : public BnplClient {
public:
    TamaraClient(TamaraConfig config, bool demo, std::shared_ptr<BnplTransport> transport = nullptr);
    std::string providerKey() const override { return "tamara"; }
    std::string providerLabel() const override { return "تمارا"; }
    std::string currency() const override;
    std::vector<std::string> configurationProblems() const override;
    std::optional<std::string> checkEligibility(const std::optional<std::string>& email, const std::string& phone,
                                                double amount) override;
    BnplSession createCheckout(const BnplBuyer& buyer, const std::vector<BnplOrderItem>& items,
                               const std::string& mode, const std::string& reference, double amount) override;
    void cancelCheckout(const std::optional<std::string>& sessionId) override;
    BnplStatusReport fetchStatus(const std::string& orderId) override;
    void capturePayment(const std::string& orderId, const std::string& reference, double amount) override;
    void refundPayment(const std::string& orderId, const std::string& reference,
                       const std::optional<std::string>& reason, double amount) override;
    void voidPayment(const std::string& orderId, double amount) override;
    BnplStatusReport peekStatus(const std::string& orderId) override;
    // Tamara has no checkout to withdraw: the order itself is cancelled.
    void withdrawCheckout(const std::string& orderId, const std::optional<std::string>& sessionId,
                          double amount) override;

    std::string country() const;
    std::string countryCode() const;
    bool sandbox() const;
    std::string apiOrigin() const;

private:
    BnplJson request(const std::string& method, const std::string& path, const std::optional<BnplJson>& body,
                     const BnplTextMap& extra = {});
    BnplJson money(double amount) const;
    BnplStatusReport report(const BnplJson& reply, const std::string& status) const;
    TamaraConfig config_;
};

// The provider table, in the order every list follows: "tabby" → تابي, "tamara" → تمارا.
const std::vector<std::pair<std::string, std::string>>& bnplProviders();
// The providers whose "<key>.enabled" is exactly "1".
std::vector<std::string> enabledBnplProviders(const BnplTextMap& settings);
// The display name; any other key unchanged.
std::string bnplProviderLabel(const std::string& key);

bool isBnplDemo(const BnplTextMap& settings);

inline constexpr const char* kTabbySecretName = "TESVAR_TABBY_SECRET";
inline constexpr const char* kTamaraSecretName = "TESVAR_TAMARA_TOKEN";

// The provider secrets found in the device secret store, replaced as a whole.
void setBnplStoredSecrets(BnplTextMap secrets);
// How the process environment is read (the tests put their own reader here).
using BnplEnvironmentReader = std::optional<std::string> (*)(const char* name);
void setBnplEnvironmentReader(BnplEnvironmentReader reader);
// The stored secrets with the two provider variables of the environment written over them (no other
// variable is read); a variable present but empty wins and counts as not set.
BnplTextMap bnplCredentialMap();

// A new client for one use; none for an unknown key. `demoTransport` is the process-wide simulator when
// none is given; `liveTransport` a new HTTP transport when none is given (the tests pass a fake's).
std::unique_ptr<BnplClient> bnplProviderClient(const std::string& key, const BnplTextMap& settings,
                                               std::shared_ptr<BnplTransport> liveTransport = nullptr);
std::shared_ptr<BnplTransport> bnplDemoSimulator();

}  // namespace tesvar
