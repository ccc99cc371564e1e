// Zoom of the platform pages ("main" and the popups; never the local window).
#pragma once

#include <optional>
#include <string>

#include "shell/context.h"

namespace app {

inline constexpr double kZoomStep = 0.1;
inline constexpr double kZoomMin = 0.5;
inline constexpr double kZoomMax = 2.0;

// A step by a signed amount, or none for a reset to 1.0.
using ZoomMode = std::optional<double>;

// The factor after the mode: rounded to tenths (halves away from zero) so
// repeated steps do not accumulate float error, then clamped.
double next_zoom(double current, ZoomMode mode);

// The notice shown in "main": "Zoom : 110 %".
std::string zoom_notice(double factor);

// Saves the new factor, applies it to every platform page window and shows
// the notice in "main". Nothing changes when the settings cannot be saved.
void apply_zoom(shell::Context& context, ZoomMode mode);

}  // namespace app
