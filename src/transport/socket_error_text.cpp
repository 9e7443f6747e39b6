/*
 * Turns a Winsock error number into the text that follows the name of the failed call in the trace
 * and the log. A constant table sorted by number is searched by halving, and a number without a
 * row is shown in brackets, so the result is never empty for an unlisted error. Nothing here
 * changes at run time, so threads share the table without a lock.
 */
#include "transport/socket_error_text.h"

#include <algorithm>
#include <array>
#include <string>

#include "platform/inline_text.h"

namespace ardelink::detail {
namespace {

// One row of the table. Only the number is compared in the search, so of two rows with the same
// number the first would be the one found.
struct ErrorText {
  std::int32_t number;
  InlineText<40> text;
};

// Winsock numbers in ascending order.
constexpr std::array<ErrorText, 41> kErrorTexts = {{
    {10004, u"呼び出しが取り消された。"},  // WSAEINTR
    {10013, u"指定されたアドレスは、ブロードキャストパケットの送信をサポートしていない。"},  // WSAEACCES
    {10014, u"32ビットインターネットアドレス指定に誤りがあります。"},  // WSAEFAULT
    {10022, u"関数の呼び出し順番に誤りがある。"},  // WSAEINVAL
    {10024, u"利用可能なファイル番号が存在しない。"},  // WSAEMFILE
    {10035, u"このソケットはノンブロッキング型である。"},  // WSAEWOULDBLOCK
    {10036, u"ブロッキング呼び出し進行中。"},  // WSAEINPROGRESS
    {10037, u"ノンブロッキング型の処理を処理中。"},  // WSAEALREADY
    {10038, u"ソケット以外を指定した。"},  // WSAENOTSOCK
    {10039, u"リモートアドレスが指定されていない。"},  // WSAEDESTADDRREQ
    {10040, u"データがバッファより大きいので切りつめられた。"},  // WSAEMSGSIZE
    {10041, u"ソケットは指定されたプロトコルをサポートしていない。"},  // WSAEPROTOTYPE
    {10042, u"プロトコルのオプションに誤りがある。"},  // WSAENOPROTOOPT
    {10043, u"指定されたプロトコルはサポートされていない。"},  // WSAEPROTONOSUPPORT
    {10044, u"指定されたソケットタイプはサポートされていない。"},  // WSAESOCKTNOSUPPORT
    {10045, u"指定されたソケットがサポートしていない操作である。"},  // WSAEOPNOTSUPP
    {10046, u"指定されたアドレスファミリがサポートされていない。"},  // WSAEPFNOSUPPORT
    {10047, u"指定されたプロトコルでは、指定されたアドレスファミリがサポートされていない。"},  // WSAEAFNOSUPPORT
    {10048, u"指定されたアドレスは使用中。"},  // WSAEADDRINUSE
    {10049, u"指定されたアドレスは使用できない。"},  // WSAEADDRNOTAVAIL
    {10050, u"ネットワークがダウンしている。"},  // WSAENETDOWN
    {10051, u"リモートホストのネットワークに接続できない。"},  // WSAENETUNREACH
    {10052, u"ネットワークから切断された。"},  // WSAENETRESET
    {10053, u"ネットワーク不良で接続が中止された。"},  // WSAECONNABORTED
    {10054, u"リモートホストから切断された。"},  // WSAECONNRESET
    {10055, u"バッファ領域不足。"},  // WSAENOBUFS
    {10056, u"ソケットはすでに接続されている。"},  // WSAEISCONN
    {10057, u"ソケットが接続されていない。"},  // WSAENOTCONN
    {10058, u"ソケットがシャットダウンされている。"},  // WSAESHUTDOWN
    {10060, u"接続処理タイムアウト。"},  // WSAETIMEDOUT
    {10061, u"接続が拒否された。"},  // WSAECONNREFUSED
    {10064, u"リモートホストがダウンしている。"},  // WSAEHOSTDOWN
    {10065, u"ホストへのルートが存在しない。"},  // WSAEHOSTUNREACH
    {10067, u"プロセスが多すぎます。"},  // WSAEPROCLIM
    {10091, u"ネットワークサブシステムに通信するための準備ができていない。"},  // WSASYSNOTREADY
    {10092, u"指定されたバージョンがサポートされていない。"},  // WSAVERNOTSUPPORTED
    {10093, u"WSAStartup関数を呼び出していないか、失敗しています。"},  // WSANOTINITIALISED
    {11001, u"ホストが見つからない。"},  // WSAHOST_NOT_FOUND
    {11002, u"権限があるホストが見つからない。"},  // WSATRY_AGAIN
    {11003, u"修復不可能なエラーが発生した。"},  // WSANO_RECOVERY
    {11004, u"データレコードの型が要求されていない。"},  // WSANO_DATA
}};

}  // namespace

Text WSockErrMsg(std::int32_t error) {
  // Finds the first row whose number is not below the error. This relies on the ascending order: a
  // row added out of place may be missed, or hide others.
  const auto* found = std::lower_bound(
      kErrorTexts.begin(), kErrorTexts.end(), error,
      [](const ErrorText& entry, std::int32_t number) { return entry.number < number; });
  // A number in a gap stops at the next row: 10059 finds 10060, which differs, so the result is
  // "(10059)". Above 11004 the search gives the end, which must be tested before the row is read.
  if (found != kErrorTexts.end() && found->number == error) return Text(found->text);

  // The digits and a minus sign are ASCII, so each char widens to the same UTF-16 unit; -1 gives
  // "(-1)".
  const std::string digits = std::to_string(error);
  return u"(" + Text(digits.begin(), digits.end()) + u")";
}

}  // namespace ardelink::detail
