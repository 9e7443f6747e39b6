#ifndef ARDELINK_TOOLS_SERVE_LAUNCH_H
#define ARDELINK_TOOLS_SERVE_LAUNCH_H

namespace ardelink::tool::serve {

// `ardelink serve ARG...`: runs ardelink-serve from the tool's own folder
// with the same arguments, in place of this process. Returns only when it
// could not be run, with the exit status.
int ExecServe(int argc, char** argv);

}  // namespace ardelink::tool::serve

#endif
