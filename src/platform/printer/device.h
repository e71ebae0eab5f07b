#pragma once

// What a job draws on (private to the printer layer). A device gives, for the set-up in force,
// its resolution, the physical paper and the printable area inside it: the built-in virtual
// device serves every PDF job, a printer of the system's printing service the jobs on a
// printer.

#include "platform/printer/printer.h"

#include <QPageSize>

#include <memory>

class QPrinter;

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

// A printer of the system (Qt's QPrinter) at 300 units per inch, as the virtual device, its
// printable area inside the printer's own margins. Taking the metrics applies the set-up's orientation and
// paper (the printer's default paper when the set-up has none) to the printer.
class SystemPrinterDevice final : public Device {
public:
    explicit SystemPrinterDevice(std::shared_ptr<QPrinter> printer);
    Metrics metrics(const Setup& setup) const override;

private:
    std::shared_ptr<QPrinter> printer_;
    QPageSize defaultPaper_;  // the printer's own, asked for once
};

// Whether a person can answer a dialog: a display, and a Qt platform that shows windows on it.
bool personCanAnswer();

// The printer of a job without an output file, picked as Job's constructor says (a dialog only
// where personCanAnswer()); nullptr when there is none or the user cancels the choice.
std::shared_ptr<QPrinter> pickPrinter(const JobOptions& options);

}  // namespace printer::detail
