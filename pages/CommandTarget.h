#pragma once
// What the command links of the pages act on: the main window implements
// these; tests replace them with recording fakes.

#include <string>

namespace tavikon {

// The commands a page can start. Arguments are GB18030: a local path of a cached
// file, or a source URL for a delete. A command may throw TError; that ends
// the navigation handler and the user sees the error's text.
class ICommandTarget {
 public:
  virtual ~ICommandTarget() = default;
  virtual void ShowPreview(const std::string& path) = 0;
  virtual void Save(const std::string& path) = 0;
  virtual void SaveAndDelete(const std::string& path) = 0;
  // Asks first; deletes the cache entry of `sourceUrl` only after Yes.
  virtual void Delete(const std::string& sourceUrl) = 0;
  // Asks first; deletes every listed entry only after Yes.
  virtual void DeleteAll() = 0;
  virtual void RefreshList() = 0;
  // Opens the popup menu with its top-left corner at a screen point.
  virtual void PopupMenuAt(int x, int y) = 0;
  // Opens the forum page in the browser.
  virtual void OpenForum() = 0;
  // Stops the video fetched from a manifest that the list page names by
  // `id` (its decimal number), keeping what its page played; an id that
  // names none does nothing.
  virtual void StopFollow(const std::string& id) = 0;
};

// Where the main window lies on the screen, in pixels.
class IWindowPosition {
 public:
  virtual ~IWindowPosition() = default;
  virtual int Left() const = 0;
  virtual int Top() const = 0;
};

}  // namespace tavikon
