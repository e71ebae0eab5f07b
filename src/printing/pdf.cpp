// IMPPDFFE: the printed representation of a sales document. One run reads the layout, draws
// the fixed elements on every page, the document's lines (or its groups or articles) in the
// detail area with page breaks, and the totals, and ends the print job, which writes the PDF.

#include "printing/pdf.h"

#include "documents/kinds.h"
#include "documents/lookups.h"
#include "documents/worktables.h"
#include "frame/log.h"
#include "frame/numbers.h"
#include "frame/settings.h"
#include "platform/ado/recordset.h"
#include "platform/gui/gui.h"
#include "platform/os/os.h"
#include "platform/printer/printer.h"
#include "printing/drawing.h"
#include "printing/layout.h"
#include "runtime/error.h"
#include "runtime/expr.h"
#include "runtime/numtext.h"
#include "runtime/registry.h"
#include "runtime/text.h"
#include "runtime/vars.h"
#include "runtime/worktable/areas.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace printing {
namespace {

using rt::List;
using rt::ListPtr;
using rt::Value;
using rt::vars;

// A required number of an element (its row or column): anything else fails the drawing.
double numberAt(const List& element, std::size_t n) { return position(element, n).asNumber(); }

std::string layoutName(double type) {
    if (type == documents::kInvoice) return "FactVentFE";
    if (type == documents::kCreditNote) return "NotCreVFE";
    if (type == documents::kDebitNote) return "NotDebVFE";
    throw rt::RuntimeError("no layout for document type " + rt::plainNumber(type));
}

// The text becomes part of a path, so anything but a bare name is refused. The argument what only
// names the value in the error message.
void refuseSeparators(const std::string& text, const char* what) {
    if (!os::isBareName(text)) throw rt::RuntimeError(std::string(what) + " not usable in a file name");
}

// A file of the layout folders, found under the program folder (the current one) whatever the
// letter case of its folders and name: an installation from Windows may hold "FORMATOS\emp01".
// Where ZRUTFORMATOS names a folder from the root, only the file name is matched so.
std::string layoutFile(const std::string& path) {
    const std::string local = os::localPath(path);
    return std::filesystem::path(local).is_absolute() ? fileNoCase(local) : os::programPath(path);
}

// Reads a field that has to be a number; the calculations below have no fallback for other values.
double field(const wt::Table& t, std::string_view name) { return t.read(name).asNumber(); }
std::string trimmedField(const wt::Table& t, std::string_view name) { return rt::trim(rt::textOrEmpty(t.read(name))); }

// The line's net unit price; only the rebate term is cut to two decimals.
double netUnitPrice(const wt::Table& t) {
    // The rebate is first divided by the tax factor, then taken off the price before both
    // percentage discounts. With PREVEN 100, REBVEN 12.5, IVAVEN 25, DTOVEN 10 and DTOTOTG 5 the
    // rebate is 10, and the result is 90 * 0.9 * 0.95 = 76.95.
    const double rebate = frame::DOSDEC(field(t, "REBVEN") / (1 + field(t, "IVAVEN") / 100), 2);
    return (field(t, "PREVEN") - rebate) * (1 - field(t, "DTOVEN") / 100) * (1 - field(t, "DTOTOTG") / 100);
}

// One group of the document's lines, summed. Layout expressions see it as the list that value
// builds, so the order there (code, description, quantity, unit price, total) is part of the
// layout format.
struct GroupEntry {
    std::string code, description;
    double quantity = 0, unitPrice = 0, total = 0;
    Value value() const { return Value::list({Value(code), Value(description), quantity, unitPrice, total}); }
};

// One article of the document's lines, summed. It begins with the five positions of a group entry,
// followed by the sizes and the unit. The sizes are held by a shared pointer, so copies of an
// entry refer to the same size list.
struct ArticleEntry {
    std::string code, description;
    double quantity = 0, unitPrice = 0, total = 0;
    ListPtr sizes;
    Value unit;
    Value value() const {
        return Value::list({Value(code), Value(description), quantity, unitPrice, total, Value(sizes), unit});
    }
};

template <class Entry>
Value listOf(const std::vector<Entry>& entries) {
    List out;
    for (const Entry& e : entries) out.push_back(e.value());
    return Value::list(std::move(out));
}

// The special texts of a detail record, in the order their names are tested.
enum Special { kSerials, kDescription, kTicketSizes, kSizes, kObservations, kSpecials };
// Names are matched as prefixes, so TALLASCSE has to stand before TALLAS; the other way round, a
// TALLASCSE element would be taken for TALLAS. The order must also agree with the enum Special,
// whose values index this table.
const char* const kSpecialNames[kSpecials] = {"CTSERIAL", "DESSER", "TALLASCSE", "TALLAS", "OBSART"};

// The elements of one special name. The pointers refer to lists owned by the detail section and
// stay valid only as long as it holds them.
struct SpecialElement {
    const List* main = nullptr;
    const List* copy = nullptr;  // the last of the further elements of that name
};

// The state of one print run, used for a single call of go. Positions are kept twice, as members
// for the drawing code and as variables for the layout's expressions, and setPage and setNlin keep
// the two in step.
class Run {
public:
    explicit Run(std::string_view format) : format_(format) {}

