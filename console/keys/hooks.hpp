// What the keyboard asks of the layers above it, which register it at the
// console's opening: the keys know no screen, and are handed these instead.
#pragma once

namespace vz::keys {

struct Hooks {
    // Before each wait for a key without a limit: what the user is to see
    // before the wait (a disturbance or a resize noted, the screen brought
    // up to date).
    void (*before_wait)() = nullptr;
    // The terminal's colours changed after the screen was drawn (a late
    // answer): everything is to be painted again in them.
    void (*recolored)() = nullptr;
};

// The hooks registered; none until the console's opening.
inline Hooks g_hooks;

}  // namespace vz::keys
