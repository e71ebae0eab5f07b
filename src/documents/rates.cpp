/*
 * Copies the three VAT rates in force on a date from the Iva table into the runtime's settings.
 * INIIMPMES reads into a local array and assigns the settings after a row has been read whole, so
 * a failed read leaves the old rates untouched. The registered wrapper turns the optional script
 * argument into a date.
 */
#include "documents/rates.h"

#include "documents/lookups.h"
#include "frame/database.h"
#include "platform/ado/connection.h"
#include "platform/ado/recordset.h"
#include "runtime/registry.h"
#include "runtime/value.h"
#include "runtime/vars.h"

#include <array>
#include <exception>
#include <memory>

namespace documents {
namespace {

using rt::Value;

// A NULL rate counts as the column's default, 0, so that the settings stay numbers.
double rate(const ado::Recordset& rs, const char* column) {
    const Value v = rs.value(column);
    return v.isEmpty() ? 0 : v.asNumber();
}

}  // namespace

bool INIIMPMES(rt::Date date) {
    if (date.isEmpty()) return true;
    if (!TemplateClone()) return true;  // no usable company connection
    const auto conn = rt::vars().object<ado::Connection>("OCONEXIONM");
    if (!conn) return true;
    auto rs = frame::ABRETABLAADO(conn, "Select * From Iva Order By FecIva Desc");
    if (!rs->isOpen()) return false;

    bool found = false;
    std::array<double, 3> rates{};
    try {
        for (; !rs->eof(); rs->moveNext()) {
            const Value from = rs->value("FecIva");
            // Rows come newest first, so the first one to pass is the right one: with rows of
            // March and January, a February date skips March and takes January.
            if (!from.isDate() || from.asDate().isEmpty() || from.asDate() > date) continue;
            rates = {rate(*rs, "IVAG"), rate(*rs, "IVAR"), rate(*rs, "IVAA")};
            found = true;
            break;
        }
    } catch (const std::exception&) {
        rs->close();
        return false;
    }
    if (found) {
        const char* names[3][2] = {{"ZIVAG", "ZCIVAG"}, {"ZIVAR", "ZCIVAR"}, {"ZIVAA", "ZCIVAA"}};
        for (int i = 0; i < 3; ++i)
            for (const char* name : names[i]) rt::vars().assign(name, Value(rates[i]));
    }
    rs->close();
    return true;
}

void registerRateRoutines() {
    rt::registry().add("INIIMPMES", [](rt::Args& a) {
        // No value means today, but a blank date is passed on as an empty one and changes nothing.
        if (a[0].isEmpty()) return Value(INIIMPMES());
        return Value(INIIMPMES(a[0].isBlank() ? rt::Date() : a[0].asDate()));
    });
}

}  // namespace documents
