// The show's music: an original piece in A minor at 135 beats a minute, eight channels, 25
// orders of four bars (about 178 seconds, longer than the whole show without keys, about 173),
// looping back to the first build-up at the end.
//
// Form: intro (pads, bell) - build-up (drums and bass enter) - main theme A, second theme B,
// theme A again - breakdown (bell arpeggios, slow lead) - snare-roll build - theme A, B, a bridge
// C, theme A with a bell doubling the lead - outro - a held closing chord that fades to silence
// (the end scene's fade falls inside it), then back to the build-up.
#include "tune.h"

#include <array>
#include <sstream>
#include <string>

#include "gdm_writer.h"
#include "tune_samples.h"

namespace zb::packgen {
namespace {

using tune::Instrument;

// The values are pattern columns and also index kPans, so both must keep the same order. Parts
// that share a channel replace each other cell by cell.
enum Channel : int {
    kChKick,
    kChSnare,
    kChHat,
    kChBass,
    kChLead,
    kChKeys,  // arpeggios or the bell
    kChPadLow,
    kChPadHigh,
};
constexpr std::array<uint8_t, 8> kPans{8, 7, 10, 8, 6, 11, 3, 13};

constexpr int kBpm = 135;
// Four rows make a beat and two an eighth note. Four bars fill a 64-row pattern, a length the
// drum, fade and melody loops write out as 64, so these constants cannot change alone.
constexpr int kRowsPerBar = 16;
constexpr int kBars = 4;

struct Chord {
    int root;  // pitch class, 0 = C
    bool minor;
};
using Progression = std::array<Chord, kBars>;

constexpr Chord kAm{9, true}, kDm{2, true}, kEm{4, true}, kC{0, false}, kF{5, false}, kG{7, false},
    kE{4, false}, kBb{10, false};

// Each entry lasts one bar. The second half of the theme ends on E major, whose third, G sharp,
// leads back to A minor; the first half ends on G.
constexpr Progression kThemeA1{kAm, kF, kC, kG};
constexpr Progression kThemeA2{kAm, kF, kG, kE};
constexpr Progression kThemeB1{kDm, kAm, kF, kG};
constexpr Progression kThemeB2{kDm, kAm, kBb, kE};
constexpr Progression kBridge1{kF, kG, kEm, kAm};
constexpr Progression kBridge2{kF, kG, kE, kE};
constexpr Progression kBreak1{kF, kG, kAm, kAm};
constexpr Progression kBreak2{kF, kG, kE, kE};

// Lead lines, one token per eighth note: a note name with octave ("C#5", "Bb4"), "." to hold,
// "-" to stop.
const char* const kMelodyA1 =
    "E5 . . A5 . . C6 B5  A5 . . . F5 . G5 A5  G5 . . E5 . . C5 D5  D5 . . . B4 . D5 .";
// Like the other lines, this has 32 tokens, eight to a bar, and fills 64 rows exactly. The closing
// "-" silences the lead before the next pattern starts.
const char* const kMelodyA2 =
    "E5 . . A5 . . C6 D6  E6 . . D6 C6 . A5 .  B5 . . G5 . . D6 C6  B5 . . . G#5 . . -";
const char* const kMelodyB1 =
    "F5 . E5 . D5 . A5 .  C6 . . B5 A5 . E5 .  F5 . G5 . A5 . C6 .  B5 . . . . . G5 .";
// The third bar's D6, Bb5 and F5 are the notes of the B flat chord that kThemeB2 has there.
const char* const kMelodyB2 =
    "F5 . E5 . D5 . A5 .  C6 . . D6 E6 . C6 .  D6 . . C6 Bb5 . F5 .  G#5 . . . B5 . . -";
const char* const kMelodyC1 =
    "A5 . C6 . F6 . E6 .  D6 . . . B5 . G5 .  B5 . . E6 . . D6 B5  C6 . . . A5 . . .";
const char* const kMelodyC2 =
    "A5 . C6 . F6 . A6 .  G6 . . . D6 . B5 .  G#5 . B5 . E6 . D6 .  B5 . . . G#5 . E5 -";
const char* const kMelodyBreak2 =
    "C6 . . . . . A5 .  B5 . . . . . G5 .  G#5 . . . . . . .  B5 . . . . . . -";
// Written over kBreak1 (F, G, Am, Am), using chord notes alone, so changing that progression can
// make the line clash.
const char* const kMelodyBreak3 =
    "F5 . A5 . C6 . . .  D6 . . . B5 . . .  C6 . . . . . . .  E6 . . . . . . -";
// One long note per bar, each taken from the chord of kBreak2 beneath it: A over F, B over G, then
// G sharp and B over E.
const char* const kMelodyRoll =
    "A5 . . . . . . .  B5 . . . . . . .  G#5 . . . . . . .  B5 . . . . . . -";

// MIDI note of a name such as "G#5" or "Bb4" (C4 = 60); -1 if it is not one.
int ParseNote(const std::string& t) {
    // Indexed by letter from A, while the values count semitones from C.
    static const int kPitch[] = {9, 11, 0, 2, 4, 5, 7};  // A..G
    // The hold and stop tokens are one character long and fail here, which is how Melody tells
    // them from notes.
    if (t.size() < 2 || t[0] < 'A' || t[0] > 'G') return -1;
    int pc = kPitch[t[0] - 'A'];
    size_t i = 1;
    if (t[i] == '#')
        pc += 1, ++i;
    else if (t[i] == 'b')
        pc -= 1, ++i;
    // One octave digit must end the name. The length is tested first, so a bare "G#" is refused
    // before its missing digit is read.
    if (i + 1 != t.size() || t[i] < '0' || t[i] > '9') return -1;
    // "G#5" gives 6 * 12 + 8 = 80. The octave is added after the accidental, so "Cb4" correctly
    // becomes 59, the B below.
    return (t[i] - '0' + 1) * 12 + pc;
}

// The smallest MIDI note of pitch class pc that is >= low.
int InRange(int pc, int low) {
    // The second remainder is needed because C++ keeps the sign: for pc 0 and low 69, -69 % 12 is
    // -9, which becomes 3 and gives 72.
    return low + ((pc - low) % 12 + 12) % 12;
}

// Builds one pattern at a time by layering parts into its cells. A cell has one note and one
// effect, so a later part overwrites an earlier one in the same place, and volumes compete with
// vibrato, slides and arpeggios for the effect.
class Composer {
  public:
    // Just a reference is kept, so the voices must outlive the composer.
    explicit Composer(const std::vector<tune::Voice>& voices) : voices_(voices) {}

