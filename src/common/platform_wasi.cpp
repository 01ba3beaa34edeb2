// The start of a run on WASI, the system interface of WebAssembly: a
// module under Node, wasmtime or the browser page. (Its standard input and
// output: platform_posix_io.cpp, over WASI's C library.)
//
// WASI has no signals: a write into a pipe that nobody reads fails with
// EPIPE like any other failed write, and there is nothing to set up.

#include "platform.hpp"

namespace rechner::platform {

void start() noexcept {}

}  // namespace rechner::platform
