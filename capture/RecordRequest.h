#pragma once
// How a page's recording script talks to the program: each operation on a
// stream is a POST to the recording scheme, the bytes of an append in its
// body, everything else in the address:
//   tavikon-record://page/TOKEN/OP?s=STREAM&b=BUFFER&n=SIZE&to=OFFSET&seq=0|1
//                                  &type=MIME&d=DURATION
// OP is add, append, note (look again at the page's address and title;
// DURATION is what the MediaSource says the presentation lasts),
// detach (the stream's MediaSource closed: the stream is over), encrypted,
// overrun (the page's script could not keep up), remove or abort. Where the
// page's Content-Security-Policy refuses the scheme, the same fields (token
// and op among them) come as the properties of a script message.
//
// Where a stream is filed is never the page's to say: the program knows the
// address of the frame each token was given to, and the view's address and
// title (RecordPlaceOf).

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

// What a frame's stream is filed under.
struct TRecordPlace {
  std::string PageUrl;
  std::string Title;
};

// A frame of the origin of the page on show (the main frame, or one of the
// page's own) files under the page's address and title as the view has
// them; any other frame under its own address, without a title (no page of
// one origin names the recordings of another).
TRecordPlace RecordPlaceOf(std::string_view frameUrl, std::string_view viewUri, std::string_view viewTitle);

}  // namespace tavikon
