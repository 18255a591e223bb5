/*
 * Turns a script's text into checked lines. ParseScript skips blank and comment lines, splits each
 * remaining line into words with SplitWords, and takes the first word as the command. It checks
 * the command and its argument count against the command table, throwing ScriptError with the line
 * number on the first mistake. SplitPath breaks the slash paths that select and click use.
 */
#include "Script.h"

#include <map>

namespace modelhost {

namespace {

// Inclusive bounds on the number of arguments after the command word.
struct Arity {
    std::size_t least;
    std::size_t most;
};

const std::map<std::string, Arity>& Commands() {
    // Serves as answer's upper bound, so that command can take any practical number of FIELD=VALUE
    // words.
    constexpr std::size_t many = 1000;
    static const std::map<std::string, Arity> commands = {
        {"open", {1, 1}},         {"close", {0, 0}},       {"select", {1, 1}},
        {"click", {1, 1}},        {"press", {2, 2}},       {"answer", {1, many}},
        {"wait-status", {2, 2}},  {"wait-tab", {2, 2}},    {"wait-page", {2, 2}},
        {"wait", {1, 1}},         {"screenshot", {1, 3}},  {"quit", {0, 0}},
        {"close-window", {1, 1}}, {"show-window", {1, 1}},
    };
    return commands;
}

}  // namespace

std::vector<std::string> SplitWords(const std::string& text, int line) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r')) ++i;
        if (i >= text.size()) break;
        std::string word;
        bool quoted = false;
        while (i < text.size() &&
               (quoted || (text[i] != ' ' && text[i] != '\t' && text[i] != '\r'))) {
            const char c = text[i++];
            if (c == '"') {
                quoted = !quoted;
            } else if (quoted && c == '\\' && i < text.size() &&
                       (text[i] == '"' || text[i] == '\\')) {
                word += text[i++];
            } else {
                word += c;
            }
        }
        if (quoted) throw ScriptError(line, "a quote is not closed");
        words.push_back(std::move(word));
    }
    return words;
}

std::vector<ScriptLine> ParseScript(std::istream& in) {
    std::vector<ScriptLine> lines;
    std::string text;
    for (int number = 1; std::getline(in, text); ++number) {
        // A trailing carriage return from CRLF line ends is dropped.
        if (!text.empty() && text.back() == '\r') text.pop_back();
        const std::size_t first = text.find_first_not_of(" \t");
        // Blank and comment lines are skipped but still counted, so number always matches the line
        // in the file.
        if (first == std::string::npos || text[first] == '#') continue;
        std::vector<std::string> words = SplitWords(text, number);
        // words cannot be empty here, because the line has a non-blank character and therefore at
        // least one word.
        ScriptLine line{number, text.substr(first), words.front(), {}};
        line.arguments.assign(words.begin() + 1, words.end());
        const auto command = Commands().find(line.command);
        if (command == Commands().end())
            throw ScriptError(number, "unknown command \"" + line.command + "\"");
        const Arity arity = command->second;
        if (line.arguments.size() < arity.least || line.arguments.size() > arity.most)
            throw ScriptError(number, "wrong number of arguments for " + line.command);
        lines.push_back(std::move(line));
    }
    return lines;
}

// Examples: "/a//b/" gives a and b, and "" gives no parts. start runs up to the size itself, so
// the text after the last slash is taken as the last part.
std::vector<std::string> SplitPath(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t slash = std::min(path.find('/', start), path.size());
        if (slash > start) parts.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

}  // namespace modelhost
