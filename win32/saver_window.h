// The saver window: the portable saver on the window's frame, its events on the
// window's timers (the dissolve every 50 ms, the restore at the set interval).
// ScreenSaverProc itself is declared with the host's callbacks.
#pragma once

#include <windows.h>

#include <cstdint>

namespace mirvak {

// The seed of the random source of every saver window created from now on, for tests;
// unpinned (the default), each window takes the process's own (ProcessSeed).
void PinSaverSeed(bool pinned, uint32_t seed);

// Timer identifiers of the saver window.
inline constexpr UINT_PTR kDissolveTimer = 1;
inline constexpr UINT_PTR kRestoreTimer = 2;

}  // namespace mirvak
