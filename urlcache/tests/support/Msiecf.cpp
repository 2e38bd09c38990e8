/*
 * Runs msiecfexport through a shell, collects its whole output, then turns the "key: value" lines
 * into records. Assign fills one record at a time, and the flush lambda stores it and starts the
 * next. FormatFileTime goes the other way, giving a tick count the text form the tool prints, so
 * expected and exported times compare as strings.
 */
#include "Msiecf.h"

#include <sys/wait.h>

#include <cstdio>
#include <ctime>
#include <sstream>

namespace tavikon::urlcache::testing {

namespace {

std::string Trim(const std::string& text) {
  size_t first = text.find_first_not_of(" \t");
  size_t last = text.find_last_not_of(" \t\r\n");
  // For text of only spaces and tabs first is npos, and substr would throw on it.
  return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

void Assign(TExportedRecord& record, const std::string& key, const std::string& value) {
  if (key == "Record type") record.Type = value;
  else if (key == "Location") record.Location = value;
  else if (key == "Primary time") record.PrimaryTime = value;
  else if (key == "Secondary time") record.SecondaryTime = value;
  else if (key == "Expiration time") record.ExpirationTime = value;
  else if (key == "Last checked time") record.LastCheckedTime = value;
  else if (key == "Filename") record.FileName = value;
  else if (key == "Cache directory index") {
    // "0 (0x00)(ENG3X4ZR)", or "-2 (0xfe)" for none
    size_t open = value.rfind(")(");
    // In the first form ")(" is at 7 of 18 characters, so substr(9, 8) takes the name without its
    // brackets.
    if (open != std::string::npos) record.FolderName = value.substr(open + 2, value.size() - open - 3);
  }
}

}  // namespace

TExport RunMsiecfExport(const std::string& indexPath) {
  TExport result;
  std::string command = "msiecfexport '" + indexPath + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return result;
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0) result.Output.append(buffer, got);
  int status = pclose(pipe);
  // -1 stands for a shell ended by a signal as well as for a failed popen.
  result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;

  std::istringstream lines(result.Output);
  std::string line;
  TExportedRecord record;
  auto flush = [&] {
    // Lines read before any "Record type" leave Type empty, so they yield no record.
    if (!record.Type.empty()) result.Records.push_back(record);
    record = TExportedRecord();
  };
  while (std::getline(lines, line)) {
    // The first colon splits the line, which keeps those inside URLs and times in the value.
    size_t colon = line.find(':');
    if (Trim(line).empty() || colon == std::string::npos) {
      flush();
      continue;
    }
    std::string key = Trim(line.substr(0, colon));
    if (key == "Record type") flush();
    Assign(record, key, Trim(line.substr(colon + 1)));
  }
  // The last record may have no blank line after it.
  flush();
  return result;
}

std::string FormatFileTime(uint64_t ticks, bool withFraction) {
  if (ticks == 0) return "";
  // Ticks are 100 ns since 1601: 116444736000000000 becomes 0, which is Jan 01, 1970 in UTC.
  time_t seconds = time_t(ticks / 10000000) - 11644473600LL;
  tm parts{};
  gmtime_r(&seconds, &parts);
  char text[64];
  strftime(text, sizeof(text), "%b %d, %Y %H:%M:%S", &parts);
  std::string result = text;
  if (withFraction) {
    char fraction[16];
    // A remainder of 2620000 ticks times 100 is printed as .262000000.
    std::snprintf(fraction, sizeof(fraction), ".%09llu", (unsigned long long)(ticks % 10000000) * 100);
    result += fraction;
  }
  return result;
}

}  // namespace tavikon::urlcache::testing
