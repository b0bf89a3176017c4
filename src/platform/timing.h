// VGA timing of the emulated adapter. Time is counted in pixel clocks ("dots") of the
// 25.175 MHz dot clock, so frames, scan lines and milliseconds are all exact integers.
#pragma once
#include <cstdint>

namespace zb {

constexpr uint64_t kDotsPerSecond = 25'175'000;
constexpr uint64_t kDotsPerMs = 25'175;
constexpr uint64_t kDotsPerLine = 800;  // 640 active + 160 horizontal blanking
constexpr uint64_t kActiveDotsPerLine = 640;
constexpr uint64_t kLinesPerFrame = 449;
constexpr uint64_t kDotsPerFrame = kDotsPerLine * kLinesPerFrame;  // 359,200: 70.086 Hz

// A frame, counted from the end of vertical retrace: back porch, 400 visible lines,
// front porch, vertical sync.
constexpr int kBackPorchLines = 35;
constexpr int kVisibleLines = 400;
constexpr int kFrontPorchLines = 12;
constexpr int kSyncLines = 2;
static_assert(kBackPorchLines + kVisibleLines + kFrontPorchLines + kSyncLines == kLinesPerFrame);
constexpr int kFirstSyncLine = kBackPorchLines + kVisibleLines + kFrontPorchLines;  // 447

}  // namespace zb
