#pragma once

// What the builder tests share: an installation folder with the stand-in signer, a company
// database, the settings and credentials of a cycle, and readers of the written documents
// (xmllint for XPath values and the UBL 2.1 schemas, openssl for independent digests).

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "documents/docvars.h"
#include "documents/loaders.h"
#include "documents/worktables.h"
#include "frame/database.h"
#include "frame/settings.h"
#include "platform/ado/ado.h"
#include "platform/os/os.h"
#include "runtime/text.h"
#include "runtime/vars.h"
#include "support/dbserver.h"
#include "support/tempdir.h"

namespace ubltest {

namespace fs = std::filesystem;
using rt::Value;
using rt::W1252;

// Secrets of the credentials: they may reach the signer's command line and nothing else.
inline const std::string kTechnicalKey = "TECHKEY-fc8eac422eba16e2";
inline const std::string kPin = "PIN-75315";
inline const std::string kCertPassword = "CERTPASS-9\"x";

inline std::string run(const std::string& command, int* status = nullptr) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return out;
    std::array<char, 4096> buf{};
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    const int rc = ::pclose(p);
    if (status) *status = rc;
    return out;
}

inline std::string shellQuote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// SHA-384 by openssl, over the bytes as given.
inline std::string opensslSha384(const std::string& bytes) {
    testsupport::TempDir d;
    testsupport::writeFile(d.path() / "in", bytes);
    std::string out = run("openssl dgst -sha384 -r " + shellQuote((d.path() / "in").string()));
    return out.substr(0, out.find(' '));
}

// An XPath over element local names: "Invoice/InvoiceLine[2]/ID", "//TaxTotal/TaxAmount",
// "Invoice/UUID/@schemeName".
inline std::string localNamePath(const std::string& path) {
    std::string out;
    std::size_t i = 0;
    while (i < path.size()) {
        if (path.compare(i, 2, "//") == 0) {
            out += "//";
            i += 2;
        } else if (path[i] == '/') {
            out += '/';
            ++i;
        } else {
            if (out.empty()) out = "/";
            std::size_t end = path.find('/', i);
            std::string step = path.substr(i, end == std::string::npos ? std::string::npos : end - i);
            if (step[0] == '@' || step == "*") {
                out += step;
            } else {
                std::size_t bracket = step.find('[');
                out += "*[local-name()='" + step.substr(0, bracket) + "']";
                if (bracket != std::string::npos) out += step.substr(bracket);
            }
            i = end == std::string::npos ? path.size() : end;
        }
    }
    return out;
}

inline std::string xpath(const fs::path& file, const std::string& function, const std::string& path) {
    std::string out = run("xmllint --xpath " + shellQuote(function + "(" + localNamePath(path) + ")") + " " +
                          shellQuote(file.string()) + " 2>/dev/null");
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}
// The text (UTF-8) of the first node on the path; "" when there is none.
inline std::string xp(const fs::path& file, const std::string& path) { return xpath(file, "string", path); }
inline int xcount(const fs::path& file, const std::string& path) { return std::stoi(xpath(file, "count", path)); }

inline bool wellFormed(const fs::path& file) {
    int rc = 0;
    run("xmllint --noout " + shellQuote(file.string()) + " 2>&1", &rc);
    return rc == 0;
}

inline const std::string kSchemas = TARSO_SOURCE_DIR "/../shared/schemas/ubl21-dian/";

// DIAN_UBL_Structures.xsd is stricter than the tax authority's own samples in two places: the
// schemeID of the two provider ids and the type of the QR text. Every other error counts.
inline bool extensionValidates(const std::string& content, std::string& errors) {
    const std::string open = "<sts:DianExtensions>", close = "</sts:DianExtensions>";
    const std::size_t from = content.find(open), to = content.find(close);
    if (from == std::string::npos || to == std::string::npos) {
        errors = "no sts:DianExtensions";
        return false;
    }
    const std::string fragment =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<sts:DianExtensions "
        "xmlns:sts=\"dian:gov:co:facturaelectronica:Structures-2-1\" "
        "xmlns:cbc=\"urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2\" "
        "xmlns:cac=\"urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2\">" +
        content.substr(from + open.size(), to + close.size() - from - open.size());
    testsupport::TempDir d;
    const fs::path copy = d.path() / "sts.xml";
    testsupport::writeFile(copy, fragment);
    const std::string out =
        run("xmllint --noout --nonet --schema " + shellQuote(kSchemas + "maindoc/DIAN_UBL_Structures.xsd") + " " +
            shellQuote(copy.string()) + " 2>&1");
    bool ok = true;
    std::size_t start = 0;
    while (start < out.size()) {
        std::size_t end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        const std::string line = out.substr(start, end - start);
        start = end + 1;
        const bool verdict = line.ends_with(" validates") || line.ends_with(" fails to validate");
        const bool knownId = (line.find("element ProviderID:") != std::string::npos ||
                              line.find("element AuthorizationProviderID:") != std::string::npos) &&
                             line.find("attribute 'schemeID'") != std::string::npos;
        const bool knownQr =
            line.find("element QRCode:") != std::string::npos && line.find("anyURI") != std::string::npos;
        if (line.empty() || verdict || knownId || knownQr) continue;
        errors += line + "\n";
        ok = false;
    }
    return ok;
}

