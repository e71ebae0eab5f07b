// Replays every input that ever crashed the evaluator fuzz target, in the target's own
// surroundings: each must end in a value or a RuntimeError.

#include "../../fuzz/evaluator_env.h"

#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>

TEST(ExprRegressions, FuzzFindingsStayFixed) {
    const std::filesystem::path folder = std::filesystem::path(TARSO_SOURCE_DIR) / "fuzz" / "regressions";
    rt::VarScope scope;  // the variables the surroundings create end with the test
    int replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        bool finding = false;
        for (const char* kind : {"crash-", "timeout-", "oom-", "leak-", "slow-unit-"})
            finding = finding || name.rfind(kind, 0) == 0;
        if (!entry.is_regular_file() || !finding) continue;
        std::string input = testsupport::readFile(entry.path().string());
        EXPECT_NO_THROW(fuzzenv::run(input)) << entry.path().filename();
        ++replayed;
    }
    rt::vars().setFieldSource(nullptr);
    RecordProperty("replayed", replayed);
}
