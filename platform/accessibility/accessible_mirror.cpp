/*
 * Keeps the toolkit's objects in step with each published content. Apply updates the frame first,
 * then MergeNode walks the new tree depth first, reusing the entry of every id whose role is
 * unchanged and making a new object otherwise, while SetChildren and TellChanges emit the child,
 * property and state signals for what differs. Entries whose ids the walk did not reach, and
 * entries displaced by a role change, are retired only after the walk, so every pointer in a
 * children list being compared still points at a live entry.
 */
#include "platform/accessibility/accessible_mirror.h"

#include <errno.h>

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "platform/accessibility/page_accessible.h"

namespace {

// A copy of the node's own fields with an empty child list; below this entry the tree is kept as
// entry pointers in `children`, not as copied nodes.
AccessibleNode WithoutChildren(const AccessibleNode& node) {
    return {node.id,    node.role,    node.name,    node.level,  node.states,
            node.value, node.minimum, node.maximum, node.bounds, {}};
}

// Linear search over one parent's children.
bool Contains(const std::vector<AccessibleEntry*>& list, const AccessibleEntry* entry) {
    return std::find(list.begin(), list.end(), entry) != list.end();
}

}  // namespace

// The program and frame entries live inside the mirror and are never retired; the frame is the
// program's only child and the parent of the document entry.
AccessibleMirror::AccessibleMirror(const AtkLibrary& atk) : atk_(atk) {
    program_.kind = AccessibleEntry::Kind::Program;
    program_.node.name = program_invocation_short_name;
    program_.mirror = this;
    MakeObject(program_);
    frame_.kind = AccessibleEntry::Kind::Frame;
    frame_.parent = &program_;
    frame_.mirror = this;
    MakeObject(frame_);
    program_.children = {&frame_};
}

void AccessibleMirror::MakeObject(AccessibleEntry& entry) {
    entry.object = NewPageAccessible(&entry);
}

void AccessibleMirror::Apply(const PublishedContent& content) {
    host_ = content.host;
    pageOrigin_ = content.pageOrigin;
    // The frame's title and bounds are refreshed on every call, even when page is null; comparing
    // with this copy announces only a changed name, since bounds changes emit nothing.
    const AccessibleNode before = frame_.node;
    frame_.node.name = content.frameTitle;
    frame_.node.bounds = content.frame;
    TellChanges(frame_, before);
    // ACTIVE is announced only on a change; RefStateSet reads the same flag through FrameActive.
    if (frameActive_ != content.frameActive) {
        frameActive_ = content.frameActive;
        atk_.notifyStateChange(frame_.object, ATK_STATE_ACTIVE, frameActive_);
    }
    // The frame is emptied first, so its remove signal still carries the live document object;
    // only then is every node entry retired.
    if (content.withdrawn) {
        SetChildren(frame_, {});
        for (auto& [id, entry] : nodes_) Retire(std::move(entry));
        nodes_.clear();
        return;
    }
    // A null page leaves the current tree as it is.
    if (!content.page) return;

    seen_.clear();
    // Cleared per merge so duplicates are detected within one tree only.
    AccessibleEntry* document = MergeNode(&frame_, content.page->document);
    SetChildren(frame_, {document});
    // Ids seen in this walk; for example ids 1, 2, 3 before and 1, 3 now retires the entry of 2.
    const std::unordered_set<uint64_t> seen(seen_.begin(), seen_.end());
    for (auto it = nodes_.begin(); it != nodes_.end();) {
        if (seen.count(it->first) != 0) {
            ++it;
            continue;
        }
        Retire(std::move(it->second));
        it = nodes_.erase(it);
    }
    // Entries displaced by a role change are retired only now that no children list points at
    // them.
    for (auto& entry : replaced_) Retire(std::move(entry));
    replaced_.clear();
}

// Returns null for an id already merged in this walk, so the caller leaves it out of its children.
AccessibleEntry* AccessibleMirror::MergeNode(AccessibleEntry* parent, const AccessibleNode& node) {
    // A node listed twice is shown where it came first.
    if (std::find(seen_.begin(), seen_.end(), node.id) != seen_.end()) return nullptr;
    seen_.push_back(node.id);
    // operator[] makes an empty slot for an id not seen before.
    std::unique_ptr<AccessibleEntry>& slot = nodes_[node.id];
    // Another role needs an object of another type: the node is a new one to the client.
    if (slot && slot->node.role != node.role) replaced_.push_back(std::move(slot));
    // True both for a new id and for one whose role changed, since its old entry was moved out
    // just above.
    const bool fresh = !slot;
    if (fresh) {
        slot = std::make_unique<AccessibleEntry>();
        slot->mirror = this;
    }
    AccessibleEntry* entry = slot.get();
    // The old fields, for TellChanges; for a fresh entry they are defaults and go unused.
    const AccessibleNode before = std::move(entry->node);
    entry->node = WithoutChildren(node);
    // Set on every merge, so a node moved under another parent reports the new one.
    entry->parent = parent;
    if (fresh) {
        // Made only after the node is set, because the object's type is chosen from its role.
        MakeObject(*entry);
    } else {
        TellChanges(*entry, before);
    }
    std::vector<AccessibleEntry*> children;
    children.reserve(node.children.size());
    for (const AccessibleNode& child : node.children) {
        if (AccessibleEntry* merged = MergeNode(entry, child)) children.push_back(merged);
    }
    SetChildren(*entry, std::move(children));
    return entry;
}

