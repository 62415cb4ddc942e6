// The tree's layers, checked from its #include "..." lines: which folder may
// include which, and no cycle between folders. The check works on a list of
// files and their includes, so that a test can hand it a small made-up tree
// as well as the real one.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace layout {

struct SourceFile {
    std::string path;                   // from the top of the tree: "busdriver/lines.cpp"
    std::vector<std::string> includes;  // as written between the quotes
};

// One line for each include that breaks a layer rule and for each cycle
// between folders; empty when the tree keeps its layers. An include names a
// file from the top of the tree or, failing that, beside the including file;
// one that names no file of the list (a system header) is not checked.
std::vector<std::string> layer_violations(const std::vector<SourceFile>& files);

// Every C and C++ source and header under `root`, and their quoted includes;
// build folders (build*) and dot folders are left out.
std::vector<SourceFile> read_tree(const std::filesystem::path& root);

}  // namespace layout
