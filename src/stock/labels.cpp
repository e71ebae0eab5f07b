// FUNIMPBARRAS and PRINTORIEN. One LabelRun per call, under its own variable scope, so that
// the label variables the call creates go when it returns. The job on the printer records its
// pages and prints them only when it ends, so a call that stops early prints nothing.

#include "stock/labels.h"

#include "documents/lookups.h"
#include "frame/database.h"
#include "frame/log.h"
#include "frame/numbers.h"
#include "platform/ado/connection.h"
#include "platform/ado/recordset.h"
#include "platform/barcode/barcode.h"
#include "platform/os/os.h"
#include "platform/printer/printer.h"
#include "printing/drawing.h"
#include "printing/layout.h"
#include "runtime/error.h"
#include "runtime/expr.h"
#include "runtime/limits.h"
#include "runtime/numtext.h"
#include "runtime/registry.h"
#include "runtime/text.h"
#include "runtime/vars.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace stock {
namespace {

namespace config = printing::config;
namespace barcodeElement = printing::barcodeElement;
namespace boxElement = printing::boxElement;
namespace imageElement = printing::imageElement;
namespace textElement = printing::textElement;
using printing::isTrue;
using printing::numberOr;
using printing::position;
using rt::List;
using rt::ListPtr;
using rt::Value;
using rt::vars;

constexpr std::size_t kEntryValues = 10, kConfigurationPositions = printing::config::kPaperLength;

// The variables of an entry's values, in their order.
const char* const kEntryVariables[kEntryValues] = {"FCODART", "FDESART", "FCODBAR", "FTALLA",   "FTALLAO",
                                                   "FCANART", "FPREART", "FDTOART", "FNROTICK", "FNROCON"};

struct ArticleColumn {
    const char* column;
    const char* variable;
    bool number;  // its default is 0, else the empty text
};
// clang-format off
const ArticleColumn kArticleColumns[] = {
    {"DesArt", "CDESART", false},       {"Modelo", "CMODELO", false},  {"Diseno", "CDISENO", false},
    {"Temporada", "CTEMPORADA", false}, {"Material", "CMATERIAL", false}, {"Ubicacion", "CUBICACION", false},
    {"CodRef", "CCODREF", false},       {"Talla", "CTALLA", false},    {"CodEst", "CCODEST", false},
    {"CodLin", "CCODLIN", false},       {"CodGru", "CCODGRU", false},  {"CodMar", "CCODMAR", false},
    {"Iva", "CIVA", true},              {"ISC", "CISC", true},         {"PreArt1", "FPREART1", true},
    {"PreArt2", "FPREART2", true},      {"PreArt3", "FPREART3", true}, {"CosRep", "FCOSREP", true},
    {"FecUltC", "FFECULTC", false},     {"FecUltV", "FFECULTV", false},
};
// clang-format on

// A product of a price and a rate, freed of its binary error (as DOSDEC does before it cuts)
// so that it rounds as the decimal it stands for.
double settled(double product) { return rt::roundHalfAway(product, 6); }

// The VAT or consumption-tax percent of the article read last.
double taxRate() {
    const double consumption = numberOr(vars().read("CISC"), 0);
    if (consumption != 0) return consumption;
    const double vatClass = numberOr(vars().read("CIVA"), 0);
    const char* rate = vatClass == 4 ? "ZIVAA" : vatClass == 3 ? "ZIVAR" : vatClass == 2 ? "ZIVAG" : "ZIVAE";
    return numberOr(vars().variable(rate), 0);
}

double priceWithTax(double price, double rate) {
    const int decimals = rt::clampedInt(numberOr(vars().variable("ZDECPREVEN"), 2), 0, 6);
    if (decimals == 0) return price + rt::roundHalfAway(settled(price * rate / 100), 0);
    const double gross = settled(price * (1 + rate / 100));
    if (isTrue(vars().variable("ZREDPV"))) {
        // A price a cent or two below or above a whole number becomes that whole number.
        const double nearWhole = frame::DOSDEC(rt::roundHalfAway(gross, 0) - frame::DOSDEC(gross, 2), 2);
        const long cents = std::lround(nearWhole * 100);
        if (cents != 0 && cents >= -2 && cents <= 2) return rt::roundHalfAway(gross, 0);
        return frame::DOSDEC(gross, decimals);
    }
    return rt::roundHalfAway(gross, decimals);
}

void setBarcodeDigits(const Value& barcodeText) {
    int others = 0;
    const std::string digits = frame::SOLONUMEROS(barcodeText, others);
    vars().assign("CNUMEROS", Value(digits));
    vars().assign("NLETRAS", Value(others));
}

// The symbology of a barcode element's type digit ("CODBAR0" chooses by the barcode text).
std::optional<barcode::Symbology> symbologyOf(char digit) {
    using barcode::Symbology;
    switch (digit) {
    case '0': {
        const std::size_t digits = rt::textOrEmpty(vars().read("CNUMEROS")).size();
        if (numberOr(vars().read("NLETRAS"), 0) != 0) return Symbology::Code39;
        return digits == 13 ? Symbology::Ean13 : Symbology::Code128;
    }
    case '1': return Symbology::Code128A;
    case '2': return Symbology::Code128B;
    case '3': return Symbology::Code128C;
    case '4': return Symbology::Code39;
    case '5': return Symbology::Ean13;
    case '6': return Symbology::UpcA;
    case '7': return Symbology::Ean8;
    case '8': return Symbology::Codabar;
    default: return std::nullopt;
    }
}

// A query on the company connection through the logging recordset routine; nullptr when it
// cannot be opened.
std::shared_ptr<ado::Recordset> openQuery(std::string_view sql, const std::vector<Value>& params) {
    const auto conn = vars().object<ado::Connection>("OCONEXIONM");
    if (!conn) return nullptr;
    auto rows = frame::ABRETABLAADO(conn, sql, params);
    return rows && rows->isOpen() ? rows : nullptr;
}

// Where labels stand on the page.
struct Grid {
    double top = 0, left = 0;               // NFIL, NCOL: offsets of the first label, cm
    double rows = 1, columns = 1;           // NCANFIL, NCANCOL
    double rowPitch = 0, colPitch = 0;      // NLARCFIL, NANCCCOL: cm
    double rowPitchPx = 0, colPitchPx = 0;  // NLARCFILI, NANCCCOLI: device units, for images
};

class LabelRun {
public:
    explicit LabelRun(const Value& labels) : labels_(labels) {}