    GdmPattern& pattern() { return pattern_; }
    // Hands over the finished pattern and leaves an empty one, so nothing leaks into the next
    // section.
    GdmPattern Take() {
        GdmPattern p = pattern_;
        pattern_ = GdmPattern{};
        return p;
    }

    // A note of a pitched instrument at its real pitch; volume -1 keeps the sample's own.
    void Note(int row, int ch, Instrument inst, int midi, int volume = -1) {
        GdmCell& c = pattern_.At(row, ch);
        // Shifts the pitch by the sample's own: a voice with base note 48 asked for 60 gives 72,
        // which is octave 5, semitone 0. Instruments count from 1, voices from 0.
        const int n = midi + 60 - voices_[inst - 1].base_note;  // module note, C-4 = 60
        c.note = gdm::NoteByte(n / 12 - 1, n % 12);
        c.sample = inst;
        // The volume occupies the cell's effect, so a later Fx on the same cell drops it.
        if (volume >= 0) Fx(row, ch, gdm::Effect::SetVolume, static_cast<uint8_t>(volume));
    }
    void Hit(int row, int ch, Instrument inst, int volume = -1) {
        // The base note cancels out in Note, so a drum is written as C-4 whatever its recorded
        // pitch.
        Note(row, ch, inst, voices_[inst - 1].base_note, volume);
    }
    void Fx(int row, int ch, gdm::Effect fx, uint8_t param) {
        GdmCell& c = pattern_.At(row, ch);
        c.effect = fx;
        c.param = param;
    }
    void Stop(int row, int ch) { Fx(row, ch, gdm::Effect::SetVolume, 0); }

