// A saved point list: UTF-8 text, one point per line exactly as the list
// shows it, so that any editor can change it. Reading takes a byte-order
// mark and CR LF as well; every line must parse as a pass parses it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace engine {

constexpr size_t kMaxPointListBytes = 1024 * 1024;
constexpr size_t kMaxPointListLines = 10000;

// The file's text: each line followed by `lineBreak`.
std::string formatPointList(const std::vector<std::string>& lines, const char* lineBreak);

// The lines of a file's text (`name` names the file in messages). Raises
// vcl::Exception, for the error box, when a line is no click point (naming
// its number and text), is no UTF-8, or the file has too many lines.
std::vector<std::string> parsePointList(const std::string& contents, const std::string& name);

}  // namespace engine