    Value go() {
        if (!documents::TemplateClone()) return Value(false);
        readEntries();
        readLayout();
        beginJob();
        if (!job_->hasDevice()) {
            job_->end();
            return Value();
        }
        // A call that stops early leaves its job unprinted.
        try {
            setUpPage();
            if (!repairSizes() || !drawLabels()) {
                putSetUpBack();
                return Value(false);
            }
        } catch (...) {
            putSetUpBack();
            throw;
        }
        job_->end();
        putSetUpBack();
        return Value();
    }

private:
    const Value& conf(std::size_t n) const { return position(*config_, n); }

    void readEntries() {
        if (!labels_.isList()) throw rt::RuntimeError("FUNIMPBARRAS needs a list of label entries");
        for (const Value& entry : *labels_.asList()) {
            if (!entry.isList() || entry.asList()->size() < kEntryValues)
                throw rt::RuntimeError("a label entry is a list of at least 10 values");
            entries_.push_back(entry.asList());
        }
    }

    void readLayout() {
        const std::string company = rt::trim(rt::textOrEmpty(vars().variable("ZCODEMP")));
        std::string folder = "Formatos\\" + company + "\\";
        if (!os::findNoCase(os::programPath(folder), "Barras.txt")) folder = "Formatos\\";
        base_ = folder + "Barras";
        vars().assign("CDIRFOR", Value(folder));
        vars().assign("FNOMDOC", Value(base_));
        layoutLines_ = printing::readLayoutLines(os::programPath(base_ + ".txt"));
        if (layoutLines_.empty()) throw rt::RuntimeError("no label layout " + base_ + ".txt");
        config_ = printing::evaluateConfiguration(layoutLines_);
        vars().assign("APRNCONFIG", Value(config_));
        if (config_->size() < kConfigurationPositions)
            throw rt::RuntimeError("label layout configuration has fewer than 13 positions");
        if (conf(config::kLabelColumns).isNumber() && !(conf(config::kLabelColumns).asNumber() >= 1))
            throw rt::RuntimeError("label layout has fewer than one label per row (position 18)");
    }

    void beginJob() {
        printer::JobOptions options = printing::jobOptions(*config_);
        options.closePreviewAfterPrinting = isTrue(vars().readOr("ZPRINTTICK", Value(false)));
        job_ = std::make_shared<printer::Job>(options);
        vars().assign("OPRN", Value(rt::ObjectPtr(job_)));
    }

