/*
 * Defines the GObject types that stand for mirror entries and the answers they give assistive
 * technologies. Each object holds a pointer to its AccessibleEntry and every callback reads
 * through it; once DetachPageAccessible clears the pointer, the callbacks give empty, zero,
 * invalid or defunct answers. Four types are registered: a plain one with AtkObject and
 * AtkComponent, and three subclasses adding action, value or text, chosen by the node's role when
 * the object is made. Registration stores the library table in g_atk and must precede every
 * NewPageAccessible call.
 */
#include "platform/accessibility/page_accessible.h"

#include <algorithm>

namespace {

// AtkObject comes first, so a pointer to the object and to this struct are the same address.
struct PageAccessible {
    AtkObject parent;
    AccessibleEntry* entry;
};

struct PageAccessibleClass {
    AtkObjectClass parent;
};

// Set by Register; RefStateSet and GetRange call through it.
const AtkLibrary* g_atk = nullptr;
// Type ids, zero until Register has run.
GType g_plainType = 0;
GType g_actionType = 0;
GType g_valueType = 0;
GType g_textType = 0;

constexpr char kClickAction[] = "click";

// Valid for every object made here, since the interface callbacks receive the same instance
// pointer; null once detached.
AccessibleEntry* EntryOf(gpointer object) {
    return static_cast<PageAccessible*>(object)->entry;
}

bool Has(const AccessibleEntry& entry, unsigned int state) {
    return (entry.node.states & state) != 0;
}

// AtkObject

const gchar* GetName(AtkObject* object) {
    // The pointer belongs to the entry's string and is only good until the name is next merged or
    // the entry goes.
    const AccessibleEntry* entry = EntryOf(object);
    return entry != nullptr ? entry->node.name.c_str() : "";
}

gint GetChildCount(AtkObject* object) {
    const AccessibleEntry* entry = EntryOf(object);
    return entry != nullptr ? static_cast<gint>(entry->children.size()) : 0;
}

// Out of range or detached gives null; otherwise the caller receives a new reference.
AtkObject* RefChild(AtkObject* object, gint index) {
    const AccessibleEntry* entry = EntryOf(object);
    if (entry == nullptr || index < 0 || static_cast<size_t>(index) >= entry->children.size())
        return nullptr;
    return static_cast<AtkObject*>(g_object_ref(entry->children[index]->object));
}

// Returned without a reference; the program entry and detached objects give null.
AtkObject* GetParent(AtkObject* object) {
    const AccessibleEntry* entry = EntryOf(object);
    return entry != nullptr && entry->parent != nullptr ? entry->parent->object : nullptr;
}

// Position found by linear search; -1 for the program or a detached object.
gint GetIndexInParent(AtkObject* object) {
    const AccessibleEntry* entry = EntryOf(object);
    if (entry == nullptr || entry->parent == nullptr) return -1;
    const auto& siblings = entry->parent->children;
    auto found = std::find(siblings.begin(), siblings.end(), entry);
    return found == siblings.end() ? -1 : static_cast<gint>(found - siblings.begin());
}

// ATK_ROLE_UNKNOWN only for a value outside the enum.
AtkRole RoleOfNode(AccessibleRole role) {
    switch (role) {
        case AccessibleRole::Document:
            return ATK_ROLE_DOCUMENT_WEB;
        case AccessibleRole::Heading:
            return ATK_ROLE_HEADING;
        case AccessibleRole::Paragraph:
            return ATK_ROLE_PARAGRAPH;
        case AccessibleRole::Text:
            return ATK_ROLE_STATIC;
        case AccessibleRole::Button:
            return ATK_ROLE_PUSH_BUTTON;
        case AccessibleRole::Link:
            return ATK_ROLE_LINK;
        case AccessibleRole::ProgressBar:
            return ATK_ROLE_PROGRESS_BAR;
        case AccessibleRole::Image:
            return ATK_ROLE_IMAGE;
    }
    return ATK_ROLE_UNKNOWN;
}

AtkRole GetRole(AtkObject* object) {
    const AccessibleEntry* entry = EntryOf(object);
    if (entry == nullptr) return ATK_ROLE_INVALID;
    switch (entry->kind) {
        case AccessibleEntry::Kind::Program:
            return ATK_ROLE_APPLICATION;
        case AccessibleEntry::Kind::Frame:
            return ATK_ROLE_FRAME;
        case AccessibleEntry::Kind::Node:
            break;
    }
    return RoleOfNode(entry->node.role);
}

// Detached objects report only DEFUNCT and the program reports none; every other entry is visible
// and showing, and the frame, whose state bits stay zero, is always enabled.
AtkStateSet* RefStateSet(AtkObject* object) {
    AtkStateSet* set = g_atk->stateSetNew();
    const AccessibleEntry* entry = EntryOf(object);
    if (entry == nullptr) {
        g_atk->stateSetAddState(set, ATK_STATE_DEFUNCT);
        return set;
    }
    if (entry->kind == AccessibleEntry::Kind::Program) return set;
    g_atk->stateSetAddState(set, ATK_STATE_VISIBLE);
    g_atk->stateSetAddState(set, ATK_STATE_SHOWING);
    if (!Has(*entry, kAccessibleDisabled)) {
        g_atk->stateSetAddState(set, ATK_STATE_ENABLED);
        g_atk->stateSetAddState(set, ATK_STATE_SENSITIVE);
    }
    if (entry->kind == AccessibleEntry::Kind::Frame && entry->mirror->FrameActive())
        g_atk->stateSetAddState(set, ATK_STATE_ACTIVE);
    if (Has(*entry, kAccessibleFocusable)) g_atk->stateSetAddState(set, ATK_STATE_FOCUSABLE);
    if (Has(*entry, kAccessibleFocused)) g_atk->stateSetAddState(set, ATK_STATE_FOCUSED);
    if (Has(*entry, kAccessiblePressed)) g_atk->stateSetAddState(set, ATK_STATE_PRESSED);
    return set;
}

AtkAttributeSet* GetAttributes(AtkObject* object) {
    const AccessibleEntry* entry = EntryOf(object);
    // Only headings carry a level, so other nodes give no attribute list; level 2 gives "level" =
    // "2", allocated for the caller to free.
    if (entry == nullptr || entry->node.level <= 0) return nullptr;
    auto* level = g_new(AtkAttribute, 1);
    level->name = g_strdup("level");
    level->value = g_strdup_printf("%d", entry->node.level);
    return g_slist_prepend(nullptr, level);
}

// Installed on the plain type; the three subclasses pass no class init and inherit these.
void InitClass(gpointer klass, gpointer) {
    auto* object = static_cast<AtkObjectClass*>(klass);
    object->get_name = GetName;
    object->get_n_children = GetChildCount;
    object->ref_child = RefChild;
    object->get_parent = GetParent;
    object->get_index_in_parent = GetIndexInParent;
    object->get_role = GetRole;
    object->ref_state_set = RefStateSet;
    object->get_attributes = GetAttributes;
}

// AtkComponent

RECT BoundsIn(const AccessibleEntry& entry, AtkCoordType coordinates) {
    // Screen coordinates keep origin zero; window coordinates subtract the frame's top-left, so
    // screen left 210 in a frame at 200 gives 10; parent coordinates subtract the parent's screen
    // top-left, which is zero for the frame because the program's bounds are empty.
    RECT r = entry.mirror->ScreenBounds(entry);
    POINT origin{0, 0};
    if (coordinates == ATK_XY_WINDOW) {
        origin = entry.mirror->FrameOrigin();
    } else if (coordinates == ATK_XY_PARENT && entry.parent != nullptr) {
        const RECT p = entry.mirror->ScreenBounds(*entry.parent);
        origin = {p.left, p.top};
    }
    return {r.left - origin.x, r.top - origin.y, r.right - origin.x, r.bottom - origin.y};
}

void GetExtents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height,
                AtkCoordType coordinates) {
    const AccessibleEntry* entry = EntryOf(component);
    // A detached object reports -1 for x and y and 0 for width and height; null out-pointers are
    // skipped.
    RECT r{-1, -1, -1, -1};
    if (entry != nullptr) r = BoundsIn(*entry, coordinates);
    if (x != nullptr) *x = r.left;
    if (y != nullptr) *y = r.top;
    if (width != nullptr) *width = r.right - r.left;
    if (height != nullptr) *height = r.bottom - r.top;
}

