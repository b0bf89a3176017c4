/*
 * Synthesises the ten voices of the module as 8-bit samples. A generator fills a buffer of doubles
 * at whatever amplitude is convenient, shaping it with envelopes that are multiplied down once per
 * sample. OneShot then normalises and quantises the buffer, and Looped adds a loop start and base
 * note on top. Looped voices choose their sample rate so that a cycle spans a whole number of
 * samples, which lets the loop repeat exactly. No state is shared between voices: noise sources,
 * filters and envelopes are local, so one voice can change without altering another's bytes.
 */
#include "tune_samples.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace zb::packgen::tune {
namespace {

constexpr double kPi = 3.14159265358979323846;

// sin(2 pi x) from basic arithmetic only (range reduction and a Taylor series), so the result
// does not depend on the maths library.
double Sin2Pi(double x) {
    // Folding into a quarter turn keeps the series argument within pi/2, where the last term added
    // is about 6e-12. For example 0.7 becomes -0.3, then -0.2, which has the same sine.
    x -= std::floor(x);
    if (x >= 0.5) x -= 1.0;  // [-0.5, 0.5)
    if (x > 0.25) x = 0.5 - x;
    if (x < -0.25) x = -0.5 - x;  // [-0.25, 0.25]
    const double t = 2.0 * kPi * x;
    const double t2 = t * t;
    double term = t;
    double sum = t;
    for (int n = 1; n <= 8; ++n) {
        // Turns t^(2n-1)/(2n-1)! into t^(2n+1)/(2n+1)! with the sign flipped, so no powers or
        // factorials are computed separately.
        term *= -t2 / static_cast<double>((2 * n) * (2 * n + 1));
        sum += term;
    }
    return sum;
}

// Frequency of a MIDI note (69 = 440 Hz), by repeated multiplication with the semitone ratio.
double NoteHz(int midi) {
    constexpr double kSemitone = 1.0594630943592953;  // 2^(1/12)
    double f = 440.0;
    // At most one of the two loops runs: note 72 takes three multiplications to about 523.25 Hz,
    // note 36 takes 33 divisions to about 65.41 Hz.
    for (int n = 69; n < midi; ++n) f *= kSemitone;
    for (int n = 69; n > midi; --n) f /= kSemitone;
    return f;
}

// Per-sample factor of an exponential decay with time constant tau (seconds).
double DecayFactor(double tau, double rate) {
    return 1.0 - 1.0 / (tau * rate);
}

// Fixed-seed xorshift32 noise in [-1, 1).
class Noise {
  public:
    // The seed must not be zero: xorshift maps zero to itself, and the output would stick at -1.
    explicit Noise(uint32_t seed) : state_(seed) {}
    double Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<double>(state_) / 2147483648.0 - 1.0;
    }

  private:
    uint32_t state_;
};

// Chamberlin state-variable filter; returns the high-pass, band-pass or low-pass output.
struct Svf {
    double f;
    double q;
    double low = 0;
    double band = 0;
    // Halving the ratio makes Sin2Pi yield sin(pi * cutoff / rate). A 3200 Hz cutoff at 16000 Hz
    // gives f of about 1.18.
    Svf(double cutoff_hz, double rate, double damping)
        : f(2.0 * Sin2Pi(cutoff_hz / (2.0 * rate))), q(damping) {}
    double High(double x) {
        // Order matters: low advances with the previous band, high uses the new low, and band then
        // takes in the new high.
        low += f * band;
        const double high = x - low - q * band;
        band += f * high;
        return high;
    }
    // Runs High to advance the filter, so call just one of the two per input sample; calling both
    // would step the state twice.
    double Band(double x) {
        High(x);
        return band;
    }
};

// One-pole high-pass (RC form): stable at any cutoff, unlike the state-variable filter, whose
// feedback runs away for cutoffs near a quarter of the sample rate.
struct HighPass {
    double alpha;
    double x1 = 0;
    double y1 = 0;
    HighPass(double cutoff_hz, double rate) : alpha(1.0 / (1.0 + 2.0 * kPi * cutoff_hz / rate)) {}
    double operator()(double x) {
        // Needs the previous input, so x1 is overwritten only afterwards. With a constant input
        // the difference is zero and y1 shrinks by alpha per sample, which removes any offset.
        y1 = alpha * (y1 + x - x1);
        x1 = x;
        return y1;
    }
};

// Squeezes any finite input into (-1, 1) while staying nearly linear around zero; 1.8 comes out as
// about 0.64.
double SoftClip(double x) {
    return x / (1.0 + std::fabs(x));
}

