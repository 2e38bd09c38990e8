#pragma once
// How a page's recording script talks to the program: each operation on a
// stream is a POST to the recording scheme, the bytes of an append in its
// body, everything else in the address:
//   tavikon-record://page/TOKEN/OP?s=STREAM&b=BUFFER&n=SIZE&to=OFFSET&seq=0|1
//                                  &type=MIME&url=ADDRESS&title=TITLE
// OP is add, append, note, end, detach, encrypted, overrun (the page's
// script could not keep up), remove or abort. Where
// the page's Content-Security-Policy refuses the scheme, the same fields
// (token and op among them) come as the properties of a script message.

#include <map>
#include <string>
#include <string_view>

#include "capture/StreamRecorder.h"

namespace tavikon {

inline constexpr char kRecordScheme[] = "tavikon-record";

using TRecordFields = std::map<std::string, std::string>;

// The fields an address carries: token and op from its path, the rest from
// its query, percent-escapes decoded.
TRecordFields RecordUriFields(std::string_view uri);

// The operation the fields ask for; Kind is Other for anything that is not
// one (an unknown op, no token, numbers that are no numbers).
TRecordOp RecordOpOf(const TRecordFields& fields);

// The text the page gets back.
const char* RecordReplyText(TRecordReply reply);

}  // namespace tavikon
