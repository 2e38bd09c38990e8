/*
 * Turns a page's request into a TRecordOp, and a frame's address into the place its stream is
 * filed under. RecordUriFields splits the address into a map of decoded strings, and RecordOpOf
 * checks and converts them, so fields that come by another way pass the same checks. The text
 * comes from the page, so lengths and numbers are tested before an operation is given its kind.
 */
#include "capture/RecordRequest.h"

#include <charconv>
#include <cmath>

#include "capture/FetchSlots.h"
#include "capture/HttpResponse.h"
#include "platform/PercentEscape.h"

namespace tavikon {
namespace {

constexpr size_t kMaxField = 4096;

// False only for a field that is present and malformed; an absent one leaves value as it was. The
// whole text must be the number, so "12x", " 12" and "" all fail.
template <typename TNumber>
bool Number(const TRecordFields& fields, const char* name, TNumber& value) {
  auto found = fields.find(name);
  if (found == fields.end()) return true;  // absent: the default
  const std::string& text = found->second;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

std::string Field(const TRecordFields& fields, const char* name) {
  auto found = fields.find(name);
  return found == fields.end() ? "" : found->second;
}

TRecordOpKind KindOf(const std::string& op) {
  if (op == "add") return TRecordOpKind::AddBuffer;
  if (op == "append") return TRecordOpKind::Append;
  if (op == "note") return TRecordOpKind::Note;
  if (op == "detach") return TRecordOpKind::End;
  if (op == "encrypted") return TRecordOpKind::Encrypted;
  if (op == "overrun") return TRecordOpKind::Overrun;
  return TRecordOpKind::Other;  // remove, abort: the recording keeps what came
}

// The scheme, host and port of an address, as WebKit writes it.
std::string UrlOrigin(std::string_view url) {
  const size_t scheme = url.find("://");
  return scheme == std::string_view::npos ? "" : AsciiLower(url.substr(0, scheme)) + "://" + UrlServer(url);
}

}  // namespace

TRecordFields RecordUriFields(std::string_view uri) {
  TRecordFields fields;
  const std::string prefix = std::string(kRecordScheme) + "://page/";
  if (!uri.starts_with(prefix)) return fields;
  uri.remove_prefix(prefix.size());
  std::string_view path = uri.substr(0, uri.find('?'));
  // The path is shorter than the rest only when a question mark follows it, so skipping one more
  // character is within bounds.
  std::string_view query = path.size() < uri.size() ? uri.substr(path.size() + 1) : std::string_view();
  size_t slash = path.find('/');
  if (slash == std::string_view::npos) return fields;
  fields["token"] = std::string(path.substr(0, slash));
  fields["op"] = std::string(path.substr(slash + 1));
  while (!query.empty()) {
    std::string_view pair = query.substr(0, query.find('&'));
    // The last pair has no "&" after it; without the min, remove_prefix would be asked for one
    // character more than there is.
    query.remove_prefix(std::min(query.size(), pair.size() + 1));
    size_t equals = pair.find('=');
    // An escape takes three characters for one byte, hence the factor of three. A pair that is too
    // long or has no "=" is dropped and the others are still read.
    if (equals == std::string_view::npos || pair.size() > kMaxField * 3) continue;
    fields[PercentDecode(pair.substr(0, equals))] = PercentDecode(pair.substr(equals + 1));
  }
  return fields;
}

TRecordOp RecordOpOf(const TRecordFields& fields) {
  TRecordOp op;
  op.Token = Field(fields, "token");
  int sequence = 0;
  // Kind is set last, so every early return leaves it at its default. The finite checks matter
  // because from_chars accepts "inf" and "nan", and a NaN duration would pass the test for less
  // than zero.
  if (op.Token.empty() || op.Token.size() > 64 || !Number(fields, "s", op.Stream) ||
      !Number(fields, "b", op.Buffer) || !Number(fields, "n", op.Size) ||
      !Number(fields, "to", op.TimestampOffset) || !Number(fields, "seq", sequence) ||
      !std::isfinite(op.TimestampOffset) || !Number(fields, "d", op.Duration) || !std::isfinite(op.Duration) ||
      op.Duration < 0)
    return op;
  op.SequenceMode = sequence == 1;
  op.MimeType = Field(fields, "type");
  if (op.MimeType.size() > kMaxField) return op;
  op.Kind = KindOf(Field(fields, "op"));
  return op;
}

const char* RecordReplyText(TRecordReply reply) {
  switch (reply) {
    case TRecordReply::Ok: return "ok";
    case TRecordReply::Stop: return "stop";
    case TRecordReply::Refused: break;
  }
  return "refused";
}

TRecordPlace RecordPlaceOf(std::string_view frameUrl, std::string_view viewUri, std::string_view viewTitle) {
  const std::string origin = UrlOrigin(frameUrl);
  // An address without "://", such as "about:blank", has an empty origin. Two empty origins would
  // compare equal, so such a frame must not be given the page's address and title.
  if (!origin.empty() && origin == UrlOrigin(viewUri)) return {std::string(viewUri), std::string(viewTitle)};
  return {std::string(frameUrl), ""};
}

}  // namespace tavikon
