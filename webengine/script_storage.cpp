/*
 * Keeps per-page key/value stores for script, holding items in a vector in the order they were
 * first set, with a running byte count kept within kMaxBytes. Local makes a store whose file is
 * named by a digest of the page's address, loads it at once and shares it through a map of weak
 * references. Views open at the same time share one store, and a store that no one holds any more
 * is read again from its file next time. Session keeps its stores in a map until exit and gives
 * them no file. set, remove and clear mark a store dirty, and save writes it back only then,
 * moving an unreadable file aside first.
 */
#include "webengine/script_storage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "platform/kernel/file_rewrite.h"
#include "platform/kernel/fnv1a.h"
#include "platform/kernel/private_files.h"
#include "webengine/engine_log.h"

namespace webengine {

namespace {

constexpr char kHeader[] = "webengine storage 1\n";

// Local stores in use, so that views of the same page share one and never overwrite each other.
std::map<std::string, std::weak_ptr<ScriptStorage>>& LocalStores() {
    // The entries hold weak references, so the map keeps no store alive; looking up an address not
    // yet seen adds an empty entry.
    static std::map<std::string, std::weak_ptr<ScriptStorage>> stores;
    return stores;
}

std::string ExecutableName() {
    char path[PATH_MAX];
    // readlink does not end the text with a NUL, so only the n bytes it reports are used.
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    std::string full(path, static_cast<size_t>(n));
    return full.substr(full.rfind('/') + 1);
}

// Reads a decimal length up to the separator; false when malformed or too big.
bool ReadLength(const std::string& text, size_t& pos, char separator, size_t& out) {
    size_t start = pos;
    out = 0;
    // At most ten digits are taken, so a 64-bit size_t cannot overflow before the value is checked
    // against kMaxBytes. An eleventh digit leaves pos on a digit rather than the separator, and
    // the read fails.
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < 10) {
        out = out * 10 + static_cast<size_t>(text[pos] - '0');
        ++pos;
    }
    // At least one digit is needed, with the separator right after it. For example, "12 " gives 12
    // and leaves pos past the space.
    if (pos == start || pos >= text.size() || text[pos] != separator) return false;
    ++pos;
    return out <= ScriptStorage::kMaxBytes;
}

}  // namespace

std::string ToolStateFolder() {
    std::string name = ExecutableName();
    if (name.empty()) return {};
    const char* state = std::getenv("XDG_STATE_HOME");
    // A relative XDG_STATE_HOME is ignored. Trailing slashes are stripped, so "/s//" gives
    // "/s/<name>", while a lone "/" is kept as it is.
    if (state != nullptr && state[0] == '/') {
        std::string folder = state;
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        return folder + "/" + name;
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/state/" + name;
    return {};
}

std::string ScriptStorage::FileFor(const std::string& pageUrl) {
    std::string folder = ToolStateFolder();
    if (folder.empty()) return {};
    const uint64_t digest = Fnv1a64(pageUrl);
    char name[32];
    // The 64-bit digest is printed as 16 zero-padded hex digits. Two addresses with the same
    // digest get the same file name; load tells them apart by the address in the header.
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(digest));
    return folder + "/local-storage/" + name;
}

std::shared_ptr<ScriptStorage> ScriptStorage::Local(const std::string& pageUrl) {
    auto& stores = LocalStores();
    // An entry whose store has been released gives null here and is replaced by a freshly loaded
    // store.
    if (auto found = stores[pageUrl].lock()) return found;
    auto store = std::make_shared<ScriptStorage>(FileFor(pageUrl));
    // Set before load, which checks the file's header against this address.
    store->pageUrl_ = pageUrl;
    store->load();
    stores[pageUrl] = store;
    return store;
}

std::shared_ptr<ScriptStorage> ScriptStorage::Session(const std::string& pageUrl) {
    // Session stores last as long as the process, so a page loaded again finds its own.
    static std::map<std::string, std::shared_ptr<ScriptStorage>> stores;
    auto& store = stores[pageUrl];
    // With an empty file name, save does nothing for a session store.
    if (!store) store = std::make_shared<ScriptStorage>(std::string());
    return store;
}

const std::string* ScriptStorage::get(const std::string& key) const {
    for (const auto& item : items_) {
        if (item.first == key) return &item.second;
    }
    return nullptr;
}

const std::string* ScriptStorage::key(size_t index) const {
    return index < items_.size() ? &items_[index].first : nullptr;
}