    // --- drums ---
    void FourOnTheFloor(int volume = -1, bool pickup = false) {
        for (int r = 0; r < 64; r += 4) Hit(r, kChKick, tune::kKick, volume);
        // Row 62 is half a beat before the next pattern, so the extra kick leads into it.
        if (pickup) Hit(62, kChKick, tune::kKick, 40);
    }
    void Backbeat(bool fill) {
        // Rows 4, 12, 20 and so on are beats two and four of each bar. With a fill the last bar,
        // from row 48, is left to the rows listed below.
        for (int r = 4; r < 64; r += 8) {
            if (!fill || r < 48) Hit(r, kChSnare, tune::kSnare);
        }
        if (fill) {
            const int rows[] = {52, 54, 56, 58, 60, 61, 62, 63};
            int volume = 34;
            // Eight hits rise from 34 to 62 while their spacing closes from eighths to sixteenths.
            for (int r : rows) Hit(r, kChSnare, tune::kSnare, volume), volume += 4;
        }
    }
    void SnareRoll() {
        // The first half plays eighths from volume 14 to 34. The second plays every row from 30 to
        // 61; the small step back offsets the doubled density.
        for (int r = 0; r < 32; r += 2) Hit(r, kChSnare, tune::kSnare, 14 + r * 2 / 3);
        for (int r = 32; r < 64; ++r) Hit(r, kChSnare, tune::kSnare, 30 + (r - 32));
    }
    // Sixteenth hats with accented off-beats and an open hat closing every second bar.
    void Hats(bool crash, int scale_percent = 100) {
        for (int r = 0; r < 64; ++r) {
            // The crash shares the hat channel, so it takes the place of the first hat.
            if (crash && r == 0) {
                Hit(0, kChHat, tune::kCrash);
                continue;
            }
            const int level = r % 4 == 2 ? 28 : (r % 2 == 1 ? 11 : 18);
            if (r % 32 == 30) {
                Hit(r, kChHat, tune::kOpenHat, level * scale_percent / 100);
            } else if (r % 32 != 31) {
                // The last row of every second bar stays empty; a closed hat there would cut off
                // the open hat just struck on the same channel.
                Hit(r, kChHat, tune::kHat, level * scale_percent / 100);
            }
        }
    }

    // --- bass ---
    static int BassRoot(const Chord& c) { return InRange(c.root, 40); }  // E2..D#3
    void BassDrive(const Progression& prog) {
        // Semitones above the root for the eight eighths of a bar. Over A minor, with its root at
        // 45, this gives 45 45 57 45 45 57 45 52.
        const int shape[8] = {0, 0, 12, 0, 0, 12, 0, 7};
        for (int b = 0; b < kBars; ++b) {
            for (int e = 0; e < 8; ++e) {
                Note(b * kRowsPerBar + e * 2, kChBass, tune::kBass, BassRoot(prog[b]) + shape[e]);
            }
        }
    }
    void BassOffbeat(const Progression& prog) {
        for (int b = 0; b < kBars; ++b) {
            for (int q = 0; q < 4; ++q) {
                const int row = b * kRowsPerBar + q * 4;
                // Silencing the bass on each beat leaves room for the kick; the note returns two
                // rows later, an octave higher on the last beat.
                Stop(row, kChBass);
                Note(row + 2, kChBass, tune::kBass, BassRoot(prog[b]) + (q == 3 ? 12 : 0));
            }
        }
    }
    void BassLong(const Progression& prog, int volume = -1) {
        for (int b = 0; b < kBars; ++b) {
            Note(b * kRowsPerBar, kChBass, tune::kBass, BassRoot(prog[b]), volume);
        }
    }