// Validation against the UBL 2.1 schema of the document's root. The empty extension that the
// signer fills is the one error an unsigned document has by design, so a copy without it is
// validated. The tax authority's extension, which the UBL schema leaves unchecked, is validated
// on its own against DIAN_UBL_Structures.xsd.
inline bool validates(const fs::path& file, const std::string& root, std::string& errors) {
    const std::string signaturePlace =
        "    <ext:UBLExtension>\r\n      <ext:ExtensionContent />\r\n    </ext:UBLExtension>\r\n";
    std::string content = testsupport::readFile(file);
    const std::size_t at = content.find(signaturePlace);
    if (at == std::string::npos) {
        errors = "no empty extension for the signature";
        return false;
    }
    content.erase(at, signaturePlace.size());
    testsupport::TempDir d;
    const fs::path copy = d.path() / "doc.xml";
    testsupport::writeFile(copy, content);
    int rc = 0;
    errors = run("xmllint --noout --nonet --schema " + shellQuote(kSchemas + "maindoc/UBL-" + root + "-2.1.xsd") + " " +
                     shellQuote(copy.string()) + " 2>&1",
                 &rc);
    std::string extensionErrors;
    const bool extension = extensionValidates(content, extensionErrors);
    errors += extensionErrors;
    return rc == 0 && extension;
}

// The JSON line the stand-in signer records: bytes as Latin-1 code points, non-ASCII escaped.
inline std::string jsonLine(const std::vector<std::string>& args) {
    std::string out = "[";
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i) out += ", ";
        out += '"';
        for (unsigned char c : args[i]) {
            if (c == '"' || c == '\\') {
                out += '\\';
                out += static_cast<char>(c);
            } else if (c >= 0x80) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
        out += '"';
    }
    return out + "]\n";
}

// SQL text literal.
inline std::string q(const std::string& utf8) {
    std::string out = "'";
    for (char c : utf8) out += c == '\'' ? std::string("''") : c == '\\' ? std::string("\\\\") : std::string(1, c);
    return out + "'";
}

using Columns = std::vector<std::pair<std::string, std::string>>;  // column, SQL literal

// The installation, company database and cycle of one test. Derived fixtures add the
// document list and the context of one kind of document.
class BuilderTest : public ::testing::Test {
protected:
    void SetUp() override {
        os::setProgramFolder(dir.withSlash());
        fs::create_directories(dir.path() / "Errores");
        fs::create_directories(dir.path() / "FacturaElectronica" / "SentSETP");
        fs::copy_file(fs::path(TARSO_SOURCE_DIR) / "tests" / "tools" / "velmoriq", signer());
        fs::permissions(signer(), fs::perms::owner_all, fs::perm_options::add);
        testsupport::writeFile(dir.path() / "FacturaElectronica" / "velmoriq-mode", "silent\n");

        scope = std::make_unique<rt::VarScope>();
        frame::createSettings();
        setText("ZCODEMP", "emp01");
        set("ZIVAG", Value(19));
        set("ZIVAR", Value(5));
        set("ZIVAA", Value(0));
        setText("ZURLCONSULTAHAB", "https://catalogo-vpfe-hab.example");
        setText("ZURLCONSULTAFE", "https://catalogo-vpfe.example");
        setText("ZZONEMP", "11001");
        setText("ZCIUEMP", W1252("bogotá"));
        setText("ZESTEMP", "bogota d.c.");
        fs::create_directories(documents::workFolder("yy"));

        conn = std::make_shared<ado::Connection>();
        conn->setConnectionString(db.connectionString());
        conn->open();
        set("OCONEXIONM", Value(rt::ObjectPtr(conn)));
        set("ORCS", Value(rt::ObjectPtr(frame::ABRETABLAMYSQL(conn, "Select * From numeros"))));

        for (const auto& [name, value] : credentials()) setText(name, value);
    }

