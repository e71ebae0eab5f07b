/*
 * Gives the board's program-wide settings their starting values. It assigns unconditionally, so it
 * must run before the settings files are read, or their values would be lost.
 */
#include "board/settings.h"

#include "runtime/clock.h"
#include "runtime/vars.h"

namespace board {

void createBoardSettings() {
    using rt::Value;
    rt::VarStore& settings = rt::vars();
    settings.assign("ZAPIWEBUSERTP", Value::text(""));
    settings.assign("ZAPIWEBURLTP", Value::text(""));
    settings.assign("ZORIGENBD", Value::text("MySQL ODBC 5.1 Driver"));
    settings.assign("ZUSUARIOBD", Value::text("root"));
    settings.assign("ZCLAVEIP", Value::text(""));
    settings.assign("ZPORTBD", Value(3306));
    settings.assign("ZBASEDEDATOS", Value::text(""));
    settings.assign("ZRUTINI", Value::text(""));
    settings.assign("ZTIMETARSOPLAN", Value(10));
    settings.assign("ZCODEMP", Value::text(""));
    // Today is taken once, at this call; it does not move on at midnight.
    settings.assign("ZFECINIE", Value(rt::today()));
}

}  // namespace board
