// Code page 866 (the DOS Cyrillic code page) to Unicode, for logs and the console's output.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace zb {

// Codes 0..31 map to the graphic characters a VGA ROM shows for them.
char32_t Cp866ToUnicode(uint8_t code);
std::string Cp866ToUtf8(std::string_view bytes);
// The CP866 byte of a Unicode character, or -1 when the code page lacks it.
int UnicodeToCp866(char32_t ch);

}  // namespace zb
