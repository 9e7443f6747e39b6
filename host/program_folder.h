#ifndef ARDELINK_HOST_PROGRAM_FOLDER_H
#define ARDELINK_HOST_PROGRAM_FOLDER_H

#include <string>

namespace ardelink::host {

// The folder of the running executable, from /proc (argv[0] may be a bare
// name found through PATH, or a link); empty when it cannot be read. The
// programs a host runs (the server, the HTTPS helper) are found from it.
std::string ProgramFolder();

}  // namespace ardelink::host

#endif
