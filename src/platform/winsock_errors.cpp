#include "platform/winsock_errors.h"

#include <netdb.h>

#include <cerrno>

namespace ardelink::detail {

std::int32_t WinsockErrorFromErrno(int errno_value) {
  // EAGAIN/EWOULDBLOCK and EOPNOTSUPP/ENOTSUP share a value on Linux, so
  // only one of each pair can be a case label.
  if (errno_value == EWOULDBLOCK || errno_value == EAGAIN) return kWsaEWouldBlock;
  if (errno_value == ENOTSUP) return 10045;
  switch (errno_value) {
    case 0: return 0;
    case EINTR: return 10004;
    case EPERM:  // a connect refused by local policy
    case EACCES: return 10013;
    case EFAULT: return 10014;
    case EINVAL: return 10022;
    case EMFILE:
    case ENFILE: return 10024;
    case EINPROGRESS: return kWsaEWouldBlock;  // a non-blocking connect under way
    case EALREADY: return 10037;
    case EBADF:  // an invalid handle is "not a socket" to Winsock
    case ENOTSOCK: return 10038;
    case EDESTADDRREQ: return 10039;
    case EMSGSIZE: return kWsaEMsgSize;
    case EPROTOTYPE: return 10041;
    case ENOPROTOOPT: return 10042;
    case EPROTONOSUPPORT: return 10043;
    case ESOCKTNOSUPPORT: return 10044;
    case EPFNOSUPPORT: return 10046;
    case EAFNOSUPPORT: return 10047;
    case EADDRINUSE: return 10048;
    case EADDRNOTAVAIL: return 10049;
    case ENETDOWN: return 10050;
    case ENETUNREACH: return 10051;
    case ENETRESET: return 10052;
    case ECONNABORTED: return 10053;
    case EPIPE:  // we never shut our own side first: the peer went away
    case ECONNRESET: return 10054;
    case ENOBUFS:
    case ENOMEM: return 10055;
    case EISCONN: return 10056;
    case ENOTCONN: return 10057;
    case ESHUTDOWN: return 10058;
    case ETIMEDOUT: return 10060;
    case ECONNREFUSED: return 10061;
    case EHOSTDOWN: return 10064;
    case EHOSTUNREACH: return 10065;
    default:
      // Small errno values never meet a Winsock number, so the value itself
      // stays recognisable in the "(n)" text.
      return errno_value;
  }
}

std::int32_t WinsockErrorFromGai(int gai_error) {
  switch (gai_error) {
    case 0: return 0;
    case EAI_NONAME: return 11001;
    case EAI_AGAIN: return 11002;
    case EAI_FAIL: return 11003;
#ifdef EAI_NODATA
    case EAI_NODATA: return 11004;
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY: return 11004;
#endif
    case EAI_FAMILY: return 10047;
    case EAI_SOCKTYPE: return 10044;
    case EAI_BADFLAGS: return 10022;
    case EAI_MEMORY: return 10055;
    case EAI_SYSTEM: {
      // The cause is in errno, which the caller has not touched since.
      const std::int32_t cause = WinsockErrorFromErrno(errno);
      return cause != 0 ? cause : 11003;
    }
    default: return 11003;  // any other resolver failure is unrecoverable
  }
}

}  // namespace ardelink::detail
