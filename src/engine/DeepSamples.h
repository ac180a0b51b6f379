#pragma once
// Sources of more than 8 bits a sample are brought to the 8 bits the engine
// holds the way ImageMagick's 8-bit writers bring them: rounded, not cut.
#include <cstdint>

namespace deepsamples {

// The nearest 8-bit level of a 16-bit sample.
inline uint8_t eightBitOf(uint16_t v) { return uint8_t((uint32_t(v) + 128) / 257); }

} // namespace deepsamples
