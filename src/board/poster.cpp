/*
 * Posts form bodies and derives number pictures from column metadata, and registers both as
 * routines that unpack runtime values, call the typed function and wrap its result.
 */
#include "board/poster.h"

#include "platform/ado/types.h"
#include "platform/http/http.h"
#include "runtime/registry.h"

#include <algorithm>

namespace board {

rt::Result<std::string> GETURL(std::string_view address, std::string_view body) {
    return http::postForm(address, body);
}

std::string CREAPICT(const ado::Recordset& rs, std::string_view column) {
    const ado::FieldInfo& field = rs.fieldInfo(column);
    const int type = field.type;
    int width = 0, decimals = 0;
    if (ado::isNumberType(type)) width = field.precision;
    if (ado::isScaledNumberType(type)) decimals = field.numericScale;
    if (type == ado::adDouble || type == ado::adCurrency) decimals = 2;  // adSingle gets none
    // The clamp keeps a negative precision from becoming a huge unsigned length. Scale digits are
    // added to the width, not taken from it: a scaled column of precision 10 and scale 2 gives ten
    // nines, then ".99".
    std::string picture(static_cast<std::size_t>(std::max(width, 0)), '9');
    if (decimals > 0) picture.append(1, '.').append(static_cast<std::size_t>(decimals), '9');
    return picture;
}

void registerPosterRoutines() {
    auto& r = rt::registry();
    r.add("GETURL", [](rt::Args& a) {
        // Yields the same empty value as a failed post, so callers cannot tell the two apart.
        if (!a[0].isText() || !a[1].isText()) return rt::Value();  // a post that cannot be made
        const rt::Result<std::string> answer = GETURL(a[0].asText(), a[1].asText());
        return answer.ok() ? rt::Value(answer.value()) : rt::Value();
    });
    r.add("CREAPICT",
          [](rt::Args& a) { return rt::Value(CREAPICT(*a[0].asObjectOf<ado::Recordset>(), a[1].asText())); });
}

}  // namespace board
