#pragma once
// Where the window's browser keeps what sites leave with it between runs:
// their cookies (the user's logins) and their local storage. It is the
// user's own data, private to them, and stays when the program is removed.

#include <string>

namespace tavikon {

// $XDG_DATA_HOME/tavikon when XDG_DATA_HOME is an absolute path, else
// ~/.local/share/tavikon; "" when there is no home folder to put it in.
std::string BrowserDataFolderUtf8();

// Makes the folder (with its parents) if needed and leaves it readable by
// its owner alone (0700), whatever its mode was. "" on success, else what
// went wrong, with the path.
std::string MakePrivateFolder(const std::string& pathUtf8);

}  // namespace tavikon
