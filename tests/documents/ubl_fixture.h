#pragma once

// What the builder tests share: the company session of one test (support/company_session.h)
// in an installation folder with the stand-in signer, the settings and credentials of a cycle,
// the cycles' context (document_context.h), and readers of the written documents (xmllint for
// XPath values, the tax authority's rules of dian_rules.h, openssl for independent digests).

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "dian_rules.h"
#include "document_context.h"
#include "documents/docvars.h"
#include "documents/loaders.h"
#include "documents/worktables.h"
#include "frame/database.h"
#include "frame/settings.h"
#include "platform/ado/ado.h"
#include "platform/os/os.h"
#include "runtime/text.h"
#include "runtime/vars.h"
#include "support/command.h"
#include "support/company_session.h"
#include "support/standin_signer.h"
#include "support/tempdir.h"
#include "support/wait.h"

namespace ubltest {

namespace fs = std::filesystem;
using rt::Value;
using rt::W1252;
using testsupport::Columns;
using testsupport::merged;
using testsupport::q;
using testsupport::runCommand;
using testsupport::shellQuote;
using testsupport::standInCallLine;

// Secrets of the credentials: they may reach the signer's command line and nothing else.
inline const std::string kTechnicalKey = "TECHKEY-fc8eac422eba16e2";
inline const std::string kPin = "PIN-75315";
inline const std::string kCertPassword = "CERTPASS-9\"x";

// SHA-384 by openssl, over the bytes as given.
inline std::string opensslSha384(const std::string& bytes) {
    testsupport::TempDir d;
    testsupport::writeFile(d.path() / "in", bytes);
    std::string out = runCommand("openssl dgst -sha384 -r " + shellQuote((d.path() / "in").string()));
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
    std::string out = runCommand("xmllint --xpath " + shellQuote(function + "(" + localNamePath(path) + ")") + " " +
                                 shellQuote(file.string()) + " 2>/dev/null");
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}
// The text (UTF-8) of the first node on the path; "" when there is none.
inline std::string xp(const fs::path& file, const std::string& path) { return xpath(file, "string", path); }
inline int xcount(const fs::path& file, const std::string& path) { return std::stoi(xpath(file, "count", path)); }

inline bool wellFormed(const fs::path& file) {
    int rc = 0;
    runCommand("xmllint --noout " + shellQuote(file.string()) + " 2>&1", &rc);
    return rc == 0;
}

// The installation, company database and cycle of one test. Derived fixtures add the
// document list and the context of one kind of document.
class BuilderTest : public testsupport::CompanySessionTest {
protected:
    void SetUp() override {
        CompanySessionTest::SetUp();
        fs::create_directories(sent());
        testsupport::installStandInSigner(dir.path());
        testsupport::setStandInSignerMode(dir.path(), "silent");

        set("ZIVAG", Value(19));
        set("ZIVAR", Value(5));
        set("ZIVAA", Value(0));
        setText("ZURLCONSULTAHAB", "https://catalogo-vpfe-hab.example");
        setText("ZURLCONSULTAFE", "https://catalogo-vpfe.example");
        setText("ZZONEMP", "11001");
        setText("ZCIUEMP", W1252("bogotá"));
        setText("ZESTEMP", "bogota d.c.");
        for (const auto& [name, value] : credentials()) setText(name, value);
    }

    // The document passes every rule of the tax authority's validation that dian_rules.h
    // checks.
    static void expectAuthorityRules(const fs::path& file) {
        const auto violations = dianrules::check(file, {kTechnicalKey, kPin});
        EXPECT_TRUE(violations.empty()) << file.filename() << ":\n" << dianrules::describe(violations);
    }

    // A table of documents to build: each one's settings, header and lines, and the texts expected
    // on its paths ("count(path)": the number of nodes).
    struct DocumentCase {
        const char* name;
        std::function<void()> settings;
        Columns header;
        std::vector<Columns> lines;
        std::vector<std::pair<std::string, std::string>> expected;  // path, text
    };
    // Writes the cases one by one (write gets the case and its count from 1 and returns the file)
    // and checks each file: well formed, the expected texts, the tax authority's rules.
    void expectDocuments(std::span<const DocumentCase> cases,
                         const std::function<fs::path(const DocumentCase&, int)>& write) const {
        int n = 0;
        for (const DocumentCase& c : cases) {
            const fs::path xml = write(c, ++n);
            ASSERT_TRUE(wellFormed(xml)) << c.name;
            for (const auto& [path, value] : c.expected) {
                const bool counting = path.starts_with("count(");
                const std::string got =
                    counting ? std::to_string(xcount(xml, path.substr(6, path.size() - 7))) : xp(xml, path);
                EXPECT_EQ(got, value) << c.name << ": " << path;
            }
            expectAuthorityRules(xml);
        }
        signerCalls(static_cast<std::size_t>(n));  // let every signer finish before the folder goes
    }

    // The currency context of the document to build, as the cycles set it: the document's
    // currency kind and exchange rate, no print format, and the conversion (operation "/", the
    // currency and its factor).
    static void setCurrencyContext(int kind, double rate, const std::string& currency, double factor) {
        set("CTIPMON", Value(kind));
        set("CMONEXT", Value(rate));
        setText("CFORMATOFE", "");
        setText("CMONDOP", "/");
        setText("CDIVISAD", currency);
        set("CFACTORMON", Value(factor));
    }

    // The 37 credential variables, trimmed texts, as the cycle sets them.
    std::vector<std::pair<std::string, std::string>> credentials() const {
        return {{"FNIT", "900373076"},
                {"FNITDV", "4"},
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
    fs::path calls() const { return testsupport::standInSignerCalls(dir.path()); }

    // Waits for the stand-in signer to record as many calls as expected; its record.
    std::string signerCalls(std::size_t expected = 1) const {
        testsupport::waitForStandInSignerCalls(dir.path(), expected);
        return testsupport::readFile(calls());
    }

    // Whether the stand-in was started at all (given it the time to record).
    bool signerStarted() const {
        return testsupport::waitUntil([&] { return fs::exists(calls()); }, std::chrono::milliseconds(300));
    }
};

}  // namespace ubltest
