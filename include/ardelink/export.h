#ifndef ARDELINK_EXPORT_H
#define ARDELINK_EXPORT_H

// The shared library hides every symbol that is not marked ARDELINK_API.
#define ARDELINK_API __attribute__((visibility("default")))

#endif
