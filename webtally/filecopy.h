// Copying bytes between open files inside the kernel where it can.
#pragma once
#include <cstdint>

// Appends size bytes of in, from position from on, at out's current
// position (in's own position is not moved). Falls back to plain reads and
// writes where the kernel cannot copy between the two. false when in ends
// early or a read or write fails.
[[nodiscard]] bool copyFileBytes(int in, std::uint64_t from, std::uint64_t size, int out);
