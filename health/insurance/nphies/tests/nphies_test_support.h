#pragma once
// What the NPHIES tests share: a time zone set for one test, random bytes that count, a moment from a UTC
// text, golden files compared (or rewritten with TESVAR_UPDATE_GOLDEN=1), and the bundle rules asserted.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "health/insurance/nphies/fhir_message_builder.h"
#include "health/insurance/nphies/testing/nphies_bundle_rules.h"

namespace tesvar::testing {

// Sets TZ for the life of the object and puts the previous zone back. A machine without the zone database
// gets Riyadh's fixed offset written out (the kingdom keeps no summer time).
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) previous_ = old;
        const bool known = std::filesystem::exists(std::string("/usr/share/zoneinfo/") + zone);
        ::setenv("TZ", known || std::string(zone) != "Asia/Riyadh" ? zone : "<+03>-3", 1);
        ::tzset();
    }
    ~ScopedTimeZone() {
        if (previous_) ::setenv("TZ", previous_->c_str(), 1);
        else ::unsetenv("TZ");
        ::tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<std::string> previous_;
};

// Byte i of draw n is n × 16 + i: every UUID differs and every run gives the same ones.
inline RandomBytesSource countingBytes() {
    auto draws = std::make_shared<int>(0);
    return [draws](unsigned char* out, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<unsigned char>(*draws * 16 + static_cast<int>(i));
        ++*draws;
    };
}

// "2024-05-31 22:30:00" read as UTC.
inline std::chrono::system_clock::time_point utcMoment(const std::string& text) {
    std::tm tm{};
    std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour, &tm.tm_min, &tm.tm_sec);
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    return std::chrono::system_clock::from_time_t(timegm(&tm));
}

inline std::string nphiesFixturePath(const std::string& name) { return std::string(TESVAR_NPHIES_FIXTURES) + "/" + name; }

inline std::string readFixture(const std::string& name) {
    std::ifstream in(nphiesFixturePath(name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The Bundle equals golden/<name>.json, key order included.
inline void expectGolden(const FhirJson& bundle, const std::string& name) {
    const std::string path = "golden/" + name + ".json";
    const std::string text = bundle.dump(2) + "\n";
    if (std::getenv("TESVAR_UPDATE_GOLDEN")) {
        std::ofstream(nphiesFixturePath(path), std::ios::binary) << text;
        return;
    }
    const std::string golden = readFixture(path);
    ASSERT_FALSE(golden.empty()) << path << " is missing";
    EXPECT_EQ(text, golden) << "the Bundle differs from " << path;
}

inline void expectMeetsRules(const FhirJson& bundle) {
    const std::vector<std::string> problems = nphiesBundleProblems(bundle);
    std::string joined;
    for (const std::string& p : problems) joined += p + "\n";
    EXPECT_TRUE(problems.empty()) << joined;
}

}  // namespace tesvar::testing
