#pragma once

// The form bodies the board posts: key=value pairs joined by "&", every key and value
// percent-encoded from its UTF-8 form as application/x-www-form-urlencoded requires, and the
// value forms of the fields: a date as "yyyy-mm-dd", a whole number right-aligned in 10
// places, a number of a decimal kind (a DECIMAL column, a sum of one) right-aligned in 13
// places with two decimals, a text as it stands.

#include "platform/ado/recordset.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace board {

// The ASCII letters and digits and "*", "-", ".", "_" stand as they are, a blank becomes "+",
// every other byte of the text's UTF-8 form becomes "%" and two upper-case hexadecimal digits.
std::string formEncode(std::string_view w1252);

using FormPairs = std::vector<std::pair<std::string, std::string>>;
// The pairs encoded and joined, in their order.
std::string formBody(const FormPairs& pairs);

// A number as the forms write it, with the kind that decides its form.
struct FormNumber {
    double value = 0;
    bool decimal = false;

    FormNumber& operator+=(const FormNumber& other);
    std::string text() const;  // "         5" or "        5.25"
};

// A numeric field of the current row; a NULL counts as 0 of the column's kind.
FormNumber numberField(const ado::Recordset& row, std::string_view column);

// A field of the current row in its value form. A NULL is sent as the empty value of the
// column's kind: 0 in a number column, "0000-00-00" in a date column, "" in any other; a
// logical as the whole number 1 or 0.
std::string fieldText(const ado::Recordset& row, std::string_view column);

}  // namespace board
