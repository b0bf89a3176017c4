#error "demo code must not include libopenmpt: only the sound bridge may"
