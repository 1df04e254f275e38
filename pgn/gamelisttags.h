// The tags the game list shows: each is named here once. The list reads
// them of every game (ListPgnGames with GameListTags()), and its columns
// name them by their places.
#pragma once

#include <string>
#include <vector>

// A tag's place in GameListTags, and so in a listed game's values.
enum GameListTag : int { LIST_TAG_WHITE, LIST_TAG_BLACK, LIST_TAG_RESULT, LIST_TAG_DATE, LIST_TAG_SITE, LIST_TAG_COUNT };

// The tags' names, in the order of GameListTag.
const std::vector<std::string>& GameListTags();