    bool go() {
        refuseSeparators(format_, "format number");
        // Besides naming the output, this call refuses a company code that is not a bare name, so
        // it has to run before the company goes into the layout path below.
        const std::string output = pdfPath(rt::textOrEmpty(vars().read("CNROFAVE")));
        const std::string company = rt::trim(rt::textOrEmpty(vars().variable("ZCODEMP")));

        // The layout variables of this run.
        for (const char* list : {"ADETAVENTG", "ADETAVENTR", "ADETAVENTA", "ASERIALESBD"})
            vars().assign(list, Value::list());
        setPage(1);
        // The number helps choose the group or article mode in firstPass, while the format's text
        // as given completes the layout's file name.
        const double format = rt::numberAtStart(format_);
        vars().assign("NFORMATO", format);
        const std::string formats = rt::textOrEmpty(vars().variable("ZRUTFORMATOS"));
        // With ZRUTFORMATOS blank, company "emp01", an invoice and format "1", this gives
        // "Formatos\emp01\FactVentFE1". The configuration and elements come from that name with
        // ".txt", the logo from the same name with ".Jpg".
        const std::string layout = (rt::trim(formats).empty() ? std::string("Formatos") : formats) + "\\" + company +
                                   "\\" + layoutName(numberOr(vars().read("CTIPFAVE"), 0)) + format_;
        vars().assign("FNOMDOC", Value(layout));
        // These variables get a start value because a run does not set them all: NITEM is counted
        // only when details are drawn and NENTRADA only for group or article entries, yet a layout
        // expression may name either.
        for (const char* name : {"NREG", "NCANTID", "NSUBTOT", "NITEM", "NENTRADA"}) vars().assign(name, Value(0));
        for (const char* name : {"CCODART", "CDESART", "CCODGRU", "CDESGRU", "FSERIAL1", "FSERIAL2", "FSERIAL3",
                                 "CTALLAS", "CTALLASCSE", "CDESSER"})
            vars().assign(name, Value(std::string()));
        setNlin(0);
        format_number_ = format;

        // The numbering resolution of the series.
        if (!loadNumbering()) return false;

        // The layout's configuration.
        frame::cycleLog("pdf_Formato " + layout);
        frame::cycleLog(output);
        // A missing layout file reads as no lines, which the next call turns into a RuntimeError.
        // That happens before the print job is created.
        lines_ = readLayoutLines(layoutFile(layout + ".txt"));
        config_ = evaluateConfiguration(lines_);
        vars().assign("APRNCONFIG", Value(config_));
        // Checked here because draw reads the logo's width and length, positions 14 and 15,
        // without a fallback.
        if (config_->size() < config::kLogoLength)
            throw rt::RuntimeError("layout configuration has fewer than 15 positions");
        if (!conf(config::kLogoWidth).isNumber() || !conf(config::kLogoLength).isNumber())
            throw rt::RuntimeError("logo size is not a number");
        logo_ = layoutFile(layout + ".Jpg");
        frame::cycleLog("Inicio Prn_pdf");

        // The print job.
        printer::JobOptions options = jobOptions(*config_);
        options.outputFile = output;
        options.pageFolder = printer::pageFolder(rt::textOrEmpty(vars().variable("ZPRINTTMP")));
        // Ownership is shared: the variable OPRN holds the job as well, so that layout expressions
        // can reach it while the run draws.
        job_ = std::make_shared<printer::Job>(options);
        vars().declare("OPRN", Value(rt::ObjectPtr(job_)));
        // Without a device nothing is drawn and firstPass does not run, but the job is still ended
        // and the run still returns true.
        if (job_->hasDevice()) draw();

        frame::cycleLog("Por Finalizar Prn_pdf");
        job_->end();
        frame::cycleLog("Fin Prn_pdf");
        gui::processPendingOnce();
        return true;
    }

private:
    // Usable only after go has evaluated the configuration, as config_ is null until then.
    const Value& conf(std::size_t n) const { return position(*config_, n); }

    // Sets the page number for the members and for expressions together, as the number NPAG and
    // the text CPAG.
    void setPage(int page) {
        page_ = page;
        vars().assign("NPAG", Value(page));
        vars().assign("CPAG", Value(rt::str(page, 10, 0)));
    }

