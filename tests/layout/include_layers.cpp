/*
 * Turns a list of files and their quoted includes into messages about broken layers. Each include
 * is first resolved to a file of the list, then judged by path prefix, and if it crosses folders
 * it also becomes an edge of a folder graph that is searched for cycles at the end. The judging
 * works on path strings alone; read_tree is the part that touches the disk, and its paths must be
 * relative with forward slashes for the prefixes to match.
 */
#include "tests/layout/include_layers.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <set>

namespace layout {

namespace {

namespace fs = std::filesystem;

// The added slash keeps a name that merely starts alike out: "busdriver2/a.h" is not under
// "busdriver".
bool under(const std::string& path, const std::string& folder) {
    return path.rfind(folder + "/", 0) == 0;
}

bool under_any(const std::string& path, std::initializer_list<const char*> folders) {
    for (const char* f : folders) {
        if (under(path, f)) return true;
    }
    return false;
}

// The system code: plain functions that build for every platform, DOS too.
bool system_code(const std::string& path) {
    return under_any(path, {"busdriver", "frontend", "kdisk"});
}

// Why `from` may not include `to`, or "" when it may.
std::string broken_rule(const std::string& from, const std::string& to) {
    // The first rule that matches gives the message, so system code that includes tests/ is
    // reported here and not by the tests/ rule further down.
    if (system_code(from)) {
        if (!system_code(to) && to != "platform/platform.h")
            return "system code includes only itself and platform/platform.h";
        if (under(from, "busdriver") && under_any(to, {"frontend", "kdisk"}))
            return "the bus driver is below the programs that use it";
    }
    if (under(from, "platform") &&
        under_any(to, {"busdriver", "frontend", "kdisk", "programs", "testkit"}))
        return "platform/ is below the system code and the programs";
    if (under(from, "drive") &&
        under_any(to, {"platform", "busdriver", "frontend", "kdisk", "programs", "testkit"}))
        return "drive/ reaches nothing on the PC side";
    // This also covers folders without a rule of their own, such as testkit/ and programs/, and
    // platform/, whose list above does not name tests/.
    if (under(to, "tests") && !under_any(from, {"tests", "bench", "fuzz"}))
        return "only tests, benchmarks and fuzz targets include tests/";
    return "";
}

// The file named by a line `#include "FILE"`, or "" for any other line.
std::string quoted_include(const std::string& line) {
    std::size_t at = line.find_first_not_of(" \t");
    // npos is tested before indexing, since a blank line has no first character. A line starting
    // with "//" stops here too.
    if (at == std::string::npos || line[at] != '#') return "";
    at = line.find_first_not_of(" \t", at + 1);
    const std::string word = "include";
    if (at == std::string::npos || line.compare(at, word.size(), word) != 0) return "";
    // Blanks are allowed around the word, so `#  include "a.h"` gives a.h, while an include in
    // angle brackets fails the quote test.
    at = line.find_first_not_of(" \t", at + word.size());
    if (at == std::string::npos || line[at] != '"') return "";
    const std::size_t end = line.find('"', at + 1);
    return end == std::string::npos ? "" : line.substr(at + 1, end - at - 1);
}

// The full folder, not just the top one: "drive/bus/bus.h" gives "drive/bus", so cycles between
// subfolders show up as well.
std::string folder_of(const std::string& path) {
    return fs::path(path).parent_path().generic_string();
}

// The file of the list that `include`, written in `from`, names; "" for none.
std::string resolve(const std::set<std::string>& paths, const std::string& from,
                    const std::string& include) {
    // The path is normalized as text, without asking the disk, so a made-up tree resolves like a
    // real one.
    const std::string direct = fs::path(include).lexically_normal().generic_string();
    if (paths.count(direct)) return direct;
    // "lines.h" written in busdriver/lines.cpp is tried as "busdriver/lines.h".
    const std::string beside =
        (fs::path(folder_of(from)) / include).lexically_normal().generic_string();
    if (paths.count(beside)) return beside;
    return "";
}

// Each cycle of the folder graph, as "a -> b -> a", once.
std::vector<std::string> folder_cycles(const std::map<std::string, std::set<std::string>>& graph) {
    std::vector<std::string> cycles;
    std::map<std::string, int> state;  // 0 unseen, 1 on the path, 2 done
    std::vector<std::string> path;
    // A depth-first walk in which `path` holds the folders from the start of the walk down to the
    // current one. It is a std::function so that it can call itself.
    std::function<void(const std::string&)> visit = [&](const std::string& folder) {
        state[folder] = 1;
        path.push_back(folder);
        const auto edges = graph.find(folder);
        if (edges != graph.end()) {
            for (const std::string& next : edges->second) {
                // An edge back to a folder still on the path closes a cycle. An unseen folder gets
                // state 0 from this lookup.
                if (state[next] == 1) {
                    std::string text;
                    // The cycle begins where `next` stands on the path; the folders before it only
                    // led there and are left out of the text.
                    auto at = std::find(path.begin(), path.end(), next);
                    for (; at != path.end(); ++at) text += *at + " -> ";
                    cycles.push_back("include cycle between folders: " + text + next);
                } else if (state[next] == 0) {
                    visit(next);
                }
            }
        }
        path.pop_back();
        // Done folders are not walked again, which keeps the walk finite and avoids repeating
        // their cycles.
        state[folder] = 2;
    };
    for (const auto& [folder, edges] : graph) {
        if (state[folder] == 0) visit(folder);
    }
    return cycles;
}

}  // namespace

std::vector<std::string> layer_violations(const std::vector<SourceFile>& files) {
    std::set<std::string> paths;
    // All paths are gathered before any include is resolved, because a file may include one that
    // comes later in the list.
    for (const SourceFile& f : files) paths.insert(f.path);
    std::vector<std::string> found;
    std::map<std::string, std::set<std::string>> folders;
    for (const SourceFile& f : files) {
        for (const std::string& include : f.includes) {
            const std::string to = resolve(paths, f.path, include);
            if (to.empty()) continue;
            const std::string why = broken_rule(f.path, to);
            if (!why.empty()) found.push_back(f.path + " includes " + to + ": " + why);
            // Includes within one folder add no edge; otherwise they would count as a cycle of
            // that folder with itself.
            if (folder_of(f.path) != folder_of(to))
                folders[folder_of(f.path)].insert(folder_of(to));
        }
    }
    // Cycles come after all rule violations, an order the tests rely on when they look at the
    // first message.
    for (const std::string& cycle : folder_cycles(folders)) found.push_back(cycle);
    return found;
}

std::vector<SourceFile> read_tree(const fs::path& root) {
    static const std::set<std::string> source_kinds{".h", ".hpp", ".c", ".cc", ".cpp", ".S"};
    std::vector<SourceFile> files;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        const std::string name = it->path().filename().string();
        // Only directories are skipped by name, so a source file called build.cpp is still read.
        // The root itself is never tested, whatever its name.
        if (it->is_directory() && (name.rfind("build", 0) == 0 || name.rfind('.', 0) == 0)) {
            // This must happen before the loop's ++it, which would otherwise step into the folder.
            it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file() || !source_kinds.count(it->path().extension().string()))
            continue;
        SourceFile file{it->path().lexically_relative(root).generic_string(), {}};
        std::ifstream in(it->path());
        std::string line;
        while (std::getline(in, line)) {
            const std::string include = quoted_include(line);
            if (!include.empty()) file.includes.push_back(include);
        }
        files.push_back(std::move(file));
    }
    return files;
}

}  // namespace layout
