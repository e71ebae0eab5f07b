#include "board/poster.h"

#include "platform/http/http.h"
#include "runtime/registry.h"

#include <algorithm>

namespace board {

std::optional<std::string> GETURL(std::string_view address, std::string_view body) {
    return http::postForm(address, body);
}

std::string CREAPICT(const ado::Recordset& rs, std::string_view column) {
    const ado::FieldInfo& field = rs.fieldInfo(column);
    int width = 0, decimals = 0;
    switch (field.type) {
    case ado::adSmallInt:
    case ado::adInteger:
    case ado::adSingle:
    case ado::adTinyInt:
    case ado::adUnsignedTinyInt:
    case ado::adUnsignedSmallInt:
    case ado::adUnsignedInt:
    case ado::adBigInt:
    case ado::adUnsignedBigInt: width = field.precision; break;
    case ado::adDecimal:
    case ado::adNumeric:
    case ado::adVarNumeric:
        width = field.precision;
        decimals = field.numericScale;
        break;
    case ado::adDouble:
    case ado::adCurrency:
        width = field.precision;
        decimals = 2;
        break;
    default: break;
    }
    std::string picture(static_cast<std::size_t>(std::max(width, 0)), '9');
    if (decimals > 0) picture.append(1, '.').append(static_cast<std::size_t>(decimals), '9');
    return picture;
}

void registerPosterRoutines() {
    auto& r = rt::registry();
    r.add("GETURL", [](rt::Args& a) {
        if (!a[0].isText() || !a[1].isText()) return rt::Value();  // a post that cannot be made
        std::optional<std::string> answer = GETURL(a[0].asText(), a[1].asText());
        return answer ? rt::Value(*answer) : rt::Value();
    });
    r.add("CREAPICT",
          [](rt::Args& a) { return rt::Value(CREAPICT(*a[0].asObjectOf<ado::Recordset>(), a[1].asText())); });
}

}  // namespace board
