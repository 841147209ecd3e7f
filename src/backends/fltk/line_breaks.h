// Where a line of mixed Chinese and Latin text may break, by the usual rules
// for Simplified Chinese: between any two Chinese characters, never before
// closing punctuation (，。）…) nor after opening punctuation (（“…), and
// not inside a Latin word ("Ctrl+Q"). Plain C++: no toolkit in here.
#pragma once

#include <string>
#include <vector>

namespace fltk_backend {

// The text cut into pieces that stay on one line; a line may break between
// any two of them. A line break ('\n') is a piece of its own.
std::vector<std::string> unbreakablePieces(const std::string& text);

}  // namespace fltk_backend