    // Moves the detail position, in centimetres below the top offset. Assigning nlin_ directly
    // would leave NLIN behind, and expressions would then compute with the old position.
    void setNlin(double nlin) {
        nlin_ = nlin;
        vars().assign("NLIN", Value(nlin));
    }

    // Fills the numbering variables for the document's series and type. The defaults come first,
    // so a series without a row still prints, with blanks and the default dates. Only a failed
    // connection or query returns false, and go then stops before any print job exists.
    bool loadNumbering() {
        vars().assign("ZNRDIAN", Value(std::string(10, ' ')));
        vars().assign("ZFECRDIAN", Value(rt::Date::fromYmd(2008, 1, 1)));
        vars().assign("ZFECEDIAN", Value(rt::Date::fromYmd(2008, 1, 1)));
        vars().assign("ZRDIANH", Value(std::string(10, ' ')));
        vars().assign("ZRDIAND", Value(std::string(10, ' ')));
        documents::TemplateClone clone;
        if (!clone || !clone.open("Select NRDian, FecRDian, FecEDian, RDianH, RDianD From MNumeros "
                                  "Where Serie = ? And TipFaVe = ? Limit 1",
                                  {vars().read("CSERIEFV"), vars().read("CTIPFAVE")}))
            return false;
        ado::Recordset& row = clone.rows();
        if (row.eof()) return true;
        vars().assign("ZNRDIAN", row.value("NRDian"));
        vars().assign("ZFECRDIAN", row.value("FecRDian"));
        vars().assign("ZFECEDIAN", row.value("FecEDian"));
        vars().assign("ZRDIANH", row.value("RDianH"));
        vars().assign("ZRDIAND", row.value("RDianD"));
        return true;
    }

    // Runs the drawing from page set-up to the last page's end. The steps depend on each other:
    // the first pass supplies the sums and the mode, the elements are evaluated with those sums,
    // and the totals need the position at which the details ended.
    void draw() {
        // The page, copies, logo.
        const PageSetUp page = setUpPage(*job_, *config_);
        nfil_ = page.top;
        ncol_ = page.left;
        nsaltol_ = page.lineStep;
        nsaltop_ = page.linesPerPage;
        // A count of 0 or a value that is not a number leaves the job's own number of copies. The
        // limits keep the conversion within int.
        if (conf(config::kCopies).isNumber() && conf(config::kCopies).asNumber() != 0)
            job_->setCopies(rt::clampedInt(conf(config::kCopies).asNumber(), -1e9, 1e9));
        logoAt_ = job_->cmToDevice(numberOr(conf(config::kLogoRow), 0), numberOr(conf(config::kLogoCol), 0));
        // The length goes in as the row and the width as the column, which is why NANCHOI is taken
        // from col and NLARGOI from row.
        logoSize_ = job_->cmToDevice(conf(config::kLogoLength).asNumber(), conf(config::kLogoWidth).asNumber());
        vars().assign("NFILI", logoAt_.row);
        vars().assign("NCOLI", logoAt_.col);
        vars().assign("NANCHOI", logoSize_.col);
        vars().assign("NLARGOI", logoSize_.row);

        job_->startPage();
        setNlin(0);
        firstPass();

        // The elements, evaluated now that the first pass has set its variables.
        sections_ = readSections(lines_);
        vars().assign("APRN", Value(sections_.fixed));
        vars().assign("APRNB", Value(sections_.detail));
        vars().assign("APRNH", Value(sections_.groupLine));
        vars().assign("APRNA", Value(sections_.articleLine));
        vars().assign("APRNT", Value(sections_.totals));

        drawLogoAndFixed();
        // Read once per run, because FUNBUSSER uses up entries; reading the list again for each
        // line would hand out the same serials twice.
        serials_ = serialList();
        vars().assign("ASERIALESBD", Value(serials_));
        // In these modes the "*H" or "*A" elements are drawn once per entry. The "*" elements, and
        // with them the serial, size and observation texts, belong to the other branch.
        if (groupMode_ || articleMode_)
            drawEntries();
        else
            drawDetails();

        drawTotals();
        job_->endPage();
        setNlin(0);
    }

