// --start-at: where a run begins to be shown. Until the start point a host runs in fast mode:
// virtual time at full speed, nothing presented, dumped, traced as a frame or recorded, the
// music advanced exactly but silently, and blocked console reads answered by scripted keys or
// else by DefaultKey. The start point is the beginning of WaitRetrace call N, or of the first
// WaitRetrace call after a scene begins; the frame that call ends is the first one shown, so it
// equals frame N of a run shown from its start.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zb {

class StartPoint {
  public:
    // No start point: the run is shown from its start (never in fast mode).
    StartPoint() = default;

    // "N" (decimal, N >= 1) or a scene name of the trace (any case); nullopt with `error` set
    // (the message names the option and, for a word, lists the scene names) when neither.
    static std::optional<StartPoint> Parse(std::string_view text, std::string& error);
    // WaitRetrace call `retrace` (0: no start point, the run is shown from its start).
    static StartPoint AtRetrace(uint64_t retrace);
    // The first WaitRetrace call after the next scene (any) begins: the way to the next scene
    // without a key press.
    static StartPoint AtNextScene();
    // The scene names the show traces, in the order it runs them.
    static std::span<const std::string_view> SceneNames();

    // False while the run is in its fast part.
    bool Reached() const { return reached_; }

    // Fed by the host: WaitRetrace call `retrace` begins (Host::RetraceBegins), a scene begins
    // or ends (Host::SceneChanged). RetraceBegins returns true exactly once, at the start
    // point: the host switches to its normal behaviour there.
    bool RetraceBegins(uint64_t retrace);
    void SceneChanged(std::string_view name, bool begins);

    // The key word a blocked console read of the fast part gets when no scripted key is left:
    // the next of kDefaultKeys, then "1" for any further read (every menu takes it, so no read
    // can wait for ever).
    uint16_t NextDefaultKey();
    // kDefaultKeys as --help states them: the first card (the window's best sound: 44,100 Hz
    // 16-bit stereo, interpolated) and auto-detection in the three hardware menus.
    static constexpr std::string_view kDefaultKeys = "1,x,x,x";

    // At the end of the run: when the start point was never reached, says so once on standard
    // error ("zembrola: the show ended before the start point"). True when it did.
    bool ReportIfUnreached();

  private:
    bool reached_ = true;
    uint64_t retrace_ = 0;    // the start retrace (0: a scene's first retrace)
    std::string scene_;       // the start scene's name as traced ("" with a retrace)
    bool any_scene_ = false;  // AtNextScene
    bool scene_begun_ = false;
    bool reported_ = false;
    size_t defaults_given_ = 0;
};

}  // namespace zb
