// ardelink-serve: the HTTP server behind `ardelink serve`. A program of its
// own, so that the lookup tool itself loads no HTTP or TLS library.

#include "serve_command.h"

int main(int argc, char** argv) { return ardelink::tool::serve::RunServe(argc, argv); }