    // Decides the mode and goes through the sales lines once, before anything is drawn, to set the
    // sums and entry lists that layout expressions may use on the very first page.
    void firstPass() {
        const double type = numberOr(vars().read("CTIPFAVE"), 0);
        const bool group = isTrue(vars().variable("ZFACTAGRUHOTEL")), articles = isTrue(vars().variable("ZAGRARTFAC"));
        // At most one mode is on, and group mode wins. With both switches true, type 1 gives
        // groups in format 1 and articles in format 2, while type 13 in format 1 gives articles,
        // as group mode does not take that type.
        groupMode_ = group && format_number_ == 1 && (type == 1 || type == 3 || type == 4);
        articleMode_ = !groupMode_ &&
                       ((articles && format_number_ == 1) || (group && articles && format_number_ == 2)) &&
                       (type == 1 || type == 3 || type == 4 || type == 13);

        std::vector<GroupEntry> groups;
        std::vector<ArticleEntry> entries;
        double count = 0, quantity = 0, subtotal = 0;
        wt::Table& lines = wt::areas().select("DetaVent");
        for (lines.goTop(); !lines.eof(); lines.skip()) {
            // Records without an article code are not counted, summed or grouped.
            if (lines.read("CODART").isBlank()) {
                documents::BORRAREGDBF();  // the loader's blank record
                continue;
            }
            const double q = field(lines, "CANVEN");
            ++count;
            quantity += q;
            // The subtotal takes the price before rebate and discounts, unlike the entry totals,
            // which use netUnitPrice. Two units at 10 and three at 4 give NREG 2, NCANTID 5 and
            // NSUBTOT 32.
            subtotal += q * field(lines, "PREVEN");
            // Each line overwrites these three, so the pass ends with the codes and description of
            // the last line that had an article.
            vars().assign("CCODART", Value(trimmedField(lines, "CODART")));
            vars().assign("CDESART", Value(trimmedField(lines, "DESART")));
            vars().assign("CCODGRU", Value(trimmedField(lines, "CODGRU")));
            if (groupMode_) addToGroup(groups, lines);
            if (articleMode_) addToArticle(entries, lines);
        }
        vars().assign("NREG", count);
        vars().assign("NCANTID", quantity);
        vars().assign("NSUBTOT", subtotal);
        vars().assign("ADETAVENTG", listOf(groups));
        const Value articleEntries = listOf(entries);
        vars().assign("ADETAVENTA", articleEntries);
        // ADETAVENTG keeps one entry per group code, while the entries drawn in group mode are the
        // merged ones. With neither mode on, this list is empty.
        entries_ = groupMode_ ? merge(groups).asList() : articleEntries.asList();
    }

    // Adds one line to the entry of its trimmed group code, creating it at first sight. The unit
    // price stays that of the first line while the total follows each line's own price: two units
    // at 10 and one at 7 give quantity 3, unit price 10 and total 27.
    static void addToGroup(std::vector<GroupEntry>& groups, const wt::Table& line) {
        const std::string code = trimmedField(line, "CODGRU");
        const double q = field(line, "CANVEN"), u = netUnitPrice(line);
        auto it = std::find_if(groups.begin(), groups.end(), [&](const GroupEntry& g) { return g.code == code; });
        if (it == groups.end()) {
            GroupEntry g;
            g.code = code;
            g.description = rt::trim(rt::textOrEmpty(documents::FUNSELGRU(line.read("CODGRU"), "DesGru")));
            g.unitPrice = u;
            // Inserting may move the vector's elements, so the iterator is taken from the
            // insertion and used for the sums below.
            it = groups.insert(groups.end(), g);
        }
        it->quantity += q;
        it->total += q * u;
    }

    // Adds one line to the entry of its trimmed article code. Description, unit price and unit
    // come from the article's first line; quantity, total and sizes build up over all its lines.
    static void addToArticle(std::vector<ArticleEntry>& entries, const wt::Table& line) {
        const std::string code = trimmedField(line, "CODART");
        const double q = field(line, "CANVEN"), u = netUnitPrice(line);
        auto it = std::find_if(entries.begin(), entries.end(), [&](const ArticleEntry& a) { return a.code == code; });
        if (it == entries.end()) {
            ArticleEntry a;
            a.code = code;
            a.description = trimmedField(line, "DESART");
            a.unitPrice = u;
            a.unit = line.read("UNIDAD");
            std::string sizeList(1, '{');  // built in steps: GCC 12 warns wrongly on "{" + text
            sizeList += rt::textOrEmpty(vars().variable("ZTALLASVEN"));
            sizeList += '}';
            // The first line's sizes are whatever ZTALLASVEN evaluates to while that line is
            // current; only further lines add their size columns. If the list is {1, 2} and the
            // next line has 3 in the second column, it becomes {1, 5}.
            const Value sizes = rt::evaluate(sizeList);
            // The list is copied because later lines add to it in place, which must not reach the
            // list that the evaluation returned.
            a.sizes = std::make_shared<List>(*sizes.asList());
            it = entries.insert(entries.end(), a);
        } else {
            List& sizes = *it->sizes;
            for (int n = 0; n < frame::kSizeColumns; ++n) {
                const double s = field(line, frame::sizeColumn(n));
                // Zero is skipped before the bounds test, so a short ZTALLASVEN list is an error
                // only when a line really has a quantity beyond its end.
                if (s == 0) continue;
                if (static_cast<std::size_t>(n) >= sizes.size())
                    throw rt::RuntimeError("ZTALLASVEN names fewer sizes than the lines have");
                sizes[static_cast<std::size_t>(n)] = Value(sizes[static_cast<std::size_t>(n)].asNumber() + s);
            }
        }
        it->quantity += q;
        it->total += q * u;
    }

