#pragma once
// Which screens the program can build: each area registers the screens it provides under the class name the
// menu uses. The shell offers a menu entry only when its screen is registered, so no user ever meets a page
// that is not there yet. Kept to this header so that engines and every area may name screens without
// linking a widget library.

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

class QWidget;

namespace tesvar {

// A screen to build: its class name and the arguments the opener passes ("kind" = "sale", ...).
struct ScreenRef {
    std::string screen;
    std::vector<std::pair<std::string, std::string>> args;

    // The argument's value, or "" when it is not given.
    std::string arg(const std::string& name) const {
        for (const auto& [key, value] : args)
            if (key == name) return value;
        return {};
    }
    bool operator==(const ScreenRef&) const = default;
};

class ScreenRegistry {
public:
    // Makes a new instance of the screen with the arguments of the reference.
    using Builder = std::function<QWidget*(const ScreenRef& ref)>;

    // Which arguments a screen can be built with; empty: any.
    using Accepts = std::function<bool(const ScreenRef& ref)>;

    void add(const std::string& screen, Builder builder, Accepts accepts = {}) {
        builders_[screen] = std::move(builder);
        if (accepts) accepts_[screen] = std::move(accepts);
        else accepts_.erase(screen);
    }
    bool has(const std::string& screen) const { return builders_.count(screen) > 0; }
    // The screen is registered and takes these arguments (a menu entry for a preset it does not offer stays
    // hidden).
    bool has(const ScreenRef& ref) const {
        if (!has(ref.screen)) return false;
        const auto it = accepts_.find(ref.screen);
        return it == accepts_.end() || !it->second || it->second(ref);
    }
    // A new instance, or nullptr when the screen is not registered.
    QWidget* build(const ScreenRef& ref) const {
        const auto it = builders_.find(ref.screen);
        return it == builders_.end() || !it->second ? nullptr : it->second(ref);
    }
    // Arguments that ask the screen to open something once, as it is first shown (the card of a new item).
    // A screen built again for the same tab (the language switched, the tab reloaded) is built without them,
    // so a dialog the user has closed does not open again by itself.
    void addOpensOnce(const std::string& screen, std::vector<std::string> args) { opensOnce_[screen] = std::move(args); }
    ScreenRef builtAgain(ScreenRef ref) const {
        const auto it = opensOnce_.find(ref.screen);
        if (it == opensOnce_.end()) return ref;
        std::erase_if(ref.args, [&](const auto& arg) {
            return std::find(it->second.begin(), it->second.end(), arg.first) != it->second.end();
        });
        return ref;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& [name, builder] : builders_) out.push_back(name);
        return out;
    }

private:
    std::map<std::string, Builder> builders_;
    std::map<std::string, Accepts> accepts_;
    std::map<std::string, std::vector<std::string>> opensOnce_;
};

// The registry of the running program.
inline ScreenRegistry& screenRegistry() {
    static ScreenRegistry registry;
    return registry;
}

}  // namespace tesvar
