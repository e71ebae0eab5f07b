#pragma once

// The server's side of a database session, for tests that wait for the server to drop one.
// Header only: the test programs that use it link the ADO layer themselves.

#include "platform/ado/ado.h"

#include <initializer_list>
#include <memory>
#include <string>

namespace testsupport {

// The server's number of the session the connection holds now.
inline long long sessionOf(const std::shared_ptr<ado::Connection>& conn) {
    ado::Recordset rs;
    rs.setActiveConnection(conn);
    rs.setSource("SELECT CONNECTION_ID() AS id");
    rs.open();
    return static_cast<long long>(rs.value("id").asNumber());
}

// SQL whose one row counts how many of the sessions the server still holds.
inline std::string sessionCountSql(std::initializer_list<long long> sessions) {
    std::string ids;
    for (long long id : sessions) ids += (ids.empty() ? "" : ", ") + std::to_string(id);
    return "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID IN (" + ids + ")";
}

}  // namespace testsupport