    void setUpPage() {
        // The page the orientation gives is what the end puts back as the paper, as the
        // portrait page holds it: a landscape label sheet must not leave a page turned sideways
        // to the jobs after it.
        const printing::PageSetUp page = printing::setUpPage(*job_, *config_);
        const bool landscape = job_->orientation() == 2;
        portraitWidth_ = landscape ? page.lengthMm : page.widthMm;
        portraitLength_ = landscape ? page.widthMm : page.lengthMm;
        measured_ = true;
        grid_.top = page.top;
        grid_.left = page.left;

        // The image pitches are lengths: images move by the same distance as the texts.
        grid_.rows = numberOr(conf(config::kLabelRows), 1);
        grid_.columns = numberOr(conf(config::kLabelColumns), 1);
        grid_.colPitch = numberOr(conf(config::kColumnPitch), 0);
        grid_.rowPitch = numberOr(conf(config::kRowPitch), 0);
        const printer::Point pitch = job_->cmSizeToDevice(numberOr(conf(config::kImageRowPitch), grid_.rowPitch),
                                                          numberOr(conf(config::kImageColumnPitch), grid_.colPitch));
        grid_.rowPitchPx = std::max(pitch.row, 0.0);
        grid_.colPitchPx = std::max(pitch.col, 0.0);
        vars().assign("NCANFIL", grid_.rows);
        vars().assign("NCANCOL", grid_.columns);
        vars().assign("NANCCCOL", grid_.colPitch);
        vars().assign("NLARCFIL", grid_.rowPitch);
        vars().assign("NANCCCOLI", grid_.colPitchPx);
        vars().assign("NLARCFILI", grid_.rowPitchPx);
    }

    // Size names of the partial receptions that lack one; the repair's recordset stays the
    // template ORCS, opened or not.
    bool repairSizes() {
        const auto conn = vars().object<ado::Connection>("OCONEXIONM");
        auto rows =
            conn ? frame::ABRETABLAADO(conn, "Select * From RecepcionparcialOP Where TallaM = '' And TallaR != 0")
                 : std::make_shared<ado::Recordset>();
        vars().assign("ORCS", Value(rt::ObjectPtr(rows)));
        if (!rows->isOpen()) return false;
        const Value& sizes = vars().variable("ZATALLAS");
        for (; !rows->eof(); rows->moveNext()) {
            const Value size = rows->value("TallaR");
            const double n = numberOr(size, 0);
            // A size number outside the list names no size: the row is left as it is.
            if (!sizes.isList() || n < 1 || n > static_cast<double>(sizes.asList()->size()) || n != std::trunc(n))
                continue;
            const Value& name = position(*sizes.asList(), static_cast<std::size_t>(n));
            if (!name.isText()) continue;
            rows->setValue("TallaM", Value("T" + name.asText()));
            rows->updateOrCancel();
        }
        return true;
    }

    // The labels, row by row and page by page; false when a label's query failed.
    bool drawLabels() {
        for (const std::string& line : printing::readLayoutLines(os::programPath(base_ + "QR.txt")))
            if (!rt::trim(line).empty()) qrLines_.push_back(line);
        elementLines_ = printing::elementLines(layoutLines_);
        vars().assign("NCANBARF", Value(0));
        vars().assign("NCANCON", Value(0));
        job_->startPage();
        std::size_t next = 0;
        double row = 0;
        while (next < entries_.size()) {
            vars().assign("NCANBARF", Value(++row));
            vars().assign("NCANBARC", Value(0));
            for (double col = 1; col <= grid_.columns && next < entries_.size(); ++col)
                if (!drawLabel(*entries_[next++], row, col)) return false;
            if (next < entries_.size() && row == grid_.rows) {
                row = 0;
                vars().assign("NCANBARF", Value(0));
                job_->endPage();
                job_->startPage();
            }
        }
        return true;
    }

    // One label in row `row` of the page and column `col`.
    bool drawLabel(const List& entry, double row, double col) {
        for (std::size_t i = 0; i < kEntryValues; ++i) vars().assign(kEntryVariables[i], position(entry, i + 1));
        vars().assign("FCODCLI", Value(std::string()));
        const auto ticket = openQuery(
            "Select CodCli From TareasyTickets Where StatusTA = 1 And NroFaVe <> '' And "
            "NroTick = ?",
            {vars().read("FNROTICK")});
        if (!ticket) return false;
        if (!ticket->eof()) vars().assign("CCODCLI", ticket->value("CodCli"));
        ticket->close();
        vars().assign("NCANBARC", Value(col));
        vars().assign("NCANCON", Value(++labelCount_));
        if (!readArticle()) return false;
        const double rate = taxRate();
        for (const char* k : {"1", "2", "3"})
            vars().assign(std::string("FPREARTI") + k,
                          priceWithTax(numberOr(vars().read(std::string("FPREART") + k), 0), rate));
        setBarcodeDigits(vars().read("FCODBAR"));
        writeQrText();

        auto elements = std::make_shared<List>();
        for (const std::string& line : elementLines_)
            if (ListPtr element = printing::evaluateElement(line)) elements->push_back(Value(element));
        vars().assign("APRN", Value(elements));
        const List drawn = *elements;  // the layout's expressions may change APRN meanwhile
        for (std::size_t i = 0; i < drawn.size(); ++i) {
            try {
                drawElement(*drawn[i].asList(), row, col);
            } catch (const std::exception& e) {
                throw rt::RuntimeError("label layout element " + std::to_string(i + 1) + ": " + e.what());
            }
        }
        return true;
    }

