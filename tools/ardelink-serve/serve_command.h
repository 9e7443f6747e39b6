#ifndef ARDELINK_SERVE_SERVE_COMMAND_H
#define ARDELINK_SERVE_SERVE_COMMAND_H

namespace ardelink::tool::serve {

// `ardelink-serve [OPTION]...` (what `ardelink serve` runs). Serves the page and
// the JSON API until SIGINT or SIGTERM; returns the exit status.
int RunServe(int argc, const char* const* argv);

}  // namespace ardelink::tool::serve

#endif
