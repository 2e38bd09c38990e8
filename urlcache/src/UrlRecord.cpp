/*
 * Translates URL records between their bytes in the index and TUrlRecord. Reading starts with
 * UrlRecordSize, whose result bounds every later access to text or header data, and one bad part
 * rejects the whole record. BuildUrlRecord lays out the same fields in the opposite direction,
 * with an offset of 0 standing for an absent part in both. ReadFileRef takes a shorter path that
 * yields just the folder and file name, without copying.
 */
#include "UrlRecord.h"

#include <cstring>

#include "Layout.h"

namespace tavikon::urlcache {

namespace {

// A NUL-terminated text at a record-relative offset, wholly inside the
// record and after its fixed part.
std::optional<std::string_view> TextAt(const TByteView& file, uint64_t record, uint64_t recordSize, uint32_t offset) {
  // An offset inside the fixed part would read binary fields as text; one at or past the end would
  // make the subtraction below wrap.
  if (offset < UrlFixedSize || offset >= recordSize) return std::nullopt;
  const char* start = reinterpret_cast<const char*>(file.Data() + record + offset);
  // The search stops at the record's end, so a text lacking its NUL fails instead of running into
  // the next record.
  const void* end = std::memchr(start, 0, recordSize - offset);
  if (!end) return std::nullopt;
  return std::string_view(start, size_t(static_cast<const char*>(end) - start));
}

std::optional<std::string> ReadText(const TByteView& file, uint64_t record, uint64_t recordSize,
                                    uint32_t offset) {
  auto text = TextAt(file, record, recordSize, offset);
  if (!text) return std::nullopt;
  return std::string(*text);
}

// The size in bytes of the URL record at offset, when it checks out so far:
// aligned, signed, a block count that keeps it inside the file.
std::optional<uint64_t> UrlRecordSize(const TByteView& file, uint64_t offset) {
  // A whole block must be present before the signature and block count can be read from it.
  if (offset < EntryStart || offset % BlockSize != 0 || !file.Holds(offset, BlockSize)) return std::nullopt;
  if (!file.Matches(offset, UrlSignature)) return std::nullopt;
  // Widened before multiplying, so a huge count cannot wrap round to a small size that would pass
  // the check below.
  uint64_t size = uint64_t(file.U32(offset + RecordBlocks)) * BlockSize;
  if (size == 0 || !file.Holds(offset, size)) return std::nullopt;
  return size;
}

// The name must stay inside its cache folder, so a slash and the two dot names are refused.
bool IsPlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// Rounds up to a multiple of 4: 5 becomes 8, while 8 stays 8.
uint64_t Align4(uint64_t n) { return (n + 3) & ~uint64_t(3); }

}  // namespace

std::optional<TUrlRecord> ParseUrlRecord(const TByteView& file, uint64_t offset,
                                         const std::vector<TFolder>& folders) {
  auto recordSize = UrlRecordSize(file, offset);
  if (!recordSize) return std::nullopt;
  uint64_t size = *recordSize;

  TUrlRecord record;
  record.Offset = uint32_t(offset);
  record.Blocks = uint32_t(size / BlockSize);
  auto url = ReadText(file, offset, size, file.U32(offset + UrlTextOffset));
  if (!url) return std::nullopt;
  record.Url = std::move(*url);

  if (uint32_t at = file.U32(offset + UrlFileNameOffset)) {
    auto name = ReadText(file, offset, size, at);
    if (!name || !IsPlainFileName(*name)) return std::nullopt;
    record.HasFile = true;
    record.FileName = std::move(*name);
    record.Folder = file.U8(offset + UrlFolder);
    // NoFolder is accepted with a file name; any other value must index a folder in the header's
    // table that is marked usable.
    if (record.Folder != NoFolder && (record.Folder >= folders.size() || !folders[record.Folder].Usable))
      return std::nullopt;
  } else {
    record.Folder = file.U8(offset + UrlFolder);
  }

  if (uint32_t at = file.U32(offset + UrlHeaderOffset)) {
    uint64_t length = file.U32(offset + UrlHeaderSize);
    // The header data has a stored length instead of a NUL. Checking at against size first keeps
    // size - at from wrapping: in a record of 256 bytes with at 200, a length of 56 fits and 57 is
    // refused.
    if (at < UrlFixedSize || at > size || length > size - at) return std::nullopt;
    record.HasHeader = true;
    record.HeaderInfo.assign(reinterpret_cast<const char*>(file.Data() + offset + at), length);
  }

  if (uint32_t at = file.U32(offset + UrlExtensionOffset)) {
    auto extension = ReadText(file, offset, size, at);
    if (!extension) return std::nullopt;
    record.HasExtension = true;
    record.Extension = std::move(*extension);
  }

  record.LastModified = file.U64(offset + UrlLastModified);
  record.LastAccess = file.U64(offset + UrlLastAccess);
  record.Expire = file.U32(offset + UrlExpire);
  record.Size = file.U64(offset + UrlSize);
  record.ExemptDelta = file.U32(offset + UrlExemptDelta);
  record.EntryType = file.U32(offset + UrlEntryType);
  record.LastSync = file.U32(offset + UrlLastSync);
  record.HitRate = file.U32(offset + UrlHitRate);
  record.UseCount = file.U32(offset + UrlUseCount);
  record.FileWrite = file.U32(offset + UrlFileWrite);
  return record;
}

// The name returned is a view into the file's bytes, so it must not outlive them or be used after
// they change. Folder and name come as stored, without the checks ParseUrlRecord makes on them.
std::optional<TFileRef> ReadFileRef(const TByteView& file, uint64_t offset) {
  auto size = UrlRecordSize(file, offset);
  if (!size) return std::nullopt;
  uint32_t at = file.U32(offset + UrlFileNameOffset);
  if (at == 0) return std::nullopt;
  auto name = TextAt(file, offset, *size, at);
  if (!name) return std::nullopt;
  return TFileRef{file.U8(offset + UrlFolder), *name};
}

// Offset and Blocks of the entry are not used: the block count is worked out from the texts, and
// the caller picks the place. Offsets are settled first, so that the buffer can be allocated once
// at its final size.
TBytes BuildUrlRecord(const TUrlRecord& entry) {
  uint64_t urlAt = UrlFixedSize;
  uint64_t end = Align4(urlAt + entry.Url.size() + 1);
  // Parts the entry lacks keep offset 0, which ParseUrlRecord reads as absent.
  uint64_t nameAt = 0, headerAt = 0, extensionAt = 0;
  if (entry.HasFile) {
    nameAt = end;
    end = Align4(nameAt + entry.FileName.size() + 1);
  }
  if (entry.HasHeader) {
    headerAt = end;
    // No byte is added for a NUL here, since UrlHeaderSize carries the length.
    end = Align4(headerAt + entry.HeaderInfo.size());
  }
  if (entry.HasExtension) {
    extensionAt = end;
    end = Align4(extensionAt + entry.Extension.size() + 1);
  }
  // Rounds up to whole blocks: an end one byte past a block boundary takes one more block.
  uint64_t blocks = (end + BlockSize - 1) / BlockSize;
  // The zero fill supplies the NUL after each text and the padding between parts, so the copies
  // below move only the characters.
  TBytes bytes(blocks * BlockSize, 0);
  uint8_t* p = bytes.data();
  // The image is built signed; TStore::PlaceRecord blanks these four bytes before copying it into
  // the index, and Sign puts them back last.
  std::memcpy(p, UrlSignature.data(), 4);
  WriteU32(p + RecordBlocks, uint32_t(blocks));
  WriteU64(p + UrlLastModified, entry.LastModified);
  WriteU64(p + UrlLastAccess, entry.LastAccess);
  WriteU32(p + UrlExpire, entry.Expire);
  WriteU64(p + UrlSize, entry.Size);
  WriteU32(p + UrlExemptDelta, entry.ExemptDelta);
  WriteU32(p + UrlUnknown60, 0x60);
  WriteU32(p + UrlTextOffset, uint32_t(urlAt));
  p[UrlFolder] = entry.HasFile ? entry.Folder : NoFolder;
  WriteU16(p + UrlUnknown1010, 0x1010);
  WriteU32(p + UrlFileNameOffset, uint32_t(nameAt));
  WriteU32(p + UrlEntryType, entry.EntryType);
  WriteU32(p + UrlHeaderOffset, uint32_t(headerAt));
  WriteU32(p + UrlHeaderSize, entry.HasHeader ? uint32_t(entry.HeaderInfo.size()) : 0);
  WriteU32(p + UrlExtensionOffset, uint32_t(extensionAt));
  WriteU32(p + UrlLastSync, entry.LastSync);
  WriteU32(p + UrlHitRate, entry.HitRate);
  WriteU32(p + UrlUseCount, entry.UseCount);
  WriteU32(p + UrlFileWrite, entry.FileWrite);
  std::memcpy(p + urlAt, entry.Url.data(), entry.Url.size());
  if (entry.HasFile) std::memcpy(p + nameAt, entry.FileName.data(), entry.FileName.size());
  if (entry.HasHeader) std::memcpy(p + headerAt, entry.HeaderInfo.data(), entry.HeaderInfo.size());
  if (entry.HasExtension) std::memcpy(p + extensionAt, entry.Extension.data(), entry.Extension.size());
  return bytes;
}

}  // namespace tavikon::urlcache
