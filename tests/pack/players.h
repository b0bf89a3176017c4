// Renders modules through the two open players and measures the result.
#pragma once
#include <libopenmpt/libopenmpt.h>
#include <xmp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <type_traits>
#include <vector>

namespace zb::test {

inline constexpr int kRenderRate = 22050;

struct OpenmptDeleter {
    void operator()(openmpt_module* m) const { openmpt_module_destroy(m); }
};
using OpenmptModule = std::unique_ptr<openmpt_module, OpenmptDeleter>;

inline OpenmptModule LoadOpenmpt(const std::vector<uint8_t>& bytes) {
    int error = 0;
    return OpenmptModule(openmpt_module_create_from_memory2(
        bytes.data(), bytes.size(), nullptr, nullptr, nullptr, nullptr, &error, nullptr, nullptr));
}

// Mono frames from the module's current position; stops early at the end of the song.
inline std::vector<int16_t> RenderOpenmpt(openmpt_module* mod, double seconds) {
    std::vector<int16_t> out(static_cast<size_t>(seconds * kRenderRate));
    size_t done = 0;
    while (done < out.size()) {
        const size_t n =
            openmpt_module_read_mono(mod, kRenderRate, out.size() - done, out.data() + done);
        if (n == 0) break;
        done += n;
    }
    out.resize(done);
    return out;
}

struct XmpDeleter {
    void operator()(xmp_context c) const {
        xmp_end_player(c);
        xmp_free_context(c);
    }
};
using XmpContext = std::unique_ptr<std::remove_pointer_t<xmp_context>, XmpDeleter>;

// Loads into a fresh context and starts the player (mono, signed 16-bit); null on failure.
inline XmpContext StartXmp(const std::vector<uint8_t>& bytes) {
    XmpContext ctx(xmp_create_context());
    if (xmp_load_module_from_memory(ctx.get(), bytes.data(), static_cast<long>(bytes.size())) !=
        0) {
        return nullptr;
    }
    if (xmp_start_player(ctx.get(), kRenderRate, XMP_FORMAT_MONO) != 0) return nullptr;
    return ctx;
}

inline std::vector<int16_t> RenderXmp(xmp_context ctx, double seconds) {
    std::vector<int16_t> out(static_cast<size_t>(seconds * kRenderRate));
    xmp_play_buffer(ctx, out.data(), static_cast<int>(out.size() * sizeof(int16_t)), 0);
    return out;
}

inline double Rms(const std::vector<int16_t>& s, size_t begin = 0, size_t end = SIZE_MAX) {
    end = std::min(end, s.size());
    if (begin >= end) return 0;
    double sum = 0;
    for (size_t i = begin; i < end; ++i) sum += static_cast<double>(s[i]) * s[i];
    return std::sqrt(sum / static_cast<double>(end - begin));
}

// Fundamental frequency of a steady tone in s[begin, end): the shortest lag whose normalised
// autocorrelation comes within 5% of the best one between 30 Hz and 3 kHz.
inline double Pitch(const std::vector<int16_t>& s, size_t begin, size_t end) {
    const size_t min_lag = kRenderRate / 3000, max_lag = kRenderRate / 30;
    if (end > s.size() || end < begin + 2 * max_lag) return 0;
    const size_t n = end - begin - max_lag;
    std::vector<double> corr(max_lag + 1, 0.0);
    double best = 0;
    for (size_t lag = min_lag; lag <= max_lag; ++lag) {
        double xy = 0, xx = 0, yy = 0;
        for (size_t i = begin; i < begin + n; ++i) {
            xy += static_cast<double>(s[i]) * s[i + lag];
            xx += static_cast<double>(s[i]) * s[i];
            yy += static_cast<double>(s[i + lag]) * s[i + lag];
        }
        corr[lag] = xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0;
        best = std::max(best, corr[lag]);
    }
    for (size_t lag = min_lag + 1; lag < max_lag; ++lag) {
        if (corr[lag] >= 0.95 * best && corr[lag] >= corr[lag - 1] && corr[lag] >= corr[lag + 1]) {
            // Parabolic refinement around the peak.
            const double a = corr[lag - 1], b = corr[lag], c = corr[lag + 1];
            const double den = a - 2 * b + c;
            const double shift = den != 0 ? 0.5 * (a - c) / den : 0;
            return kRenderRate / (static_cast<double>(lag) + shift);
        }
    }
    return 0;
}

inline double MidiHz(int midi) {
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

}  // namespace zb::test
