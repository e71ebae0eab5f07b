// The faces layouts name that this machine lacks, each drawn with the installed face closest
// to it in width, so that lines wrap where they did on the original platform.

#include "platform/printer/printer.h"

#include "runtime/text.h"

namespace printer {

namespace {

struct Substitute {
    std::string_view face, installed;
};

// Metric-compatible where such a face exists (Carlito, Caladea, URW Gothic, which matches ITC
// Avant Garde Gothic as Century Gothic does); otherwise the closest width: DejaVu Sans is drawn
// on Verdana's lines and its condensed cut is as wide as Tahoma, Segoe UI runs as wide as Arial.
// Arial, Times New Roman and Courier New reach Liberation through the font configuration.
// clang-format off
constexpr Substitute kSubstitutes[] = {
    {"Calibri",        "Carlito"},
    {"Calibri Light",  "Carlito"},
    {"Cambria",        "Caladea"},
    {"Tahoma",         "DejaVu Sans Condensed"},
    {"Verdana",        "DejaVu Sans"},
    {"Segoe UI",       "Liberation Sans"},
    {"Century Gothic", "URW Gothic"},
};
// clang-format on

}  // namespace

std::string drawnFace(std::string_view face) {
    const std::string name = rt::trim(face);
    for (const Substitute& s : kSubstitutes)
        if (rt::equalsNoCase(name, s.face)) return std::string(s.installed);
    return std::string(face);
}

}  // namespace printer