    // Groups of one description become one entry, and so do groups without a description and
    // of one code; the first keeps its code, description and unit price.
    static Value merge(const std::vector<GroupEntry>& groups) {
        std::vector<GroupEntry> merged;
        for (const GroupEntry& g : groups) {
            vars().assign("CCODGRU", Value(g.code));
            vars().assign("CDESGRU", Value(g.description));
            // Two groups A and B both described as "Rooms" become one entry with code A. Without
            // descriptions they stay apart, since the codes then decide.
            auto it = std::find_if(merged.begin(), merged.end(), [&](const GroupEntry& m) {
                return g.description.empty() ? m.description.empty() && m.code == g.code
                                             : m.description == g.description;
            });
            if (it == merged.end()) {
                merged.push_back(g);
            } else {
                it->quantity += g.quantity;
                it->total += g.total;
            }
        }
        Value out = listOf(merged);
        vars().assign("ADETAVENTR", out);
        return out;
    }

    // Collects the serial records in the four-position form that FUNBUSSER expects. The codes are
    // left untrimmed because it compares them exactly, blanks included.
    ListPtr serialList() {
        auto out = std::make_shared<List>();
        wt::Table& s = wt::areas().select("DetaSer");
        for (s.goTop(); !s.eof(); s.skip()) {
            if (s.read("CODART").isBlank()) continue;
            out->push_back(Value::list({s.read("CODART"), s.read("SERIAL1"), s.read("SERIAL2"), s.read("SERIAL3")}));
        }
        return out;
    }

    // ---- Fixed elements ----

    void drawLogoAndFixed() {
        job_->drawImage(logo_, logoAt_.row, logoAt_.col, logoSize_.col, logoSize_.row);
        // The sections hold lists only, so asList needs no test here.
        for (const Value& e : *sections_.fixed) drawFixed(*e.asList());
    }

    // Draws one fixed element by its kind. Boxes and texts are placed in centimetres and moved by
    // the page offsets, whereas an image's position and size are device units and get no offset.
    // Too few positions throw, which ends the whole run.
    void drawFixed(const List& e) {
        switch (kindOf(e)) {
        case ElementKind::Box: {
            requirePositions(e, kBoxPositions);
            const printer::PenSettings pen = boxPen(e);
            RCAJA(*job_, nfil_ + numberAt(e, boxElement::kTop), ncol_ + numberAt(e, boxElement::kLeft),
                  nfil_ + numberAt(e, boxElement::kBottom), ncol_ + numberAt(e, boxElement::kRight),
                  numberOr(position(e, boxElement::kCornerWidth), 0),
                  numberOr(position(e, boxElement::kCornerHeight), 0), &pen, boxFill(e));
            break;
        }
        case ElementKind::Image: {
            requirePositions(e, kImagePositions);
            const Value& name = position(e, imageElement::kFile);
            if (!name.isText()) break;
            std::string file = name.asText();
            try {
                // The position may hold an expression or a plain file name. An expression giving a
                // text names the file, one giving any other value draws nothing, and a text that
                // cannot be evaluated is used as the name itself.
                const Value v = rt::evaluate(file);
                if (!v.isText()) break;
                file = v.asText();
            } catch (const std::exception&) {}  // the text itself names the file
            job_->drawImage(fileNoCase(os::localPath(rt::trim(file))), numberOr(position(e, imageElement::kRow), 0),
                            numberOr(position(e, imageElement::kCol), 0),
                            numberOr(position(e, imageElement::kWidth), 0),
                            numberOr(position(e, imageElement::kLength), 0));
            break;
        }
        case ElementKind::Text: {
            requirePositions(e, kTextPositions);
            // The true passed to fontOf lets the bold entry be a text that is evaluated; the
            // detail and totals elements pass false and need a logical there.
            PRINTCM(*job_, nfil_ + numberAt(e, textElement::kRow), ncol_ + numberAt(e, textElement::kCol),
                    position(e, textElement::kText), fontOf(position(e, textElement::kFont), true), textArgs(e),
                    TextKind::Layout);
            break;
        }
        }
    }

    // ---- Rows of the detail area ----

