// tavolin-texts: writes the texts of the user-interface resources (menus, tool bars, the string table) as
// C++ for Qt's lupdate, which cannot see them in the tables, so that the translation catalogue holds them.
// scripts/update-translations.sh runs it.
#include "res/UiResources.h"

#include <cstdio>
#include <string>

namespace {

std::string Quoted(const std::string& str)
{
    std::string out = "\"";
    for (char c : str) {
        switch (c) {
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            out += c;
        }
    }
    return out + "\"";
}

} // namespace

int main()
{
    std::printf("// Written by tavolin-texts: the resources' texts, for the translation catalogue only.\n");
    for (const std::string& str : AllMenuTexts())
        std::printf("QT_TRANSLATE_NOOP(\"Menu\", %s);\n", Quoted(str).c_str());
    for (int nID : AllResourceStringIDs()) {
        const std::string str = LoadResString(nID);
        if (!str.empty())
            std::printf("QT_TRANSLATE_NOOP(\"Strings\", %s);\n", Quoted(str).c_str());
    }
    return 0;
}
