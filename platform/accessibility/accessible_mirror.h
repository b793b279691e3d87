// The service's copy of the published content, as the toolkit's accessible objects: one for the
// program, one for the frame, one per node of the page. Every published tree is merged into it,
// keeping the object of a node whose id and role stay, and telling assistive technologies what
// changed (children, names, values, states, focus). Lives on the service's thread only.
#pragma once

#include <atk/atk.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/accessibility.h"
#include "platform/accessibility/atk_library.h"

class AccessibleMirror;

// What one accessible object stands for. The object points back at its entry until the entry
// goes; an object an assistive technology still holds then answers as an empty, defunct one.
struct AccessibleEntry {
    enum class Kind { Program, Frame, Node };
    Kind kind = Kind::Node;
    AccessibleNode node;  // its children are in `children`
    AccessibleEntry* parent = nullptr;
    std::vector<AccessibleEntry*> children;
    AtkObject* object = nullptr;
    AccessibleMirror* mirror = nullptr;
};

// The content as the window's thread last described it.
struct PublishedContent {
    HWND host = nullptr;
    std::shared_ptr<const AccessiblePage> page;  // null: unchanged
    bool withdrawn = false;
    std::string frameTitle;
    RECT frame{};        // screen
    POINT pageOrigin{};  // the host's client area on the screen
    bool frameActive = false;
};

class AccessibleMirror {
  public:
    explicit AccessibleMirror(const AtkLibrary& atk);
    AccessibleMirror(const AccessibleMirror&) = delete;
    AccessibleMirror& operator=(const AccessibleMirror&) = delete;

    AtkObject* program() const { return program_.object; }
    const AtkLibrary& atk() const { return atk_; }

    // Brings the objects in line with the content and tells what changed.
    void Apply(const PublishedContent& content);

    // Screen rectangle of an entry.
    RECT ScreenBounds(const AccessibleEntry& entry) const;
    POINT FrameOrigin() const { return {frame_.node.bounds.left, frame_.node.bounds.top}; }
    bool FrameActive() const { return frameActive_; }
    // Asks the window to act on the node as a click would; false when no window shows it.
    bool Activate(const AccessibleEntry& entry) const;

  private:
    AccessibleEntry* MergeNode(AccessibleEntry* parent, const AccessibleNode& node);
    void SetChildren(AccessibleEntry& parent, std::vector<AccessibleEntry*> children);
    void TellChanges(AccessibleEntry& entry, const AccessibleNode& before);
    void Retire(std::unique_ptr<AccessibleEntry> entry);
    void MakeObject(AccessibleEntry& entry);

    const AtkLibrary& atk_;
    AccessibleEntry program_;
    AccessibleEntry frame_;
    std::unordered_map<uint64_t, std::unique_ptr<AccessibleEntry>> nodes_;
    // Entries replaced during a merge, kept until it ends so that the lists compared still
    // point at live entries.
    std::vector<std::unique_ptr<AccessibleEntry>> replaced_;
    std::vector<uint64_t> seen_;
    HWND host_ = nullptr;
    POINT pageOrigin_{};
    bool frameActive_ = false;
};
