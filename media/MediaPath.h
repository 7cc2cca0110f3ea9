// Resolves Referenced File IDs to files inside the media folder.
//
// A CD mounted on Linux often shows lower-case names, and files copied off a CD change case, so each
// component that does not exist as written is matched case-insensitively. An ID must stay inside the
// media folder: empty, "." and ".." components, components holding a path separator, and paths whose
// canonical form leaves the folder (through symbolic links too) do not resolve. Only regular files do.
#pragma once

#include <string>
#include <vector>

// Splits a Referenced File ID value ("DIR\SUB\FILE") into its components.
std::vector<std::string> SplitFileID(const std::string& fileID);

// The media folder joined with the components by '/', for display; "" when a component is unsafe.
std::string JoinFileID(const std::string& mediaDir, const std::vector<std::string>& components);

// The canonical path of the regular file the components name below mediaDir (links inside the folder
// resolved), or "" when there is none or it would leave the folder. It is opened without following
// links (see media/DicomFile.h), so the file read is the one checked here or none.
std::string ResolveReferencedFile(const std::string& mediaDir, const std::vector<std::string>& components);