    // The article's columns, or their defaults when it gives none; false when the lookup fails.
    static bool readArticle() {
        List names;
        for (const ArticleColumn& c : kArticleColumns) names.push_back(Value(std::string(c.column)));
        const Value values = documents::FUNSELARTM(vars().read("FCODART"), Value::list(std::move(names)));
        if (!values.isList()) return false;
        const List& found = *values.asList();
        std::size_t n = 0;
        for (const ArticleColumn& c : kArticleColumns) {
            ++n;
            if (!found.empty())
                vars().assign(c.variable, position(found, n));
            else
                vars().assign(c.variable, c.number ? Value(0) : Value(std::string()));
        }
        return true;
    }

    // "BarrasN.txt" from the QR text file: each line's value, or the line itself when it does
    // not evaluate to a text, trimmed, each ended by CR LF.
    void writeQrText() const {
        std::string content;
        for (const std::string& line : qrLines_) {
            std::string text = rt::trim(line);
            try {
                const Value v = rt::evaluate(text);
                if (v.isText()) text = v.asText();
            } catch (const std::exception&) {}
            text = rt::trim(text);
            rt::requireTextSize(content.size() + text.size() + 2);
            content += text + "\r\n";
        }
        if (!os::writeWholeFile("BarrasN.txt", content).ok()) throw rt::RuntimeError("cannot write BarrasN.txt");
    }

    double rowAt(double row, const Value& v) const { return grid_.top + grid_.rowPitch * (row - 1) + v.asNumber(); }
    double colAt(double col, const Value& v) const { return grid_.left + grid_.colPitch * (col - 1) + v.asNumber(); }

    void drawElement(const List& e, double row, double col) {
        const Value& first = position(e, boxElement::kKind);
        const double kind = first.isNumber() ? first.asNumber() : 0;
        const Value& third = position(e, textElement::kText);
        if (kind == -100) {
            drawBox(e, row, col);
        } else if (kind == -200 || kind == -300) {
            drawImage(e, row, col);
        } else if (kind == -400 || kind == -500 || kind == -600) {
            drawImageObject(e, row, col);
        } else if (third.isText() && rt::upper(third.asText()).starts_with("CODBAR")) {
            drawBarcode(e, row, col);
        } else {
            drawText(e, row, col);
        }
    }

    void drawBox(const List& e, double row, double col) {
        printing::requirePositions(e, printing::kBoxPositions);
        const printer::PenSettings pen = printing::boxPen(e);
        printing::RCAJA(*job_, rowAt(row, position(e, boxElement::kTop)), colAt(col, position(e, boxElement::kLeft)),
                        rowAt(row, position(e, boxElement::kBottom)), colAt(col, position(e, boxElement::kRight)),
                        numberOr(position(e, boxElement::kCornerWidth), 0),
                        numberOr(position(e, boxElement::kCornerHeight), 0), &pen, printing::boxFill(e));
    }

    void drawText(const List& e, double row, double col) {
        printing::requirePositions(e, printing::kTextPositions);
        const printer::FontSettings font = printing::fontOf(position(e, textElement::kFont), false);
        printing::PRINTCM(*job_, rowAt(row, position(e, textElement::kRow)), colAt(col, position(e, textElement::kCol)),
                          position(e, textElement::kText), font, printing::textArgs(e), printing::TextKind::Layout);
    }

    // Images stand in device units, moved by the pixel pitches and without the offsets.
    void placeImage(const List& e, double row, double col, const Value& file) {
        job_->drawImage(printing::fileNoCase(os::localPath(rt::trim(file.asText()))),
                        grid_.rowPitchPx * (row - 1) + position(e, imageElement::kRow).asNumber(),
                        grid_.colPitchPx * (col - 1) + position(e, imageElement::kCol).asNumber(),
                        position(e, imageElement::kWidth).asNumber(), position(e, imageElement::kLength).asNumber());
    }