// Scales to a peak of 0.97 and converts to unsigned 8-bit.
std::vector<uint8_t> ToPcm(const std::vector<double>& wave) {
    // The tiny starting value avoids a division by zero for a silent or empty buffer; silence then
    // becomes 128 throughout.
    double peak = 1e-9;
    for (double v : wave) peak = std::max(peak, std::fabs(v));
    const double gain = 0.97 / peak;
    std::vector<uint8_t> out(wave.size());
    for (size_t i = 0; i < wave.size(); ++i) {
        // Rounds to nearest around the midpoint 128: a positive peak gives 123.19, stored as 251,
        // and a negative one is stored as 5.
        const double v = std::floor(wave[i] * gain * 127.0 + 0.5);
        out[i] = static_cast<uint8_t>(std::clamp(v, -127.0, 127.0) + 128.0);
    }
    return out;
}

// Linear fade of the last n samples to silence, so one-shots end without a click.
void FadeTail(std::vector<double>& wave, size_t n) {
    // Limiting n to the length keeps the backward index from wrapping below zero. The last sample
    // is multiplied by 0, the one before it by 1/n.
    n = std::min(n, wave.size());
    for (size_t i = 0; i < n; ++i) {
        wave[wave.size() - 1 - i] *= static_cast<double>(i) / static_cast<double>(n);
    }
}

// Peak normalisation discards a generator's absolute level, so relative loudness comes from
// volume. The rate must fit in 16 bits; the highest used here is the lead's 33488.
Voice OneShot(const char* name, std::vector<double> wave, int rate, uint8_t volume) {
    Voice v;
    v.sample.name = name;
    v.sample.c4_rate = static_cast<uint16_t>(rate);
    v.sample.volume = volume;
    v.sample.data = ToPcm(wave);
    return v;
}

// The buffer should end exactly one loop length after loop_begin. Looped voices skip FadeTail,
// since a fade would leave a dip at every repeat.
Voice Looped(const char* name, std::vector<double> wave, size_t loop_begin, int rate,
             uint8_t volume, int base_note) {
    Voice v = OneShot(name, std::move(wave), rate, volume);
    v.sample.SetLoop(static_cast<uint32_t>(loop_begin));
    v.base_note = base_note;
    return v;
}

// A table of sin(2 pi j / n) for j = 0..n-1.
std::vector<double> SineTable(size_t n) {
    std::vector<double> t(n);
    for (size_t j = 0; j < n; ++j) t[j] = Sin2Pi(static_cast<double>(j) / static_cast<double>(n));
    return t;
}

Voice Kick() {
    constexpr int kRate = 16000;
    std::vector<double> w(kRate * 30 / 100);
    Noise noise(0x4B1C);
    double phase = 0, sweep = 1, body = 1, click = 1;
    const double d_sweep = DecayFactor(0.03, kRate), d_body = DecayFactor(0.11, kRate),
                 d_click = DecayFactor(0.002, kRate);
    for (auto& s : w) {
        // The pitch changes per sample, so phase is accumulated rather than computed from time. It
        // starts at 166 Hz, is near 90 Hz after 0.03 s and settles towards 46 Hz.
        phase += (46.0 + 120.0 * sweep) / kRate;
        s = SoftClip(1.8 * Sin2Pi(phase) * body) + 0.25 * noise.Next() * click;
        sweep *= d_sweep;
        body *= d_body;
        click *= d_click;
    }
    FadeTail(w, 160);
    return OneShot("kick", std::move(w), kRate, 64);
}

Voice Snare() {
    constexpr int kRate = 16000;
    std::vector<double> w(kRate * 22 / 100);
    Noise noise(0x5A4E);
    Svf band(3200, kRate, 0.9);
    double p1 = 0, p2 = 0, tone = 1, hiss = 1;
    const double d_tone = DecayFactor(0.045, kRate), d_hiss = DecayFactor(0.075, kRate);
    for (size_t i = 0; i < w.size(); ++i) {
        p1 += (185.0 + 20.0 * tone) / kRate;
        p2 += 330.0 / kRate;
        // Drawn once and used both raw and band-passed, so the two parts of the hiss share one
        // noise stream.
        const double n = noise.Next();
        w[i] =
            (0.55 * Sin2Pi(p1) + 0.25 * Sin2Pi(p2)) * tone + (0.5 * n + 0.7 * band.Band(n)) * hiss;
        tone *= d_tone;
        hiss *= d_hiss;
    }
    FadeTail(w, 200);
    return OneShot("snare", std::move(w), kRate, 60);
}

