// The window's settings file, zembrola.conf in the user's configuration folder: what the viewer
// set last time (volume, mute, fullscreen, window size) and, optionally, the answers to the
// sound menus. A text of "key = value" lines; '#' begins a comment line, blank lines are
// skipped, spaces around the key and the value do not count:
//   volume = 70          0 to 100 (percent)
//   muted = 1            0 or 1 (also false/true, no/yes, off/on)
//   fullscreen = 0       0 or 1 (the same)
//   scale = 3            the window's size as a multiple of 320x240, 1 to 16
//   menus = 1,x,x,x      up to four keys the sound menus get, written as --keys writes them
// A key that is unknown, or a value that is bad, is ignored with one warning; the rest of the
// file still counts. Only the window reads it (not --headless, --record or --replay).
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zb {

struct Settings {
    std::optional<int> volume_percent;
    std::optional<bool> muted;
    std::optional<bool> fullscreen;
    std::optional<int> scale;
    std::optional<std::vector<uint16_t>> menus;  // BIOS key words, one to four
    bool operator==(const Settings&) const = default;
};

// A settings file larger than this is not read (a warning says so).
constexpr size_t kMaxSettingsBytes = 64 * 1024;
// At most this many warnings for one file; one more line says how many were left out.
constexpr size_t kMaxSettingsWarnings = 8;

struct ParsedSettings {
    Settings settings;
    // "line 3: unknown key 'colour' (ignored)", names with bytes other than printable ASCII
    // escaped as \xNN.
    std::vector<std::string> warnings;
};

// What the viewer has set in a window that the file keeps (the session reports it).
struct ViewerSettings {
    int volume_percent = 100;
    bool muted = false;
    bool fullscreen = false;
    int window_scale = 0;  // the window's size out of fullscreen, as a multiple of 320x240
    bool operator==(const ViewerSettings&) const = default;
};

// The settings `text` holds (a later line for the same key wins).
ParsedSettings ParseSettings(std::string_view text);
// The file's text for `settings`: a comment line, then one line for each value that is set.
std::string FormatSettings(const Settings& settings);

// `dir`/zembrola.conf, or "" when `dir` is "".
std::string SettingsFile(const std::string& dir);
// Reads the file at `path`: nothing (and no warning) when there is none; the file's name leads
// each warning ("PATH: line 3: ...").
ParsedSettings ReadSettingsFile(const std::string& path);
// Writes `settings` to `path` through a temporary and a rename, making its folder when
// missing; "" or why it failed.
std::string WriteSettingsFile(const std::string& path, const Settings& settings);

// The settings file of one window run: read once at the start (its warnings on standard
// error), and written again whenever the viewer's settings differ from those the run began
// with or last wrote, keeping what the file held besides them (the menus).
class SettingsKeeper {
  public:
    explicit SettingsKeeper(std::string path);
    const Settings& Read() const { return file_; }
    // The values the run starts with (not written).
    void Began(const ViewerSettings& now) { last_ = now; }
    // The viewer changed something: the file is written when `now` differs from the last.
    // "" or the message of a failed write ("cannot write PATH: REASON"), also on standard error.
    std::string Changed(const ViewerSettings& now);

  private:
    std::string path_;
    Settings file_;
    ViewerSettings last_;
};

}  // namespace zb