    // One row of detail, group-line or article-line elements; the height of its tallest text.
    double drawRow(const std::vector<const List*>& elements) {
        double height = 0;
        for (const List* e : elements) {
            requirePositions(*e, kTextPositions);
            const printer::FontSettings font = fontOf(position(*e, textElement::kFont), false);
            const Value& text = position(*e, textElement::kText);
            if (!text.isText()) throw rt::RuntimeError("detail element text is not a text");
            // Three distances add up: how far the details have advanced, the page's top offset and
            // the element's own row within the record.
            const double row = nlin_ + nfil_ + numberAt(*e, textElement::kRow),
                         col = ncol_ + numberAt(*e, textElement::kCol);
            std::optional<Value> value;
            // A text that contains TRANSFORM, or whose evaluation fails, goes to PRINTCM as layout
            // text and is resolved there. An evaluated result goes as a value, so data that
            // happens to look like an expression is printed and not evaluated a second time.
            if (!rt::containsNoCase(text.asText(), "TRANSFORM")) {
                try {
                    value = rt::evaluate(text.asText());
                } catch (const std::exception&) {}
            }
            const double h = value ? PRINTCM(*job_, row, col, *value, font, textArgs(*e), TextKind::Value)
                                   : PRINTCM(*job_, row, col, text, font, textArgs(*e), TextKind::Layout);
            // All elements of a row start from the same position, so only the tallest one decides
            // how far the caller moves down.
            height = std::max(height, h);
        }
        return height;
    }

    // The pointers are borrowed from the list's elements, so the section must outlive the result.
    static std::vector<const List*> elementsOf(const ListPtr& list) {
        std::vector<const List*> out;
        for (const Value& e : *list) out.push_back(e.asList().get());
        return out;
    }

    void drawEntries() {
        wt::areas().select("DetaSer");
        const std::vector<const List*> elements = elementsOf(groupMode_ ? sections_.groupLine : sections_.articleLine);
        for (std::size_t i = 0; entries_ && i < entries_->size(); ++i) {
            // Set before the row is drawn, because the elements' expressions are evaluated for
            // each entry and can use this number, counted from 1, to pick theirs.
            vars().assign("NENTRADA", Value(static_cast<double>(i + 1)));
            const double h = drawRow(elements);
            // The advance is one line step plus the wrapped height: with a step of 0.3 and a
            // height of 0.6 the next entry starts 0.9 cm lower.
            setNlin(nlin_ + nsaltol_ + h);
        }
    }

    // Separates the special elements from the plain ones, then goes through the sales lines. For
    // each line it sets the variables, draws the plain elements as one row, and lets the special
    // texts follow below, where they may run over several pages.
    void drawDetails() {
        std::vector<const List*> plain;
        SpecialElement specials[kSpecials];
        for (const Value& v : *sections_.detail) {
            const List& e = *v.asList();
            const Value& text = position(e, textElement::kText);
            if (!text.isText()) throw rt::RuntimeError("detail element text is not a text");
            // The comparison ignores case and looks only at the beginning of the text. The first
            // element of a name becomes the main one, and each further one replaces the copy.
            const std::string name = rt::upper(text.asText());
            int kind = 0;
            while (kind < kSpecials && !name.starts_with(kSpecialNames[kind])) ++kind;
            if (kind == kSpecials)
                plain.push_back(&e);
            else if (!specials[kind].main)
                specials[kind].main = &e;
            else
                specials[kind].copy = &e;
        }
        // Checked once before any line is drawn, since the special texts are printed without a
        // further test of their length.
        for (const SpecialElement& s : specials) {
            if (s.main) requirePositions(*s.main, kTextPositions);
            if (s.copy) requirePositions(*s.copy, kTextPositions);
        }

        wt::Table& lines = wt::areas().select("DetaVent");
        int item = 0;
        for (lines.goTop(); !lines.eof();) {
            vars().assign("NITEM", Value(++item));
            std::string serial1, serial2, serial3;
            // A line whose SERIAL is 1 takes no serials. For other lines the entries taken are
            // used up, so a second line of the same article receives the serials that follow.
            if (numberOr(lines.read("SERIAL"), 0) != 1)
                FUNBUSSER(lines.read("CODART"), serial1, serial2, serial3, lines.read("CANVEN"), *serials_);
            vars().assign("FSERIAL1", Value(serial1));
            vars().assign("FSERIAL2", Value(serial2));
            vars().assign("FSERIAL3", Value(serial3));
            // The serial and size variables have to be set before drawRow, which evaluates the
            // plain elements against the current record.
            vars().assign("CTALLAS", Value(lineSizes(lines)));
            const Value ticket = lines.read("NROTICK");
            const Value ticketSizes = ticket.isBlank() ? Value(std::string()) : FUNSELCSE(ticket);
            // A failed lookup gives a value that is not a text; it becomes "" so that CTALLASCSE
            // is a text in every case.
            vars().assign("CTALLASCSE", ticketSizes.isText() ? ticketSizes : Value(std::string()));

            // With detail elements present the position moves down a step even if they are all
            // special ones, as the height of an empty row is 0.
            if (!sections_.detail->empty()) setNlin(nlin_ + nsaltol_ + drawRow(plain));

            // The special texts come in this fixed order: serials, observations, description,
            // sizes, ticket sizes. Their order in the layout file has no influence.
            if (specials[kSerials].main) drawSerials(specials[kSerials], serial1, serial2, serial3);
            if (specials[kObservations].main)
                drawLines(specials[kObservations],
                          rt::textOrEmpty(documents::FUNSELART(lines.read("CODART"), "ObsArt")));
            if (specials[kDescription].main) {
                const Value description =
                    rt::evaluate(position(*specials[kDescription].main, textElement::kText).asText());
                // The element's text is an expression evaluated anew for each record, and its
                // result is also kept in CDESSER for other expressions.
                vars().assign("CDESSER", description);
                drawLines(specials[kDescription], rt::textOrEmpty(description));
            }
            if (specials[kSizes].main) drawLines(specials[kSizes], rt::textOrEmpty(vars().variable("CTALLAS")));
            if (specials[kTicketSizes].main)
                drawLines(specials[kTicketSizes], rt::textOrEmpty(vars().variable("CTALLASCSE")));

            // The move to the next record comes before the page test, so that the end-of-table
            // check can tell whether another line follows. A page filled by the last line is thus
            // not followed by a new one here.
            lines.skip();
            if (nlin_ >= nsaltop_ * nsaltol_ && !lines.eof()) newPage();
        }
    }