std::vector<double> Cymbal(int rate, double seconds, double tau, double cutoff, uint32_t seed) {
    std::vector<double> w(static_cast<size_t>(rate * seconds));
    Noise noise(seed);
    // Two filters in series double the slope below the cutoff; each needs its own state.
    HighPass first(cutoff, rate), second(cutoff, rate);
    double env = 1;
    const double d = DecayFactor(tau, rate);
    for (auto& s : w) {
        s = second(first(noise.Next())) * env;
        env *= d;
    }
    FadeTail(w, w.size() / 5);
    return w;
}

Voice Bass() {
    // A saw through a falling low-pass with a resonant bump, built from its harmonics so the
    // final cycle is exactly periodic and loops without a seam.
    constexpr int kBase = 36;  // C2
    constexpr size_t kPeriod = 128;
    constexpr size_t kAttack = 16 * kPeriod;
    const double f0 = NoteHz(kBase);
    // Playing 128 samples per cycle at 65.41 Hz needs 8372 Hz, which is stored as the C-4 rate.
    // C-4 in the module therefore sounds as MIDI note 36.
    const int rate = static_cast<int>(std::floor(f0 * kPeriod + 0.5));
    const auto table = SineTable(kPeriod);
    std::vector<double> w(kAttack + kPeriod);
    double sweep = 1, amp = 1;
    const double d_sweep = DecayFactor(0.06, rate), d_amp = DecayFactor(0.08, rate);
    double cutoff = 0, level = 0;
    for (size_t i = 0; i < w.size(); ++i) {
        // Cutoff and level freeze at the loop start, with the cutoff near 307 Hz. If they kept
        // moving, the 128 loop samples would not join end to start.
        if (i <= kAttack) {
            cutoff = 280.0 + 1600.0 * sweep;
            level = (0.8 + 0.2 * amp) * std::min(1.0, static_cast<double>(i) / 24.0);
            sweep *= d_sweep;
            amp *= d_amp;
        }
        double s = 0;
        // Stops at harmonic 47, below the limit of 64 that a 128-sample cycle can carry.
        for (size_t k = 1; k < 48; ++k) {
            const double r = static_cast<double>(k) * f0 / cutoff;
            const double lp = 1.0 / (1.0 + r * r * r * r);
            // The bump is centred on the cutoff: at r = 1 the total gain is 0.5 + 0.6 = 1.1, and
            // at r = 2 it has dropped to about 0.08.
            const double bump = 0.6 / (1.0 + (r - 1.0) * (r - 1.0) * 25.0);
            s += table[(k * i) % kPeriod] * (lp + bump) / static_cast<double>(k);
        }
        w[i] = s * level;
    }
    return Looped("bass", std::move(w), kAttack, rate, 50, kBase);
}

Voice Lead() {
    // A band-limited pulse whose width swings slowly (two saws, one shifted by the width).
    constexpr int kBase = 72;  // C5
    constexpr size_t kPeriod = 64;
    constexpr size_t kLoop = kPeriod * 128;
    constexpr size_t kAttack = 2048;
    const double f0 = NoteHz(kBase);
    const int rate = static_cast<int>(std::floor(f0 * kPeriod + 0.5));
    std::vector<double> w(kAttack + kLoop);
    double env = 1, level = 0;
    const double d_env = DecayFactor(0.05, rate);
    for (size_t i = 0; i < w.size(); ++i) {
        if (i <= kAttack) {
            level = (0.75 + 0.25 * env) * std::min(1.0, static_cast<double>(i) / 60.0);
            env *= d_env;
        }
        const double phase = static_cast<double>(i) / kPeriod;
        // The width makes one full swing per loop, between 0.18 and 0.82. Since the loop also
        // holds 128 whole pulse cycles, both width and phase match where it wraps.
        const double width =
            0.5 + 0.32 * Sin2Pi(static_cast<double>(i % kLoop) / static_cast<double>(kLoop));
        double s = 0;
        for (int k = 1; k <= 14; ++k) {
            const double roll = 1.0 / (1.0 + k * k / 120.0);
            s += (Sin2Pi(k * phase) - Sin2Pi(k * (phase + width))) * roll / k;
        }
        w[i] = s * level;
    }
    return Looped("lead", std::move(w), kAttack, rate, 44, kBase);
}

