#include "printing/routines.h"

#include "platform/printer/printer.h"
#include "printing/drawing.h"
#include "printing/email.h"
#include "printing/layout.h"
#include "printing/pdf.h"
#include "printing/qrcode.h"
#include "runtime/error.h"
#include "runtime/registry.h"

namespace printing {
namespace {

using rt::Value;

// The cast yields null for an object of another class, which becomes an error here rather than a
// null dereference. The reference is borrowed from the argument, so it must not outlive the call.
printer::Canvas& canvasArg(const Value& v) {
    auto* canvas = dynamic_cast<printer::Canvas*>(v.asObject().get());
    if (!canvas) throw rt::RuntimeError("expected a printer");
    return *canvas;
}

}  // namespace

void registerPrintingRoutines() {
    rt::Registry& r = rt::registry();
    r.add("IMPPDFFE", [](rt::Args& a) { return IMPPDFFE(textForm(a[0])) ? Value() : Value(false); });
    // printer, row1, column1, row2, column2, corner width, corner height, pen, fill colour
    r.add("RCAJA", [](rt::Args& a) {
        const printer::PenSettings* pen = a[7].isObject() ? &a[7].asObjectOf<printer::Pen>()->settings : nullptr;
        RCAJA(canvasArg(a[0]), a[1].asNumber(), a[2].asNumber(), a[3].asNumber(), a[4].asNumber(), numberOr(a[5], 0),
              numberOr(a[6], 0), pen, a[8].isEmpty() ? printer::kWhite : textStyle(a[8], {}, {}).colour);
        return Value();
    });
    // printer, row, column, text, font, width, line height, indent, colour, background mode,
    // alignment, centre, print, collected: the text is layout text
    r.add("PRINTCM", [](rt::Args& a) {
        TextArgs args;
        args.width = numberOr(a[5], args.width);
        args.lineHeight = numberOr(a[6], args.lineHeight);
        args.indent = numberOr(a[7], args.indent);
        args.style = textStyle(a[8], a[9], a[10]);
        args.centre = isTrue(a[11]);
        args.print = !a[12].isLogical() || a[12].asLogical();
        args.collected = a[13].isList() ? a[13].asList().get() : nullptr;
        return Value(PRINTCM(canvasArg(a[0]), a[1].asNumber(), a[2].asNumber(), a[3],
                             a[4].asObjectOf<printer::Font>()->settings, args));
    });
    r.add("FUNBUSSER", [](rt::Args& a) {
        std::string t1 = rt::textOrEmpty(a[1]), t2 = rt::textOrEmpty(a[2]), t3 = rt::textOrEmpty(a[3]);
        FUNBUSSER(a[0], t1, t2, t3, a[4], *a[5].asList());
        a.setOut(1, Value(t1));
        a.setOut(2, Value(t2));
        a.setOut(3, Value(t3));
        return Value();
    });
    r.add("FUNSELCSE", [](rt::Args& a) { return FUNSELCSE(a[0]); });
    r.add("QRCODE", [](rt::Args& a) { return Value(QRCODE(a[0], a[1], a[2], a[3], a[4], a[5], a[6])); });
    // server, from, to, subject, body, attachments, bcc, user, password, port[, document code]
    r.add("EMAIL", [](rt::Args& a) {
        return Value(EMAIL(rt::textOrEmpty(a[0]), rt::textOrEmpty(a[1]), rt::textOrEmpty(a[2]), rt::textOrEmpty(a[3]),
                           rt::textOrEmpty(a[4]), rt::textOrEmpty(a[5]), rt::textOrEmpty(a[6]), rt::textOrEmpty(a[7]),
                           rt::textOrEmpty(a[8]), a[9].asNumber(), rt::textOrEmpty(a[10])));
    });
}

}  // namespace printing
