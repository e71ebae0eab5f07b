#pragma once

// The VAT rates of the day: the cycles load them from the company's Iva table into the rate
// settings ZIVAG, ZIVAR, ZIVAA and their copies for layouts, ZCIVAG, ZCIVAR, ZCIVAA.

#include "runtime/clock.h"
#include "runtime/date.h"

namespace documents {

// Takes the rates of the newest Iva row dated on or before the date; a row without a date is
// skipped, and without a qualifying row the rates stay. True also for an empty date and when
// ORCS cannot be cloned or OCONEXIONM is missing (no company connection), both without a
// change; false, without a change, when the Iva query cannot be opened (logged) or its rows
// cannot be read.
bool INIIMPMES(rt::Date date = rt::today());

// Registers INIIMPMES (the date is optional, no value meaning today).
void registerRateRoutines();

}  // namespace documents
