// Files on Windows. Not built yet: every call fails with a reason, so the
// program and its tests link and say so.
#include "platform/files.h"

namespace {
const char* const kNotYet = "files are not supported by this build yet";
}

platform::FileResult platform::readFile(const std::string&, size_t, std::string& contents, bool& tooLarge) {
    contents.clear();
    tooLarge = false;
    return {false, kNotYet};
}

platform::FileResult platform::writeFileAtomically(const std::string&, const std::string&) { return {false, kNotYet}; }

platform::FileResult platform::makeFolderFor(const std::string&) { return {false, kNotYet}; }

std::vector<std::string> platform::programArguments(int argc, char** argv) { return {argv, argv + argc}; }

const char* platform::lineBreak() { return "\r\n"; }

std::string platform::settingsFilePath() { return {}; }
