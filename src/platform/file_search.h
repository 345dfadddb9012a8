// The library search of start-up: the greatest (or least) file path of a
// folder tree whose file name matches a mask.
#pragma once

#include <string>

namespace tavimo {

// Every file in `Path` and all its sub-folders at any depth whose name
// matches `Search` ("*" stands for any text, the empty text included; every
// other character for itself; ASCII letter case ignored), as full paths
// `Path` + "/" + relative path. Links to files count as files; links to
// folders are followed, except a link back into a folder that the walk is
// already inside, so a link loop ends.
// Folders that cannot be read are passed over.
// Returns the last of the paths sorted in ascending order when `Desc` is set,
// else the first; the order compares ASCII letters without regard to case,
// and a path comes after its own prefix. Returns the empty text when no file
// matches.
std::string GetFilePath(const std::string& Path, const std::string& Search, bool Desc);

// True when `name` matches `mask` as GetFilePath matches file names.
bool MatchesMask(const std::string& name, const std::string& mask);

}  // namespace tavimo
