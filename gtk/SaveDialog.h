#pragma once
// SaveDialog1: the save dialog of the main window, a modal
// GtkFileChooserDialog titled "保存" made anew for each use. It never asks
// about replacing a file: the save action checks that itself.

#include <gtk/gtk.h>

#include <string>

#include "platform/SaveDialog.h"

namespace tavikon {

class TGtkSaveDialog : public ISaveDialog {
 public:
  explicit TGtkSaveDialog(GtkWindow* parent) : FParent(parent) {}

  void SetFileName(const std::string& fileNameUtf8) override { FFileName = fileNameUtf8; }
  std::string FileName() const override { return FFileName; }
  void SetFilter(const std::string& filterUtf8) override { FFilter = filterUtf8; }
  void SetDefaultExt(const std::string& extensionUtf8) override { FDefaultExt = extensionUtf8; }
  void SetFilterIndex(int index) override { FFilterIndex = index; }
  bool Execute() override;
  // Whether the dialog is on screen: its modal loop still runs other main
  // loop work, which must not open it a second time.
  bool IsOpen() const { return FOpen; }

 private:
  GtkWindow* FParent;
  // What the dialog starts with until the save action sets its own.
  std::string FFileName;
  std::string FFilter = "FLV视频|*.flv|任意文件|*.*";
  std::string FDefaultExt = ".flv";
  int FFilterIndex = 1;
  bool FOpen = false;
};

}  // namespace tavikon
