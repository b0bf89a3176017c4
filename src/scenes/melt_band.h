// The melt's band of up to 16 rows, shared by the baseline vector form (greetings.cpp) and the
// AVX2 form (melt_band_avx2.cpp).
#pragma once
#include <cstdint>

namespace zb {

struct MeltBand {
    const uint8_t* row[16];  // the band's rows; rows past the rectangle repeat the row below it
    const uint8_t* above;    // the row above the band (already melted)
    const uint8_t* below;    // the row below the band (not yet melted)
    int rows;                // rows of the rectangle in the band, 1..16
    int col_first, col_last;
};

// The band's 16 rows as the 16 lanes of one 256-bit vector; call only where CpuHasAvx2().
// Like the baseline band form it reads from at most 16 bytes before a row's start to 48 past
// its end, and writes only the rectangle's pixels.
void MeltBandAvx2(const MeltBand& b);

}  // namespace zb