// bytes_ counts the sizes of keys and values, and replacing a value swaps the old pair's size for
// the new one. For example, with bytes_ at kMaxBytes - 3, a new key "a" with value "xyz" gives
// grown = kMaxBytes + 1 and is refused.
bool ScriptStorage::set(const std::string& key, std::string value) {
    auto found = std::find_if(items_.begin(), items_.end(),
                              [&](const auto& item) { return item.first == key; });
    size_t old = found == items_.end() ? 0 : key.size() + found->second.size();
    size_t grown = bytes_ - old + key.size() + value.size();
    if (grown > kMaxBytes) return false;
    if (found == items_.end()) {
        items_.emplace_back(key, std::move(value));
    } else {
        // Setting the same value again leaves the store clean, so nothing is written for it.
        if (found->second == value) return true;
        found->second = std::move(value);
    }
    bytes_ = grown;
    dirty_ = true;
    return true;
}

void ScriptStorage::remove(const std::string& key) {
    auto found = std::find_if(items_.begin(), items_.end(),
                              [&](const auto& item) { return item.first == key; });
    if (found == items_.end()) return;
    bytes_ -= found->first.size() + found->second.size();
    items_.erase(found);
    dirty_ = true;
}

void ScriptStorage::clear() {
    // Clearing an empty store does not mark it dirty.
    if (items_.empty()) return;
    items_.clear();
    bytes_ = 0;
    dirty_ = true;
}

// The file: a header line, the page's address on a line, then each item as
// "<key bytes> <value bytes>\n<key><value>".
std::string ScriptStorage::serialise() const {
    // For example, key "k" with value "vv" is written as "1 2\nkvv". The sizes let keys and values
    // hold any bytes, newlines included.
    std::string out = kHeader + pageUrl_ + "\n";
    for (const auto& [k, v] : items_) {
        out += std::to_string(k.size()) + " " + std::to_string(v.size()) + "\n";
        out += k;
        out += v;
    }
    return out;
}

void ScriptStorage::load() {
    if (file_.empty()) return;
    // Only from a folder no other user can write: the tool may run as root in a user's home.
    if (ResolvePrivateFolder(file_.substr(0, file_.rfind('/'))).empty()) return;
    int fd = OpenRegularFile(file_, O_RDONLY);
    if (fd < 0) {
        // A missing file just means an empty store. Any other failure to open marks the file
        // damaged, so save moves it aside rather than overwriting it.
        if (errno != ENOENT) {
            EngineLog("cannot read the page's stored data " + file_);
            damaged_ = true;
        }
        return;
    }
    UniqueFd owned(fd);
    struct stat st {};
    std::string text;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size > static_cast<off_t>(2 * kMaxBytes) || !ReadFileContent(fd, text)) {
        EngineLog("cannot read the page's stored data " + file_);
        damaged_ = true;
        return;
    }
    std::string expected = kHeader + pageUrl_ + "\n";
    // The file is named only by a digest, so the full address in its header is what shows that it
    // belongs to this page.
    if (text.compare(0, expected.size(), expected) != 0) {
        EngineLog("the stored data " + file_ + " belongs to another page or is damaged");
        damaged_ = true;
        return;
    }
    size_t pos = expected.size();
    while (pos < text.size()) {
        size_t keyLen = 0, valueLen = 0;
        // Lengths are checked against the text that remains before substr is taken. Items go
        // through set, so loading stops at the first item that would pass kMaxBytes.
        if (!ReadLength(text, pos, ' ', keyLen) || !ReadLength(text, pos, '\n', valueLen) ||
            text.size() - pos < keyLen + valueLen ||
            !set(text.substr(pos, keyLen), text.substr(pos + keyLen, valueLen))) {
            EngineLog("the stored data " + file_ + " is damaged; what was read before is kept");
            damaged_ = true;
            break;
        }
        pos += keyLen + valueLen;
    }
    // The loaded items match the file, so the set calls above must not leave the store marked for
    // saving.
    dirty_ = false;
}

void ScriptStorage::save() {
    if (!dirty_ || file_.empty()) return;
    std::string folder = file_.substr(0, file_.rfind('/'));
    if (MakePrivateFolder(folder).empty()) {
        EngineLog("cannot make the folder " + folder + " for the page's stored data");
        return;
    }
    // A file that could not be read is kept aside, not overwritten.
    if (damaged_) {
        std::string aside = file_ + ".damaged";
        // ENOENT means there is no file left to move aside, so the save goes on.
        if (rename(file_.c_str(), aside.c_str()) != 0 && errno != ENOENT) {
            EngineLog("cannot keep the damaged stored data aside as " + aside);
            return;
        }
        damaged_ = false;
    }
    // The current file, when there is one, is opened and handed to ReplaceFileContent with the new
    // text; fd is negative when none exists.
    int fd = OpenRegularFile(file_, O_RDONLY);
    UniqueFd original(fd);
    if (ReplaceFileContent(file_, fd, serialise()) != ReplaceOutcome::kReplaced) {
        EngineLog("cannot save the page's stored data to " + file_ + ": " + std::strerror(errno));
        return;
    }
    dirty_ = false;
}

}  // namespace webengine
