#pragma once
// The modal save dialog as the logic sees it. The GTK layer implements it
// over a file chooser; tests replace it with a recording fake. Texts are
// UTF-8.

#include <string>

namespace tavikon {

class ISaveDialog {
 public:
  virtual ~ISaveDialog() = default;
  // The name proposed when the dialog opens; after Execute returned true,
  // the full path the user chose.
  virtual void SetFileName(const std::string& fileNameUtf8) = 0;
  virtual std::string FileName() const = 0;
  // Pairs of description and pattern, all separated by "|":
  // "*.flv|*.flv|任意文件|*.*" offers two filters.
  virtual void SetFilter(const std::string& filterUtf8) = 0;
  // Appended, leading dot included, to a chosen name that has no extension;
  // empty appends nothing.
  virtual void SetDefaultExt(const std::string& extensionUtf8) = 0;
  // The filter chosen when the dialog opens, counted from 1; 0 also chooses
  // the first.
  virtual void SetFilterIndex(int index) = 0;
  // Shows the dialog and waits for the user: true when a name was accepted,
  // false when the dialog was cancelled. It never asks about replacing a
  // file that exists; the caller decides.
  virtual bool Execute() = 0;
};

}  // namespace tavikon
