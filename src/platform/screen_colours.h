#pragma once

// The colours the text screen takes: foreground 0 to 31 (16 to 31 blink),
// background and border 0 to 15. The screens refuse any other value with
// "Illegal function call"; zorplan refuses a plan holding one by the same
// ranges, so that it accepts exactly what the report program runs.

namespace zor {

enum class ScreenColour { foreground, background, border };

inline constexpr int last_screen_colour(ScreenColour which) { return which == ScreenColour::foreground ? 31 : 15; }

inline constexpr bool screen_colour_fits(ScreenColour which, int value) {
  return value >= 0 && value <= last_screen_colour(which);
}

inline constexpr bool screen_colours_fit(int foreground, int background, int border) {
  return screen_colour_fits(ScreenColour::foreground, foreground) &&
         screen_colour_fits(ScreenColour::background, background) &&
         screen_colour_fits(ScreenColour::border, border);
}

}  // namespace zor
