#include "documents/xmlwriter.h"

#include "platform/os/os.h"
#include "runtime/error.h"
#include "runtime/registry.h"
#include "runtime/text.h"

#include <memory>

namespace documents {

namespace {

// XML 1.0 allows no control character but tab, line feed and carriage return; every byte of
// Windows-1252 from 0x20 up maps to a character it allows.
bool allowedInXml(char c) {
    // Where char is signed, a byte such as 0xE9 is negative and would fail the test against 0x20
    // without this cast.
    const auto b = static_cast<unsigned char>(c);
    return b >= 0x20 || b == '\t' || b == '\n' || b == '\r';
}

std::string escapeText(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : xmlChars(s)) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

// Quotes are replaced after the other escapes; the other way round, the ampersand of &quot; would
// itself be escaped.
std::string escapeAttr(std::string_view s) { return rt::replaceAll(escapeText(s), "\"", "&quot;"); }

}  // namespace

std::string xmlChars(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (allowedInXml(c)) out += c;
    return out;
}

TXMLWRITE& TXMLWRITE::New(std::string_view file, std::string_view version, std::string_view encoding, bool formatted) {
    (void)End();  // the file before, if any, is done with
    path_ = os::localPath(rt::trim(file));
    file_.reset(std::fopen(path_.c_str(), "wb"));
    failed_ = !file_;
    lineEnd_ = formatted ? "\r\n" : "";
    openTags_.clear();
    std::string decl = "<?xml version=\"";
    decl += version;
    decl += "\" encoding=\"";
    decl += encoding;
    decl += "\" standalone=\"no\"?>";
    Procesar(decl);
    return *this;
}

void TXMLWRITE::Open(std::string_view tag, const Attrs& attrs, std::string_view text, bool close, bool empty,
                     int indent, bool textAttrs) {
    openTags_.emplace_back(tag);
    std::string line = "<";
    line += tag;
    if (textAttrs) line += '>';
    for (const auto& [name, value] : attrs) {
        if (textAttrs) {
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
    // With close, tag A gives <A /> when it has no pairs or text, and <A>5</A> with text 5. With
    // empty, the text is dropped.
    if (empty || (close && attrs.empty() && text.empty())) {
        line += " />";
    } else {
        if (!textAttrs) line += '>';
        line += escapeText(text);
        if (close) {
            line += "</";
            line += tag;
            line += '>';
        }
    }
    Procesar(line, indent);
    // Only a bare start tag stays on the stack, to be ended by Close.
    if (close || empty) openTags_.pop_back();
}

void TXMLWRITE::Procesar(std::string_view line, int indent) {
    std::string out(indent > 0 ? static_cast<std::size_t>(indent) : 0, ' ');
    out += rt::toUtf8(line);
    out += lineEnd_;
    if (!file_ || std::fwrite(out.data(), 1, out.size(), file_.get()) != out.size()) failed_ = true;
}

void TXMLWRITE::Close(int indent) {
    if (openTags_.empty()) throw rt::RuntimeError("TXMLWRITE: Close with no element open");
    Procesar("</" + openTags_.back() + ">", indent);
    openTags_.pop_back();
}

rt::Status TXMLWRITE::End() {
    // The buffered bytes reach the file only at its close, which a full disk fails.
    if (file_ && std::fclose(file_.release()) != 0) failed_ = true;
    if (failed_) return rt::fail("the XML file cannot be written: " + path_);
    return {};
}

void registerXmlRoutines() {
    rt::registry().add("TXMLWRITE", [](rt::Args&) { return rt::Value(rt::ObjectPtr(std::make_shared<TXMLWRITE>())); });
}

}  // namespace documents