    // --- harmony ---
    void Pads(const Progression& prog, const std::array<int, kBars>& volumes = {-1, -1, -1, -1}) {
        for (int b = 0; b < kBars; ++b) {
            const int third = prog[b].root + (prog[b].minor ? 3 : 4);
            // The pads carry just the third and fifth, since the bass has the root. The lower
            // limits keep the voices close together as chords change: A minor gives 60 and 64, G
            // major 71 and 74.
            Note(b * kRowsPerBar, kChPadLow, tune::kPad, InRange(third, 60), volumes[b]);
            Note(b * kRowsPerBar, kChPadHigh, tune::kPad, InRange(prog[b].root + 7, 64),
                 volumes[b]);
        }
    }
    // The tonic chord held over the whole pattern, fading out slowly from `from_row`.
    void HeldChord(const Chord& chord, int volume, int from_row) {
        const int third = chord.root + (chord.minor ? 3 : 4);
        Note(0, kChPadLow, tune::kPad, InRange(third, 60), volume);
        Note(0, kChPadHigh, tune::kPad, InRange(chord.root + 7, 64), volume);
        Note(0, kChBass, tune::kBass, BassRoot(chord), volume);
        // One slide every fourth row makes this fade a quarter as dense as the one in FadePads.
        for (int r = from_row; r < 64; r += 4) {
            for (int ch : {kChPadLow, kChPadHigh, kChBass}) {
                Fx(r, ch, gdm::Effect::VolumeSlide, 0x01);
            }
        }
    }
    void FadePads(int from_row) {
        // A fade may begin on a row where a chord starts: the note stays and gains the slide. An
        // explicit pad volume in that cell would be lost.
        for (int r = from_row; r < 64; ++r) {
            Fx(r, kChPadLow, gdm::Effect::VolumeSlide, 0x01);
            Fx(r, kChPadHigh, gdm::Effect::VolumeSlide, 0x01);
        }
    }
    // Chip arpeggios: the root on every beat, the chord cycled by the arpeggio effect.
    void Arpeggios(const Progression& prog) {
        for (int b = 0; b < kBars; ++b) {
            // The two hex digits are the semitones added to the root: 3 and 7 for a minor chord, 4
            // and 7 for a major one.
            const uint8_t chord = prog[b].minor ? 0x37 : 0x47;
            for (int r = 0; r < kRowsPerBar; ++r) {
                const int row = b * kRowsPerBar + r;
                if (r % 4 == 0) Note(row, kChKeys, tune::kArp, InRange(prog[b].root, 72));
                // The effect is written on note rows as well, so the notes carry no volume of
                // their own; it would be overwritten here.
                Fx(row, kChKeys, gdm::Effect::Arpeggio, chord);
            }
        }
    }
    // Broken chords on the bell, in eighths (or quarters when sparse).
    void BellChords(const Progression& prog, bool sparse, int volume = -1) {
        // Indexes into tones: root, third, fifth, octave. A minor plays 69 76 81 72 81 76 72 76;
        // the sparse form takes every other step, 69 81 81 72.
        const int shape[8] = {0, 2, 3, 1, 3, 2, 1, 2};
        for (int b = 0; b < kBars; ++b) {
            const int root = InRange(prog[b].root, 69);
            const int tones[4] = {root, root + (prog[b].minor ? 3 : 4), root + 7, root + 12};
            for (int e = 0; e < 8; e += sparse ? 2 : 1) {
                Note(b * kRowsPerBar + e * 2, kChKeys, tune::kBell, tones[shape[e]], volume);
            }
        }
    }

    // --- melody ---
    // Plays a line of eighth-note tokens; held notes get a vibrato from their third row on.
    void Melody(int ch, Instrument inst, const char* line, int transpose = 0, int volume = -1,
                uint8_t vibrato = 0x51) {
        std::istringstream in(line);
        std::string token;
        // held is the number of rows since the current note began, or -1 while nothing sounds.
        int row = 0, held = -1;
        while (in >> token && row < 64) {
            const int midi = ParseNote(token);
            if (midi >= 0) {
                Note(row, ch, inst, midi + transpose, volume);
                held = 0;
            } else if (token == "-") {
                Stop(row, ch);
                held = -1;
            }
            for (int r = row; r < row + 2; ++r) {
                // row - held is the row where the note began, so vibrato starts three rows after
                // it. That leaves the note's own cell free for its volume, and notes of one eighth
                // stay plain.
                if (held >= 0 && vibrato != 0 && r - (row - held) >= 3)
                    Fx(r, ch, gdm::Effect::Vibrato, vibrato);
            }
            if (held >= 0) held += 2;
            row += 2;
        }
    }