    // Gives the text of the line's sizes with whole quantities: 0, 3, 0, 2 names the second and
    // fourth size with "/3" and "/2". A failure is logged and gives "", so the line itself still
    // prints.
    static std::string lineSizes(const wt::Table& line) {
        try {
            std::vector<double> quantities;
            for (int n = 0; n < frame::kSizeColumns; ++n) quantities.push_back(field(line, frame::sizeColumn(n)));
            return sizeText(quantities, [](double q) { return rt::trim(rt::str(q, 7, 0)); });
        } catch (const std::exception& e) {
            frame::noteFailure(frame::kCycleLog, "DetaVent sizes", e.what());
            return {};
        }
    }

    // The serial-number texts of the record: the first wrapped into lines that may run onto the
    // next page, the other two drawn whole.
    void drawSerials(const SpecialElement& s, const std::string& serial1, const std::string& serial2,
                     const std::string& serial3) {
        const List& main = *s.main;
        const printer::FontSettings font = fontOf(position(main, textElement::kFont), false);
        const TextArgs args = textArgs(main);
        if (!serial1.empty()) {
            List collected;
            // This first call only wraps the text and collects its lines. Drawing them one by one
            // afterwards allows a page break between any two.
            TextArgs collect = args;
            collect.print = false;
            collect.collected = &collected;
            PRINTCM(*job_, nlin_ + nfil_ + numberAt(main, textElement::kRow), ncol_ + numberAt(main, textElement::kCol),
                    Value(serial1), font, collect, TextKind::Value);
            const Value& step = position(main, textElement::kLineHeight);
            for (const Value& c : collected) {
                const List& line = *c.asList();
                const std::string& text = position(line, 3).asText();
                // Only the column and the text of a collected line are used. Its row was computed
                // before any page break, so the row is derived again from nlin_, which newPage
                // sets back to 0.
                job_->drawText(nlin_ + nfil_ + numberAt(main, textElement::kRow), position(line, 2).asNumber(), text,
                               font, args.style);
                if (s.copy)
                    job_->drawText(nlin_ + nfil_ + numberAt(*s.copy, textElement::kRow),
                                   ncol_ + numberAt(*s.copy, textElement::kCol), text, font, textArgs(*s.copy).style);
                setNlin(nlin_ + (step.isNumber() ? step.asNumber() : nsaltol_));
                pageTest();
            }
        }
        // These texts are drawn in one call each, without a page test, and the main element's
        // height alone sets the advance.
        for (const std::string* text : {&serial2, &serial3}) {
            if (text->empty()) continue;
            const double h =
                PRINTCM(*job_, nlin_ + nfil_ + numberAt(main, textElement::kRow),
                        ncol_ + numberAt(main, textElement::kCol), Value(*text), font, args, TextKind::Value);
            if (s.copy)
                PRINTCM(*job_, nlin_ + nfil_ + numberAt(*s.copy, textElement::kRow),
                        ncol_ + numberAt(*s.copy, textElement::kCol), Value(*text), font, textArgs(*s.copy),
                        TextKind::Value);
            setNlin(nlin_ + nsaltol_ + h);
        }
    }

