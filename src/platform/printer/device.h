#pragma once

// What a job draws on (private to the printer layer). A device gives, for the set-up in force,
// its resolution, the physical paper and the printable area inside it. The built-in virtual
// device serves every PDF job; the devices of real printers go beside it.

#include "platform/printer/printer.h"

#include <memory>

namespace printer::detail {

struct Metrics {
    double dpiX = 0, dpiY = 0;                    // device units per inch
    double paperWidthMm = 0, paperLengthMm = 0;   // the physical page, orientation applied
    double offsetX = 0, offsetY = 0;              // unprintable margins at the left and top, units
    int printableWidth = 0, printableHeight = 0;  // the printable area in units
    double printableWidthMm = 0, printableHeightMm = 0;
};

class Device {
public:
    virtual ~Device() = default;
    virtual Metrics metrics(const Setup& setup) const = 0;
};

// A4 (or the set-up's own paper), 300 dpi, no unprintable margins.
class VirtualDevice final : public Device {
public:
    Metrics metrics(const Setup& setup) const override;
};

// The device a job draws on: the virtual device for a PDF job, since this machine offers no
// printer that the job could name or ask for; none for a job on a printer itself.
std::unique_ptr<Device> chooseDevice(const JobOptions& options);

}  // namespace printer::detail
