// Per-frame cost of every scene's inner work and of presenting one frame, each beside the
// plain vectorised copy of as many bytes as the kernel writes (64000 for a frame), measured in
// the same run: the counter `x_copy` is the kernel's time per frame divided by the copy's.
#include <benchmark/benchmark.h>

#include "bench_stats.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <vector>

#include "backends/common/picture_scaler.h"
#include "backends/sdl/sdl_view.h"
#include "display/copy_transparent.h"
#include "display/frame.h"
#include "display/points3d.h"
#include "display/scaleblit.h"
#include "platform/avx2_forms.h"
#include "platform/fastcopy.h"
#include "platform/frame_hash.h"
#include "platform/machine.h"
#include "platform/trace.h"
#include "platform/vga.h"
#include "runtime/show_state.h"
#include "runtime/state_reset.h"
#include "scenes/fire_filter.h"
#include "scenes/greetings.h"
#include "scenes/rotozoom.h"
#include "scenes/title.h"
#include "scenes/typewriter.h"
#include "scenes/wobble.h"

namespace {

using zb::bench::CopySeconds;
using zb::bench::Ratio;
using Block = std::unique_ptr<uint8_t[]>;

Block Frame(int seed) {
    Block b = std::make_unique<uint8_t[]>(zb::kSegmentBytes);  // zeroed, spare bytes included
    uint32_t s = 0x12345u + uint32_t(seed);
    for (int i = 0; i < 64000; ++i) {
        s = s * 1103515245u + 12345u;
        b[i] = static_cast<uint8_t>(s >> 24);
    }
    return b;
}

// A machine with the display library's tables, and BackBuffer as draw target.
struct Scene {
    zb::Machine machine;
    zb::MachineScope scope{machine};
    Block back = Frame(3), other = Frame(4), third = Frame(5);
    Scene() {
        zb::ResetDemoState();
        zb::InitDisplay();
        zb::InitTrig();
        zb::gShow.BackBuffer = back.get();
        zb::gDisplay.DrawTarget = zb::FarPtr{back.get(), 0};
    }
    ~Scene() { zb::gShow.BackBuffer = nullptr; }
};

void BM_CopyBaseline(benchmark::State& st) {
    Block a = Frame(1), b = Frame(2);
    Ratio ratio(st);
    for (auto _ : st) {
        zb::CopyBytes(b.get(), a.get(), 64000);
        benchmark::ClobberMemory();
    }
}
ZB_BENCHMARK(BM_CopyBaseline);

// The dot cloud's step: 200 dots erased, turned, projected and drawn.
void BM_DotCloudStep(benchmark::State& st) {
    Scene s;
    zb::SeedCloudRandom(1);
    std::vector<zb::CloudPoint> pts(zb::kCloudDots);
    for (auto& p : pts) {
        p.X = static_cast<int16_t>(zb::CloudRandom(200) - 100);
        p.Y = static_cast<int16_t>(zb::CloudRandom(200) - 100);
        p.Z = static_cast<int16_t>(zb::CloudRandom(200) - 100);
    }
    std::vector<int16_t> sx(zb::kCloudDots, -1), sy(zb::kCloudDots, -1);
    uint8_t ax = 0, ay = 0, az = 0;
    Ratio ratio(st);
    for (auto _ : st) {
        for (int i = 0; i < zb::kCloudDots; ++i) {
            if (sx[i] >= 0 && sx[i] < 320 && sy[i] >= 0 && sy[i] < 180 &&
                zb::GetPixel(sx[i], sy[i]) < 51) {
                zb::PutPixel(sx[i], sy[i], 0);
            }
            zb::CloudPoint p = pts[i];
            zb::RotatePoint(p.X, p.Y, p.Z, ax, ay, az);
            zb::ProjectPoint(sx[i], sy[i], p.X, p.Y, p.Z);
            sx[i] = static_cast<int16_t>(sx[i] + 170);
            sy[i] = static_cast<int16_t>(sy[i] + 100);
            if (sx[i] >= 0 && sx[i] < 320 && sy[i] >= 0 && sy[i] < 180 &&
                zb::GetPixel(sx[i], sy[i]) < 51) {
                zb::PutPixel(sx[i], sy[i], static_cast<uint8_t>(1 + (p.Z & 31)));
            }
        }
        ++ax, ++ay, --az;
        benchmark::ClobberMemory();
    }
}
ZB_BENCHMARK(BM_DotCloudStep);

// The fire filter in the form the processor picks, and in the baseline form.
void FireFilterBench(benchmark::State& st, void (*filter)(uint8_t*)) {
    Scene s;
    Ratio ratio(st);
    for (auto _ : st) {
        filter(s.back.get());
        s.back[1000] = 255;  // keep the fire burning
        benchmark::ClobberMemory();
    }
}
void BM_FireFilter(benchmark::State& st) {
    FireFilterBench(st, zb::FireFilterFrame);
}
ZB_BENCHMARK(BM_FireFilter);
void BM_FireFilter_Baseline(benchmark::State& st) {
    FireFilterBench(st, zb::FireFilterBaseline);
}
ZB_BENCHMARK(BM_FireFilter_Baseline);

// A shape laid over a frame with key 0 (the logo, greetings, typewriter and storm overlays).
void CopyTransparentBench(benchmark::State& st, void (*copy)(zb::Seg, zb::Seg, uint16_t)) {
    Scene s;
    for (int i = 0; i < 64000; ++i) {
        if ((i * 7) % 5 == 0) s.third[i] = 0;
    }
    Ratio ratio(st);
    for (auto _ : st) {
        copy(s.third.get(), s.other.get(), 0);
        benchmark::ClobberMemory();
    }
}
void BM_CopyTransparent(benchmark::State& st) {
    CopyTransparentBench(st, zb::CopyTransparent);
}
ZB_BENCHMARK(BM_CopyTransparent);
void BM_CopyTransparent_Baseline(benchmark::State& st) {
    CopyTransparentBench(st, zb::CopyTransparentBaseline);
}
ZB_BENCHMARK(BM_CopyTransparent_Baseline);

// One greetings step: melt, copy to the mix frame, lay the greeting over it, show it.
void BM_GreetingsStep(benchmark::State& st) {
    Scene s;
    Ratio ratio(st);
    for (auto _ : st) {
        zb::MeltFilter(1, 198, 1, 318, s.back.get());
        zb::CopyBuffer(zb::FarPtr{s.back.get(), 0}, zb::FarPtr{s.other.get(), 0}, 64000);
        zb::CopyTransparent(s.third.get(), s.other.get(), 0);
        zb::CopyBuffer(zb::FarPtr{s.other.get(), 0}, zb::Screen(), 64000);
        benchmark::ClobberMemory();
    }
}
ZB_BENCHMARK(BM_GreetingsStep);

// The melt in the widest form the processor has, and in the baseline form.
void MeltBench(benchmark::State& st,
               void (*melt)(uint16_t, uint16_t, uint16_t, uint16_t, zb::Seg)) {
    Scene s;
    Ratio ratio(st);
    for (auto _ : st) {
        melt(1, 198, 1, 318, s.back.get());
        benchmark::ClobberMemory();
    }
}
void BM_MeltFilter(benchmark::State& st) {
    MeltBench(st, zb::MeltFilter);
}
ZB_BENCHMARK(BM_MeltFilter);
void BM_MeltFilter_Baseline(benchmark::State& st) {
    MeltBench(st, zb::MeltFilterBaseline);
}
ZB_BENCHMARK(BM_MeltFilter_Baseline);

void BM_WobbleRemap(benchmark::State& st) {
    Scene s;
    Ratio ratio(st);
    for (auto _ : st) {
        zb::WobbleRemap(s.other.get(), s.back.get());
        benchmark::ClobberMemory();
    }
}
ZB_BENCHMARK(BM_WobbleRemap);

// The mapper through the scene's motion, in the form chosen for the processor, the baseline
// form and the pixel-by-pixel reference.
void RotozoomBench(benchmark::State& st, zb::RotozoomVariant variant,
                   void (*render)(const zb::RotozoomSetup&, zb::RotozoomVariant, zb::Seg,
                                  zb::Seg)) {
    Scene s;
    zb::RotozoomMotion motion;
    Ratio ratio(st);
    for (auto _ : st) {
        zb::AdvanceRotozoomMotion(motion);
        render(zb::ComputeRotozoomSetup(variant, 0, 0, motion.Angle, motion.Zoom, 256, 256),
               variant, s.other.get(), s.back.get());
        benchmark::ClobberMemory();
    }
}
void BM_Rotozoom(benchmark::State& st) {
    RotozoomBench(st, zb::RotozoomVariant::Plain, zb::RenderRotozoom);
}
ZB_BENCHMARK(BM_Rotozoom);
void BM_Rotozoom_Baseline(benchmark::State& st) {
    RotozoomBench(st, zb::RotozoomVariant::Plain, zb::RenderRotozoomBaseline);
}
ZB_BENCHMARK(BM_Rotozoom_Baseline);
void BM_Rotozoom_Pext(benchmark::State& st) {
    if (!zb::CpuHasFastPext()) return st.SkipWithError("not on this processor");
    RotozoomBench(st, zb::RotozoomVariant::Plain, zb::RenderRotozoomPext);
}
ZB_BENCHMARK(BM_Rotozoom_Pext);
void BM_Rotozoom_Reference(benchmark::State& st) {
    RotozoomBench(st, zb::RotozoomVariant::Plain, zb::RenderRotozoomReference);
}
ZB_BENCHMARK(BM_Rotozoom_Reference);
void BM_RotozoomShear(benchmark::State& st) {
    RotozoomBench(st, zb::RotozoomVariant::Shear, zb::RenderRotozoom);
}
ZB_BENCHMARK(BM_RotozoomShear);
void BM_RotozoomShear_Baseline(benchmark::State& st) {
    RotozoomBench(st, zb::RotozoomVariant::Shear, zb::RenderRotozoomBaseline);
}
ZB_BENCHMARK(BM_RotozoomShear_Baseline);
void BM_RotozoomShear_Reference(benchmark::State& st) {
    RotozoomBench(st, zb::RotozoomVariant::Shear, zb::RenderRotozoomReference);
}
ZB_BENCHMARK(BM_RotozoomShear_Reference);

// The logo's zoom-out: a whole picture scaled into most of the frame.
void BM_ScaleBlit(benchmark::State& st) {
    Scene s;
    s.machine.vga.kind = zb::VgaModeKind::Graphics;
    Ratio ratio(st);
    for (auto _ : st) {
        zb::ScaleBlit(zb::FarPtr{s.other.get(), 0}, 320, 200, 10, 5, 309, 194);
        benchmark::ClobberMemory();
    }
}
ZB_BENCHMARK(BM_ScaleBlit);

void BM_WaveRows(benchmark::State& st) {
    Scene s;
    zb::gPanel.WaveBuffer = s.other.get();
    zb::gPanel.Amplitude = 40;
    Ratio ratio(st);
    for (auto _ : st) {
        zb::gPanel.Phase = static_cast<int16_t>(zb::gPanel.Phase + 3);
        zb::WaveRows();
        benchmark::ClobberMemory();
    }
    zb::gPanel.WaveBuffer = nullptr;
}
ZB_BENCHMARK(BM_WaveRows);

// The panel's overlay onto the composed frame.
void BM_PanelOverlay(benchmark::State& st) {
    Scene s;
    Ratio ratio(st);
    for (auto _ : st) {
        zb::CopyTransparent(s.third.get(), s.back.get(), 0);
        benchmark::ClobberMemory();
    }
}
ZB_BENCHMARK(BM_PanelOverlay);

// --- presenting one frame --------------------------------------------------------------------

zb::Picture GraphicsPicture() {
    zb::Picture p;
    p.kind = zb::Picture::Kind::Graphics;
    Block f = Frame(6);
    std::copy(f.get(), f.get() + 64000, p.pixels.begin());
    for (int i = 0; i < 768; ++i) p.dac[i] = static_cast<uint8_t>(i * 7 % 64);
    return p;
}

void BM_Present_IndexedToRgb(benchmark::State& st) {
    const zb::Picture p = GraphicsPicture();
    std::vector<uint8_t> rgb(64000 * 3);
    Ratio ratio(st, rgb.size());
    for (auto _ : st) {
        zb::IndexedToRgb(p.pixels.data(), p.dac, rgb.data());
        benchmark::ClobberMemory();
    }
}
ZB_BENCHMARK(BM_Present_IndexedToRgb);

void BM_Present_ComposeGraphics(benchmark::State& st) {
    Scene s;
    s.machine.vga.kind = zb::VgaModeKind::Graphics;
    zb::Picture p;
    uint64_t n = 0;
    Ratio ratio(st);
    for (auto _ : st) {
        zb::ComposePicture(s.machine.vga, n++, p);
        benchmark::ClobberMemory();
    }
}
ZB_BENCHMARK(BM_Present_ComposeGraphics);

void BM_Present_FrameHash(benchmark::State& st) {
    const zb::Picture p = GraphicsPicture();
    Ratio ratio(st);
    for (auto _ : st) benchmark::DoNotOptimize(zb::PictureHash(p));
}
ZB_BENCHMARK(BM_Present_FrameHash);

// Each form of the frame hash on a shown frame's parts (tag, pixels, DAC): 0 the baseline,
// 1 AVX2, 2 AVX-512 (all libxxhash's stream API); a form this processor lacks is skipped.
void BM_Present_FrameHashForm(benchmark::State& st) {
    const zb::Picture p = GraphicsPicture();
    const uint8_t tag = 'G';
    const zb::HashPart parts[3] = {{&tag, 1}, {p.pixels.data(), 64000}, {p.dac.data(), 768}};
    const int form = int(st.range(0));
    if ((form == 1 && !zb::HasXxh3Avx2()) || (form == 2 && !zb::HasXxh3Avx512())) {
        st.SkipWithError("not on this processor");
        return;
    }
    Ratio ratio(st);
    for (auto _ : st) {
        benchmark::DoNotOptimize(form == 0   ? zb::Xxh3OfPartsBaseline(parts, 3)
                                 : form == 1 ? zb::Xxh3OfPartsAvx2(parts, 3)
                                             : zb::Xxh3OfPartsAvx512(parts, 3));
    }
}
ZB_BENCHMARK(BM_Present_FrameHashForm)->ArgName("form")->Arg(0)->Arg(1)->Arg(2);

// The window's present without a GPU: the sharp-bilinear scale of the picture as the window
// holds it (32-bit pixels) into a 960x720 view, beside a copy of as many bytes. A graphics
// frame (320x200: whole columns, rows blended where two meet) and a text screen (720x400:
// both directions blended).
void BM_Present_SharpScale960(benchmark::State& st) {
    const int src_w = st.range(0) ? 720 : 320, src_h = st.range(0) ? 400 : 200;
    std::vector<uint32_t> src(size_t(src_w) * size_t(src_h));
    uint32_t r = 0x2468ACEu;
    for (uint32_t& px : src) px = (r = r * 1103515245u + 12345u) >> 8;
    const std::vector<zb::SharpTap> xs = zb::SharpTaps(960, src_w), ys = zb::SharpTaps(720, src_h);
    std::vector<uint32_t> out(960 * 720);
    Ratio ratio(st, out.size() * sizeof(uint32_t));
    for (auto _ : st) {
        zb::SharpScale(src.data(), src_w, xs, ys, out.data(), 960);
        benchmark::ClobberMemory();
    }
}
ZB_BENCHMARK(BM_Present_SharpScale960)->ArgName("text")->Arg(0)->Arg(1);

// The recorder's conversion of a graphics frame to the video size (RGB and 4:2:0), each beside
// a copy of as many bytes as it writes.
void BM_Present_ScaleRgb960(benchmark::State& st) {
    const zb::Picture p = GraphicsPicture();
    zb::PictureScaler s(960, 720);
    std::vector<uint8_t> out(s.FrameBytes());
    Ratio ratio(st, out.size());
    for (auto _ : st) {
        s.Scale(p, out.data());
        benchmark::ClobberMemory();
    }
}
ZB_BENCHMARK(BM_Present_ScaleRgb960);

void BM_Present_ScaleYuv420_960(benchmark::State& st) {
    const zb::Picture p = GraphicsPicture();
    zb::PictureScaler s(960, 720);
    std::vector<uint8_t> out(s.Yuv420Bytes());
    Ratio ratio(st, out.size());
    for (auto _ : st) {
        s.ScaleYuv420(p, out.data());
        benchmark::ClobberMemory();
    }
}
ZB_BENCHMARK(BM_Present_ScaleYuv420_960);

// The recorder's real conversion: 1600x1200 in exact blocks (graphics 5x6, text 2x3 between
// black bars). The recorder's form makes each distinct row once (the writer hands repeats to
// the pipe from the same place) and is beside a copy of the bytes it makes; the plain
// definition it replaces writes the whole frame and is beside a copy of the whole frame.
zb::Picture TextPicture() {
    zb::Picture p;
    p.kind = zb::Picture::Kind::Text;
    p.width = 720, p.height = 400;
    p.rgb.assign(720 * 400 * 3, 0);
    Block f = Frame(7);
    for (size_t i = 0; i < p.rgb.size(); i += 3) {
        const bool lit = (f[i / 3 % 64000] & 7) == 0;  // about one pixel in eight lit
        p.rgb[i] = p.rgb[i + 1] = p.rgb[i + 2] = lit ? 170 : 0;
    }
    return p;
}

void Yuv420At1600(benchmark::State& st, const zb::Picture& p, bool reference) {
    zb::PictureScaler s(1600, 1200, /*exact_blocks=*/true);
    if (reference) {
        std::vector<uint8_t> out(s.Yuv420Bytes());
        Ratio ratio(st, out.size());
        for (auto _ : st) {
            s.ScaleYuv420Reference(p, out.data());
            benchmark::ClobberMemory();
        }
        return;
    }
    zb::ScaledFrame frame;
    s.ScaleYuv420(p, frame);
    Ratio ratio(st, frame.bytes.size());
    for (auto _ : st) {
        s.ScaleYuv420(p, frame);
        benchmark::ClobberMemory();
    }
}

void BM_Record_Yuv420_1600_Graphics(benchmark::State& st) {
    Yuv420At1600(st, GraphicsPicture(), st.range(0) != 0);
}
ZB_BENCHMARK(BM_Record_Yuv420_1600_Graphics)
    ->ArgName("reference")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond);

void BM_Record_Yuv420_1600_Text(benchmark::State& st) {
    Yuv420At1600(st, TextPicture(), st.range(0) != 0);
}
ZB_BENCHMARK(BM_Record_Yuv420_1600_Text)
    ->ArgName("reference")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
