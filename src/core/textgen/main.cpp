// Build tool: turns texts.tsv (key <TAB> plain text) into the key enumeration
// and the table of stored texts compiled into the core library.

#include "core/StoredTextCodec.h"

#include <cctype>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Entry
{
    std::string key;
    std::string text;
    int line = 0;
};

bool validKey(const std::string &key)
{
    if (key.empty() || !std::isupper(static_cast<unsigned char>(key.front())))
        return false;
    for (unsigned char c : key) {
        if (!std::isalnum(c))
            return false;
    }
    return true;
}

std::string unescape(const std::string &text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            const char next = text[++i];
            out.push_back(next == 'n' ? '\n' : next == 't' ? '\t' : next);
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::cerr << "usage: tianbiao-textgen texts.tsv TextKey.h TextCatalogData.cpp\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::cerr << argv[1] << ": cannot open\n";
        return 1;
    }
    std::vector<Entry> entries;
    std::set<std::string> seen;
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line.front() == '#')
            continue;
        const auto tab = line.find('\t');
        if (tab == std::string::npos) {
            std::cerr << argv[1] << ":" << lineNumber << ": expected key<TAB>text\n";
            return 1;
        }
        Entry e { line.substr(0, tab), unescape(line.substr(tab + 1)), lineNumber };
        if (!validKey(e.key)) {
            std::cerr << argv[1] << ":" << lineNumber
                      << ": key must be CamelCase letters and digits\n";
            return 1;
        }
        if (!seen.insert(e.key).second) {
            std::cerr << argv[1] << ":" << lineNumber << ": duplicate key " << e.key << "\n";
            return 1;
        }
        entries.push_back(std::move(e));
    }

    std::ostringstream header;
    header << "#pragma once\n\n// Generated from texts.tsv; do not edit.\n\nnamespace core {\n\n"
           << "enum class TextKey {\n";
    for (const Entry &e : entries)
        header << "    " << e.key << ",\n";
    header << "};\n\ninline constexpr int kTextKeyCount = " << entries.size()
           << ";\n\n} // namespace core\n";

    std::ostringstream data;
    data
        << "// Generated from texts.tsv; do not edit.\n\nnamespace core::detail {\n\n"
        << "extern const char *const kStoredTexts[];\nextern const char *const kTextKeyNames[];\n\n"
        << "const char *const kStoredTexts[] = {\n";
    for (const Entry &e : entries)
        data << "    \"" << core::detail::encodeStoredText(e.text) << "\",\n";
    data << "    nullptr,\n};\n\nconst char *const kTextKeyNames[] = {\n";
    for (const Entry &e : entries)
        data << "    \"" << e.key << "\",\n";
    data << "    nullptr,\n};\n\n} // namespace core::detail\n";

    auto writeIfChanged = [](const char *path, const std::string &content) {
        std::ifstream old(path, std::ios::binary);
        std::stringstream buffer;
        buffer << old.rdbuf();
        if (old && buffer.str() == content)
            return true;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << content;
        return bool(out);
    };
    if (!writeIfChanged(argv[2], header.str()) || !writeIfChanged(argv[3], data.str())) {
        std::cerr << "cannot write the generated files\n";
        return 1;
    }
    return 0;
}
