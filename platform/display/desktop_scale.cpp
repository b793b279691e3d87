#include "platform/display/desktop_scale.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace display {
namespace {

constexpr double kBaseDpi = 96.0;

// A whole number or decimal fraction, alone on its text apart from blanks; NaN otherwise.
double Number(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    if (text.empty() || text.size() > 32) return NAN;
    char buffer[33];
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    for (const char* p = buffer; *p; ++p) {
        if ((*p < '0' || *p > '9') && *p != '.') return NAN;
    }
    char* end = nullptr;
    double value = std::strtod(buffer, &end);
    return end && *end == '\0' ? value : NAN;
}

bool Usable(double scale) {
    return std::isfinite(scale) && scale >= kMinScale && scale <= kMaxScale;
}

// The value of "Xft.dpi:" in a resource database (one resource per line).
double XftDpi(const char* resources) {
    std::string_view rest(resources);
    double found = NAN;
    while (!rest.empty()) {
        size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        constexpr std::string_view kName = "Xft.dpi:";
        if (line.substr(0, kName.size()) == kName) found = Number(line.substr(kName.size()));
    }
    return found;
}

}  // namespace

double DesktopScale(const char* resources, const char* gdkScale, int widthPixels,
                    int widthMillimetres) {
    if (resources) {
        double scale = XftDpi(resources) / kBaseDpi;
        if (Usable(scale)) return scale;
    }
    if (gdkScale) {
        double scale = Number(gdkScale);
        if (Usable(scale)) return scale;
    }
    // A physical size under 5 cm is no real screen's (servers without one report 0 or a made-up
    // size).
    if (widthPixels > 0 && widthMillimetres >= 50) {
        double dpi = widthPixels * 25.4 / widthMillimetres;
        double scale = std::round(dpi / kBaseDpi * 4.0) / 4.0;
        if (std::isfinite(scale))
            return scale < kMinScale ? kMinScale : std::fmin(scale, kMaxScale);
    }
    return kMinScale;
}

}  // namespace display