Voice Pad() {
    // Three gently low-passed saws, detuned by one cycle per loop either way, fading in.
    constexpr int kBase = 60;  // C4
    constexpr size_t kLoop = 8192;
    constexpr size_t kCycles = 256;
    constexpr size_t kAttack = 600;
    const double f0 = NoteHz(kBase);
    const int rate = static_cast<int>(std::floor(f0 * kLoop / kCycles + 0.5));
    const auto table = SineTable(kLoop);
    std::vector<double> w(kAttack + kLoop);
    // Whole cycle counts bring every layer back to its starting phase after 8192 samples, so the
    // beating loops too. The fourth, quieter layer sits an octave up, one cycle sharp.
    const size_t cycles[] = {kCycles, kCycles - 1, kCycles + 1, 2 * kCycles + 1};
    const double gains[] = {1.0, 0.8, 0.8, 0.25};
    for (size_t i = 0; i < w.size(); ++i) {
        double s = 0;
        for (int v = 0; v < 4; ++v) {
            for (size_t k = 1; k <= 10; ++k) {
                const double roll = 1.0 / (1.0 + static_cast<double>(k * k) / 12.0);
                s += gains[v] * table[(k * cycles[v] * i) % kLoop] * roll / static_cast<double>(k);
            }
        }
        // Smoothstep fade with zero slope at both ends; it reaches 1 at sample 600, the loop
        // start, so the loop has constant gain.
        const double u = std::min(1.0, static_cast<double>(i) / kAttack);
        w[i] = s * u * u * (3.0 - 2.0 * u);
    }
    return Looped("pad", std::move(w), kAttack, rate, 30, kBase);
}

Voice Arp() {
    // A plucked square: decays to a quiet sustain held by a one-cycle loop.
    constexpr int kBase = 72;  // C5
    constexpr size_t kPeriod = 32;
    constexpr size_t kAttack = kPeriod * 130;
    const double f0 = NoteHz(kBase);
    const int rate = static_cast<int>(std::floor(f0 * kPeriod + 0.5));
    const auto table = SineTable(kPeriod);
    std::vector<double> w(kAttack + kPeriod);
    double env = 1, level = 0;
    const double d_env = DecayFactor(0.08, rate);
    for (size_t i = 0; i < w.size(); ++i) {
        // The pluck has decayed to a level of about 0.33 when the loop begins, and that value is
        // held for the looped cycle.
        if (i <= kAttack) {
            level = (0.3 + 0.7 * env) * std::min(1.0, static_cast<double>(i) / 16.0);
            env *= d_env;
        }
        double s = 0;
        for (size_t k = 1; k <= 11; k += 2) s += table[(k * i) % kPeriod] / static_cast<double>(k);
        w[i] = s * level;
    }
    return Looped("arp", std::move(w), kAttack, rate, 26, kBase);
}

Voice Bell() {
    // Inharmonic partials, the higher ones dying first.
    constexpr int kBase = 72;  // C5
    constexpr int kRate = 22050;
    const double f0 = NoteHz(kBase);
    struct Partial {
        double ratio, gain, tau;
    };
    const Partial partials[] = {
        {1.0, 1.0, 0.45}, {2.0, 0.4, 0.3}, {3.0, 0.18, 0.12}, {5.4, 0.16, 0.05}, {8.9, 0.06, 0.02}};
    // Must start at zero because the partials are added in one after another.
    std::vector<double> w(kRate * 8 / 10, 0.0);
    for (const auto& p : partials) {
        double env = p.gain;
        const double d = DecayFactor(p.tau, kRate);
        for (size_t i = 0; i < w.size(); ++i) {
            w[i] += Sin2Pi(p.ratio * f0 * static_cast<double>(i) / kRate) * env;
            env *= d;
        }
    }
    for (size_t i = 0; i < 22; ++i) w[i] *= static_cast<double>(i) / 22.0;
    FadeTail(w, w.size() / 4);
    Voice v = OneShot("bell", std::move(w), kRate, 34);
    // OneShot leaves the default of 60, but this wave sounds at note 72 when played at its stored
    // rate.
    v.base_note = kBase;
    return v;
}

}  // namespace

std::vector<Voice> MakeVoices() {
    std::vector<Voice> voices;
    // The push order sets the sample numbers and must follow the Instrument enum. Cymbal voices
    // pass their rate twice, and both values must agree or pitch and length shift.
    voices.push_back(Kick());
    voices.push_back(Snare());
    voices.push_back(OneShot("hihat", Cymbal(22050, 0.06, 0.012, 7000, 0x4A7), 22050, 22));
    voices.push_back(OneShot("open hihat", Cymbal(22050, 0.32, 0.09, 6500, 0x0BE7), 22050, 22));
    voices.push_back(OneShot("crash", Cymbal(16000, 0.9, 0.3, 3500, 0xC2A5), 16000, 36));
    voices.push_back(Bass());
    voices.push_back(Lead());
    voices.push_back(Pad());
    voices.push_back(Arp());
    voices.push_back(Bell());
    return voices;
}

}  // namespace zb::packgen::tune
