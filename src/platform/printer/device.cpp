/*
 * Works out page measurements from the set-up alone, without asking a printer.
 */
#include "platform/printer/device.h"

#include <cmath>

namespace printer::detail {

Metrics VirtualDevice::metrics(const Setup& setup) const {
    constexpr double kDpi = 300;
    double width = 210, length = 297;
    // Both sides must be set, in tenths of a millimetre; otherwise A4 holds.
    if (setup.paperWidth > 0 && setup.paperLength > 0) {
        width = setup.paperWidth / 10.0;
        length = setup.paperLength / 10.0;
    }
    if (setup.orientation == 2) std::swap(width, length);
    Metrics m;
    m.dpiX = m.dpiY = kDpi;
    m.paperWidthMm = m.printableWidthMm = width;
    m.paperLengthMm = m.printableHeightMm = length;
    // A4 gives 210 / 25.4 * 300 = 2480 units across and 3508 down.
    m.printableWidth = static_cast<int>(std::lround(width / 25.4 * kDpi));
    m.printableHeight = static_cast<int>(std::lround(length / 25.4 * kDpi));
    return m;
}

}  // namespace printer::detail
