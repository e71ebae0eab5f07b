/*
 * Builds the sales and purchase document variables from their field lists and checks the defaults
 * they start with. A field list holds one entry per column, the column name first and the text of
 * its default after it, and createDocumentVariables turns each into a variable named C plus the
 * column name. Defaults are evaluated against variables that exist by then, so the settings and
 * the cycle values come first. Nested scopes stand for the program and a cycle, and they decide
 * how long the variables live.
 */
#include "documents/docvars.h"

#include "frame/settings.h"
#include "runtime/clock.h"
#include "runtime/vars.h"

#include <gtest/gtest.h>

using rt::Value;
using rt::vars;

namespace {

// What the sales cycle sets before it creates the sales variables.
void setCycleValues() {
    // A ZTIPPRECIO of 0 counts as price kind 1, other values pass unchanged: 0 gives 1 and 3 gives
    // 3, which SalesDefaults expects back in CTIPPRECIO.
    vars().assign("CXTIPPRECIO", Value(vars().number("ZTIPPRECIO") == 0 ? 1.0 : vars().number("ZTIPPRECIO")));
    vars().assign("CSERIE", Value(0));
    vars().assign("CCODPER", Value(std::string(15, ' ')));
    vars().assign("CNOMPER", Value(std::string(40, ' ')));
    vars().assign("CAPEPER", Value(std::string(40, ' ')));
    vars().assign("CTIPFAVE", vars().read("ZTIPFAVE"));
    vars().assign("CFORPAGO", Value(1));
}

class DocumentVariables : public ::testing::Test {
protected:
    // The program scope is a member, so it is already open when SetUp runs and createSettings
    // works inside it.
    void SetUp() override { frame::createSettings(); }
    rt::VarScope program;
};

}  // namespace

TEST_F(DocumentVariables, ListsHoldEveryColumnInOrder) {
    auto sales = documents::salesFieldList().asList();
    auto purchase = documents::purchaseFieldList().asList();
    ASSERT_EQ(sales->size(), 218u);
    ASSERT_EQ(purchase->size(), 144u);
    EXPECT_EQ(sales->front().asList()->at(0).asText(), "CodCli");
    EXPECT_EQ(sales->back().asList()->at(0).asText(), "ForPagP");
    EXPECT_EQ(purchase->front().asList()->at(0).asText(), "CodPro");
    EXPECT_EQ(purchase->back().asList()->at(0).asText(), "StatusR9");
}

// The remark of ZOBSVEN is taken over for types 3, 4 and 13 but not for type 1, which starts
// empty. Either way 2500 blanks follow, so type 3 gives "Remark" plus 2500 blanks.
TEST_F(DocumentVariables, SalesDefaults) {
    // clang-format off
    struct Case { double tipFaVe; double tipPrecio; bool ultVen; std::string obsVen; double tipPrecioVar; } cases[] = {
        {3, 0, false, "Remark", 1}, {4, 3, true, "Remark", 3}, {13, 0, false, "Remark", 1}, {1, 0, false, "", 1},
    };
    // clang-format on
    for (const auto& c : cases) {
        // A scope per case drops its variables before the next one, so no default is left over
        // from the case before.
        rt::VarScope cycle;
        vars().assign("ZTIPFAVE", Value(c.tipFaVe));
        vars().assign("ZTIPPRECIO", Value(c.tipPrecio));
        vars().assign("ZULTVEN", Value(c.ultVen));
        vars().assign("ZOBSVEN", Value::text("Remark"));
        setCycleValues();
        documents::createDocumentVariables(documents::salesFieldList());
        EXPECT_EQ(vars().text("cObsVen"), c.obsVen + std::string(2500, ' ')) << c.tipFaVe;
        EXPECT_EQ(vars().number("CTIPPRECIO"), c.tipPrecioVar);
        EXPECT_EQ(vars().text("CCODPER"), std::string(15, ' '));  // either way, as the cycle set it
        EXPECT_EQ(vars().text("CNROFAVE"), std::string(23, ' '));
        EXPECT_EQ(vars().date("CFECNAC"), rt::Date::fromYmd(2008, 1, 1));
        EXPECT_EQ(vars().date("CFECFAVE"), rt::today());
        EXPECT_EQ(vars().text("CHORFAVR"), "  :  :am");
        EXPECT_FALSE(vars().logical("CEXPVEN"));
        EXPECT_EQ(vars().text("CHORA").size(), 8u);
        EXPECT_EQ(vars().text("CCODDEP"), std::string(40, ' '));
    }
}

TEST_F(DocumentVariables, PurchaseDefaultsReadTheCompanySettings) {
    rt::VarScope cycle;
    vars().assign("ZZONEMP", Value::text("11001"));
    documents::createDocumentVariables(documents::purchaseFieldList());
    EXPECT_EQ(vars().text("CZONPOS"), "11001");
    EXPECT_TRUE(vars().logical("CRETSN"));
    EXPECT_EQ(vars().text("CCUDS"), std::string(150, ' '));
    EXPECT_EQ(vars().number("CTIPFACO"), 1);
}

TEST_F(DocumentVariables, TheyLiveAsLongAsTheCycleThatCreatedThem) {
    {
        rt::VarScope salesCycle;
        setCycleValues();
        documents::createDocumentVariables(documents::salesFieldList());
        EXPECT_TRUE(vars().exists("CNOMCLI"));
    }
    // The sales scope has closed by now, so CNOMCLI is gone even though the program scope stayed
    // open throughout.
    rt::VarScope supportCycle;
    documents::createDocumentVariables(documents::purchaseFieldList());
    EXPECT_FALSE(vars().exists("CNOMCLI"));
    EXPECT_TRUE(vars().exists("CNOMPRO"));
}

// "Space(" lacks its closing parenthesis. Its variable reads as empty and the list goes on, so the
// entry after it still gets 2.
TEST_F(DocumentVariables, ADefaultThatCannotBeEvaluatedLeavesNoValue) {
    rt::VarScope cycle;
    documents::createDocumentVariables(Value::list({Value::list({Value::text("Broken"), Value::text("Space(")}),
                                                    Value::list({Value::text("After"), Value::text("2")})}));
    EXPECT_TRUE(vars().read("CBROKEN").isEmpty());
    EXPECT_EQ(vars().number("CAFTER"), 2);
}
