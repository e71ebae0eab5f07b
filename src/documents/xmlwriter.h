#pragma once

// The streaming XML writer of the document builders. It holds no tree: every call writes one
// whole line (a start tag, a whole element or an end tag). Text arrives in Windows-1252 and
// leaves as UTF-8; element text and attribute values are escaped here, once, so callers pass
// raw text, and characters that XML 1.0 does not allow are left out of them.

#include "runtime/result.h"
#include "runtime/value.h"

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace documents {

class TXMLWRITE : public rt::Object {
public:
    static constexpr const char* kTypeName = "TXMLWRITE";
    // {name, value} pairs, written in list order.
    using Attrs = std::vector<std::pair<std::string, std::string>>;

    TXMLWRITE() = default;
    TXMLWRITE(const TXMLWRITE&) = delete;
    TXMLWRITE& operator=(const TXMLWRITE&) = delete;

    std::string typeName() const override { return kTypeName; }

    // Creates (or truncates) the file and writes the declaration line. A file that cannot be
    // created raises nothing: every later write is then lost, and End() tells so.
    TXMLWRITE& New(std::string_view file, std::string_view version = "1.0", std::string_view encoding = "utf-8",
                   bool formatted = true);

    // One line that starts the element tag, or the whole element (with its text) when close or
    // empty. In text-attribute mode the pairs become "name=value" lines of their own inside the
    // element.
    void Open(std::string_view tag, const Attrs& attrs = {}, std::string_view text = "", bool close = false,
              bool empty = false, int indent = 0, bool textAttrs = false);

    // indent blanks, the line in UTF-8, then the line terminator.
    void Procesar(std::string_view line, int indent = 0);

    // The end tag of the innermost open element. With none open it raises RuntimeError.
    void Close(int indent = 0);

    // Closes the file; open elements stay unclosed. Fails when anything since New went wrong:
    // the file could not be created, a line could not be written whole (a full disk), or the
    // file could not be closed with all its bytes. Each line only notes a failure, so that
    // writing a document stays cheap; the builders raise on it once the document is written.
    rt::Status End();

private:
    struct FileCloser {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, FileCloser> file_;
    std::string path_;                   // of the file New made
    std::string lineEnd_;                // CR LF when formatted, else nothing
    std::vector<std::string> openTags_;  // innermost last
    bool failed_ = false;
};

// The text without the characters XML 1.0 does not allow: what the writer makes of a text or
// attribute value before it escapes it. A value that must be read back from the document (a
// code's input) is taken in this form, so that it is the text written.
std::string xmlChars(std::string_view text);

// Makes TXMLWRITE a public routine name: it returns a new writer object.
void registerXmlRoutines();

}  // namespace documents