    // The file is the value of the file position; when that drawing fails it is made once more with the
    // text itself, and when that fails too nothing is drawn.
    void drawImage(const List& e, double row, double col) {
        const Value& file = position(e, imageElement::kFile);
        try {
            placeImage(e, row, col, rt::evaluate(file.asText()));
            return;
        } catch (const std::exception&) {}
        try {
            placeImage(e, row, col, file);
        } catch (const std::exception& x) {
            frame::noteFailure(frame::kCycleLog, "label image " + rt::describe(file), x.what());
        }
    }

    // The image object of the file that the file position names (its text when it does not evaluate); an
    // image object that cannot be drawn draws nothing.
    void drawImageObject(const List& e, double row, double col) {
        Value file = position(e, imageElement::kFile);
        try {
            file = rt::evaluate(file.asText());
        } catch (const std::exception&) {}
        try {
            placeImage(e, row, col, file);
        } catch (const std::exception& x) {
            frame::noteFailure(frame::kCycleLog, "label image " + rt::describe(file), x.what());
        }
    }

    void drawBarcode(const List& e, double row, double col) {
        const std::string text = rt::upper(position(e, barcodeElement::kText).asText());
        if (text.size() > 7) {  // the element's own barcode text, for this and the later elements
            try {
                const Value value = rt::evaluate(text.substr(7));
                vars().assign("FCODBAR", value);
                setBarcodeDigits(value);
            } catch (const std::exception& x) {
                frame::noteFailure(frame::kCycleLog, "label barcode " + text, x.what());
            }
        }
        const bool vertical = isTrue(position(e, barcodeElement::kVertical));
        try {
            const std::optional<barcode::Symbology> symbology = symbologyOf(text.size() > 6 ? text[6] : '\0');
            if (!symbology) return;
            barcode::Placement at;
            at.rowCm = rowAt(row, position(e, barcodeElement::kRow));
            at.colCm = colAt(col, position(e, barcodeElement::kCol));
            at.moduleCm = numberOr(position(e, barcodeElement::kModule), at.moduleCm);
            at.heightCm = numberOr(position(e, barcodeElement::kHeight), at.heightCm);
            at.horizontal = !vertical;
            barcode::drawLinear(*job_, *symbology, vars().read("FCODBAR").asText(), at);
        } catch (const std::exception& x) {  // a barcode that cannot be drawn draws nothing
            frame::noteFailure(frame::kCycleLog, "label barcode " + text, x.what());
        }
    }

    // The end's set-up, also on the way out of a call that stops early: portrait, the page
    // measured by setUpPage as the paper, one copy.
    void putSetUpBack() const {
        if (!measured_) return;
        try {
            PRINTORIEN(Value(1), Value(portraitWidth_ * 100), Value(portraitLength_ * 100), Value(1));
        } catch (const std::exception&) {}
    }

    const Value& labels_;
    std::vector<ListPtr> entries_;
    std::string base_;  // FNOMDOC
    std::vector<std::string> layoutLines_, elementLines_, qrLines_;
    ListPtr config_;
    std::shared_ptr<printer::Job> job_;
    Grid grid_;
    double portraitWidth_ = 0, portraitLength_ = 0;
    bool measured_ = false;
    double labelCount_ = 0;
};

}  // namespace

Value FUNIMPBARRAS(const Value& labels) {
    rt::RunningRoutine running("FUNIMPBARRAS");
    rt::VarScope scope;  // the label variables the call creates live for the call
    LabelRun run(labels);
    return run.go();
}

Value PRINTORIEN(const Value& orientation, const Value& width, const Value& length, const Value& copies) {
    printer::JobOptions options;
    options.documentName = "Morvanta C.A.";
    options.printer = Value(printer::currentPrinterName());
    printer::Job job(options);
    const int before = job.orientation();
    if (orientation.isEmpty() || (orientation.isNumber() && orientation.asNumber() == 1))
        job.setPortrait();
    else
        job.setLandscape();
    const double pageWidth = job.pageWidthMm() * 10, pageLength = job.pageLengthMm() * 10;
    const double w = numberOr(width, 0), l = width.isEmpty() ? 0 : numberOr(length, 0);
    if (w != 0 && l != 0) job.setPaperSize(w / 10, l / 10);
    job.setCopies(rt::clampedInt(numberOr(copies, 1), -1e9, 1e9));
    job.end();
    return Value::list({Value(before), Value(pageWidth), Value(pageLength), Value(1)});
}

void registerLabelRoutines() {
    rt::Registry& r = rt::registry();
    r.add("FUNIMPBARRAS", [](rt::Args& a) { return FUNIMPBARRAS(a[0]); });
    r.add("PRINTORIEN", [](rt::Args& a) { return PRINTORIEN(a[0], a[1], a[2], a[3]); });
}

}  // namespace stock
