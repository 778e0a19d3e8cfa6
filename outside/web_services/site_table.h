#pragma once
// Well-known web sites the question-answer endpoint can open, by the names people say.
#include <optional>
#include <string>
#include <string_view>

namespace web {

// The https address of the site called `name` ("google", "Stack Overflow", "www.github.com",
// "wikipedia.org", "谷歌", …), or nullopt for a name not in the table. Letter case, spaces,
// a leading "www." and a final ".com", ".org" or ".net" do not matter.
std::optional<std::string> SiteAddress(std::string_view name);

}  // namespace web
