// The name rules' header compiles on its own, first in its translation unit, and
// has the fixed signatures.
#include <vlxfile/names.h>

namespace {

[[maybe_unused]] std::size_t (*const kUtf8SequenceLength)(std::string_view, std::uint32_t*) =
    &vlxfile::Utf8SequenceLength;
[[maybe_unused]] bool (*const kMatchesWildcard)(std::wstring_view,
                                                std::wstring_view) = &vlxfile::MatchesWildcard;
[[maybe_unused]] std::string (*const kSystemPath)(std::wstring_view) = &vlxfile::SystemPath;

} // namespace
