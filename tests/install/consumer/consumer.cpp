// A program outside the project, built against the installed tree: it uses
// the C++ class and the C interface once each.
#include <ardelink/ardelink.h>
#include <ardelink/who.h>

#include <cstdio>

int main() {
  ardelink::Who who;
  const std::string status = who.GetIPInfo("");

  ardelink_who* handle = ardelink_create();
  char* c_status = ardelink_GetIPInfo(handle, "");
  std::printf("%s|%s\n", status.c_str(), c_status == nullptr ? "(null)" : c_status);
  ardelink_free_string(c_status);
  ardelink_destroy(handle);
  return 0;
}
