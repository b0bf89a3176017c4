#include "session/scripted_keys.h"

namespace zb {

void ScriptedKeys::Press(Machine& m, uint16_t word) {
    m.keyboard.typeahead.push_back(word);
}

void ScriptedKeys::Pump(Machine& m) {
    if (!typed_initial_) {
        typed_initial_ = true;
        for (const uint16_t word : script_.initial) Press(m, word);
    }
    const uint64_t offset = m.now - m.retrace_began;
    while (next_ < script_.timed.size()) {
        const LandedKey& key = script_.timed[next_];
        const bool due =
            key.retrace < m.retraces || (key.retrace == m.retraces && key.offset <= offset);
        if (!due) break;
        Press(m, key.word);
        ++next_;
    }
    FeedTypeahead(m);
}

ScriptedKeys::Blocked ScriptedKeys::BlockedRead(Machine& m) {
    FeedTypeahead(m);
    if (!m.keyboard.Empty()) return Blocked::kKeyReady;
    if (next_ >= script_.timed.size()) return Blocked::kNone;
    const LandedKey& key = script_.timed[next_];
    if (key.retrace == m.retraces && key.offset > m.now - m.retrace_began) return Blocked::kWait;
    Press(m, key.word);
    ++next_;
    FeedTypeahead(m);
    return Blocked::kKeyReady;
}

size_t ScriptedKeys::Left() const {
    return script_.timed.size() - next_ + (typed_initial_ ? 0 : script_.initial.size());
}

void ScriptedKeys::Clear() {
    script_ = KeyScript{};
    next_ = 0;
    typed_initial_ = true;
}

}  // namespace zb
