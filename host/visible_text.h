#ifndef ARDELINK_HOST_VISIBLE_TEXT_H
#define ARDELINK_HOST_VISIBLE_TEXT_H

#include <string>
#include <string_view>

namespace ardelink::tool {

// Text from outside (a reply, an address) goes to a terminal: a control
// character or a bidi control written raw could move the cursor, rewrite
// what stands before it, set the window title or reverse the line. Every
// text and TSV writer goes through Visible(); JSON through JsonSafe().

struct VisibleRules {
  bool escape_backslash = false;  // TSV: "\\" too, so the escapes read back
  bool keep_line_ends = false;    // LF and CR LF stay raw (the transcript)
};

// `text` with every C0 control (tab and line ends included unless kept),
// DEL, C1 control (U+0080-U+009F) and bidi control (U+202A-U+202E,
// U+2066-U+2069) written as a visible escape: \t \n \r \b \a \f \v, \xHH
// for the other bytes below 0x20 and DEL, \uHHHH for the characters. A byte
// that is not part of well-formed UTF-8 is written \xHH.
std::string Visible(std::string_view text, VisibleRules rules = {});
// The same, appended to `out`: a large value (the transcript) is then not
// made once more on its own.
void AppendVisible(std::string& out, std::string_view text, VisibleRules rules = {});

// JSON text (well-formed UTF-8) with DEL, C1 controls and bidi controls
// written as \u escapes; the serializer escapes the C0 controls itself.
std::string JsonSafe(std::string json);

}  // namespace ardelink::tool

#endif
