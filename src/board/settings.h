#pragma once

// The settings of the production-board program: program-wide variables with a built-in
// default and a fixed type, created at start-up in this order, then overwritten by the
// settings files.
//
//   ZAPIWEBUSERTP   text    ""                        the user allowed to run it; "" for all
//   ZAPIWEBURLTP    text    ""                        base address of the board web application
//   ZORIGENBD       text    "MySQL ODBC 5.1 Driver"   ODBC driver of every connection
//   ZUSUARIOBD      text    "root"                    database user
//   ZCLAVEIP        text    ""                        key of the connection file
//   ZPORTBD         number  3306                      database port
//   ZBASEDEDATOS    text    ""                        replaces the company code as database name
//   ZRUTINI         text    ""                        folder of "Morvanta2.ini"
//   ZTIMETARSOPLAN  number  10                        minutes between two board cycles
//   ZCODEMP         text    ""                        company code = company database
//   ZFECINIE        date    today                     first production date counted

namespace board {

void createBoardSettings();

}  // namespace board
