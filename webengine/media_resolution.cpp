#include "webengine/media_resolution.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "webengine/text_util.h"

namespace webengine {

namespace {

constexpr double kCssPixelsPerInch = 96.0;
constexpr double kCentimetresPerInch = 2.54;

// The resolution feature a device-pixel-ratio feature stands for, or null for none.
const char* ResolutionFeatureFor(const std::string& feature) {
    std::string_view name = feature;
    if (name.substr(0, 8) == "-webkit-") name.remove_prefix(8);
    if (name == "device-pixel-ratio") return "resolution";
    if (name == "min-device-pixel-ratio") return "min-resolution";
    if (name == "max-device-pixel-ratio") return "max-resolution";
    return nullptr;
}

bool IsResolutionFeature(const std::string& feature) {
    return feature == "resolution" || feature == "min-resolution" || feature == "max-resolution";
}

// One "(feature: value)" expression, rewritten when it is a resolution in another unit than
// dpcm; empty when it is left as it is.
std::string ExpressionForLayout(std::string_view expression) {
    const size_t colon = expression.find(':');
    if (colon == std::string_view::npos) return {};
    const std::string feature = AsciiLower(TrimAscii(expression.substr(0, colon)));
    const std::string value = AsciiLower(TrimAscii(expression.substr(colon + 1)));
    const char* ratioFeature = ResolutionFeatureFor(feature);
    if (ratioFeature == nullptr && !IsResolutionFeature(feature)) return {};
    char* end = nullptr;
    const double number = std::strtod(value.c_str(), &end);
    if (end == value.c_str() || !std::isfinite(number) || number < 0 || number > 100000) return {};
    const std::string_view unit(end);
    // A device-pixel-ratio is a bare number; a resolution names its unit.
    double dpi = 0;
    if (ratioFeature != nullptr ? unit.empty() : unit == "dppx" || unit == "x") {
        dpi = number * kCssPixelsPerInch;
    } else if (ratioFeature == nullptr && unit == "dpi") {
        dpi = number;
    } else {
        return {};
    }
    // Layout truncates what it reads to whole dpi: half a dpi more lands it on the value meant.
    char text[64];
    std::snprintf(text, sizeof text, "%s: %.4fdpcm",
                  ratioFeature != nullptr ? ratioFeature : feature.c_str(),
                  (std::round(dpi) + 0.5) / kCentimetresPerInch);
    return text;
}

}  // namespace

std::string MediaQueryForLayout(std::string_view query) {
    std::string out;
    out.reserve(query.size());
    size_t pos = 0;
    while (pos < query.size()) {
        const size_t open = query.find('(', pos);
        if (open == std::string_view::npos) break;
        const size_t close = query.find(')', open);
        if (close == std::string_view::npos) break;
        out.append(query.substr(pos, open + 1 - pos));
        const std::string_view expression = query.substr(open + 1, close - open - 1);
        const std::string rewritten = ExpressionForLayout(expression);
        out.append(rewritten.empty() ? std::string(expression) : rewritten);
        out.push_back(')');
        pos = close + 1;
    }
    out.append(query.substr(pos));
    return out;
}

}  // namespace webengine
