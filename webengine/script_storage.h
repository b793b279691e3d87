// What pages keep with localStorage and sessionStorage, one store per page file.
//
// A page file's local store lives in a file of the tool's state folder, read when the page first
// uses it and written back when the page's script has finished changing it; its session store
// lives as long as the process. Each store holds at most kMaxBytes of keys and values.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace webengine {

class ScriptStorage {
  public:
    static constexpr size_t kMaxBytes = 5u * 1024u * 1024u;

    // The stores of a page (its file: address); the same store for every view of that page.
    static std::shared_ptr<ScriptStorage> Local(const std::string& pageUrl);
    static std::shared_ptr<ScriptStorage> Session(const std::string& pageUrl);

    size_t length() const { return items_.size(); }
    // Null when there is no such key.
    const std::string* get(const std::string& key) const;
    // The key at index in the order the keys were first set; null past the end.
    const std::string* key(size_t index) const;
    // False, and the store unchanged, when the store would grow past kMaxBytes.
    bool set(const std::string& key, std::string value);
    void remove(const std::string& key);
    void clear();

    // Writes a local store changed since it was read or last saved; failures go to the debug
    // output and the store is tried again on the next save. A file that could not be read is
    // first renamed to "<file>.damaged", so that nothing in it is lost.
    void save();

    // Where a local store lives: a folder of its own in the tool's state folder, the file named
    // after a digest of the page's address. Empty when no state folder can be found.
    static std::string FileFor(const std::string& pageUrl);

    explicit ScriptStorage(std::string file) : file_(std::move(file)) {}

  private:
    void load();
    std::string serialise() const;

    std::string file_;  // empty for a session store
    std::string pageUrl_;
    std::vector<std::pair<std::string, std::string>> items_;
    size_t bytes_ = 0;
    bool dirty_ = false;
    bool damaged_ = false;  // the file could not be read: it is kept aside before a save
};

// The folder the tool keeps its own state in: $XDG_STATE_HOME/<executable name>, or
// ~/.local/state/<executable name>. Empty when neither can be told.
std::string ToolStateFolder();

}  // namespace webengine