gboolean Contains(AtkComponent* component, gint x, gint y, AtkCoordType coordinates) {
    const AccessibleEntry* entry = EntryOf(component);
    if (entry == nullptr) return FALSE;
    const RECT r = BoundsIn(*entry, coordinates);
    // Half-open: a point on the right or bottom edge is outside.
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// Only the frame is a window layer; the program and all nodes report the widget layer.
AtkLayer GetLayer(AtkComponent* component) {
    const AccessibleEntry* entry = EntryOf(component);
    return entry != nullptr && entry->kind == AccessibleEntry::Kind::Frame ? ATK_LAYER_WINDOW
                                                                           : ATK_LAYER_WIDGET;
}

void InitComponent(gpointer iface, gpointer) {
    auto* component = static_cast<AtkComponentIface*>(iface);
    component->get_extents = GetExtents;
    component->contains = Contains;
    component->get_layer = GetLayer;
}

// AtkAction

gint GetActionCount(AtkAction* action) {
    // One action, "click", while attached.
    return EntryOf(action) != nullptr ? 1 : 0;
}

gboolean DoAction(AtkAction* action, gint index) {
    const AccessibleEntry* entry = EntryOf(action);
    // Refused for a disabled node; TRUE means the activation message was posted to the host.
    if (entry == nullptr || index != 0 || Has(*entry, kAccessibleDisabled)) return FALSE;
    return entry->mirror->Activate(*entry) ? TRUE : FALSE;
}

// Also serves as the localized name, so both give "click".
const gchar* GetActionName(AtkAction* action, gint index) {
    return EntryOf(action) != nullptr && index == 0 ? kClickAction : nullptr;
}

// Description and keybinding are always empty.
const gchar* NoActionText(AtkAction*, gint) {
    return "";
}

void InitAction(gpointer iface, gpointer) {
    auto* action = static_cast<AtkActionIface*>(iface);
    action->get_n_actions = GetActionCount;
    action->do_action = DoAction;
    action->get_name = GetActionName;
    action->get_localized_name = GetActionName;
    action->get_description = NoActionText;
    action->get_keybinding = NoActionText;
}

// AtkValue

double ValueField(AtkValue* value, double AccessibleNode::*field) {
    const AccessibleEntry* entry = EntryOf(value);
    return entry != nullptr ? entry->node.*field : 0.0;
}

// g_value_init needs an unset GValue in `out`.
void PutDouble(GValue* out, double d) {
    g_value_init(out, G_TYPE_DOUBLE);
    g_value_set_double(out, d);
}

void GetCurrentValue(AtkValue* value, GValue* out) {
    PutDouble(out, ValueField(value, &AccessibleNode::value));
}

void GetMaximumValue(AtkValue* value, GValue* out) {
    PutDouble(out, ValueField(value, &AccessibleNode::maximum));
}

void GetMinimumValue(AtkValue* value, GValue* out) {
    PutDouble(out, ValueField(value, &AccessibleNode::minimum));
}

// The minimum increment and the increment are always reported as 0.
void GetMinimumIncrement(AtkValue*, GValue* out) {
    PutDouble(out, 0.0);
}

void GetValueAndText(AtkValue* value, gdouble* current, gchar** text) {
    if (current != nullptr) *current = ValueField(value, &AccessibleNode::value);
    // No text form of the value is given.
    if (text != nullptr) *text = nullptr;
}

// A range without description, made through the loaded library for the caller.
AtkRange* GetRange(AtkValue* value) {
    return g_atk->rangeNew(ValueField(value, &AccessibleNode::minimum),
                           ValueField(value, &AccessibleNode::maximum), nullptr);
}

gdouble GetIncrement(AtkValue*) {
    return 0.0;
}

void InitValue(gpointer iface, gpointer) {
    auto* value = static_cast<AtkValueIface*>(iface);
    value->get_current_value = GetCurrentValue;
    value->get_maximum_value = GetMaximumValue;
    value->get_minimum_value = GetMinimumValue;
    value->get_minimum_increment = GetMinimumIncrement;
    value->get_value_and_text = GetValueAndText;
    value->get_range = GetRange;
    value->get_increment = GetIncrement;
}

// AtkText: the node's text, read only, without a caret.

const char* TextOf(AtkText* text) {
    const AccessibleEntry* entry = EntryOf(text);
    return entry != nullptr ? entry->node.name.c_str() : "";
}

// Offsets count characters, not bytes: an end below zero or past the text becomes its length and
// start is clamped into [0, end], so "héllo" with 1 and -1 gives "éllo".
gchar* GetText(AtkText* text, gint start, gint end) {
    const char* s = TextOf(text);
    const glong length = g_utf8_strlen(s, -1);
    if (end < 0 || end > length) end = static_cast<gint>(length);
    start = std::clamp(start, 0, end);
    return g_utf8_substring(s, start, end);
}

gint GetCharacterCount(AtkText* text) {
    return static_cast<gint>(g_utf8_strlen(TextOf(text), -1));
}

// -1: the text has no caret.
gint GetCaretOffset(AtkText*) {
    return -1;
}

void InitText(gpointer iface, gpointer) {
    auto* text = static_cast<AtkTextIface*>(iface);
    text->get_text = GetText;
    text->get_character_count = GetCharacterCount;
    text->get_caret_offset = GetCaretOffset;
}

// A subclass passes a null class init and keeps the parent's methods.
GType RegisterType(GType parent, const char* name, GClassInitFunc classInit) {
    GTypeInfo info{};
    info.class_size = sizeof(PageAccessibleClass);
    info.class_init = classInit;
    info.instance_size = sizeof(PageAccessible);
    return g_type_register_static(parent, name, &info, static_cast<GTypeFlags>(0));
}

void AddInterface(GType type, GType iface, GInterfaceInitFunc init) {
    const GInterfaceInfo info{init, nullptr, nullptr};
    g_type_add_interface_static(type, iface, &info);
}

// The plain type is registered first because the other three derive from it; success is judged
// only at the end from all four ids.
bool Register(const AtkLibrary& atk) {
    g_atk = &atk;
    g_plainType = RegisterType(atk.objectType(), "IEFixPageAccessible", InitClass);
    AddInterface(g_plainType, atk.componentType(), InitComponent);
    g_actionType = RegisterType(g_plainType, "IEFixPageActionAccessible", nullptr);
    AddInterface(g_actionType, atk.actionType(), InitAction);
    g_valueType = RegisterType(g_plainType, "IEFixPageValueAccessible", nullptr);
    AddInterface(g_valueType, atk.valueType(), InitValue);
    g_textType = RegisterType(g_plainType, "IEFixPageTextAccessible", nullptr);
    AddInterface(g_textType, atk.textType(), InitText);
    return g_plainType != 0 && g_actionType != 0 && g_valueType != 0 && g_textType != 0;
}

// The program and frame are always plain; since a role change can change the type, the mirror
// replaces the object of a node whose role changes.
GType TypeFor(const AccessibleEntry& entry) {
    if (entry.kind != AccessibleEntry::Kind::Node) return g_plainType;
    switch (entry.node.role) {
        case AccessibleRole::Button:
        case AccessibleRole::Link:
            return g_actionType;
        case AccessibleRole::ProgressBar:
            return g_valueType;
        case AccessibleRole::Heading:
        case AccessibleRole::Paragraph:
        case AccessibleRole::Text:
            return g_textType;
        case AccessibleRole::Document:
        case AccessibleRole::Image:
            break;
    }
    return g_plainType;
}

}  // namespace

bool RegisterPageAccessibleTypes(const AtkLibrary& atk) {
    // Registration runs once; later calls return its first result whatever library they pass.
    static const bool registered = Register(atk);
    return registered;
}

// The entry's kind and role must be set first, as they choose the type; the mirror owns the
// starting reference and drops it in Retire.
AtkObject* NewPageAccessible(AccessibleEntry* entry) {
    auto* object = static_cast<PageAccessible*>(g_object_new(TypeFor(*entry), nullptr));
    object->entry = entry;
    return &object->parent;
}

// From here on every callback of the object sees a null entry.
void DetachPageAccessible(AtkObject* object) {
    reinterpret_cast<PageAccessible*>(object)->entry = nullptr;
}