    // Observation, description and size texts: line by line, a new page whenever one fills.
    void drawLines(const SpecialElement& s, const std::string& text) {
        // Leading blanks are kept, as they may indent the text. A text of blanks only draws
        // nothing and does not move the position.
        const std::string content = rt::trimRight(text);
        if (rt::trim(content).empty()) return;
        const List& main = *s.main;
        const printer::FontSettings font = fontOf(position(main, textElement::kFont), false);
        for (const std::string& line : textLines(content)) {
            double h =
                PRINTCM(*job_, nlin_ + nfil_ + numberAt(main, textElement::kRow),
                        ncol_ + numberAt(main, textElement::kCol), Value(line), font, textArgs(main), TextKind::Value);
            // When there is a copy, its height replaces that of the main element in the advance
            // below.
            if (s.copy)
                h = PRINTCM(*job_, nlin_ + nfil_ + numberAt(*s.copy, textElement::kRow),
                            ncol_ + numberAt(*s.copy, textElement::kCol), Value(line), font, textArgs(*s.copy),
                            TextKind::Value);
            setNlin(nlin_ + nsaltol_ + h);
            pageTest();
        }
    }

    void pageTest() {
        // The limit is lines per page times line step: 40 lines of 0.5 cm fill the detail area at
        // 20 cm.
        if (nlin_ >= nsaltop_ * nsaltol_) newPage();
    }

    void newPage() {
        // Position and page number change before the fixed elements are drawn, because their texts
        // are resolved while printing and may show NPAG or CPAG.
        setNlin(0);
        setPage(page_ + 1);
        job_->endPage();
        job_->startPage();
        drawLogoAndFixed();
    }

    // ---- Totals ----

    void drawTotals() {
        for (const Value& v : *sections_.totals) {
            const List& e = *v.asList();
            requirePositions(e, kTextPositions);
            const printer::FontSettings font = fontOf(position(e, textElement::kFont), false);
            const Value& row = position(e, textElement::kRow);
            double at = 0;
            // A number places the element at a fixed distance from the top offset, while a text
            // counts from the end of the details. With an offset of 1 and details ending at 12,
            // the number 0.5 gives 1.5 and the text "0.5" gives 13.5.
            if (row.isNumber())
                at = nfil_ + row.asNumber();
            else if (row.isText())  // a row below where the details ended
                at = nfil_ + nlin_ + rt::numberAtStart(row.asText());
            else
                throw rt::RuntimeError("totals element row is neither a number nor a text");
            PRINTCM(*job_, at, ncol_ + numberAt(e, textElement::kCol), position(e, textElement::kText), font,
                    textArgs(e), TextKind::Layout);
        }
    }

    std::string format_;
    double format_number_ = 0;
    std::vector<std::string> lines_;
    ListPtr config_;
    Sections sections_;
    std::string logo_;
    std::shared_ptr<printer::Job> job_;
    // The logo's place and size in device units, computed once in draw and reused for each new
    // page.
    printer::Point logoAt_, logoSize_;
    // The page offsets, the line step and the detail position are in centimetres; nsaltop_ is a
    // count of lines.
    double nfil_ = 0, ncol_ = 0, nsaltol_ = 0.3, nsaltop_ = 0, nlin_ = 0;
    int page_ = 1;
    bool groupMode_ = false, articleMode_ = false;
    // The entries of group or article mode, and the serials not yet handed out to a line.
    ListPtr entries_, serials_;
};

}  // namespace

// For company "emp01" the folder is "FacturaElectronica\emp01\pdf\" under the program folder. The
// separator at the end matters, because pdfPath appends the file name directly.
std::string pdfFolder() {
    const std::string company = rt::trim(rt::textOrEmpty(rt::vars().variable("ZCODEMP")));
    refuseSeparators(company, "company code");
    return os::programPath("FacturaElectronica\\" + company + "\\pdf\\");
}

std::string pdfPath(std::string_view number) {
    // Trimmed before the test and the joining, so " F123 " gives "F123.pdf".
    const std::string name = rt::trim(number);
    refuseSeparators(name, "document number");
    return pdfFolder() + name + ".pdf";
}

bool IMPPDFFE(std::string_view format) {
    rt::RunningRoutine running("IMPPDFFE");
    rt::VarScope scope;  // the layout variables live for one run
    // Created after the scope and therefore destroyed before it, also when an exception leaves
    // this function.
    Run run(format);
    return run.go();
}

}  // namespace printing
