#include "backends/win32/win32_windows.h"

#include <algorithm>
#include <vector>

namespace win32 {

namespace {

struct Binding {
    platform::MessageTarget* target;
    void* hwnd;
};

// Kept in binding order, so the main window stays first. The program binds
// one window; a plain vector is all it needs.
std::vector<Binding>& bindings() {
    static std::vector<Binding> all;
    return all;
}

std::vector<Binding>::iterator bindingOf(const platform::MessageTarget& target) {
    auto& all = bindings();
    return std::find_if(all.begin(), all.end(), [&](const Binding& b) { return b.target == &target; });
}

}  // namespace

void bindWindow(platform::MessageTarget& target, void* hwnd) {
    auto it = bindingOf(target);
    if (!hwnd) {
        if (it != bindings().end()) bindings().erase(it);
    } else if (it != bindings().end()) {
        it->hwnd = hwnd;
    } else {
        bindings().push_back({&target, hwnd});
    }
}

void* windowOf(const platform::MessageTarget& target) {
    auto it = bindingOf(target);
    return it == bindings().end() ? nullptr : it->hwnd;
}

platform::MessageTarget* targetOf(void* hwnd) {
    if (!hwnd) return nullptr;
    for (const Binding& b : bindings())
        if (b.hwnd == hwnd) return b.target;
    return nullptr;
}

void* mainWindow() { return bindings().empty() ? nullptr : bindings().front().hwnd; }

}  // namespace win32
