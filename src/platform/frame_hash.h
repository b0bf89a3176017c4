// XXH3-64 of a few byte ranges taken as one stream, with the widest vectors the processor has
// (AVX-512 or AVX2 where it can, else the build's baseline); every form gives the same hash.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zb {

struct HashPart {
    const void* data;
    size_t size;
};

uint64_t Xxh3OfParts(const HashPart* parts, int count);
// The build's baseline form: libxxhash's stream API.
uint64_t Xxh3OfPartsBaseline(const HashPart* parts, int count);
// The AVX2 form; 0 when the build has none (HasXxh3Avx2() false).
uint64_t Xxh3OfPartsAvx2(const HashPart* parts, int count);
bool HasXxh3Avx2();
// The AVX-512 form; 0 when the build or the processor has none (HasXxh3Avx512() false).
uint64_t Xxh3OfPartsAvx512(const HashPart* parts, int count);
bool HasXxh3Avx512();

}  // namespace zb
