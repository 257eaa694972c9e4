// Reads docs/deployment.md as the end-to-end tests run it: the blocks marked
// "Tested as: `name`", the return-code tables, the Ansible tasks and the
// few condition forms those tasks use.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace deploydoc {

// The text of docs/deployment.md in the source tree (QVUD_SOURCE_DIR); empty
// with `why` set when it cannot be read.
std::string ReadDoc(std::string* why);

// name -> the block right after the line "Tested as: `name`": the body of a
// fenced block, or the lines of a table. `problems` collects marks with no
// block after them and names used twice.
std::map<std::string, std::string> TestedBlocks(const std::string& doc, std::vector<std::string>* problems);

// The rows "| code | type |" of a return-code table (the header and the rule
// below it are skipped).
std::map<long, std::string> ReturnCodes(const std::string& table);

// Replaces every `from` in `text`; the number of replacements in *count.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to, int* count);

// One task of a playbook: its name, its module (the key with no value) and
// every other key, module options included, with YAML quotes taken off.
struct AnsibleTask {
    std::string name;
    std::string module;
    std::map<std::string, std::string> fields;
    std::string Field(const std::string& key) const;
};
std::vector<AnsibleTask> AnsibleTasks(const std::string& yaml);

// What a task registers from ansible.windows.win_command.
struct Registered {
    long rc = 0;
    std::string stdout_;
};
// Evaluates "true", "false", "<var>.rc ==|!= N", "<var>.rc in|not in [N, ...]"
// and "<var>.stdout | from_json | length >|== N"; *understood is false for
// anything else.
bool Condition(const std::string& expression, const std::map<std::string, Registered>& registered,
               bool* understood);

// The number of entries of a JSON list (top level only); -1 when `json` is
// not a list.
int JsonListLength(const std::string& json);

}  // namespace deploydoc
