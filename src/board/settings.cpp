#include "board/settings.h"

#include "runtime/clock.h"
#include "runtime/vars.h"

namespace board {

void createBoardSettings() {
    using rt::Value;
    auto set = [](const char* name, Value v) { rt::vars().assign(name, std::move(v)); };
    set("ZAPIWEBUSERTP", Value::text(""));
    set("ZAPIWEBURLTP", Value::text(""));
    set("ZORIGENBD", Value::text("MySQL ODBC 5.1 Driver"));
    set("ZUSUARIOBD", Value::text("root"));
    set("ZCLAVEIP", Value::text(""));
    set("ZPORTBD", Value(3306));
    set("ZBASEDEDATOS", Value::text(""));
    set("ZRUTINI", Value::text(""));
    set("ZTIMETARSOPLAN", Value(10));
    set("ZCODEMP", Value::text(""));
    set("ZFECINIE", Value(rt::today()));
}

}  // namespace board
