// The cases of the programs' tables (tests/cases), each one test.
#pragma once

namespace e2e {

// Registers a test for every case of every program's table, as expand.sh
// wrote them into the folder that settings.hpp names. Returns false, after
// saying why on standard error, when a program has no case there or a case
// cannot be read: a test run without them would pass without running one.
bool register_table_cases();

}  // namespace e2e
