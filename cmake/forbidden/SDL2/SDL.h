#error "demo code must not include SDL: talk to the emulated PC (src/platform) instead"
