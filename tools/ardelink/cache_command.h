#ifndef ARDELINK_TOOLS_CACHE_COMMAND_H
#define ARDELINK_TOOLS_CACHE_COMMAND_H

namespace ardelink::tool {

// ardelink cache stats|list|prune|clear|path [OPTION]...: looks after the
// answer cache. argv[1] is "cache". Gives the exit status.
int RunCacheCommand(int argc, const char* const* argv);

}  // namespace ardelink::tool

#endif
