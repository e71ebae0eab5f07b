#include "printing/layout.h"

#include "frame/log.h"
#include "platform/os/os.h"
#include "runtime/error.h"
#include "runtime/expr.h"
#include "runtime/text.h"
#include "runtime/vars.h"

#include <exception>
#include <filesystem>

namespace printing {
namespace {

constexpr std::size_t kLineWidth = 1000;

bool blank(std::string_view line) { return rt::trim(line).empty(); }

// Lines without a list are left out here, so a section holds lists only and its readers can use
// asList on each entry directly.
void append(const rt::ListPtr& to, std::string_view text) {
    if (rt::ListPtr element = evaluateElement(text)) to->push_back(rt::Value(element));
}

}  // namespace

// A lone LF gets a CR put before it, so the splitter meets one kind of line end: "a\nb" becomes
// "a\r\nb", while "a\r\nb" stays as it is.
std::vector<std::string> textLines(std::string_view text) {
    std::string crlf;
    crlf.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) crlf += '\r';
        crlf += text[i];
    }
    return rt::splitLines(crlf, kLineWidth);
}

std::string fileNoCase(const std::string& path) {
    const std::filesystem::path p(path);
    const std::string folder = p.parent_path().string();
    const auto found = os::findNoCase(folder, p.filename().string());
    return found ? os::joinPath(folder, *found) : path;
}

std::vector<std::string> readLayoutLines(const std::string& path) {
    const auto content = os::readWholeFile(path);
    return content.ok() ? textLines(content.value()) : std::vector<std::string>{};
}

rt::ListPtr evaluateConfiguration(const std::vector<std::string>& lines) {
    const rt::Value config = rt::evaluate(rt::trim(lines.empty() ? std::string() : lines.front()));
    if (!config.isList()) throw rt::RuntimeError("layout configuration is not a list");
    return config.asList();
}

std::vector<std::string> elementLines(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (std::size_t i = 1; i < lines.size(); ++i)
        if (!blank(lines[i])) out.push_back(lines[i]);
    return out;
}

rt::ListPtr evaluateElement(std::string_view line) {
    const std::string text = rt::trim(line);
    try {
        rt::Value v = rt::evaluate(text);
        return v.isList() ? v.asList() : nullptr;
    } catch (const std::exception& e) {
        // Layouts hold comments and other lines that are not lists; only an element's reason is kept.
        if (text.starts_with('{')) frame::noteFailure(frame::kCycleLog, "layout line " + text, e.what());
        return nullptr;
    }
}

const rt::Value& position(const rt::List& list, std::size_t n) {
    // The result is a reference, so the empty value has to outlive the call. Any other result
    // points into the list and is valid only while that list is unchanged.
    static const rt::Value none;
    return n >= 1 && n <= list.size() ? list[n - 1] : none;
}

double numberOr(const rt::Value& v, double fallback) { return v.isNumber() ? v.asNumber() : fallback; }

// No conversion takes place: the number 1 or a text counts as false.
bool isTrue(const rt::Value& v) { return v.isLogical() && v.asLogical(); }

printer::JobOptions jobOptions(const rt::List& configuration) {
    printer::JobOptions options;
    options.documentName = "Morvanta";
    options.userChoice = isTrue(position(configuration, config::kUserChoice));
    options.preview = isTrue(position(configuration, config::kPreview));
    const rt::Value& printer = position(configuration, config::kPrinter);
    if (printer.isNumber() || printer.isText()) options.printer = printer;
    return options;
}

PageSetUp setUpPage(printer::Job& job, const rt::List& configuration) {
    const auto conf = [&](std::size_t n) -> const rt::Value& { return position(configuration, n); };
    rt::VarStore& vars = rt::vars();
    // The orientation is set before the page is measured, because the widths and lengths read next
    // depend on it.
    job.setPortrait();
    if (isTrue(conf(config::kLandscape))) job.setLandscape();
    PageSetUp page;
    page.widthMm = job.pageWidthMm();
    page.lengthMm = job.pageLengthMm();
    page.top = numberOr(conf(config::kTop), 0);
    page.left = numberOr(conf(config::kLeft), 0);
    page.lineStep = numberOr(conf(config::kLineStep), 0.3);
    page.linesPerPage = numberOr(conf(config::kLinesPerPage), 0);
    vars.assign("NANCHOP", page.widthMm);
    vars.assign("NLARGOP", page.lengthMm);
    vars.assign("NFIL", page.top);
    vars.assign("NCOL", page.left);
    vars.assign("NANCHO", numberOr(conf(config::kWidth), page.widthMm));
    vars.assign("NLARGO", numberOr(conf(config::kLength), page.lengthMm));
    vars.assign("NSALTOL", page.lineStep);
    vars.assign("NSALTOP", page.linesPerPage);
    // One dimension alone changes nothing. The centimetres are passed on times 100, so 21 by 29.7
    // becomes 2100 by 2970.
    if (conf(config::kPaperWidth).isNumber() && conf(config::kPaperLength).isNumber())
        job.setPaperSize(conf(config::kPaperWidth).asNumber() * 100, conf(config::kPaperLength).asNumber() * 100);
    return page;
}

Sections readSections(const std::vector<std::string>& lines) {
    Sections s;
    bool totals = false;
    for (const std::string& line : elementLines(lines)) {
        // The padding lets a marker match without its trailing blank in the file: a line of just
        // "**" still begins with "** " and opens the totals.
        std::string padded = line;
        if (padded.size() < kLineWidth) padded.resize(kLineWidth, ' ');
        const auto starts = [&](std::string_view marker) { return padded.starts_with(marker); };
        if (starts("** ")) {
            totals = true;
        } else if (starts("*** ") || starts("**** ")) {
            // The section markers are tested before the totals flag, or a closing marker would
            // itself be taken as a totals element.
            totals = false;
        } else if (totals) {
            append(s.totals, line);
        } else if (starts("*H{")) {
            append(s.groupLine, std::string_view(line).substr(2));
        } else if (starts("*A{")) {
            append(s.articleLine, std::string_view(line).substr(2));
        } else if (starts("**{")) {
            // Evaluated for its effects alone, as the resulting list is discarded.
            evaluateElement(std::string_view(line).substr(2));
        } else if (starts("*")) {
            // This test has to follow the "*H{", "*A{" and "**{" tests, since it matches those
            // lines too.
            append(s.detail, std::string_view(line).substr(1));
        } else {
            append(s.fixed, line);
        }
    }
    return s;
}

ElementKind kindOf(const rt::List& element) {
    // A text element has its row in this position, so a text cannot use a row of exactly -100 or
    // -200.
    const rt::Value& first = position(element, boxElement::kKind);
    if (first.isNumber() && first.asNumber() == -100) return ElementKind::Box;
    if (first.isNumber() && first.asNumber() == -200) return ElementKind::Image;
    return ElementKind::Text;
}

void requirePositions(const rt::List& element, std::size_t count) {
    if (element.size() < count)
        throw rt::RuntimeError("layout element has " + std::to_string(element.size()) + " positions, needs " +
                               std::to_string(count));
}

}  // namespace printing
