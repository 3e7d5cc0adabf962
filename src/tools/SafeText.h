#pragma once

#include <string>
#include <string_view>

// Text from a site or a tool, made fit for where Tallowin shows or keeps it. A link's password
// (http://user:password@host/) always shows as "***"; where the text stays (the journal, a
// notification on the lock screen and in its history) a link's query string ("?token=...") goes
// too. Control characters (C0, DEL and C1) are replaced with U+FFFD, so that no escape sequence
// from a site reaches a terminal; a tab becomes a space and a new line stays. Qt-free, pure,
// never throws but std::bad_alloc. Ill-formed UTF-8 is repaired on the way.
namespace SafeText {

enum class Where {
    shown, // standard error, the window's own texts
    kept,  // the journal, desktop notifications
};

std::string clean(std::string_view text, Where where);

} // namespace SafeText
