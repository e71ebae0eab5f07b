/*
 * Writes small XML documents through TXMLWRITE and compares the files byte for byte, then has
 * xmllint read one back. A writer is used in a fixed order: New() starts the file with its
 * declaration, Open(), Procesar() and Close() add to it, and End() reports whether it was written.
 * Texts go in as Windows-1252 and come out as UTF-8 with markup escaped. Elements left open are
 * tracked by the writer, so Close() needs no name.
 */
#include "documents/xmlwriter.h"

#include "runtime/error.h"
#include "runtime/registry.h"
#include "runtime/text.h"
#include "support/command.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

using documents::TXMLWRITE;
using rt::W1252;
using testsupport::readFile;
using testsupport::runCommand;
using testsupport::TempDir;

namespace {

// Ends in CR LF, which only formatted output has after the declaration.
const std::string kDecl = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\r\n";
// The plain ampersands matter: they must be escaped in the file and come back unchanged from a
// parser.
const std::string kQrUrl =
    "https://catalogo-vpfe-hab.example/Document/"
    "FindDocument?documentKey=ab12&partitionKey=co|06|94&emissionDate=20240315";

}  // namespace

TEST(XmlWriter, WritesExactBytes) {
    struct Case {
        const char* name;
        bool formated;
        std::function<void(TXMLWRITE&)> write;
        std::string expected;  // after the declaration
    } cases[] = {
        {"closed element without attributes or value is an empty element", true,
         [](TXMLWRITE& x) { x.Open("cbc:Note", {}, "", true, false, 4); }, "    <cbc:Note />\r\n"},
        {"closed element with attributes and no value keeps both tags", true,
         [](TXMLWRITE& x) {
             x.Open("cbc:ID", {{"schemeID", "4"}, {"schemeName", "31"}}, "", true, false, 6);
         },
         "      <cbc:ID schemeID=\"4\" schemeName=\"31\"></cbc:ID>\r\n"},
        {"empty element ignores the value", true,
         [](TXMLWRITE& x) { x.Open("ext:ExtensionContent", {}, "ignored", false, true, 8); },
         "        <ext:ExtensionContent />\r\n"},
        {"accented letters become UTF-8, markup characters entities", true,
         [](TXMLWRITE& x) { x.Open("cbc:Note", {}, W1252("Pasó & <b> \"€\""), true); },
         "<cbc:Note>Pas\xC3\xB3 &amp; &lt;b&gt; \"\xE2\x82\xAC\"</cbc:Note>\r\n"},
        {"attribute value with a double quote", true,
         [](TXMLWRITE& x) {
             // A double quote becomes an entity here because it would end the attribute; in
             // element text, as in the case above, it stays as it is.
             x.Open("cbc:Name", {{"languageID", W1252("a\"b&<ñ>")}}, "v", true);
         },
         "<cbc:Name languageID=\"a&quot;b&amp;&lt;\xC3\xB1&gt;\">v</cbc:Name>\r\n"},
        {"characters XML 1.0 does not allow are left out of texts and values; tab, LF and CR stay", true,
         [](TXMLWRITE& x) {
             // The length 4 and the separately added '\0' keep the control characters in the
             // strings; a zero byte inside a plain literal would cut the text short. Bytes 01, 0B,
             // 1F and 00 disappear, while 7F is allowed and stays.
             x.Open("cbc:Note", {{"a", std::string("x\x01y\x7F", 4)}}, std::string("a\vb\tc\nd\re\x1F") + '\0' + "f",
                    true);
             // The filter also covers text-attribute lines: the form feed goes and "1\f2" becomes
             // N=12.
             x.Open("sts:QRCode", {{"N", "1\f2"}}, "", true, false, 0, true);
         },
         "<cbc:Note a=\"xy\x7F\">ab\tc\nd\ref</cbc:Note>\r\n<sts:QRCode>\r\nN=12</sts:QRCode>\r\n"},
        {"text-attribute mode: one line per pair, indent on the first only", true,
         [](TXMLWRITE& x) {
             // The last argument turns the pairs into lines of element text. The first line break
             // comes right after the opening tag, and the closing tag follows the last value
             // directly.
             x.Open("sts:QRCode", {{"NroFactura", "990001"}, {"URL", kQrUrl}}, "", true, false, 10, true);
         },
         "          <sts:QRCode>\r\nNroFactura=990001\r\nURL=https://catalogo-vpfe-hab.example/Document/"
         "FindDocument?documentKey=ab12&amp;partitionKey=co|06|94&amp;emissionDate=20240315</sts:QRCode>\r\n"},
        {"text-attribute mode without pairs: value between the tags", true,
         [](TXMLWRITE& x) { x.Open("sts:QRCode", {}, "https://x/searchqr?documentkey=1&b=2", true, false, 10, true); },
         "          <sts:QRCode>https://x/searchqr?documentkey=1&amp;b=2</sts:QRCode>\r\n"},
        {"Close after a closed element ends the enclosing one", true,
         [](TXMLWRITE& x) {
             x.Open("Invoice");
             x.Open("cac:Party", {{"k", "v"}}, "", false, false, 2);
             x.Open("cbc:ID", {}, "1", true, false, 4);
             x.Open("cbc:Note", {}, "", false, true, 4);
             // ID and Note ended themselves, so the innermost open element is cac:Party, and the
             // argument 2 is its indent. The next call closes Invoice.
             x.Close(2);
             x.Close();
         },
         "<Invoice>\r\n  <cac:Party k=\"v\">\r\n    <cbc:ID>1</cbc:ID>\r\n    <cbc:Note />\r\n  </cac:Party>\r\n"
         "</Invoice>\r\n"},
        {"Procesar converts the whole line, tags included", true,
         [](TXMLWRITE& x) { x.Procesar(W1252("<cbc:Año>é</cbc:Año>"), 3); },
         "   <cbc:A\xC3\xB1o>\xC3\xA9</cbc:A\xC3\xB1o>\r\n"},
        {"End leaves open elements unclosed", true,
         [](TXMLWRITE& x) {
             x.Open("Invoice");
             x.Open("cac:Party", {}, "", false, false, 2);
         },
         "<Invoice>\r\n  <cac:Party>\r\n"},
        {"unformatted: no line breaks but those of text-attribute lines", false,
         [](TXMLWRITE& x) {
             x.Open("Invoice", {}, "", false, false, 0);
             // Indents are still written without formatting; only the line breaks between elements
             // go.
             x.Open("sts:QRCode", {{"N", "1"}, {"U", "a&b"}}, "", true, false, 2, true);
             x.Open("cbc:ID", {}, "7", true, false, 2);
             x.Close(0);
         },
         "<Invoice>  <sts:QRCode>\r\nN=1\r\nU=a&amp;b</sts:QRCode>  <cbc:ID>7</cbc:ID></Invoice>"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        auto path = dir.path() / "doc.xml";
        TXMLWRITE x;
        x.New(path.string(), "1.0", "utf-8", c.formated);
        c.write(x);
        EXPECT_TRUE(x.End().ok()) << c.name;
        // Cuts the two bytes CR LF from the declaration, as unformatted output has none there.
        std::string decl = c.formated ? kDecl : kDecl.substr(0, kDecl.size() - 2);
        EXPECT_EQ(readFile(path), decl + c.expected) << c.name;
    }
}

TEST(XmlWriter, NewReplacesAnExistingFileAndTrimsTheName) {
    TempDir dir;
    auto path = dir.path() / "123.xml";
    // The old content is longer than the declaration, so leftovers would show if the file were
    // overwritten without being cut.
    testsupport::writeFile(path, std::string(500, 'x'));
    TXMLWRITE x;
    x.New("  " + path.string() + "  ", "1.0", "utf-8", true);
    EXPECT_TRUE(x.End().ok());
    EXPECT_EQ(readFile(path), kDecl);  // no byte-order mark, nothing of the old content
}

// Nothing raises, but the end tells that the file was not written; a later New starts afresh.
TEST(XmlWriter, AFileThatCannotBeCreatedLosesEveryWriteQuietly) {
    TempDir dir;
    auto path = dir.path() / "missing-folder" / "1.xml";
    TXMLWRITE x;
    // Declared outside the macro, because its block has a scope of its own and the result is
    // checked afterwards.
    rt::Status ended;
    EXPECT_NO_THROW({
        x.New(path.string());
        x.Open("Invoice");
        x.Open("cbc:ID", {}, "1", true);
        x.Procesar("<x/>");
        x.Close();
        ended = x.End();
    });
    // The writer doesn't create missing parent folders.
    EXPECT_FALSE(std::filesystem::exists(path));
    ASSERT_FALSE(ended.ok());
    EXPECT_EQ(ended.reason(), "the XML file cannot be written: " + path.string());
    // The same object is used again on purpose: the earlier failure must not carry over into a new
    // file.
    x.New((dir.path() / "2.xml").string());
    EXPECT_TRUE(x.End().ok());
}

TEST(XmlWriter, CloseWithNothingOpenIsAnError) {
    TempDir dir;
    TXMLWRITE x;
    x.New((dir.path() / "a.xml").string());
    // This element closes itself and leaves nothing open, so Close() has no element to end. The
    // error adds nothing to the file, and End() still succeeds.
    x.Open("cbc:ID", {}, "1", true);
    EXPECT_THROW(x.Close(), rt::RuntimeError);
    EXPECT_TRUE(x.End().ok());
    EXPECT_EQ(readFile(dir.path() / "a.xml"), kDecl + "<cbc:ID>1</cbc:ID>\r\n");
}

// An independent parser reads back exactly the raw texts the writer was given.
TEST(XmlWriter, SampleIsWellFormedAndRoundTrips) {
    TempDir dir;
    auto path = dir.path() / "sample.xml";
    const std::string note = W1252("Señor & <Cía> \"Ltda\" € 5 > 3");
    const std::string name = W1252("O'Brien \"Ñandú\" & <Hijos>");
    {
        // The inner block destroys the writer before xmllint opens the file.
        TXMLWRITE x;
        x.New(path.string());
        // The prefixes cbc and sts are declared because an XML parser that knows namespaces
        // reports undeclared ones as errors.
        x.Open("Invoice", {{"xmlns", "urn:oasis:names:specification:ubl:schema:xsd:Invoice-2"},
                           {"xmlns:cbc", "urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2"},
                           {"xmlns:sts", "dian:gov:co:facturaelectronica:Structures-2-1"}});
        x.Open("sts:QRCode", {{"NroFactura", "990001"}, {"URL", kQrUrl}}, "", true, false, 2, true);
        x.Open("cbc:Note", {}, note, true, false, 2);
        x.Open("cbc:Name", {{"languageID", name}}, "", true, false, 2);
        x.Open("cbc:Empty", {}, "", true, false, 2);
        x.Close();
        EXPECT_TRUE(x.End().ok());
    }
    const std::string file = path.string();
    int status = -1;
    // Error output is merged into the captured text, so a failing check shows the parser's
    // message.
    std::string out = runCommand("xmllint --noout '" + file + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << out;

    struct Query {
        const char* xpath;
        std::string expected;  // UTF-8
    } queries[] = {
        {"string(//*[local-name()='Note'])", rt::toUtf8(note)},
        {"string(//*[local-name()='Name']/@languageID)", rt::toUtf8(name)},
        {"string(//*[local-name()='QRCode'])", "\nNroFactura=990001\nURL=" + kQrUrl},  // parsers fold CR LF
    };
    for (const auto& q : queries) {
        std::string value = runCommand(std::string("xmllint --xpath \"") + q.xpath + "\" '" + file + "'", &status);
        EXPECT_EQ(status, 0) << q.xpath;
        EXPECT_EQ(value, q.expected + "\n") << q.xpath;  // xmllint ends its output with a line break
    }
}

TEST(XmlWriter, TheClassNameIsAPublicRoutine) {
    documents::registerXmlRoutines();
    rt::Args args;
    // The lower-case spelling finds the class, and the call without arguments returns a new writer
    // object.
    rt::Value v = rt::registry().call("txmlwrite", args);
    // Stops here when no object came back, since the next line dereferences it.
    ASSERT_TRUE(v.isObject());
    EXPECT_EQ(v.asObject()->typeName(), "TXMLWRITE");
    EXPECT_NE(v.asObjectOf<TXMLWRITE>(), nullptr);
}
