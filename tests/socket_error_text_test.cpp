/*
 * Checks the two steps that turn a system failure into a message: errno and resolver codes are
 * mapped to Winsock numbers, and WSockErrMsg turns such a number into Japanese text. Each step is
 * tested against a table of its own, and the last test joins them. A number without a text comes
 * back in parentheses, which is how that test tells a missing text from a real one.
 */
#include "transport/socket_error_text.h"

#include <gtest/gtest.h>
#include <netdb.h>

#include <cerrno>

#include "platform/codepage.h"
#include "platform/winsock_errors.h"

namespace ardelink::detail {
namespace {

struct ErrorTextCase {
  std::int32_t number;
  const char16_t* text;
};

TEST(WSockErrMsg, EveryNumberWithATextGivesItExactly) {
  const ErrorTextCase cases[] = {
      {10004, u"呼び出しが取り消された。"},
      {10013, u"指定されたアドレスは、ブロードキャストパケットの送信をサポートしていない。"},
      {10014, u"32ビットインターネットアドレス指定に誤りがあります。"},
      {10022, u"関数の呼び出し順番に誤りがある。"},
      {10024, u"利用可能なファイル番号が存在しない。"},
      {10035, u"このソケットはノンブロッキング型である。"},
      {10036, u"ブロッキング呼び出し進行中。"},
      {10037, u"ノンブロッキング型の処理を処理中。"},
      {10038, u"ソケット以外を指定した。"},
      {10039, u"リモートアドレスが指定されていない。"},
      {10040, u"データがバッファより大きいので切りつめられた。"},
      {10041, u"ソケットは指定されたプロトコルをサポートしていない。"},
      {10042, u"プロトコルのオプションに誤りがある。"},
      {10043, u"指定されたプロトコルはサポートされていない。"},
      {10044, u"指定されたソケットタイプはサポートされていない。"},
      {10045, u"指定されたソケットがサポートしていない操作である。"},
      {10046, u"指定されたアドレスファミリがサポートされていない。"},
      {10047, u"指定されたプロトコルでは、指定されたアドレスファミリがサポートされていない。"},
      {10048, u"指定されたアドレスは使用中。"},
      {10049, u"指定されたアドレスは使用できない。"},
      {10050, u"ネットワークがダウンしている。"},
      {10051, u"リモートホストのネットワークに接続できない。"},
      {10052, u"ネットワークから切断された。"},
      {10053, u"ネットワーク不良で接続が中止された。"},
      {10054, u"リモートホストから切断された。"},
      {10055, u"バッファ領域不足。"},
      {10056, u"ソケットはすでに接続されている。"},
      {10057, u"ソケットが接続されていない。"},
      {10058, u"ソケットがシャットダウンされている。"},
      {10060, u"接続処理タイムアウト。"},
      {10061, u"接続が拒否された。"},
      {10064, u"リモートホストがダウンしている。"},
      {10065, u"ホストへのルートが存在しない。"},
      {10067, u"プロセスが多すぎます。"},
      {10091, u"ネットワークサブシステムに通信するための準備ができていない。"},
      {10092, u"指定されたバージョンがサポートされていない。"},
      {10093, u"WSAStartup関数を呼び出していないか、失敗しています。"},
      {11001, u"ホストが見つからない。"},
      {11002, u"権限があるホストが見つからない。"},
      {11003, u"修復不可能なエラーが発生した。"},
      {11004, u"データレコードの型が要求されていない。"},
  };
  // Keeps a row from being lost or added unnoticed.
  static_assert(std::size(cases) == 41);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    // Both sides are turned into UTF-8 so that a failure prints readable text.
    EXPECT_EQ(EncodeUtf8(WSockErrMsg(c.number)), EncodeUtf8(c.text));
  }
}

// The cases lie in gaps of the table above, just outside its ends, and at both limits of the
// 32-bit range. The smallest value is written as a subtraction because 2147483648 does not fit an
// int.
TEST(WSockErrMsg, AnyOtherNumberComesBackInParentheses) {
  const ErrorTextCase cases[] = {
      {10059, u"(10059)"}, {10062, u"(10062)"}, {10063, u"(10063)"}, {10066, u"(10066)"},
      {10068, u"(10068)"}, {10003, u"(10003)"}, {10094, u"(10094)"}, {11000, u"(11000)"},
      {11005, u"(11005)"}, {0, u"(0)"},         {-5, u"(-5)"},       {7, u"(7)"},
      {2147483647, u"(2147483647)"},            {-2147483647 - 1, u"(-2147483648)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(EncodeUtf8(WSockErrMsg(c.number)), EncodeUtf8(c.text));
  }
}

// The system error is an errno value in one table and a getaddrinfo code in the other. The two
// kinds overlap in type, so each table must go to its own function.
struct MappingCase {
  int system_error;
  std::int32_t winsock;
};

TEST(WinsockErrors, SystemErrorsMapOntoWinsockNumbers) {
  // Several errors may share a number: ECONNRESET and EPIPE both give 10054. EINPROGRESS gives
  // 10035, the same as EWOULDBLOCK, and not 10036.
  const MappingCase from_errno[] = {
      {ECONNREFUSED, 10061}, {ENETUNREACH, 10051}, {EHOSTUNREACH, 10065},
      {ETIMEDOUT, 10060},    {ECONNRESET, 10054},  {EPIPE, 10054},
      {EACCES, 10013},       {EINPROGRESS, 10035}, {EWOULDBLOCK, 10035},
      {EAGAIN, 10035},       {EINTR, 10004},       {EMSGSIZE, 10040},
      {ENOBUFS, 10055},      {ENOMEM, 10055},      {ENOTCONN, 10057},
      {0, 0},                {ENOENT, ENOENT},  // unmapped: the value itself
  };
  for (const auto& c : from_errno) {
    SCOPED_TRACE(c.system_error);
    EXPECT_EQ(WinsockErrorFromErrno(c.system_error), c.winsock);
  }

  // EAI_NODATA is tested only where the system's headers define it.
  const MappingCase from_gai[] = {
      {0, 0},
      {EAI_NONAME, 11001},
      {EAI_AGAIN, 11002},
      {EAI_FAIL, 11003},
      {EAI_FAMILY, 10047},
      {EAI_MEMORY, 10055},
#ifdef EAI_NODATA
      {EAI_NODATA, 11004},
#endif
      {-12345, 11003},  // unknown resolver failures are unrecoverable
  };
  for (const auto& c : from_gai) {
    SCOPED_TRACE(c.system_error);
    EXPECT_EQ(WinsockErrorFromGai(c.system_error), c.winsock);
  }

  // EAI_SYSTEM means that the real reason is in errno, so errno is set right before each call.
  // With errno at 0 there is no reason to pass on, and the result is the same 11003 as for an
  // unknown code.
  errno = ECONNREFUSED;
  EXPECT_EQ(WinsockErrorFromGai(EAI_SYSTEM), 10061);
  errno = 0;
  EXPECT_EQ(WinsockErrorFromGai(EAI_SYSTEM), 11003);
}

TEST(WinsockErrors, EveryMappedNumberHasAText) {
  // ENOENT is left out on purpose: it is unmapped, so its own value would come back in
  // parentheses.
  for (int e : {ECONNREFUSED, ENETUNREACH, EHOSTUNREACH, ETIMEDOUT, ECONNRESET, EPIPE, EACCES,
                EINPROGRESS, EADDRINUSE, ENOTSOCK, EBADF, EPERM, ESHUTDOWN, EHOSTDOWN}) {
    SCOPED_TRACE(e);
    EXPECT_NE(WSockErrMsg(WinsockErrorFromErrno(e)).front(), u'(');
  }
  for (int e : {EAI_NONAME, EAI_AGAIN, EAI_FAIL, EAI_FAMILY, EAI_SOCKTYPE, EAI_BADFLAGS,
                EAI_MEMORY, EAI_SERVICE}) {
    SCOPED_TRACE(e);
    EXPECT_NE(WSockErrMsg(WinsockErrorFromGai(e)).front(), u'(');
  }
}

}  // namespace
}  // namespace ardelink::detail
