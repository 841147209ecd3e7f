/*
 * Keeps a non-owning pointer to the installed desktop; desktop() needs useDesktop() called first.
 */
#include "platform/desktop.h"

#include <cassert>

namespace platform {

namespace {
Desktop* current = nullptr;
}

Desktop& desktop() {
    assert(current && "no desktop installed");
    return *current;
}

void useDesktop(Desktop* d) { current = d; }

}  // namespace platform
