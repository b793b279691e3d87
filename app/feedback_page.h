// The feedback page on the maker's server, opened in the user's browser when the page asks.
#pragma once

#include <string>

#include "platform/win_base.h"

constexpr const char kFeedbackBaseUrl[] = IEFIX_FEEDBACK_BASE_URL;
// The longest address the tool opens; a longer one is not opened rather than cut.
constexpr size_t kMaxFeedbackAddress = 259;

// The feedback address for `pageNumber` from the executable's path and the adapter address text:
// "<base>?pag=<n>&name=<name>&runid=<runid>&macid=<mac>" when the executable's base name splits
// at "_" into exactly three pieces (name and run id are the second and third), otherwise
// "<base>?pag=<n>&name=<first piece>&macid=<mac>". A name made only of underscores has no
// piece and gives an empty name. Characters that cannot stand in a query value are written
// %XX; plain names are unchanged. Empty when the address would be longer than
// kMaxFeedbackAddress.
std::string BuildFeedbackAddress(int pageNumber, const std::string& exePath,
                                 const std::string& macText);

// The page function that shows an address the browser could not be started with.
constexpr const wchar_t kShowFeedbackAddressFunction[] = L"ShowFeedbackAddress";

// Builds the address for this executable and this machine and opens it; nothing happens when
// no address can be built. When no browser could be started for it (there is no desktop user to
// start one as, say), the page shows the address instead, so the user can copy it.
void OpenFeedbackPage(int pageNumber);

// Opens `address` with the desktop's handler; if that fails (other than "not found"), in the
// default browser; if that fails too (likewise), with the desktop's generic opener. True when
// one of them started.
bool OpenUrlInBrowser(LPCWSTR address);

// `text` as a JSON string, quotes included.
std::string JsonQuoted(const std::string& text);
