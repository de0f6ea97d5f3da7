#pragma once
// Points the application folder (TESVAR_HOME), the documents folder and the temporary base at a private
// temporary folder for one test, and puts them back afterwards.

#include <cstdlib>
#include <optional>
#include <string>

#include "core/testing/temp_folder.h"

namespace tesvar::testing {

class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

class TestHome {
public:
    TestHome()
        : home_("TESVAR_HOME", folder_.file("app")), documents_("XDG_DOCUMENTS_DIR", folder_.file("docs")) {}
    const std::filesystem::path& root() const { return folder_.path(); }
    std::filesystem::path app() const { return folder_.path() / "app"; }
    std::filesystem::path documents() const { return folder_.path() / "docs"; }
    std::string file(const std::string& name) const { return folder_.file(name); }

private:
    TempFolder folder_;
    ScopedEnv home_;
    ScopedEnv documents_;
};

}  // namespace tesvar::testing
