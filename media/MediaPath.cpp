#include "media/MediaPath.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

bool IsSafeComponent(const std::string& c)
{
    return !c.empty() && c != "." && c != ".." && c.find('/') == std::string::npos &&
           c.find('\0') == std::string::npos;
}

bool EqualsIgnoringCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The entry of dir named like component: the exact name when it exists, else the first entry (in name
// order, so the choice is stable) whose name differs only in case.
bool FindEntry(const fs::path& dir, const std::string& component, fs::path& found)
{
    std::error_code ec;
    fs::path exact = dir / component;
    if (fs::symlink_status(exact, ec).type() != fs::file_type::not_found && !ec) {
        found = exact;
        return true;
    }
    std::vector<std::string> matches;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (EqualsIgnoringCase(name, component))
            matches.push_back(name);
    }
    if (matches.empty())
        return false;
    found = dir / *std::min_element(matches.begin(), matches.end());
    return true;
}

} // namespace

std::vector<std::string> SplitFileID(const std::string& fileID)
{
    std::vector<std::string> components;
    size_t start = 0;
    for (;;) {
        const size_t end = fileID.find('\\', start);
        std::string part = fileID.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Values are padded with spaces to even length; the padding is not part of the name.
        while (!part.empty() && part.back() == ' ')
            part.pop_back();
        components.push_back(part);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return components;
}

std::string JoinFileID(const std::string& mediaDir, const std::vector<std::string>& components)
{
    if (components.empty() || !std::all_of(components.begin(), components.end(), IsSafeComponent))
        return {};
    std::string path = mediaDir;
    for (const auto& c : components) {
        if (path.empty() || path.back() != '/')
            path += '/';
        path += c;
    }
    return path;
}

std::string ResolveReferencedFile(const std::string& mediaDir, const std::vector<std::string>& components)
{
    if (JoinFileID(mediaDir, components).empty())
        return {};
    std::error_code ec;
    const fs::path root = fs::canonical(mediaDir, ec);
    if (ec)
        return {};
    fs::path current = root;
    for (const auto& component : components) {
        fs::path next;
        if (!FindEntry(current, component, next))
            return {};
        current = next;
    }
    const fs::path target = fs::canonical(current, ec);
    if (ec || !fs::is_regular_file(target, ec))
        return {};
    // The canonical target must lie below the canonical root.
    auto rootIt = root.begin();
    auto targetIt = target.begin();
    for (; rootIt != root.end(); ++rootIt, ++targetIt)
        if (targetIt == target.end() || *rootIt != *targetIt)
            return {};
    // The checked target itself, so that a link swapped afterwards cannot redirect the read.
    return target.string();
}
