#include "documents/xmlwriter.h"

#include "platform/os/os.h"
#include "runtime/error.h"
#include "runtime/registry.h"
#include "runtime/text.h"

#include <memory>

namespace documents {

namespace {

std::string escapeText(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string escapeAttr(std::string_view s) { return rt::replaceAll(escapeText(s), "\"", "&quot;"); }

}  // namespace

TXMLWRITE::~TXMLWRITE() { End(); }

TXMLWRITE& TXMLWRITE::New(std::string_view cFile, std::string_view cVersion, std::string_view cEncoding,
                          bool formated) {
    End();
    hFile = std::fopen(os::localPath(rt::trim(cFile)).c_str(), "wb");
    lFormated = formated;
    CtrlCnf = formated ? "\r\n" : "";
    aMark.clear();
    std::string decl = "<?xml version=\"";
    decl += cVersion;
    decl += "\" encoding=\"";
    decl += cEncoding;
    decl += "\" standalone=\"no\"?>";
    Procesar(decl);
    return *this;
}

void TXMLWRITE::Open(std::string_view cTag, const Attrs& aAttrs, std::string_view cValue, bool lClose, bool lEmpty,
                     int nIndent, bool lTextAttrs) {
    aMark.emplace_back(cTag);
    std::string line = "<";
    line += cTag;
    if (lTextAttrs) line += '>';
    for (const auto& [name, value] : aAttrs) {
        if (lTextAttrs) {
            line += "\r\n";
            line += name;
            line += '=';
            line += escapeText(value);
        } else {
            line += ' ';
            line += name;
            line += "=\"";
            line += escapeAttr(value);
            line += '"';
        }
    }
    if (lEmpty || (lClose && aAttrs.empty() && cValue.empty())) {
        line += " />";
    } else {
        if (!lTextAttrs) line += '>';
        line += escapeText(cValue);
        if (lClose) {
            line += "</";
            line += cTag;
            line += '>';
        }
    }
    Procesar(line, nIndent);
    if (lClose || lEmpty) aMark.pop_back();
}

void TXMLWRITE::Procesar(std::string_view cLine, int nIndent) {
    std::string out(nIndent > 0 ? static_cast<std::size_t>(nIndent) : 0, ' ');
    out += rt::toUtf8(cLine);
    out += CtrlCnf;
    if (hFile) std::fwrite(out.data(), 1, out.size(), hFile);
}

void TXMLWRITE::Close(int nIndent) {
    if (aMark.empty()) throw rt::RuntimeError("TXMLWRITE: Close with no element open");
    Procesar("</" + aMark.back() + ">", nIndent);
    aMark.pop_back();
}

void TXMLWRITE::End() {
    if (hFile) std::fclose(hFile);
    hFile = nullptr;
}

void registerXmlRoutines() {
    rt::registry().add("TXMLWRITE", [](rt::Args&) { return rt::Value(rt::ObjectPtr(std::make_shared<TXMLWRITE>())); });
}

}  // namespace documents
