#include "pages/CommandDispatcher.h"

#include <array>
#include <optional>
#include <string_view>

#include "pages/DecodeUrl.h"
#include "platform/Gb18030.h"

namespace tavikon {
namespace {

enum class TScheme { Preview, Save, SaveAndDelete, Delete, DeleteAll, Refresh, Menu, Forum, StopFollow };

struct TSchemePrefix {
  std::string_view Prefix;
  TScheme Scheme;
};

// In the order they are tested. Every prefix is six characters.
constexpr std::array<TSchemePrefix, 9> kSchemes{{
    {"prv://", TScheme::Preview},
    {"sav://", TScheme::Save},
    {"sad://", TScheme::SaveAndDelete},
    {"del://", TScheme::Delete},
    {"dal://", TScheme::DeleteAll},
    {"ref://", TScheme::Refresh},
    {"fit://", TScheme::Menu},
    {"bbs://", TScheme::Forum},
    {"stp://", TScheme::StopFollow},
}};
constexpr size_t kPrefixLength = 6;
constexpr std::string_view kEndMarker = "/END/";
// Pixels right of the window's left edge where "fit://" opens the menu.
constexpr int kMenuOffsetX = 200;

struct TCommandLink {
  TScheme Scheme;
  std::string Argument;  // GB18030; what follows the prefix
};

bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= 32; }

// The command link an address names, or nothing when it is none.
std::optional<TCommandLink> ReadCommandLink(const std::string& urlGb18030) {
  // The argument ends at the first end marker of the address as the browser
  // reports it: the pages write a "/END" inside an argument escaped, and its
  // decoding gives the "/" back. For the same reason blanks and control
  // bytes are trimmed off the end before decoding ("+" too, which decodes
  // to a blank, as the save-and-delete link writes one before its marker):
  // those an argument holds come escaped, and stay.
  std::string_view address = urlGb18030;
  address = address.substr(0, address.find(kEndMarker));
  while (!address.empty() && (IsBlankOrControl(address.back()) || address.back() == '+')) address.remove_suffix(1);
  const std::string text = DecodeUrl(address);

  size_t first = 0;
  while (first < text.size() && IsBlankOrControl(text[first])) ++first;
  std::string_view link = std::string_view(text).substr(first);

  std::string head = Gb18030Lower(link.substr(0, kPrefixLength));
  for (const TSchemePrefix& scheme : kSchemes) {
    if (head == scheme.Prefix) return TCommandLink{scheme.Scheme, std::string(link.substr(kPrefixLength))};
  }
  return std::nullopt;
}

}  // namespace

TCommandDispatcher::TCommandDispatcher(ICommandTarget& target, const IWindowPosition& window,
                                       const IBrowser& browser)
    : FTarget(target), FWindow(window), FBrowser(browser) {}

void TCommandDispatcher::WeberBeforeNavigate2(const std::string& urlUtf8, TNavigationOrigin origin,
                                              bool& cancel) {
  std::optional<TCommandLink> link = ReadCommandLink(Utf8ToGb18030(urlUtf8));
  if (!link) return;

  if (origin != TNavigationOrigin::OtherPage) {
    const std::string& arg = link->Argument;
    switch (link->Scheme) {
      case TScheme::Preview: FTarget.ShowPreview(arg); break;
      case TScheme::Save: FTarget.Save(arg); break;
      case TScheme::SaveAndDelete: FTarget.SaveAndDelete(arg); break;
      case TScheme::Delete: FTarget.Delete(arg); break;
      case TScheme::DeleteAll: FTarget.DeleteAll(); break;
      case TScheme::Refresh: FTarget.RefreshList(); break;
      case TScheme::Menu:
        FTarget.PopupMenuAt(FWindow.Left() + kMenuOffsetX, FWindow.Top() + FBrowser.Height());
        break;
      case TScheme::Forum: FTarget.OpenForum(); break;
      case TScheme::StopFollow: FTarget.StopFollow(arg); break;
    }
  }
  // A command link is never a place the browser could go to.
  cancel = true;
}

}  // namespace tavikon
