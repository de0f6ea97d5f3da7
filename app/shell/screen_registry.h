#pragma once
// Which screens the program can build: each area registers the screens it provides under the class name the
// menu uses. The shell offers a menu entry only when its screen is registered, so no user ever meets a page
// that is not there yet.

#include <functional>
#include <map>
#include <string>
#include <vector>

class QWidget;

namespace tesvar {

struct ScreenRef;

class ScreenRegistry {
public:
    // Makes a new instance of the screen with the arguments of the reference.
    using Builder = std::function<QWidget*(const ScreenRef& ref)>;

    void add(const std::string& screen, Builder builder);
    bool has(const std::string& screen) const;
    // A new instance, or nullptr when the screen is not registered.
    QWidget* build(const ScreenRef& ref) const;
    std::vector<std::string> names() const;

private:
    std::map<std::string, Builder> builders_;
};

// The registry of the running program.
ScreenRegistry& screenRegistry();

}  // namespace tesvar
