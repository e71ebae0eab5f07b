#pragma once

// A canvas with known metrics for the drawing helpers: every character is exactly 1 cm wide
// (100 device units, 10 units to the millimetre), and every text and box is recorded instead
// of drawn.

#include "platform/printer/printer.h"

#include <string>
#include <vector>

namespace printingtest {

struct DrawnText {
    double row, col;
    std::string text;
    printer::TextStyle style;
};

struct DrawnBox {
    double left, top, right, bottom, ellipseWidth, ellipseHeight;
    printer::PenSettings pen;
    int fill;
};

class MeasuringCanvas : public printer::Canvas {
public:
    printer::Point cmToDevice(double row, double col) const override { return {row * 100, col * 100}; }
    printer::Point cmSizeToDevice(double rows, double cols) const override { return {rows * 100, cols * 100}; }
    double textWidth(std::string_view text, const printer::FontSettings&) const override {
        return 100.0 * static_cast<double>(text.size());
    }
    double unitsToMmX(double units) const override { return units / 10; }
    void drawText(double rowCm, double colCm, std::string_view text, const printer::FontSettings&,
                  const printer::TextStyle& style) override {
        texts.push_back({rowCm, colCm, std::string(text), style});
    }
    void drawRoundRect(double left, double top, double right, double bottom, double ellipseWidth, double ellipseHeight,
                       const printer::PenSettings& pen, int fill) override {
        boxes.push_back({left, top, right, bottom, ellipseWidth, ellipseHeight, pen, fill});
    }
    void drawImage(const std::string&, double, double, double, double) override {}

    std::vector<DrawnText> texts;
    std::vector<DrawnBox> boxes;
};

}  // namespace printingtest