// Emits a remove at its old index for each old child absent from the new list, then an add at its
// new index for each new child absent from the old one; a child that only moves emits nothing.
// Example: {A, B} to {B, C} removes A at 0 and adds C at 1.
void AccessibleMirror::SetChildren(AccessibleEntry& parent,
                                   std::vector<AccessibleEntry*> children) {
    if (parent.children == children) return;
    const std::vector<AccessibleEntry*> before =
        std::exchange(parent.children, std::move(children));
    for (size_t i = 0; i < before.size(); ++i) {
        if (Contains(parent.children, before[i])) continue;
        g_signal_emit_by_name(parent.object, "children-changed::remove", static_cast<guint>(i),
                              before[i]->object);
    }
    for (size_t i = 0; i < parent.children.size(); ++i) {
        if (Contains(before, parent.children[i])) continue;
        g_signal_emit_by_name(parent.object, "children-changed::add", static_cast<guint>(i),
                              parent.children[i]->object);
    }
}

// Bounds and level changes are not announced; only name, value and the four state bits are.
void AccessibleMirror::TellChanges(AccessibleEntry& entry, const AccessibleNode& before) {
    GObject* object = G_OBJECT(entry.object);
    if (before.name != entry.node.name) g_object_notify(object, "accessible-name");
    if (before.value != entry.node.value) g_object_notify(object, "accessible-value");
    const unsigned int now = entry.node.states;
    const unsigned int changed = before.states ^ now;
    if ((changed & kAccessibleFocusable) != 0)
        atk_.notifyStateChange(entry.object, ATK_STATE_FOCUSABLE,
                               (now & kAccessibleFocusable) != 0);
    if ((changed & kAccessiblePressed) != 0)
        atk_.notifyStateChange(entry.object, ATK_STATE_PRESSED, (now & kAccessiblePressed) != 0);
    // Disabled maps onto two toolkit states, both the inverse of the bit.
    if ((changed & kAccessibleDisabled) != 0) {
        const bool enabled = (now & kAccessibleDisabled) == 0;
        atk_.notifyStateChange(entry.object, ATK_STATE_ENABLED, enabled);
        atk_.notifyStateChange(entry.object, ATK_STATE_SENSITIVE, enabled);
    }
    if ((changed & kAccessibleFocused) != 0)
        atk_.notifyStateChange(entry.object, ATK_STATE_FOCUSED, (now & kAccessibleFocused) != 0);
}

// Detaches first so an object a client still holds answers as defunct, then announces DEFUNCT and
// drops the mirror's reference.
void AccessibleMirror::Retire(std::unique_ptr<AccessibleEntry> entry) {
    if (!entry) return;
    DetachPageAccessible(entry->object);
    atk_.notifyStateChange(entry->object, ATK_STATE_DEFUNCT, TRUE);
    g_object_unref(entry->object);
}

// Frame bounds are already on the screen; node bounds are client coordinates shifted by the page
// origin, so left 10 with origin x 200 gives 210.
RECT AccessibleMirror::ScreenBounds(const AccessibleEntry& entry) const {
    switch (entry.kind) {
        case AccessibleEntry::Kind::Program:
            return {};
        case AccessibleEntry::Kind::Frame:
            return entry.node.bounds;
        case AccessibleEntry::Kind::Node:
            break;
    }
    const RECT& r = entry.node.bounds;
    return {r.left + pageOrigin_.x, r.top + pageOrigin_.y, r.right + pageOrigin_.x,
            r.bottom + pageOrigin_.y};
}

// Posts rather than sends, so the service thread never waits on the window; true means only that
// the message was queued.
bool AccessibleMirror::Activate(const AccessibleEntry& entry) const {
    if (host_ == nullptr || entry.kind != AccessibleEntry::Kind::Node) return false;
    return ::PostMessageW(host_, AccessibleActivateMessage(), static_cast<WPARAM>(entry.node.id),
                          0) != FALSE;
}
