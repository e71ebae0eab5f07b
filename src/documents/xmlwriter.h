#pragma once

// The streaming XML writer of the document builders. It holds no tree: every call writes one
// whole line (a start tag, a whole element or an end tag). Text arrives in Windows-1252 and
// leaves as UTF-8; element text and attribute values are escaped here, once, so callers pass
// raw text.

#include "runtime/value.h"

#include <cstdio>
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
    ~TXMLWRITE() override;
    TXMLWRITE(const TXMLWRITE&) = delete;
    TXMLWRITE& operator=(const TXMLWRITE&) = delete;

    std::string typeName() const override { return kTypeName; }

    // Creates (or truncates) the file and writes the declaration line. A file that cannot be
    // created is not reported: every later write is then lost, and the caller notices by the
    // missing file.
    TXMLWRITE& New(std::string_view cFile, std::string_view cVersion = "1.0", std::string_view cEncoding = "utf-8",
                   bool lFormated = true);

    // One line that starts the element cTag, or the whole element when lClose or lEmpty.
    // In text-attribute mode the pairs become "name=value" lines of their own inside the
    // element.
    void Open(std::string_view cTag, const Attrs& aAttrs = {}, std::string_view cValue = "", bool lClose = false,
              bool lEmpty = false, int nIndent = 0, bool lTextAttrs = false);

    // nIndent blanks, the line in UTF-8, then the line terminator.
    void Procesar(std::string_view cLine, int nIndent = 0);

    // The end tag of the innermost open element. With none open it raises RuntimeError.
    void Close(int nIndent = 0);

    // Closes the file; open elements stay unclosed.
    void End();

private:
    std::FILE* hFile = nullptr;
    bool lFormated = true;
    std::string CtrlCnf;
    std::vector<std::string> aMark;
};

// Makes TXMLWRITE a public routine name: it returns a new writer object.
void registerXmlRoutines();

}  // namespace documents