  private:
    const std::vector<tune::Voice>& voices_;
    GdmPattern pattern_;
};

// Each value is also the number of the section's pattern in the module, so new sections belong
// before kCount.
enum class Section {
    kIntro1,
    kIntro2,
    kBuild1,
    kBuild2,
    kMainA1,
    kMainA2,
    kMainB1,
    kMainB2,
    kBridge1,
    kBridge2,
    kDoubledA1,
    kDoubledA2,
    kBreak1,
    kBreak2,
    kBreak3,
    kRoll,
    kOutro1,
    kOutro2,
    kOutro3,
    kCount,
};

// Layers the parts of one section and takes the result, leaving the composer empty. Parts chosen
// together should use different channels, or fill different rows of one.
GdmPattern Compose(Composer& c, Section s) {
    switch (s) {
        case Section::kIntro1:
            // The pads swell bar by bar from 12 to 30, so the piece opens quietly.
            c.Pads(kThemeA1, {12, 18, 24, 30});
            c.BellChords(kThemeA1, true, 20);
            break;
        case Section::kIntro2:
            c.Pads(kThemeA2);
            c.BellChords(kThemeA2, true, 26);
            c.BassLong(kThemeA2, 40);
            c.Hats(false, 60);
            break;
        case Section::kBuild1:
            c.FourOnTheFloor();
            c.Hats(false, 80);
            c.BassOffbeat(kThemeA1);
            c.Pads(kThemeA1);
            c.Arpeggios(kThemeA1);
            break;
        case Section::kBuild2:
            c.FourOnTheFloor(-1, true);
            c.Backbeat(true);
            c.Hats(false);
            c.BassOffbeat(kThemeA2);
            c.Pads(kThemeA2);
            c.Arpeggios(kThemeA2);
            break;
        case Section::kMainA1:
        case Section::kDoubledA1:
            c.FourOnTheFloor();
            c.Backbeat(false);
            c.Hats(true);
            c.BassDrive(kThemeA1);
            c.Pads(kThemeA1);
            c.Melody(kChLead, tune::kLead, kMelodyA1);
            if (s == Section::kDoubledA1) {
                // The bell plays an octave above the lead on the keys channel, so it replaces the
                // arpeggios instead of joining them. The final 0 turns vibrato off and leaves that
                // to the lead.
                c.Melody(kChKeys, tune::kBell, kMelodyA1, 12, 22, 0);
            } else {
                c.Arpeggios(kThemeA1);
            }
            break;
        case Section::kMainA2:
        case Section::kDoubledA2:
            c.FourOnTheFloor(-1, true);
            c.Backbeat(false);
            c.Hats(false);
            c.BassDrive(kThemeA2);
            c.Pads(kThemeA2);
            c.Melody(kChLead, tune::kLead, kMelodyA2);
            if (s == Section::kDoubledA2) {
                c.Melody(kChKeys, tune::kBell, kMelodyA2, 12, 22, 0);
            } else {
                c.Arpeggios(kThemeA2);
            }
            break;
        case Section::kMainB1:
            c.FourOnTheFloor();
            c.Backbeat(false);
            c.Hats(false);
            c.BassDrive(kThemeB1);
            c.Pads(kThemeB1);
            c.Arpeggios(kThemeB1);
            c.Melody(kChLead, tune::kLead, kMelodyB1);
            break;
        case Section::kMainB2:
            c.FourOnTheFloor();
            // The fill closes the second theme and leads into whatever follows: the breakdown's
            // predecessor theme A or the bridge.
            c.Backbeat(true);
            c.Hats(false);
            c.BassDrive(kThemeB2);
            c.Pads(kThemeB2);
            c.Arpeggios(kThemeB2);
            c.Melody(kChLead, tune::kLead, kMelodyB2);
            break;
        case Section::kBridge1:
            c.FourOnTheFloor();
            c.Backbeat(false);
            c.Hats(true);
            c.BassDrive(kBridge1);
            c.Pads(kBridge1);
            c.BellChords(kBridge1, false, 18);
            c.Melody(kChLead, tune::kLead, kMelodyC1);
            break;
        case Section::kBridge2:
            c.FourOnTheFloor(-1, true);
            c.Backbeat(true);
            c.Hats(false);
            c.BassDrive(kBridge2);
            c.Pads(kBridge2);
            c.BellChords(kBridge2, false, 18);
            c.Melody(kChLead, tune::kLead, kMelodyC2);
            break;
        case Section::kBreak1:
            c.Pads(kBreak1);
            c.BassLong(kBreak1);
            c.BellChords(kBreak1, false);
            // The crash is struck directly, because Hats(true) would bring the whole hat pattern
            // with it.
            c.Hit(0, kChHat, tune::kCrash);
            break;
        case Section::kBreak2:
            c.Pads(kBreak2);
            c.BassLong(kBreak2);
            c.BellChords(kBreak2, false, 26);
            c.Hats(false, 50);
            c.Melody(kChLead, tune::kLead, kMelodyBreak2, 0, 34, 0x51);
            break;
        case Section::kBreak3:
            c.FourOnTheFloor(36);
            c.Pads(kBreak1);
            c.BassLong(kBreak1);
            c.BellChords(kBreak1, false, 24);
            c.Hats(false, 70);
            c.Melody(kChLead, tune::kLead, kMelodyBreak3, 0, 36, 0x51);
            break;
        case Section::kRoll:
            c.FourOnTheFloor();
            // The roll fills the snare channel, so there is no backbeat here. Underneath, kBreak2
            // stays on E for two bars and resolves when theme A enters.
            c.SnareRoll();
            c.Hats(false, 80);
            c.BassOffbeat(kBreak2);
            c.Pads(kBreak2);
            c.Arpeggios(kBreak2);
            c.Melody(kChLead, tune::kLead, kMelodyRoll, 0, 38, 0x52);
            break;
        case Section::kOutro1:
            c.FourOnTheFloor(44);
            c.Hats(true, 70);
            c.BassLong(kThemeA1);
            c.Pads(kThemeA1);
            // The bell takes over the melody at its written pitch while the lead channel stays
            // empty.
            c.Melody(kChKeys, tune::kBell, kMelodyA1, 0, 30, 0);
            break;
        case Section::kOutro2:
            c.Hats(false, 40);
            c.BassLong(kThemeA2, 40);
            c.Pads(kThemeA2);
            c.BellChords(kThemeA2, true, 24);
            // Row 48 starts the last bar, so its chord is struck and fades at once.
            c.FadePads(48);
            break;
        case Section::kOutro3:
            // The pads and bass are struck once and slide down from row 4; the quiet bell on the
            // keys channel is not part of that fade.
            c.HeldChord(kThemeA1[0], 36, 4);
            c.BellChords({kThemeA1[0], kThemeA1[0], kThemeA1[0], kThemeA1[0]}, true, 14);
            break;
        case Section::kCount:
            break;
    }
    return c.Take();
}

// The order list, with the index the last order jumps back to.
constexpr Section kOrders[] = {
    Section::kIntro1,    Section::kIntro2,    Section::kBuild1,  Section::kBuild2,
    Section::kMainA1,    Section::kMainA2,    Section::kMainB1,  Section::kMainB2,
    Section::kMainA1,    Section::kMainA2,    Section::kBreak1,  Section::kBreak2,
    Section::kBreak3,    Section::kRoll,      Section::kMainA1,  Section::kMainA2,
    Section::kMainB1,    Section::kMainB2,    Section::kBridge1, Section::kBridge2,
    Section::kDoubledA1, Section::kDoubledA2, Section::kOutro1,  Section::kOutro2,
    Section::kOutro3,
};
// Order 2 is kBuild1, so a repeat skips the two intro patterns.
constexpr uint8_t kLoopOrder = 2;

}  // namespace

std::vector<uint8_t> MakeKvorGdm() {
    const std::vector<tune::Voice> voices = tune::MakeVoices();
    GdmModule m;
    m.header.title = "kvor";
    m.header.musician = "zembrola";
    m.header.channel_map = GdmHeader::ChannelMap({kPans.begin(), kPans.end()});
    m.header.bpm = kBpm;
    // Samples go in voice order, which keeps the instrument numbers in the cells matching.
    for (const auto& v : voices) m.samples.push_back(v.sample);

    Composer composer(voices);
    // Patterns are made in enum order, so a section's value can serve directly as its order entry
    // below.
    for (int s = 0; s < static_cast<int>(Section::kCount); ++s) {
        m.patterns.push_back(Compose(composer, static_cast<Section>(s)));
    }
    // The last order gets its own copy of its pattern, ending in the jump back.
    for (Section s : kOrders) m.orders.push_back(static_cast<uint8_t>(s));
    GdmPattern last = m.patterns[static_cast<size_t>(kOrders[std::size(kOrders) - 1])];
    // The closing section has no drums, so this kick cell is empty and the jump displaces nothing.
    last.At(63, kChKick).effect = gdm::Effect::JumpToOrder;
    last.At(63, kChKick).param = kLoopOrder;
    // The size is read before the copy is appended, so it is the copy's index: 19, after sections
    // 0..18.
    m.orders.back() = static_cast<uint8_t>(m.patterns.size());
    m.patterns.push_back(last);
    return WriteGdm(m);
}

}  // namespace zb::packgen
