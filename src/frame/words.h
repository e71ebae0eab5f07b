#pragma once

// Amounts in words for printed documents: Spanish with the currency word and the cents as
// "nn/100", English with "Dollars" and "Cts.". Layout files call them by name.

#include <optional>
#include <string>

namespace frame {

// The amount in Spanish words. Without a currency text the current value of ZMONEDA is used.
// Only the first letter keeps its capital, and the result begins with a blank when the first
// group has no hundreds and ends above one ("veinticinco"). wordsOnly gives the capitalised
// words followed directly by the currency text; con appends " Con " and the cents when they
// are not 0. An amount of 0 or less has no words; one of 10^12 or more has no room for them.
std::string CNUMERO(double amount = 0, bool withCurrency = true, const std::optional<std::string>& currency = {},
                    bool wordsOnly = false, bool con = false);

// The amount in English words, whole part up to 9999999 ("... Dollars and 56 Cts."); 0 or
// less gives "Zero Dollars".
std::string CNUMEROI(double amount);

// Registers CNUMERO and CNUMEROI in rt::registry().
void registerWordRoutines();

}  // namespace frame
