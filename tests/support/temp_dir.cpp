/*
 * Creates a unique folder under the system temporary directory for one test, and offers static
 * helpers to read, list and write files in any folder.
 */
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "iefix-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so path_ gets the created folder's name.
    if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    path_ = pattern + "/";
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Tests may leave read-only folders behind; give write access back before removing.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::Read(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::vector<std::string> TempDir::Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Sorted because directory order depends on the filesystem.
    std::sort(names.begin(), names.end());
    return names;
}

void TempDir::Write(const std::string& file, const std::string& bytes) {
    // Truncates, so an existing file is replaced whole; a failure to open is not reported.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}
