// The field picture of a column, from the column types a MariaDB table reports.

#include "board/poster.h"

#include "frame/database.h"
#include "runtime/error.h"
#include "support/dbserver.h"

#include <gtest/gtest.h>

namespace {

TEST(FieldPicture, FollowsTheColumnsTypePrecisionAndScale) {
    testsupport::CompanyDb db;
    db.exec(
        "CREATE TABLE Pictures (Amount DECIMAL(10,2), Count INT, Small TINYINT, Big BIGINT, Ratio DOUBLE, Name "
        "VARCHAR(20), Day DATE); INSERT INTO Pictures VALUES (1.5, 2, 3, 4, 0.5, 'x', '2025-03-14')");
    auto conn = std::make_shared<ado::Connection>();
    conn->setConnectionString(db.connectionString());
    conn->open();
    auto rs = frame::ABRETABLAMYSQL(conn, "Select * From Pictures");
    ASSERT_TRUE(rs->isOpen());
    // clang-format off
    const std::pair<const char*, const char*> cases[] = {
        {"Amount", "9999999999.99"},
        {"Count",  "9999999999"},
        {"Small",  "999"},
        {"Big",    "9999999999"},  // BIGINT counts as INT under the connection's options
        {"Ratio",  "999999999999999.99"},
        {"Name",   ""},
        {"Day",    ""},
    };
    // clang-format on
    for (const auto& [column, picture] : cases) EXPECT_EQ(board::CREAPICT(*rs, column), picture) << column;

    EXPECT_THROW(board::CREAPICT(*rs, "Missing"), rt::RuntimeError);
    rs->close();
    EXPECT_THROW(board::CREAPICT(*rs, "Amount"), rt::RuntimeError);
}

}  // namespace
