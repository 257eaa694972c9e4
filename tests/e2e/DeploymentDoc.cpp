/*
 * Extracts the tested parts of the deployment document from its text: the marked blocks, the
 * two-column return-code rows, and the Ansible tasks in a flat key map. It also evaluates the
 * small set of Ansible conditions the tests replay. Each parser splits text into lines without
 * '\r' and matches one line at a time with anchored regular expressions. Condition reads the
 * registered rc and stdout, and uses JsonListLength for the length form.
 */
#include "e2e/DeploymentDoc.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

namespace deploydoc {

namespace {

std::string Trim(const std::string& s) {
    const size_t begin = s.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return std::string();
    const size_t end = s.find_last_not_of(" \t\r\n");
    return s.substr(begin, end - begin + 1);
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// A YAML scalar as written on one line: 'single' ('' for a quote), "double"
// (no escapes used here) or plain.
std::string Unquote(const std::string& value) {
    const std::string v = Trim(value);
    if (v.size() >= 2 && v.front() == '\'' && v.back() == '\'') {
        std::string inner = v.substr(1, v.size() - 2);
        int ignored = 0;
        // Inside single quotes YAML doubles a quote, so 'it''s' becomes it's.
        return ReplaceAll(inner, "''", "'", &ignored);
    }
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') return v.substr(1, v.size() - 2);
    return v;
}

}  // namespace

std::string ReadDoc(std::string* why) {
    const char* source = std::getenv("QVUD_SOURCE_DIR");
    if (!source || !*source) {
        *why = "QVUD_SOURCE_DIR is not set (ctest sets it)";
        return std::string();
    }
    // The path is "Z:" followed by the variable's value and /docs/deployment.md, with every '/'
    // turned into '\'.
    std::string path = std::string("Z:") + source + "/docs/deployment.md";
    for (char& c : path)
        if (c == '/') c = '\\';
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *why = "cannot read " + path;
        return std::string();
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::map<std::string, std::string> TestedBlocks(const std::string& doc, std::vector<std::string>* problems) {
    static const std::regex mark("^Tested as: `([^`]+)`\\s*$");
    std::map<std::string, std::string> blocks;
    const std::vector<std::string> lines = Lines(doc);
    for (size_t i = 0; i < lines.size(); ++i) {
        std::smatch m;
        if (!std::regex_match(lines[i], m, mark)) continue;
        const std::string name = m[1];
        // Blank lines between the mark and its block are skipped.
        size_t j = i + 1;
        while (j < lines.size() && Trim(lines[j]).empty()) ++j;
        std::string body;
        if (j < lines.size() && lines[j].rfind("```", 0) == 0) {
            // The fence lines themselves are left out of the body; a fence that never closes still
            // stores whatever followed it.
            for (++j; j < lines.size() && lines[j].rfind("```", 0) != 0; ++j) body += lines[j] + "\n";
            if (j == lines.size()) problems->push_back(name + ": the fenced block does not end");
        } else if (j < lines.size() && lines[j].rfind("|", 0) == 0) {
            // A table ends at the first line that does not start with '|'.
            for (; j < lines.size() && lines[j].rfind("|", 0) == 0; ++j) body += lines[j] + "\n";
        } else {
            problems->push_back(name + ": no fenced block or table follows the mark");
            continue;
        }
        // A second block with the same name is reported and replaces the first.
        if (blocks.count(name)) problems->push_back(name + ": marked twice");
        blocks[name] = body;
        // Scanning resumes after the block, so mark lines inside a fenced block are never matched.
        i = j;
    }
    return blocks;
}

std::map<long, std::string> ReturnCodes(const std::string& table) {
    // Only rows of exactly two cells whose first cell is an integer match; the header and the
    // "|---|" rule fail the digit test. A repeated code keeps its last type.
    static const std::regex row("^\\|\\s*(-?[0-9]+)\\s*\\|\\s*([^|]*?)\\s*\\|\\s*$");
    std::map<long, std::string> codes;
    for (const std::string& line : Lines(table)) {
        std::smatch m;
        if (std::regex_match(line, m, row)) codes[std::strtol(m[1].str().c_str(), nullptr, 10)] = m[2];
    }
    return codes;
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to, int* count) {
    *count = 0;
    // Searching resumes after the inserted text, so a `to` that contains `from` is not replaced
    // again.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
        ++*count;
    }
    return text;
}

std::string AnsibleTask::Field(const std::string& key) const {
    auto it = fields.find(key);
    return it == fields.end() ? std::string() : it->second;
}

std::vector<AnsibleTask> AnsibleTasks(const std::string& yaml) {
    // Indentation is ignored, so nested module options land in the same map as task keywords, and
    // lines before the first "- name:" are dropped.
    static const std::regex start("^- name:\\s*(.*)$");
    static const std::regex entry("^\\s+([A-Za-z_][A-Za-z0-9_.]*):\\s*(.*)$");
    std::vector<AnsibleTask> tasks;
    for (const std::string& line : Lines(yaml)) {
        std::smatch m;
        if (std::regex_match(line, m, start)) {
            tasks.push_back(AnsibleTask());
            tasks.back().name = Unquote(m[1]);
        } else if (!tasks.empty() && std::regex_match(line, m, entry)) {
            // "  ansible.windows.win_command:" sets the module; "    cmd: x" sets fields["cmd"] to
            // x.
            if (Trim(m[2]).empty()) tasks.back().module = m[1];
            else tasks.back().fields[m[1]] = Unquote(m[2]);
        }
    }
    return tasks;
}

int JsonListLength(const std::string& json) {
    const std::string t = Trim(json);
    if (t.size() < 2 || t.front() != '[' || t.back() != ']') return -1;
    int depth = 0, entries = 0;
    bool inString = false, escaped = false, sawValue = false;
    // Only the characters between the outer brackets are scanned, and commas inside strings or
    // nested lists and objects are not counted.
    for (size_t i = 1; i + 1 < t.size(); ++i) {
        const char c = t[i];
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') inString = true;
        else if (c == '[' || c == '{') ++depth;
        else if (c == ']' || c == '}') --depth;
        else if (c == ',' && depth == 0) ++entries;
        // The opening quote of a string also counts as content here.
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') sawValue = true;
    }
    // "[1, [2, 3], 4]" has two top-level commas and gives 3; "[ ]" gives 0.
    return sawValue ? entries + 1 : 0;
}

bool Condition(const std::string& expression, const std::map<std::string, Registered>& registered,
               bool* understood) {
    static const std::regex compare("^(\\w+)\\.rc\\s*(==|!=)\\s*(-?[0-9]+)$");
    static const std::regex member("^(\\w+)\\.rc\\s+(in|not in)\\s*\\[([-0-9,\\s]*)\\]$");
    static const std::regex length("^(\\w+)\\.stdout\\s*\\|\\s*from_json\\s*\\|\\s*length\\s*(>|==)\\s*([0-9]+)$");
    *understood = true;
    const std::string e = Trim(expression);
    if (e == "true") return true;
    if (e == "false") return false;
    std::smatch m;
    // A variable that was never registered makes every pattern below fall through to "not
    // understood".
    auto var = [&](const std::string& name) -> const Registered* {
        auto it = registered.find(name);
        return it == registered.end() ? nullptr : &it->second;
    };
    if (std::regex_match(e, m, compare) && var(m[1])) {
        const long n = std::strtol(m[3].str().c_str(), nullptr, 10);
        return m[2] == "==" ? var(m[1])->rc == n : var(m[1])->rc != n;
    }
    if (std::regex_match(e, m, member) && var(m[1])) {
        bool in = false;
        std::istringstream list(m[3].str());
        // Items are split at commas and trimmed, and empty items are skipped, so "[0, 8]" tests 0
        // and 8 and "[]" tests nothing.
        for (std::string item; std::getline(list, item, ',');)
            if (!Trim(item).empty() && std::strtol(Trim(item).c_str(), nullptr, 10) == var(m[1])->rc) in = true;
        return m[2] == "in" ? in : !in;
    }
    if (std::regex_match(e, m, length) && var(m[1])) {
        const int n = JsonListLength(var(m[1])->stdout_);
        const int against = std::atoi(m[3].str().c_str());
        // Output that is not a JSON list cannot be measured, so the condition counts as not
        // understood instead of false.
        if (n < 0) {
            *understood = false;
            return false;
        }
        return m[2] == ">" ? n > against : n == against;
    }
    *understood = false;
    return false;
}

}  // namespace deploydoc