    void TearDown() override {
        scope.reset();
        os::setProgramFolder("");
        // Only now, so that every other check of the test has run.
        if (schemasMissing) GTEST_SKIP() << "UBL 2.1 schemas not found in " << kSchemas << ": schema checks skipped";
    }

    // The document is valid UBL 2.1 of the given root (Invoice, CreditNote, DebitNote).
    void expectValidUbl(const fs::path& file, const std::string& root) {
        if (!fs::exists(kSchemas + "maindoc")) {
            schemasMissing = true;
            return;
        }
        std::string errors;
        EXPECT_TRUE(validates(file, root, errors)) << file.filename() << ":\n" << errors;
    }

    static void setText(const std::string& name, const std::string& text) { rt::vars().assign(name, Value(text)); }
    static void set(const std::string& name, Value v) { rt::vars().assign(name, std::move(v)); }

    // The 37 credential variables, trimmed texts, as the cycle sets them.
    std::vector<std::pair<std::string, std::string>> credentials() const {
        return {{"FNIT", "900373076"},
                {"FNITDV", "5"},
                {"FNIT10", "9003730765"},
                {"FINVOICEAUTHORIZATION", "18760000001"},
                {"FEMPRESA", "Comercial A&B S.A.S."},
                {"FLISTNAME", "48"},
                {"FTIPRESP", "O-13"},
                {"FACTECO", "4711"},
                {"FDIRECCION", W1252("Calle 10 # 20-30 Oficina 5")},
                {"FCITYNAME", W1252("Bogotá")},
                {"FCITYSUBD", ""},
                {"FDEPARMENT", W1252("Bogotá")},
                {"FEMAIL", "facturas@ab.example"},
                {"FWEBSITE", "www.ab.example"},
                {"FCONTACTO", W1252("Luisa Gómez")},
                {"FTELEFONO", "6015550000"},
                {"FIDENTIFICATIONCODE", "CO"},
                {"FSTARTDATE", "2019-01-19"},
                {"FENDDATE", "2030-01-19"},
                {"FPREFIX", "SETP"},
                {"FFROM", "990000000"},
                {"FTO", "995000000"},
                {"FCURRENCYCODE", "COP"},
                {"FADDITIONALACCOUNTID", "1"},
                {"FTDCLIFE", "31"},
                {"FIDENTIFICATIONCODEFACTURADOR", "CO"},
                {"FTAXLEVELCODE", "O-13"},
                {"FCLAVETECNICA", kTechnicalKey},
                {"FPIN", kPin},
                {"FSOFTWAREID", "56f2ae4e-9812-4fad-9255-08fcfcd5ccb0"},
                {"FTESTSETID", "testset-1"},
                {"FNOMBRECERT", "cert.p12"},
                {"FCLAVECERT", kCertPassword},
                {"FSERIALCERT", "1234abcd"},
                {"FSENTFOLDER", sentFolderSetting()},
                {"FDBEMPRESA", "emp01"},
                {"FTIPAMB", "2"}};
    }

    // The send folder as the credentials hold it: Windows separators, trailing backslash.
    std::string sentFolderSetting() const { return dir.withSlash() + "FacturaElectronica\\SentSETP\\"; }
    fs::path sent() const { return dir.path() / "FacturaElectronica" / "SentSETP"; }
    fs::path signer() const { return dir.path() / "FacturaElectronica" / "Velmoriq.exe"; }
    fs::path calls() const { return dir.path() / "FacturaElectronica" / "velmoriq-calls.jsonl"; }
    std::string log() const { return testsupport::readFile(dir.path() / "Errores" / "eTarsodex.txt"); }

    void insert(const std::string& table, const Columns& columns) const {
        std::string names, values;
        for (const auto& [column, literal] : columns) {
            names += (names.empty() ? "`" : ", `") + column + "`";
            values += (values.empty() ? "" : ", ") + literal;
        }
        db.exec("INSERT INTO `" + table + "` (" + names + ") VALUES (" + values + ")");
    }

    // Waits for the stand-in signer to record as many calls as expected; its record.
    std::string signerCalls(std::size_t expected = 1) const {
        for (int i = 0; i < 200; ++i) {
            const std::string record = testsupport::readFile(calls());
            std::size_t lines = 0;
            for (char c : record) lines += c == '\n';
            if (lines >= expected) return record;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return testsupport::readFile(calls());
    }

    // Whether the stand-in was started at all (given it the time to record).
    bool signerStarted() const {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return fs::exists(calls());
    }

    testsupport::TempDir dir;
    testsupport::CompanyDb db;
    std::shared_ptr<ado::Connection> conn;
    std::unique_ptr<rt::VarScope> scope;
    bool schemasMissing = false;
};

}  // namespace ubltest
