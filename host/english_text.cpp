/*
 * Gives the English wording for a record's country and range and for failure texts that arrive in
 * Japanese. Failure texts go through Split, which tries the whole text, then the part after the
 * first colon as a socket error, then a number in brackets; EnglishFailure joins the call and
 * cause it finds, and EnglishFailureCause takes the cause alone. Texts are compared byte for byte,
 * so one that differs in a single character from its table entry is not translated.
 */
#include "english_text.h"

#include <array>

#include "english_country_names.h"

namespace ardelink::tool {
namespace {

// One table entry, looked up by its Japanese side, which must equal the lookup's text exactly, the
// closing full stop included. Both views point at string literals and so hold for the whole run.
struct Translation {
  std::string_view japanese;
  std::string_view english;
};

// The lookup's socket error texts, by the Winsock number they stand for,
// and their English counterparts.
constexpr std::array<Translation, 41> kSocketErrors = {{
    {"呼び出しが取り消された。", "the call was cancelled"},  // WSAEINTR
    {"指定されたアドレスは、ブロードキャストパケットの送信をサポートしていない。",
     "permission denied"},  // WSAEACCES
    {"32ビットインターネットアドレス指定に誤りがあります。", "bad address"},  // WSAEFAULT
    {"関数の呼び出し順番に誤りがある。", "invalid argument"},  // WSAEINVAL
    {"利用可能なファイル番号が存在しない。", "too many open files"},  // WSAEMFILE
    {"このソケットはノンブロッキング型である。", "the operation would block"},  // WSAEWOULDBLOCK
    {"ブロッキング呼び出し進行中。", "an operation is in progress"},  // WSAEINPROGRESS
    {"ノンブロッキング型の処理を処理中。", "an operation is already in progress"},  // WSAEALREADY
    {"ソケット以外を指定した。", "not a socket"},  // WSAENOTSOCK
    {"リモートアドレスが指定されていない。", "no destination address"},  // WSAEDESTADDRREQ
    {"データがバッファより大きいので切りつめられた。", "the message is too long"},  // WSAEMSGSIZE
    {"ソケットは指定されたプロトコルをサポートしていない。",
     "the protocol does not fit the socket"},  // WSAEPROTOTYPE
    {"プロトコルのオプションに誤りがある。", "bad protocol option"},  // WSAENOPROTOOPT
    {"指定されたプロトコルはサポートされていない。",
     "the protocol is not supported"},  // WSAEPROTONOSUPPORT
    {"指定されたソケットタイプはサポートされていない。",
     "the socket type is not supported"},  // WSAESOCKTNOSUPPORT
    {"指定されたソケットがサポートしていない操作である。",
     "the operation is not supported"},  // WSAEOPNOTSUPP
    {"指定されたアドレスファミリがサポートされていない。",
     "the protocol family is not supported"},  // WSAEPFNOSUPPORT
    {"指定されたプロトコルでは、指定されたアドレスファミリがサポートされていない。",
     "the address family is not supported"},  // WSAEAFNOSUPPORT
    {"指定されたアドレスは使用中。", "the address is in use"},  // WSAEADDRINUSE
    {"指定されたアドレスは使用できない。", "the address is not available"},  // WSAEADDRNOTAVAIL
    {"ネットワークがダウンしている。", "the network is down"},  // WSAENETDOWN
    {"リモートホストのネットワークに接続できない。", "the network is unreachable"},  // WSAENETUNREACH
    {"ネットワークから切断された。", "the network dropped the connection"},  // WSAENETRESET
    {"ネットワーク不良で接続が中止された。", "the connection was aborted"},  // WSAECONNABORTED
    {"リモートホストから切断された。", "the connection was reset"},  // WSAECONNRESET
    {"バッファ領域不足。", "no buffer space is left"},  // WSAENOBUFS
    {"ソケットはすでに接続されている。", "the socket is already connected"},  // WSAEISCONN
    {"ソケットが接続されていない。", "the socket is not connected"},  // WSAENOTCONN
    {"ソケットがシャットダウンされている。", "the socket is shut down"},  // WSAESHUTDOWN
    {"接続処理タイムアウト。", "the connection timed out"},  // WSAETIMEDOUT
    {"接続が拒否された。", "the connection was refused"},  // WSAECONNREFUSED
    {"リモートホストがダウンしている。", "the host is down"},  // WSAEHOSTDOWN
    {"ホストへのルートが存在しない。", "there is no route to the host"},  // WSAEHOSTUNREACH
    {"プロセスが多すぎます。", "too many processes"},  // WSAEPROCLIM
    {"ネットワークサブシステムに通信するための準備ができていない。",
     "the network is not ready"},  // WSASYSNOTREADY
    {"指定されたバージョンがサポートされていない。",
     "the version is not supported"},  // WSAVERNOTSUPPORTED
    {"WSAStartup関数を呼び出していないか、失敗しています。",
     "the sockets are not set up"},  // WSANOTINITIALISED
    {"ホストが見つからない。", "the name does not resolve"},  // WSAHOST_NOT_FOUND
    // What the resolver gives for a name no server knows, as well as for
    // one it could not ask about.
    {"権限があるホストが見つからない。", "the name does not resolve"},  // WSATRY_AGAIN
    {"修復不可能なエラーが発生した。", "the name server failed"},  // WSANO_RECOVERY
    {"データレコードの型が要求されていない。", "the name has no address"},  // WSANO_DATA
}};

// The lookup's other failure texts, whole.
constexpr std::array<Translation, 3> kWholeTexts = {{
    {"Socket:生成ができませんでした。", "socket: no socket could be made"},
    {"Connct:Time out", "connect: timed out"},
    {"send:Time out", "send: timed out"},
}};

// What Split makes of a failure text. The call may be a view into the text given to Split and must
// not outlive it, while the cause is a copy. When known is false, the call is empty and the cause
// holds the whole text.
struct Parts {
  std::string_view call;   // "connect", or empty
  std::string cause;
  bool known = false;
};

// The whole texts come first because their causes are not in the socket table: "send:Time out"
// would otherwise be cut at its colon, match nothing and stay untranslated.
Parts Split(std::string_view text) {
  for (const Translation& whole : kWholeTexts) {
    if (text != whole.japanese) continue;
    // Every English text in kWholeTexts must hold ": ". In "connect: timed out" it is found at 7,
    // and the + 2 steps over it to "timed out". The call is taken from the English side too, so
    // "Connct" is shown as "connect".
    const auto colon = whole.english.find(": ");
    return {whole.english.substr(0, colon), std::string(whole.english.substr(colon + 2)), true};
  }
  const auto colon = text.find(':');
  // Without a colon there is no call to split off, so even a bare socket error text is given back
  // as it is.
  if (colon == std::string_view::npos) return {{}, std::string(text), false};
  const std::string_view cause = text.substr(colon + 1);
  for (const Translation& error : kSocketErrors) {
    if (cause == error.japanese) return {text.substr(0, colon), std::string(error.english), true};
  }
  // A Winsock number without a text of its own: "(10107)".
  if (cause.size() > 2 && cause.front() == '(' && cause.back() == ')') {
    // "connect:(10107)" gives the call "connect" and the cause "error 10107". The size test above
    // turns down an empty "()".
    return {text.substr(0, colon), "error " + std::string(cause.substr(1, cause.size() - 2)), true};
  }
  // The call is left empty though a colon was found, as the cause already holds the text from its
  // start.
  return {{}, std::string(text), false};
}

}  // namespace

// The record's own country text only tells whether there is an answer; the name shown comes from
// the code alone. A country without a code gives "Unknown Country" with no brackets.
std::string EnglishCountry(const Record& record) {
  if (record.country.empty()) return {};
  const std::string& code = record.country_code;
  if (code.empty()) return "Unknown Country";
  const std::string_view name = EnglishCountryName(code);
  if (name.empty()) return "Unknown Country (" + code + ")";
  return std::string(name) + " (" + code + ")";
}

std::string EnglishRange(const Record& record) {
  if (!ShowsRange(record)) return {};
  return record.range_start + " - " + record.range_end;
}

std::string EnglishFailure(std::string_view text) {
  const Parts parts = Split(text);
  // An unknown text must not reach the join below, where its empty call would put ": " in front of
  // it.
  if (!parts.known) return std::string(text);
  return std::string(parts.call) + ": " + parts.cause;
}

// For a text Split does not know, this is the whole text with its call, not just the part after
// the colon.
std::string EnglishFailureCause(std::string_view text) { return Split(text).cause; }

}  // namespace ardelink::tool
