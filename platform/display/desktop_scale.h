// The desktop's scale: how many device pixels the desktop gives one pixel of a 96-dpi screen.
// Desktops say it in one of three ways, tried in this order: the X server's Xft.dpi resource
// (what the desktop's settings daemon and xrdb set), GDK_SCALE in the environment, and, as a
// last resort, the screen's own pixel density from its physical size.
#pragma once

namespace display {

constexpr double kMinScale = 1.0;
constexpr double kMaxScale = 4.0;

// resources: the server's resource database as text (RESOURCE_MANAGER; null: none);
// gdkScale: the GDK_SCALE variable (null: unset); widthPixels and widthMillimetres: the screen.
// A source that is missing, malformed or out of range gives way to the next one; the physical
// size counts in quarter steps, so an ordinary screen is 1. The answer lies in 1..4.
double DesktopScale(const char* resources, const char* gdkScale, int widthPixels,
                    int widthMillimetres);

}  // namespace display
