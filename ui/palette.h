// The dark palette shared by every window of the console.
#pragma once

#include <cstdint>

namespace zel {

struct Rgb {
    std::uint8_t r, g, b;
};

inline constexpr Rgb kColorBackground{17, 17, 17};     // window background
inline constexpr Rgb kColorBar{30, 30, 30};            // header band, navigation
inline constexpr Rgb kColorField{42, 42, 42};          // fields, lists, secondary buttons
inline constexpr Rgb kColorText{238, 238, 238};        // text
inline constexpr Rgb kColorTextMuted{153, 153, 153};   // secondary text
inline constexpr Rgb kColorAccent{37, 99, 235};        // accent and primary buttons
inline constexpr Rgb kColorAccentPressed{29, 78, 181}; // primary button while pressed
inline constexpr Rgb kColorAlert{229, 115, 115};       // alert text
inline constexpr Rgb kColorRule{51, 51, 51};           // separator lines
inline constexpr Rgb kColorScrollThumb{70, 70, 70};    // a scroll bar's thumb (on the bar colour)

} // namespace zel
