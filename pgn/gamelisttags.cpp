/*
 * Builds GameListTags' name list once from a fixed array, and a compile-time check requires one
 * name per GameListTag.
 */
#include "gamelisttags.h"

#include <iterator>

namespace {

constexpr const char* TAG_NAMES[] = {"White", "Black", "Result", "Date", "Site"};
static_assert(std::size(TAG_NAMES) == LIST_TAG_COUNT, "a name for every GameListTag");

}  // namespace

const std::vector<std::string>& GameListTags() {
    static const std::vector<std::string> tags(std::begin(TAG_NAMES), std::end(TAG_NAMES));
    return tags;
}
