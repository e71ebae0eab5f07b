// The layout-file reader: lines as the file holds them, the configuration list, and the PDF
// reader's sections told apart by their markers.

#include "printing/layout.h"

#include "runtime/error.h"
#include "runtime/vars.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testsupport::TempDir;

class LayoutTest : public ::testing::Test {
protected:
    std::string file(const std::string& content) {
        const auto path = dir.path() / ("layout" + std::to_string(++files) + ".txt");
        testsupport::writeFile(path, content);
        return path.string();
    }
    // The first position of each element of a section, as the test's lines number them.
    static std::vector<double> ids(const rt::ListPtr& section) {
        std::vector<double> out;
        for (const rt::Value& e : *section) out.push_back(e.asList()->front().asNumber());
        return out;
    }

    TempDir dir;
    int files = 0;
    rt::VarScope scope;
};

TEST_F(LayoutTest, LinesAreCrLfLinesOfAtMost1000Characters) {
    const std::string longLine = "{9,\"" + std::string(1194, 'x') + "\"}";
    ASSERT_EQ(longLine.size(), 1200u);
    const auto lines = printing::readLayoutLines(file("{1}\r\n\r\n   \r\n{2}\n{3}\r\n" + longLine + "\r\n"));
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[3], "{2}");  // a lone line feed ends a line too
    EXPECT_EQ(lines[5].size(), 1000u);
    EXPECT_EQ(lines[6].size(), 200u);
    EXPECT_EQ(printing::elementLines(lines), (std::vector<std::string>{"{2}", "{3}", lines[5], lines[6]}));
    // The element of the long line is lost: neither half evaluates.
    EXPECT_TRUE(printing::readSections(lines).fixed->size() == 2);
    EXPECT_TRUE(printing::readLayoutLines((dir.path() / "missing.txt").string()).empty());
}

TEST_F(LayoutTest, ConfigurationIsLineOneAsAList) {
    EXPECT_EQ(printing::evaluateConfiguration(printing::readLayoutLines(file("  {.T., , 3}  \r\n{1}")))->size(), 3u);
    EXPECT_THROW(printing::evaluateConfiguration({}), rt::RuntimeError);  // a missing file
    EXPECT_THROW(printing::evaluateConfiguration({"5"}), rt::RuntimeError);
    EXPECT_THROW(printing::evaluateConfiguration({"{1,"}), rt::RuntimeError);
}

TEST_F(LayoutTest, MarkersTellTheSectionsApart) {
    const std::string layout =
        "{0}\r\n"
        "{1}\r\n"
        "*{2}\r\n"
        "*H{3}\r\n"
        "*A{4}\r\n"
        "**{5}\r\n"  // evaluated, never drawn
        "*h{6}\r\n"  // lower case: a detail element that fails to evaluate
        "**\r\n"     // opens the totals
        "{7}\r\n"
        "*{8}\r\n"  // inside the totals every line is a plain list
        "***x\r\n"  // does not close them
        "{9}\r\n"
        "***\r\n"  // closes them
        "{10}\r\n"
        "** \r\n"
        "{11}\r\n"
        "*** \r\n"
        "{12}\r\n"
        "** totals again\r\n"
        "{13}\r\n"
        "**** \r\n"
        "*{14}\r\n"
        "**\r\n"
        "{15}\r\n";  // open to the end of the file
    const printing::Sections s = printing::readSections(printing::readLayoutLines(file(layout)));
    EXPECT_EQ(ids(s.fixed), (std::vector<double>{1, 10, 12}));
    EXPECT_EQ(ids(s.detail), (std::vector<double>{2, 14}));
    EXPECT_EQ(ids(s.groupLine), (std::vector<double>{3}));
    EXPECT_EQ(ids(s.articleLine), (std::vector<double>{4}));
    EXPECT_EQ(ids(s.totals), (std::vector<double>{7, 9, 11, 13, 15}));
}

TEST_F(LayoutTest, NamesOutsideQuotesAreReadWhenTheFileIsRead) {
    rt::vars().assign("CNOMCLI", rt::Value::text("Ana"));
    const auto s = printing::readSections(
        printing::readLayoutLines(file("{0}\r\n{1, 1, cNomCli}\r\n{1, 1, \"cNomCli\"}\r\n{1, 1, noSuchName}\r\n")));
    ASSERT_EQ(s.fixed->size(), 2u);
    EXPECT_EQ((*(*s.fixed)[0].asList())[2].asText(), "Ana");
    EXPECT_EQ((*(*s.fixed)[1].asList())[2].asText(), "cNomCli");
}

TEST_F(LayoutTest, ElementKindsAndTheirLeastPositions) {
    using rt::Value;
    EXPECT_EQ(printing::kindOf({Value(-100)}), printing::ElementKind::Box);
    EXPECT_EQ(printing::kindOf({Value(-200)}), printing::ElementKind::Image);
    EXPECT_EQ(printing::kindOf({Value(1)}), printing::ElementKind::Text);
    EXPECT_EQ(printing::kindOf({}), printing::ElementKind::Text);
    EXPECT_THROW(printing::requirePositions(rt::List(9), printing::kTextPositions), rt::RuntimeError);
    EXPECT_NO_THROW(printing::requirePositions(rt::List(10), printing::kTextPositions));
}

}  // namespace
