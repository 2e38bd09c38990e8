#include "pages/CommandDispatcher.h"

#include <array>
#include <optional>
#include <string_view>

#include "pages/DecodeUrl.h"
#include "platform/Gbk.h"

namespace tavikon {
namespace {

enum class TScheme { Preview, Save, SaveAndDelete, Delete, DeleteAll, Refresh, Menu, Forum };

struct TSchemePrefix {
  std::string_view Prefix;
  TScheme Scheme;
};

// In the order they are tested. Every prefix is six characters.
constexpr std::array<TSchemePrefix, 8> kSchemes{{
    {"prv://", TScheme::Preview},
    {"sav://", TScheme::Save},
    {"sad://", TScheme::SaveAndDelete},
    {"del://", TScheme::Delete},
    {"dal://", TScheme::DeleteAll},
    {"ref://", TScheme::Refresh},
    {"fit://", TScheme::Menu},
    {"bbs://", TScheme::Forum},
}};
constexpr size_t kPrefixLength = 6;
constexpr std::string_view kEndMarker = "/END/";
// Pixels right of the window's left edge where "fit://" opens the menu.
constexpr int kMenuOffsetX = 200;

struct TCommandLink {
  TScheme Scheme;
  std::string Argument;  // GBK; what follows the prefix
};

bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= 32; }

// The command link an address names, or nothing when it is none.
std::optional<TCommandLink> ReadCommandLink(const std::string& urlGbk) {
  std::string text = DecodeUrl(urlGbk);
  if (size_t end = text.find(kEndMarker); end != std::string::npos) text.resize(end);

  size_t first = 0;
  size_t last = text.size();
  while (first < last && IsBlankOrControl(text[first])) ++first;
  while (last > first && IsBlankOrControl(text[last - 1])) --last;
  std::string_view link = std::string_view(text).substr(first, last - first);

  std::string head = GbkLower(link.substr(0, kPrefixLength));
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
  std::optional<TCommandLink> link = ReadCommandLink(Utf8ToGbk(urlUtf8));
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
    }
  }
  // A command link is never a place the browser could go to.
  cancel = true;
}

}  // namespace tavikon
